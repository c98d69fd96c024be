/*
 * Finds where a BMP held in memory keeps its alpha bits and copies them out as one byte per pixel.
 * ReadBitmapAlpha starts with BitmapAlphaMask: a nonzero mask also proves that the info header
 * lies within the buffer, so the later header reads need no length check. The outputs are written
 * only after the last check has passed.
 */
#include "core/bitmap_alpha.h"

#include "core/payload_format.h"

namespace slide {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kBiBitfields = 3, kBiAlphaBitfields = 6;

}  // namespace

uint32_t BitmapAlphaMask(const uint8_t* bytes, size_t count) {
    if (count < kFileHeaderBytes + 40 || bytes[0] != 'B' || bytes[1] != 'M') return 0;
    const uint32_t pixelOffset = LoadU32(bytes + 10);
    const uint8_t* info = bytes + kFileHeaderBytes;
    const uint32_t infoSize = LoadU32(info);
    const uint32_t compression = LoadU32(info + 16);
    if (infoSize < 40 || infoSize > count - kFileHeaderBytes) return 0;
    if (compression != kBiBitfields && compression != kBiAlphaBitfields) return 0;
    if (infoSize >= 56) return LoadU32(info + 52);
    const size_t afterInfo = kFileHeaderBytes + infoSize;
    // Four 4-byte masks follow the header, alpha last: after a 40-byte header they start at byte
    // 54, so the pixels must begin at 70 or later and alpha is read at 66.
    if (infoSize < 52 && pixelOffset >= afterInfo + 16 && afterInfo + 16 <= count) {
        return LoadU32(bytes + afterInfo + 12);
    }
    return 0;
}

bool ReadBitmapAlpha(const uint8_t* bytes, size_t count, uint32_t& width, uint32_t& height,
                     std::vector<uint8_t>& alpha) {
    const uint32_t mask = BitmapAlphaMask(bytes, count);
    if (mask == 0) return false;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    if (shift > 24 || (mask >> shift) != 0xFF) return false;
    const uint8_t* info = bytes + kFileHeaderBytes;
    const int64_t w = LoadI32(info + 4);
    // 64 bits wide, so that negating the lowest 32-bit height cannot overflow.
    int64_t h = LoadI32(info + 8);
    const uint32_t bits = uint32_t(info[14] | info[15] << 8);
    const bool topDown = h < 0;
    if (topDown) h = -h;
    if (bits != 32 || w < 1 || h < 1) return false;
    const uint32_t pixelOffset = LoadU32(bytes + 10);
    const uint64_t stride = uint64_t(w) * 4;
    if (pixelOffset > count || stride * uint64_t(h) > count - pixelOffset) return false;
    width = uint32_t(w);
    height = uint32_t(h);
    alpha.resize(size_t(width) * height);
    bool any = false;
    for (uint32_t y = 0; y < height; ++y) {
        // A positive height means rows stored bottom-up: of 3 rows, y = 0 reads stored row 2.
        const uint8_t* row = bytes + pixelOffset + stride * (topDown ? y : height - 1 - y);
        uint8_t* out = alpha.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            out[x] = uint8_t(LoadU32(row + 4 * x) >> shift);
            any = any || out[x] != 0;
        }
    }
    if (!any) alpha.assign(alpha.size(), 255);
    return true;
}

}  // namespace slide
