/*
 * Reads Windows bitmaps into top-down 32-bit pictures and writes frames as 24-bit bitmaps.
 * DecodeBmp checks the header and compression first, then the pixel budget, then the palette or
 * bit masks, then the extent of the pixel data; the picture's memory is taken only after these
 * checks pass. One loop then converts the rows, with Channel scaling the masked colours of 16- and
 * 32-bit pixels. Both directions build their result in a local and move it out at the end, so a
 * refusal leaves the caller's picture or bytes as they were.
 */
#include "imaging/bmp_codec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/bitmap_alpha.h"
#include "core/payload_format.h"

namespace slide {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4,
                   kBiPng = 5, kBiAlphaBitfields = 6;

uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = "BMP: " + text;
    return false;
}

// One colour channel described by a bit mask, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // For the green mask 0x03E0 this finds shift 5 and 5 bits. Only the lowest unbroken run of
    // ones is counted, and the test against 32 - shift prevents a shift by 32, which is undefined.
    // A zero mask keeps 0 bits, which Of answers with 0.
    explicit Channel(uint32_t m) : mask(m) {
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        while (bits < 32 - shift && ((mask >> (shift + bits)) & 1) != 0) ++bits;
    }
    uint8_t Of(uint32_t value) const {
        if (bits == 0) return 0;
        const uint32_t v = (value & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        // Repeat the bits to fill 8: 5-bit 31 becomes 255.
        uint32_t out = 0;
        // With 5 bits, two rounds give 10 bits: 16 becomes 16 << 5 | 16 = 528, and dropping the
        // lowest 2 leaves 132.
        for (int filled = 0; filled < 8; filled += bits) out = out << bits | v;
        return static_cast<uint8_t>(out >> (((8 + bits - 1) / bits) * bits - 8));
    }
};

}  // namespace

