/*
 * Scales a photo to the largest size that fits the screen with its proportions kept, and centres
 * it. ComputeFit settles size, scale and offsets, SourceColumnOffsets turns the horizontal scale
 * into byte offsets, and FitPhotoToFrame copies one source pixel for each target pixel, without
 * blending. Pixels outside the fitted area are not touched, so the caller's background remains as
 * the border.
 */
#include "core/photo_fitting.h"


namespace slide::builder {

PhotoFit ComputeFit(uint32_t photoWidth, uint32_t photoHeight, int32_t screenWidth,
                    int32_t screenHeight) {
    PhotoFit fit;
    const double photoAspect = static_cast<double>(photoWidth) / static_cast<double>(photoHeight);
    const double screenAspect =
        static_cast<double>(screenWidth) / static_cast<double>(screenHeight);
    // 64-bit products: the quotient never exceeds the screen side, but the product of a screen
    // side and a very large photo side would not fit 32 bits.
    if (photoAspect > screenAspect) {
        // A relatively wider photo fills the width: 4000 x 1000 on 1920 x 1080 becomes 1920 x 480
        // with offsetY 300. Otherwise the height is filled: 4000 x 3000 becomes 1440 x 1080 with
        // offsetX 240.
        fit.width = screenWidth;
        fit.height = static_cast<int32_t>(static_cast<int64_t>(screenWidth) * photoHeight /
                                          static_cast<int64_t>(photoWidth));
    } else {
        fit.height = screenHeight;
        fit.width = static_cast<int32_t>(static_cast<int64_t>(photoWidth) * screenHeight /
                                         static_cast<int64_t>(photoHeight));
    }
    fit.scaleX = static_cast<float>(fit.width) / static_cast<float>(photoWidth);
    fit.scaleY = static_cast<float>(fit.height) / static_cast<float>(photoHeight);
    fit.offsetX = (screenWidth - fit.width) / 2;
    fit.offsetY = (screenHeight - fit.height) / 2;
    return fit;
}

std::vector<uint32_t> SourceColumnOffsets(const PhotoFit& fit, uint32_t photoWidth, uint32_t bytesPerPixel) {
    std::vector<uint32_t> offsets;
    offsets.reserve(static_cast<size_t>(fit.width));
    for (int32_t x = 0; x < fit.width; ++x) {
        const uint32_t rx = SourceIndex(x, fit.scaleX);
        if (rx >= photoWidth) break;
        offsets.push_back(rx * bytesPerPixel);
    }
    return offsets;
}

bool FitPhotoToFrame(const ArgbPixels& photo, FrameBuffer& frame) {
    // Zero sides must be turned away here, because ComputeFit divides by them unchecked.
    if (photo.scan0 == nullptr || photo.width == 0 || photo.height == 0 || frame.Empty()) {
        return false;
    }
    const PhotoFit fit = ComputeFit(photo.width, photo.height, frame.Width(), frame.Height());
    // The source column of every fitted column, computed once.
    const std::vector<uint32_t> sourceOffset = SourceColumnOffsets(fit, photo.width, 4);
    const size_t columns = sourceOffset.size();

    for (int32_t y = 0; y < fit.height; ++y) {
        const uint32_t ry = SourceIndex(y, fit.scaleY);
        if (ry >= photo.height) break;  // grows with y as well
        // Source rows are counted from the photo's last row upwards, because the photo is top-down
        // and the frame bottom-up.
        const uint8_t* src = photo.scan0 + static_cast<ptrdiff_t>(photo.height - 1 - ry) * photo.stride;
        uint8_t* dst = frame.Pixel(fit.offsetX, fit.offsetY + y);
        for (size_t x = 0; x < columns; ++x) {
            const uint8_t* s = src + sourceOffset[x];
            // Source pixels take four bytes and frame pixels three; the fourth, alpha, is dropped.
            dst[0] = s[0];
            dst[1] = s[1];
            dst[2] = s[2];
            dst += 3;
        }
    }
    return true;
}

}  // namespace slide::builder
