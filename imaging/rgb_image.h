#pragma once
// A decoded picture for the Linux tools: 8-bit red, green, blue per pixel, rows top-down,
// each row exactly width x 3 bytes.

#include <cstdint>
#include <vector>

#include "core/frame_buffer.h"

namespace slide {

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    uint8_t* Row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * width * 3; }
    const uint8_t* Row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * width * 3; }
};

// Between the top-down RGB picture and a bottom-up BGR FrameBuffer of the same size.
bool ImageToFrame(const RgbImage& image, FrameBuffer& frame);
RgbImage FrameToImage(const FrameBuffer& frame);

}  // namespace slide
