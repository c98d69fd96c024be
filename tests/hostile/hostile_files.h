#pragma once
// Small hand-made files that declare far more than they hold: a progressive JPEG and PNGs with
// huge sides, and screen savers around them. Shared by the hostile-input tests and the seed
// corpus generator of the fuzz targets.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/jpeg_codec.h"
#include "core/file_access.h"
#include "core/payload_format.h"

namespace slide::hostile {

inline void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(out, uint32_t(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBig32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// An 8-bit RGB PNG whose header says width x height but whose data holds only `rows` rows of
// zeros (each a filter byte and 3 x width bytes), compressed: a few hundred bytes at most.
inline std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height, uint32_t rows = 1) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    PutBig32(ihdr, width);
    PutBig32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PngChunk(png, "IHDR", ihdr);
    const std::vector<uint8_t> raw(size_t(rows) * (size_t(width) * 3 + 1), 0);
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) {
        throw std::runtime_error("zlib failed");
    }
    packed.resize(packedSize);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", {});
    return png;
}

// A real 16 x 16 JPEG (progressive unless told otherwise) whose frame header is changed to say
// width x height: the scans are those of the small picture.
inline std::vector<uint8_t> JpegDeclaring(uint16_t width, uint16_t height, bool progressive = true) {
    FrameBuffer frame(16, 16);
    for (size_t i = 0; i < frame.ByteSize(); ++i) frame.Data()[i] = uint8_t(i * 13);
    JpegLayout layout;
    layout.progressive = progressive;
    std::vector<uint8_t> jpeg;
    std::string error;
    if (!EncodeJpeg(frame, 70, layout, jpeg, &error)) throw std::runtime_error(error);
    const uint8_t sof = progressive ? 0xC2 : 0xC0;
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == sof) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header in the encoded JPEG");
}

// A screen saver: some bytes standing for the player, then the payload with one effect.
inline std::vector<uint8_t> ShowFile(int32_t frameWidth, int32_t frameHeight,
                                     const std::vector<std::vector<uint8_t>>& records) {
    PayloadHeader header;
    header.effectNumbers = {kCrossFadeEffect};
    header.imageCount = static_cast<int32_t>(records.size());
    header.frameWidth = frameWidth;
    header.frameHeight = frameHeight;
    header.orderMode = 0;
    header.playTime = 1.0;
    header.SetSaverName("Hostile");
    VectorSink payload;
    PayloadWriter writer(payload);
    writer.WriteHeader(header);
    for (const auto& r : records) writer.WriteRecord(r);
    const std::vector<uint8_t> player(64, 0);
    VectorSink file;
    WriteScreenSaverFile(file, player, payload.Bytes());
    return file.Bytes();
}

}  // namespace slide::hostile
