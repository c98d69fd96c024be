#pragma once
// Changes the size a small, valid image file declares, leaving its data as it is: the way to
// make a file of a few hundred bytes that claims a huge picture. Portable, for the Windows
// tests as well.

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace slide::hostile {

inline uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

inline void PutBig32At(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A PNG's IHDR size, with the chunk's checksum made right again.
inline std::vector<uint8_t> WithPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    if (png.size() < 33) throw std::runtime_error("not a PNG");
    PutBig32At(&png[16], width);
    PutBig32At(&png[20], height);
    PutBig32At(&png[29], Crc32(&png[12], 17));  // type and 13 data bytes
    return png;
}

// A JPEG's frame header (the first SOFn marker) size.
inline std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const uint8_t m = jpeg[i + 1];
        if (jpeg[i] == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

}  // namespace slide::hostile
