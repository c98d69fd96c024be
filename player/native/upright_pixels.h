#pragma once
// Turning the render loop's bottom-up BGR frame into the upright 32-bit rows that screens take:
// the byte layout of one pixel is given as the positions of blue, green and red in its 4 bytes
// (the fourth byte is written 0).

#include <cstddef>
#include <cstdint>

#include "core/frame_buffer.h"

namespace slide::native {

struct ByteLayout {
    int blue = 0, green = 1, red = 2;  // the order of an X server's usual 24-bit visual
};

// Writes the top-left `width` x `height` pixels of `frame`, upright, into `out`: row y of
// `out` (at y * pitch) holds frame row Height() - 1 - y. width and height must not exceed the
// frame's.
void CopyUpright32(const FrameBuffer& frame, uint8_t* out, size_t pitch, int32_t width, int32_t height,
                   ByteLayout layout = {});

// The row loops behind the usual layout (blue, green, red, 0), each on its own so that both
// can be checked on any machine. CopyUpright32 takes the SSSE3 one where the processor has it.
void BgrRowToBgrx(const uint8_t* src, uint8_t* dst, int32_t width);
void BgrRowToBgrxSsse3(const uint8_t* src, uint8_t* dst, int32_t width);  // only where HaveSsse3()
bool HaveSsse3();

}  // namespace slide::native