bool DecodeBmp(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
               const DecodeBudget& budget) {
    // 14 + 12 bytes cover the file header and the smallest info header, so the core header's
    // fields can be read without a further check.
    if (count < kFileHeaderBytes + 12 || bytes[0] != 'B' || bytes[1] != 'M') {
        return Fail(error, "not a BMP file");
    }
    const uint32_t pixelOffset = LoadU32(bytes + 10);
    const uint8_t* info = bytes + kFileHeaderBytes;
    const uint32_t infoSize = LoadU32(info);
    // `count` is at least 26 here, so the subtraction cannot wrap, and past this line the whole
    // info header is known to lie in the file.
    if (infoSize < 12 || infoSize > count - kFileHeaderBytes) return Fail(error, "damaged header");

    // 64 bits, so that negating a height of -2147483648 does not overflow.
    int64_t width = 0, height = 0;
    uint32_t bitCount = 0, compression = kBiRgb, colorsUsed = 0;
    size_t paletteEntryBytes = 4;
    if (infoSize == 12) {  // core header
        width = LoadU16(info + 4);
        height = LoadU16(info + 6);
        bitCount = LoadU16(info + 10);
        paletteEntryBytes = 3;
    } else {
        if (infoSize < 40) return Fail(error, "damaged header");
        width = LoadI32(info + 4);
        height = LoadI32(info + 8);
        bitCount = LoadU16(info + 14);
        compression = LoadU32(info + 16);
        colorsUsed = LoadU32(info + 32);
    }
    if (compression == kBiRle8 || compression == kBiRle4) {
        return Fail(error, "run-length compressed bitmaps are not read");
    }
    if (compression == kBiJpeg || compression == kBiPng) {
        return Fail(error, "bitmaps holding a JPEG or PNG picture are not read");
    }
    if (compression != kBiRgb && compression != kBiBitfields && compression != kBiAlphaBitfields) {
        return Fail(error, "unknown compression " + std::to_string(compression));
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width < 1 || height < 1) {
        return Fail(error, "unsupported size " + std::to_string(width) + " x " + std::to_string(height));
    }
    if (!budget.Allows(uint64_t(width), uint64_t(height))) {
        if (error) *error = TooLargeToDecode(uint64_t(width), uint64_t(height));
        return false;
    }

    // Palette or bit masks.
    std::array<uint8_t, 256 * 4> palette{};
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    const uint8_t* afterInfo = info + infoSize;
    const size_t afterInfoOffset = kFileHeaderBytes + infoSize;
    if (bitCount == 1 || bitCount == 4 || bitCount == 8) {
        if (compression != kBiRgb) return Fail(error, "bit fields on a palette bitmap");
        const uint32_t maxColors = 1u << bitCount;
        // 0 means the full palette of the depth, and a larger count is cut to it: 4 colours at 1
        // bit become 2. Entries that are not read stay zero, so an index beyond them shows black.
        uint32_t colors = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
        if (colorsUsed == 0 && pixelOffset > afterInfoOffset) {
            // Some writers store fewer entries than the bit depth allows: use those present.
            colors = std::min<uint32_t>(colors, static_cast<uint32_t>((pixelOffset - afterInfoOffset) / paletteEntryBytes));
        }
        if (afterInfoOffset + colors * paletteEntryBytes > count) return Fail(error, "damaged palette");
        for (uint32_t i = 0; i < colors; ++i) {
            std::memcpy(&palette[i * 4], afterInfo + i * paletteEntryBytes, 3);
        }
    } else if (bitCount == 16 || bitCount == 32) {
        if (compression == kBiRgb) {
            if (bitCount == 16) {
                masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
            } else {
                masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
            }
        } else {
            // The masks follow a 40-byte header, or lie inside a V4/V5 header.
            const uint8_t* m = infoSize >= 52 ? info + 40 : afterInfo;
            // A header of 52 bytes or more holds the three masks at 40 to 51, already known to be
            // in the file; a shorter one has them after it, where 12 more bytes must exist.
            if (infoSize < 52 && afterInfoOffset + 12 > count) return Fail(error, "damaged bit masks");
            for (int i = 0; i < 3; ++i) masks[i] = LoadU32(m + 4 * i);
            masks[3] = BitmapAlphaMask(bytes, count);
        }
    } else if (bitCount != 24) {
        return Fail(error, std::to_string(bitCount) + "-bit bitmaps are not read");
    }

    // Rows are padded to 4 bytes: 13 pixels of 24 bits are 312 bits, giving 343 / 32 = 10 words,
    // or 40 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
    // The first test keeps the subtraction in the second from wrapping.
    if (pixelOffset > count || stride * static_cast<size_t>(height) > count - pixelOffset) {
        return Fail(error, "the pixel data is cut short");
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    const bool hasAlpha = masks[3] != 0;
    bool anyAlpha = false;

    BgraImage result;
    result.width = static_cast<uint32_t>(width);
    result.height = static_cast<uint32_t>(height);
    result.pixels.resize(result.Stride() * result.height);
    for (uint32_t y = 0; y < result.height; ++y) {
        // Result rows run from the top, so in a bottom-up file row 0 is fetched from the last
        // stored row.
        const uint8_t* src = bytes + pixelOffset + stride * (topDown ? y : result.height - 1 - y);
        uint8_t* dst = result.Row(y);
        for (uint32_t x = 0; x < result.width; ++x, dst += 4) {
            switch (bitCount) {
                case 1: case 4: case 8: {
                    const uint32_t bitPos = x * bitCount;
                    // The leftmost pixel sits in the high bits. At 4 bits, x = 3 gives bit 12:
                    // byte 1, shifted by 8 - 4 - 4 = 0, the low half.
                    const uint32_t index = (src[bitPos / 8] >> (8 - bitCount - bitPos % 8)) & ((1u << bitCount) - 1);
                    std::memcpy(dst, &palette[index * 4], 3);
                    break;
                }
                case 24:
                    std::memcpy(dst, src + 3 * x, 3);
                    break;
                default: {
                    const uint32_t v = bitCount == 16 ? LoadU16(src + 2 * x) : LoadU32(src + 4 * x);
                    dst[0] = blue.Of(v);
                    dst[1] = green.Of(v);
                    dst[2] = red.Of(v);
                    dst[3] = hasAlpha ? alpha.Of(v) : 255;
                    anyAlpha = anyAlpha || dst[3] != 0;
                    // Goes on to the next pixel; a `break` would reach the line after the switch
                    // and overwrite the alpha with 255.
                    continue;
                }
            }
            dst[3] = 255;
        }
    }
    // An alpha mask over nothing but zeros: the writer did not fill it, and the picture is
    // shown opaque, as the system's own viewers show it.
    if (hasAlpha && !anyAlpha) {
        for (size_t i = 3; i < result.pixels.size(); i += 4) result.pixels[i] = 255;
    }
    image = std::move(result);
    return true;
}

bool EncodeBmp(const FrameBuffer& frame, std::vector<uint8_t>& bytes, std::string* error) {
    if (frame.Empty()) return Fail(error, "empty picture");
    const size_t stride = (frame.RowBytes() + 3) / 4 * 4;
    // Summed in 64 bits because the header's size fields hold only 32, and a larger picture has to
    // be refused, not wrapped.
    const uint64_t imageBytes = static_cast<uint64_t>(stride) * frame.Height();
    const uint64_t total = kFileHeaderBytes + 40 + imageBytes;
    if (total > UINT32_MAX) return Fail(error, "the picture is too large");
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(total));
    out.push_back('B');
    out.push_back('M');
    AppendU32(out, static_cast<uint32_t>(total));
    AppendU32(out, 0);
    AppendU32(out, kFileHeaderBytes + 40);
    AppendU32(out, 40);
    AppendU32(out, static_cast<uint32_t>(frame.Width()));
    AppendU32(out, static_cast<uint32_t>(frame.Height()));  // positive: bottom-up, as the frame
    out.push_back(1); out.push_back(0);   // planes
    out.push_back(24); out.push_back(0);  // bits per pixel
    AppendU32(out, kBiRgb);
    AppendU32(out, static_cast<uint32_t>(imageBytes));
    AppendU32(out, 3780);  // 96 dots per inch
    AppendU32(out, 3780);
    AppendU32(out, 0);
    AppendU32(out, 0);
    // Frame rows are already bottom-up like the file, so they are written in order, each followed
    // by 0 to 3 zero bytes.
    for (int32_t y = 0; y < frame.Height(); ++y) {
        const uint8_t* row = frame.Row(y);
        out.insert(out.end(), row, row + frame.RowBytes());
        out.insert(out.end(), stride - frame.RowBytes(), 0);
    }
    bytes = std::move(out);
    return true;
}

}  // namespace slide
