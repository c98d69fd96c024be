#pragma once
// Builders of screen-saver files for the payload tests.

#include <cstdint>
#include <vector>

#include "core/payload_format.h"
#include "core/payload_reader.h"

namespace slide::test {

// A stand-in for the player program: arbitrary bytes ending in four zero bytes, as the
// real program file does.
inline std::vector<uint8_t> FakeTemplate(size_t size = 1000) {
    std::vector<uint8_t> t(size);
    for (size_t i = 0; i < size; ++i) t[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t i = size >= 4 ? size - 4 : 0; i < size; ++i) t[i] = 0;
    return t;
}

// Image bytes of the given length whose first byte tells the records apart.
inline std::vector<uint8_t> FakeImage(size_t length, uint8_t tag) {
    std::vector<uint8_t> img(length);
    for (size_t i = 0; i < length; ++i) img[i] = static_cast<uint8_t>(tag + i * 31);
    if (length > 0) img[0] = tag;
    return img;
}

inline PayloadHeader MakeHeader(size_t photos, int32_t w, int32_t h, double playTime) {
    PayloadHeader header;
    header.effectNumbers.assign(photos, kCrossFadeEffect);
    header.imageCount = static_cast<int32_t>(photos);
    header.frameWidth = w;
    header.frameHeight = h;
    header.orderMode = 0;
    header.playTime = playTime;
    header.SetSaverName("Test Show");
    return header;
}

inline std::vector<uint8_t> MakePayload(const PayloadHeader& header,
                                        const std::vector<std::vector<uint8_t>>& images) {
    VectorSink sink;
    PayloadWriter writer(sink);
    writer.WriteHeader(header);
    for (const auto& img : images) writer.WriteRecord(img);
    return sink.Bytes();
}

inline std::vector<uint8_t> MakeScreenSaver(const std::vector<uint8_t>& payload,
                                            const std::vector<uint8_t>& tmpl = FakeTemplate()) {
    VectorSink sink;
    WriteScreenSaverFile(sink, tmpl, payload);
    return sink.Bytes();
}

// Records what the player asks of the decoder.
class RecordingDecoder : public PhotoDecoder {
public:
    bool CreateFrameSurface(int32_t w, int32_t h) override {
        surfaceWidth = w;
        surfaceHeight = h;
        ++surfaceCount;
        return true;
    }
    bool DecodePhoto(const uint8_t* bytes, size_t count, FrameBuffer& target) override {
        decoded.emplace_back(bytes, bytes + count);
        if (count == 0) return false;
        // Paint the frame with the record's tag so tests can tell which one arrived.
        for (size_t i = 0; i < target.ByteSize(); ++i) target.Data()[i] = bytes[0];
        return true;
    }
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    int surfaceCount = 0;
    std::vector<std::vector<uint8_t>> decoded;
};

}  // namespace slide::test
