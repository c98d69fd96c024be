/*
 * Turns the header, photo records and whole screen-saver file into bytes, and loads single fields
 * back. The fields are built byte by byte with shifts, so the layout does not depend on the
 * machine's byte order. PayloadWriter sends its bytes through Put, which keeps the running total;
 * it does not enforce order, so the caller writes the header first and then the records.
 */
#include "core/payload_format.h"

#include <cstring>

namespace slide {

bool PayloadHeader::SetSaverName(const std::string& name) {
    // A name of 259 bytes fits and one of 260 is refused, which keeps at least one zero byte at
    // the end. The test comes before the fill, so a refused name leaves the old one in place.
    if (name.size() >= kSaverNameBytes) return false;
    saverName.fill(0);
    std::memcpy(saverName.data(), name.data(), name.size());
    return true;
}

std::string PayloadHeader::SaverName() const {
    size_t n = 0;
    while (n < saverName.size() && saverName[n] != 0) ++n;
    return std::string(saverName.data(), n);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendF64(std::vector<uint8_t>& out, double value) {
    uint64_t bits;
    // Copying the bits into an integer allows the same shifts as for whole numbers; a cast would
    // convert the value instead.
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }

double LoadF64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::vector<uint8_t> EncodePayloadHeader(const PayloadHeader& header) {
    std::vector<uint8_t> out;
    // The fixed part is 4 bytes of count, 16 for four integers, 8 for the play time and 260 for
    // the name, 288 in all; two effects make it 296. Readers find fields by this order alone.
    out.reserve(header.ByteLength());
    AppendU32(out, static_cast<uint32_t>(header.effectNumbers.size()));
    for (uint32_t e : header.effectNumbers) AppendU32(out, e);
    AppendU32(out, static_cast<uint32_t>(header.imageCount));
    AppendU32(out, static_cast<uint32_t>(header.frameWidth));
    AppendU32(out, static_cast<uint32_t>(header.frameHeight));
    AppendU32(out, static_cast<uint32_t>(header.orderMode));
    AppendF64(out, header.playTime);
    out.insert(out.end(), header.saverName.begin(), header.saverName.end());
    return out;
}

bool PayloadWriter::Put(const void* data, size_t count) {
    if (!sink_.Write(data, count)) return false;
    // Counted only after the sink accepted the whole piece; a record whose length went out but
    // whose image failed adds just 4.
    written_ += count;
    return true;
}

bool PayloadWriter::WriteHeader(const PayloadHeader& header) {
    const std::vector<uint8_t> bytes = EncodePayloadHeader(header);
    return Put(bytes.data(), bytes.size());
}

bool PayloadWriter::WriteRecord(const uint8_t* imageBytes, uint32_t byteLength) {
    std::vector<uint8_t> length;
    AppendU32(length, byteLength);
    return Put(length.data(), length.size()) && Put(imageBytes, byteLength);
}

bool PayloadWriter::WriteRecord(const std::vector<uint8_t>& imageBytes) {
    if (imageBytes.size() > UINT32_MAX) return false;
    return WriteRecord(imageBytes.data(), static_cast<uint32_t>(imageBytes.size()));
}

bool WriteScreenSaverFile(ByteSink& out, const std::vector<uint8_t>& playerTemplate,
                          const std::vector<uint8_t>& payload) {
    if (payload.size() > UINT32_MAX) return false;
    std::vector<uint8_t> length;
    AppendU32(length, static_cast<uint32_t>(payload.size()));
    // The second length lets a reader start from the file's end without knowing the template's
    // size: with a 1000-byte template and a 292-byte payload the file has 1300 bytes, and the
    // payload begins at 1300 - 4 - 292 = 1004.
    return out.Write(playerTemplate.data(), playerTemplate.size()) &&
           out.Write(length.data(), length.size()) &&
           out.Write(payload.data(), payload.size()) &&
           out.Write(length.data(), length.size());
}

ImageFormat DetectImageFormat(const uint8_t* b, size_t n) {
    // Each size test comes first, so short or empty data is never read past its end.
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(b, kPng, 8) == 0) return ImageFormat::Png;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg: return "JPEG";
        case ImageFormat::Png: return "PNG";
        case ImageFormat::Bmp: return "BMP";
        case ImageFormat::Unknown: break;
    }
    return "unknown";
}

}  // namespace slide
