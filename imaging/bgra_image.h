#pragma once
// A decoded picture in 32-bit form: blue, green, red, alpha per pixel, rows top-down, each
// row exactly width x 4 bytes. What the build's photo fitting reads.

#include <cstdint>
#include <vector>

namespace slide {

struct BgraImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    size_t Stride() const { return static_cast<size_t>(width) * 4; }
    uint8_t* Row(uint32_t y) { return pixels.data() + y * Stride(); }
    const uint8_t* Row(uint32_t y) const { return pixels.data() + y * Stride(); }
};

}  // namespace slide
