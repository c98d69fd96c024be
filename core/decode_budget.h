#pragma once
// How much a picture may ask for before anything is allocated for it. Memory follows what
// real photos and screens need, never what a file declares: every decoder (the build's
// fitting and import, the players' record decoders, on every platform) checks the declared
// size against these budgets first and gives its library a matching memory limit.

#include <cstddef>
#include <cstdint>
#include <string>

namespace slide {

// The builder accepts photos up to 200 megapixels (a medium-format camera's 150 megapixels with
// room to spare) and no side longer than 32768 pixels (no camera comes near it; stitched
// panoramas of that length are still far below the pixel limit).
inline constexpr uint64_t kMaxPhotoPixels = 200'000'000;
inline constexpr uint32_t kMaxPhotoSide = 32768;

// The most pixels a stored frame may have: more than any display (15360 x 8640 is 132.7
// million, 2^27 is 134.2 million).
inline constexpr uint64_t kMaxFramePixels = uint64_t{1} << 27;

// A record in a payload is decoded only when it declares at most this many times the frame's
// pixels: the builder stores every photo at the frame size, so anything far larger is damage.
inline constexpr uint64_t kRecordPixelsPerFramePixel = 4;

// What one decode may use.
struct DecodeBudget {
    uint64_t maxPixels = kMaxPhotoPixels;
    uint32_t maxSide = kMaxPhotoSide;
    uint64_t libraryBytes = 0;  // what a codec library may allocate; 0: LibraryMemoryBytes()

    // True when a width x height picture (both at least 1) fits.
    bool Allows(uint64_t width, uint64_t height) const {
        return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide &&
               width * height <= maxPixels;
    }
    // The most bytes a codec library may allocate for itself: six bytes per pixel (a
    // progressive JPEG's coefficients at full chroma resolution) and a fixed allowance for its
    // tables and row buffers.
    uint64_t LibraryMemoryBytes() const {
        return libraryBytes != 0 ? libraryBytes : maxPixels * 6 + (uint64_t{16} << 20);
    }
};

// The build's budget for a photo.
inline constexpr DecodeBudget kPhotoBudget{};

// The players' budget for a record of a payload whose frame is frameWidth x frameHeight:
// kRecordPixelsPerFramePixel times the frame, never more than a photo's budget. A frame
// outside the frame limit gets no budget at all.
DecodeBudget RecordBudget(int32_t frameWidth, int32_t frameHeight);

// "too large to decode: W x H", the reason a refused picture is reported with.
std::string TooLargeToDecode(uint64_t width, uint64_t height);

// The size a JPEG (SOF marker), PNG (IHDR) or BMP (info header) declares, read from its first
// bytes without decoding anything. False when the bytes are none of these or end before the
// size; a BMP's height is returned without its sign.
bool ReadDeclaredImageSize(const uint8_t* bytes, size_t count, uint32_t& width, uint32_t& height);

}  // namespace slide
