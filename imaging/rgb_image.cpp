#include "imaging/rgb_image.h"

namespace slide {

bool ImageToFrame(const RgbImage& image, FrameBuffer& frame) {
    if (!frame.Allocate(image.width, image.height)) return false;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.Row(image.height - 1 - y);
        uint8_t* dst = frame.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            dst[3 * x + 0] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x + 0];
        }
    }
    return true;
}

RgbImage FrameToImage(const FrameBuffer& frame) {
    RgbImage image;
    image.width = frame.Width();
    image.height = frame.Height();
    image.pixels.resize(frame.ByteSize());
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = frame.Row(image.height - 1 - y);
        uint8_t* dst = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            dst[3 * x + 0] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x + 0];
        }
    }
    return image;
}

}  // namespace slide
