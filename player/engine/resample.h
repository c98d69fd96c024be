#pragma once
// Moving the pixels of a frame-size drawing surface into a screen-size FrameBuffer.
//
// The surface has the layout of a 24-bit bottom-up device-independent bitmap: 3 bytes per
// pixel (blue, green, red), the first row in memory is the bottom row of the picture, and rows
// lie PaddedRowBytes(width) bytes apart (width x 3 rounded up to a multiple of 4). The target
// is packed: rows of exactly width x 3 bytes, as in every FrameBuffer.

#include <cstddef>
#include <cstdint>

#include "core/frame_buffer.h"

namespace slide {

// Bytes between two rows of a 24-bit device-independent bitmap `width` pixels wide.
size_t PaddedRowBytes(int32_t width);

// Nearest-neighbour scaling of the padded bottom-up `source` (sourceWidth x sourceHeight) into
// the packed bottom-up `target` (targetWidth x targetHeight), anchored at the top-left corner.
// Target pixels whose rounded source position falls outside the source are not written and
// keep what the caller put there (black). Nothing happens when a side is below 1 or a pointer
// is null.
void Resample(uint8_t* target, const uint8_t* source, int32_t targetWidth, int32_t targetHeight,
              int32_t sourceWidth, int32_t sourceHeight);
// The same into a FrameBuffer, whose size is the target size.
void Resample(FrameBuffer& target, const uint8_t* source, int32_t sourceWidth,
              int32_t sourceHeight);

// Same-size copy: memory row r of the padded `source` to memory row r of the packed `target`,
// width x 3 bytes each (one block copy when the two layouts agree, row by row otherwise).
void CopyPaddedRows(uint8_t* target, const uint8_t* source, int32_t width, int32_t height);

// Draws a decoded top-down picture of any size onto the frame-size surface (the padded
// bottom-up layout above), stretched over the whole surface by nearest neighbour without regard
// to its proportions: surface pixel (x, y), y counted from the top, takes picture pixel
// (x * pictureWidth / surfaceWidth, y * pictureHeight / surfaceHeight), rounded down. Equal
// sizes copy the picture unchanged. Picture pixels are `pictureBytesPerPixel` (3 or 4) bytes,
// blue, green, red first, in rows `pictureStride` bytes apart. Both players draw pictures of
// another size than their frame through this, so the same payload looks the same on both.
void StretchPicture(uint8_t* surface, int32_t surfaceWidth, int32_t surfaceHeight,
                    const uint8_t* picture, ptrdiff_t pictureStride, uint32_t pictureBytesPerPixel,
                    uint32_t pictureWidth, uint32_t pictureHeight);

// What the decoder does with a drawn surface: the same-size copy when `target` has the
// surface's size, otherwise Resample.
void CopyOrResample(FrameBuffer& target, const uint8_t* source, int32_t sourceWidth,
                    int32_t sourceHeight);

}  // namespace slide
