#pragma once
// Fitting one photo into a screen-size frame: scaled inside the screen with its proportions
// kept (small photos enlarged, large ones reduced), centred, on black, nearest-neighbour.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/frame_buffer.h"

namespace slide::builder {

// A read lock of a decoded photo in 32-bit ARGB: rows top-down, `stride` bytes apart, each
// pixel blue, green, red, alpha.
struct ArgbPixels {
    const uint8_t* scan0 = nullptr;
    ptrdiff_t stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Where a W x H photo lands on a width x height screen.
struct PhotoFit {
    int32_t width = 0;    // fitted size w x h
    int32_t height = 0;
    int32_t offsetX = 0;  // the fitted rectangle's lower-left corner in the bottom-up frame
    int32_t offsetY = 0;
    float scaleX = 0.0f;  // w / W
    float scaleY = 0.0f;  // h / H
};

// The photo touches two opposite edges: when it is wider than the screen (W/H strictly
// greater than width/height) its width becomes the screen's, otherwise its height does. The
// other side is the truncated quotient of the integer product. Needs W, H, width, height >= 1.
PhotoFit ComputeFit(uint32_t photoWidth, uint32_t photoHeight, int32_t screenWidth,
                    int32_t screenHeight);

// The source index that fitted index i samples: i / scale rounded, halves up.
inline uint32_t SourceIndex(int32_t i, float scale) {
    return static_cast<uint32_t>(static_cast<double>(i) / static_cast<double>(scale) + 0.5);
}

// For each fitted column, the byte offset of its source pixel in a row of `bytesPerPixel`
// pixels; only the columns whose source lies inside the photo (a prefix, since the index
// grows with the column).
std::vector<uint32_t> SourceColumnOffsets(const PhotoFit& fit, uint32_t photoWidth, uint32_t bytesPerPixel);

// Draws the photo into `frame` (its size is the screen's; the caller has filled it with
// black). Only the fitted rectangle is written. Fitted row y (counted from the bottom) samples
// source row H - 1 - round(y / sy), column x samples round(x / sx), halves rounded up; a
// rounded index that reaches H or W leaves that pixel black. Alpha is dropped. Returns false
// (drawing nothing) when the photo or frame is empty.
bool FitPhotoToFrame(const ArgbPixels& photo, FrameBuffer& frame);

}  // namespace slide::builder
