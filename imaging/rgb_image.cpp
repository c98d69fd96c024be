/*
 * Converts between the two pixel layouts by pairing row y with row height - 1 - y and swapping
 * each pixel's outer bytes, so one row copy serves both directions.
 */
#include "imaging/rgb_image.h"

namespace slide {

namespace {

// Copies one row of `width` pixels, exchanging the first and third byte of each (RGB <-> BGR).
void CopyRowSwappingRedBlue(const uint8_t* src, uint8_t* dst, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        // The rows must not overlap: done in place, this write would destroy the byte the third
        // assignment still reads.
        dst[3 * x + 0] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x + 0];
    }
}

}  // namespace

bool ImageToFrame(const RgbImage& image, FrameBuffer& frame) {
    if (!frame.Allocate(image.width, image.height)) return false;
    for (int32_t y = 0; y < image.height; ++y) {
        // With height 3, frame row 0 takes picture row 2.
        CopyRowSwappingRedBlue(image.Row(image.height - 1 - y), frame.Row(y), image.width);
    }
    return true;
}

RgbImage FrameToImage(const FrameBuffer& frame) {
    RgbImage image;
    image.width = frame.Width();
    image.height = frame.Height();
    // Must precede the loop: Row() only computes addresses and never grows the vector.
    image.pixels.resize(frame.ByteSize());
    for (int32_t y = 0; y < image.height; ++y) {
        CopyRowSwappingRedBlue(frame.Row(image.height - 1 - y), image.Row(y), image.width);
    }
    return image;
}

}  // namespace slide
