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

// A rectangle of a bottom-up picture: its lower-left corner (y counted from the bottom row)
// and its size.
struct ScreenRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Where a frame of frameWidth x frameHeight is shown on an area of areaWidth x areaHeight (a
// screen, a window, a monitor, the preview): inside it with its proportions kept, centred, by
// the rule the builder fits photos with (ComputeFit). A fitted rectangle that leaves at most
// one row or column of the area uncovered is the same shape up to rounding (1920 x 1080 on
// 1366 x 768 fits 1365 x 768): it is widened to the whole area, so such screens show every
// pixel as a plain resample to the area does. Fitted sides are at least 1. All sides >= 1.
ScreenRect FitOnScreen(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight);

// Nearest-neighbour scaling, by the rule of Resample, of the bottom-up `source`
// (sourceWidth x sourceHeight, rows `sourceStride` bytes apart) into the rectangle `rect` of
// the packed bottom-up `target` (targetWidth x targetHeight); the mapping is anchored at the
// rectangle's top-left corner. Nothing outside the rectangle is written. Nothing happens when
// a side is below 1, a pointer is null or the rectangle does not lie inside the target.
void ResampleIntoRect(uint8_t* target, int32_t targetWidth, int32_t targetHeight, ScreenRect rect,
                      const uint8_t* source, size_t sourceStride, int32_t sourceWidth, int32_t sourceHeight);
// The same, writing only the target's memory rows firstRow..endRow-1 (each row's bytes are those
// of the whole call), so that parts of one picture can be made on several threads.
void ResampleIntoRect(uint8_t* target, int32_t targetWidth, int32_t targetHeight, ScreenRect rect,
                      const uint8_t* source, size_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                      int32_t firstRow, int32_t endRow);

// Shows the bottom-up `source` (rows `sourceStride` bytes apart) in `target` as the player
// shows a frame on a screen of the target's size: inside FitOnScreen's rectangle, copied row
// for row when that is the whole target at the source's own size, resampled otherwise. The
// bars around the rectangle are not written: they keep the caller's black.
void FitFrameToScreen(FrameBuffer& target, const uint8_t* source, size_t sourceStride, int32_t sourceWidth,
                      int32_t sourceHeight);
// The same for the target's memory rows firstRow..endRow-1 only.
void FitFrameToScreen(FrameBuffer& target, const uint8_t* source, size_t sourceStride, int32_t sourceWidth,
                      int32_t sourceHeight, int32_t firstRow, int32_t endRow);

}  // namespace slide
