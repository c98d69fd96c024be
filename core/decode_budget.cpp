/*
 * Works out how many pixels a picture may declare and reads the declared size from header bytes
 * alone, so that a caller can compare the two before decoding. RecordBudget derives the limit from
 * a frame's size. ReadDeclaredImageSize recognises the format by its signature, reads PNG and BMP
 * sizes at fixed offsets and walks the segments of a JPEG. The functions share no state, and width
 * and height are written only when a size is found.
 */
#include "core/decode_budget.h"

#include <algorithm>

namespace slide {

DecodeBudget RecordBudget(int32_t frameWidth, int32_t frameHeight) {
    DecodeBudget budget;
    // Testing the sides before the casts keeps a negative side from becoming a huge unsigned
    // number.
    const uint64_t framePixels = frameWidth < 1 || frameHeight < 1
                                     ? 0
                                     : uint64_t(frameWidth) * uint64_t(frameHeight);
    if (framePixels == 0 || framePixels > kMaxFramePixels) {
        // With maxPixels at 0, Allows refuses every size, because it needs both sides to be at
        // least 1.
        budget.maxPixels = 0;
        return budget;
    }
    // A 1920 x 1080 frame has 2,073,600 pixels and allows 8,294,400; a 10000 x 10000 frame would
    // reach 400 million and is held at 200 million.
    budget.maxPixels = std::min(kMaxPhotoPixels, framePixels * kRecordPixelsPerFramePixel);
    return budget;
}

std::string TooLargeToDecode(uint64_t width, uint64_t height) {
    return "too large to decode: " + std::to_string(width) + " x " + std::to_string(height);
}

namespace {

uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }
uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool JpegSize(const uint8_t* bytes, size_t count, uint32_t& width, uint32_t& height) {
    size_t pos = 2;  // after the start-of-image marker
    while (pos + 4 <= count) {
        if (bytes[pos] != 0xFF) return false;
        const uint8_t marker = bytes[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        // Markers without a length: TEM, restart markers, SOI, EOI.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            pos += 2;
            continue;
        }
        const size_t length = Big16(bytes + pos + 2);
        if (length < 2) return false;
        // Start of frame: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // The sides follow the marker, the length and one more byte, so the last byte read is
            // at pos + 8.
            if (length < 7 || pos + 9 > count) return false;
            height = Big16(bytes + pos + 5);
            width = Big16(bytes + pos + 7);
            return true;
        }
        if (marker == 0xDA) return false;  // scan data before any frame header
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next marker at 20.
        pos += 2 + length;
    }
    return false;
}

}  // namespace

bool ReadDeclaredImageSize(const uint8_t* bytes, size_t count, uint32_t& width, uint32_t& height) {
    if (bytes == nullptr) return false;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (count >= 24 && std::equal(kPngSignature, kPngSignature + 8, bytes)) {
        if (!std::equal(bytes + 12, bytes + 16, "IHDR")) return false;
        width = Big32(bytes + 16);
        height = Big32(bytes + 20);
        return true;
    }
    if (count >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) return JpegSize(bytes, count, width, height);
    if (count >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
        const uint32_t infoSize = Little32(bytes + 14);
        if (infoSize == 12) {  // core header: 16-bit sides
            width = uint32_t(bytes[18]) | uint32_t(bytes[19]) << 8;
            height = uint32_t(bytes[20]) | uint32_t(bytes[21]) << 8;
            return true;
        }
        if (infoSize < 40 || count < 26) return false;
        const auto w = static_cast<int32_t>(Little32(bytes + 18));
        const auto h = static_cast<int32_t>(Little32(bytes + 22));
        // Negating as unsigned also works for the lowest int32_t, which has no positive
        // counterpart: -2147483648 becomes 2147483648.
        width = w < 0 ? 0u - uint32_t(w) : uint32_t(w);
        height = h < 0 ? 0u - uint32_t(h) : uint32_t(h);
        return true;
    }
    return false;
}

}  // namespace slide
