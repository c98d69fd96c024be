#pragma once
// The alpha of a 32-bit Windows bitmap (BMP) with an alpha mask, read from the file itself:
// the imaging libraries of the platforms disagree on whether such a bitmap has alpha, so both
// builders take it from here.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slide {

// The alpha bit mask of a bitmap with an info header: inside a header of 56 bytes or more, or
// as a fourth mask after a 40-byte header when the pixels leave room for it; 0 when there is
// none (or the bitmap has no bit fields).
uint32_t BitmapAlphaMask(const uint8_t* bytes, size_t count);

// For an uncompressed or bit-field bitmap of 32 bits per pixel whose alpha mask is 8
// contiguous bits: every pixel's alpha, rows top-down, width x height bytes (all 255 when the
// mask covers nothing but zeros: the writer left it empty). False for any other bitmap.
bool ReadBitmapAlpha(const uint8_t* bytes, size_t count, uint32_t& width, uint32_t& height,
                     std::vector<uint8_t>& alpha);

}  // namespace slide
