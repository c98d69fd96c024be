#pragma once
// A decoded photo as it is fitted: turned upright by its Exif orientation and composed over
// black, the colour around every fitted photo. Both builders do this with the same code, so
// they give the same pixels for the same photo.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/photo_fitting.h"

namespace slide::builder {

// A colour channel over black: round(c x a / 255), halves up, in integers.
inline uint8_t OverBlack(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((2u * c * a + 255u) / 510u);
}

// Photo pixels of our own: blue, green, red, alpha, rows top-down, width x 4 bytes each.
struct UprightPhoto {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    ArgbPixels Pixels() const {
        return {pixels.data(), static_cast<ptrdiff_t>(width) * 4, width, height};
    }
};

// Whether turning a photo upright for `orientation` exchanges its width and height (5 to 8).
bool OrientationTurnsSides(int orientation);

// `photo` turned upright for `orientation` (1 to 8; anything else is taken as 1), every pixel
// composed over black (alpha 255 afterwards). The source is read once; the result is a new
// picture of its own.
UprightPhoto MakeUprightPhoto(const ArgbPixels& photo, int orientation);
// The same for pixels of our own, which it takes: with orientation 1 they are composed where
// they are; otherwise they are freed once turned.
UprightPhoto MakeUprightPhoto(UprightPhoto photo, int orientation);

// Fits `photo` into `frame` exactly as FitPhotoToFrame fits MakeUprightPhoto(photo,
// orientation), without making the upright copy: each fitted pixel is read from where the
// turn puts it and composed over black.
bool FitUprightToFrame(const ArgbPixels& photo, int orientation, FrameBuffer& frame);

// Whether every pixel's alpha is 0: a 32-bit bitmap whose writer filled an alpha mask with
// nothing is shown opaque, as the system's own viewers show it.
bool AlphaAllZero(const ArgbPixels& photo);

}  // namespace slide::builder
