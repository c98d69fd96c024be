#include "core/image_damage.h"

#include <cstring>

#include "core/payload_format.h"

namespace slide {

namespace {

const char kEndsEarly[] = "the data ends early";

uint32_t LoadBigU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Walks the segments and the entropy-coded data of every scan up to the end-of-image marker.
bool JpegEndsEarly(const uint8_t* b, size_t n) {
    size_t pos = 2;
    for (;;) {
        // Between segments: fill bytes and the next marker. Anything else there is damage
        // that the decoder reports itself; it is skipped up to the next marker.
        while (pos < n && b[pos] != 0xFF) ++pos;
        while (pos < n && b[pos] == 0xFF) ++pos;
        if (pos >= n) return true;
        const uint8_t marker = b[pos++];
        if (marker == 0xD9) return false;  // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00) continue;
        if (n - pos < 2) return true;
        const size_t length = size_t(b[pos]) << 8 | b[pos + 1];
        if (length < 2) continue;  // the decoder refuses it
        if (length > n - pos) return true;
        pos += length;
        if (marker != 0xDA) continue;
        // Entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte) or a restart marker;
        // any other marker ends the scan.
        for (;;) {
            const void* ff = std::memchr(b + pos, 0xFF, n - pos);
            if (ff == nullptr) return true;
            pos = size_t(static_cast<const uint8_t*>(ff) - b);
            if (pos + 1 >= n) return true;
            const uint8_t next = b[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                pos += 2;
            } else if (next == 0xFF) {
                ++pos;
            } else {
                break;  // a marker: back to the segments
            }
        }
    }
}

// Walks the chunks up to IEND.
bool PngEndsEarly(const uint8_t* b, size_t n) {
    size_t pos = 8;
    for (;;) {
        if (n - pos < 12) return true;
        const uint64_t length = LoadBigU32(b + pos);
        if (std::memcmp(b + pos + 4, "IEND", 4) == 0) return false;
        if (length > n - pos - 12) return true;
        pos += 12 + size_t(length);
    }
}

// An uncompressed bitmap holds all its rows after the pixel offset.
bool BmpEndsEarly(const uint8_t* b, size_t n) {
    if (n < 14 + 16) return false;
    const uint32_t pixelOffset = LoadU32(b + 10);
    const uint32_t infoSize = LoadU32(b + 14);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (infoSize == 12) {
        width = b[18] | b[19] << 8;
        height = b[20] | b[21] << 8;
        bits = b[24] | b[25] << 8;
    } else if (infoSize >= 40 && n >= 14 + 40) {
        width = LoadI32(b + 18);
        height = LoadI32(b + 22);
        bits = b[28] | b[29] << 8;
        compression = LoadU32(b + 30);
    } else {
        return false;  // the decoder refuses the header
    }
    if (compression != 0 && compression != 3 && compression != 6) return false;  // sizes not known here
    if (height < 0) height = -height;
    if (width < 1 || height < 1 || bits == 0 || bits > 32) return false;
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    return uint64_t(pixelOffset) + stride * uint64_t(height) > n;
}

}  // namespace

std::string DamagedReason(const std::string& what) { return kDamagedPrefix + what; }

bool IsDamagedReason(const std::string& reason) {
    return reason.compare(0, sizeof kDamagedPrefix - 1, kDamagedPrefix) == 0;
}

std::string FindImageDamage(const uint8_t* bytes, size_t count) {
    bool early = false;
    switch (DetectImageFormat(bytes, count)) {
        case ImageFormat::Jpeg: early = JpegEndsEarly(bytes, count); break;
        case ImageFormat::Png: early = PngEndsEarly(bytes, count); break;
        case ImageFormat::Bmp: early = BmpEndsEarly(bytes, count); break;
        case ImageFormat::Unknown: break;
    }
    return early ? DamagedReason(kEndsEarly) : std::string();
}

}  // namespace slide
