#pragma once
// JPEG reading and writing through libjpeg-turbo.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bgra_image.h"
#include "core/decode_budget.h"
#include "core/frame_buffer.h"

namespace slide {

// Decodes a baseline or progressive JPEG (colour or grey) to 32-bit pixels, alpha 255. A
// picture whose declared size is outside `budget` is refused before anything is allocated
// for it ("too large to decode: W x H"), and libjpeg's own allocations are held to the
// budget's library memory. With `refuseDamaged`, data that libjpeg finds damaged (it ends
// early, or a scan is corrupt) fails the decode ("it is damaged: ...") instead of giving a
// partly made-up picture.
bool DecodeJpeg(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
                const DecodeBudget& budget = kPhotoBudget, bool refuseDamaged = false);

// Decodes a JPEG and fits it into `frame` exactly as the build's photo fitting does on the
// decoded pixels, but row by row: only the rows that fitted rows sample are colour-converted,
// and no whole decoded picture is held (a progressive JPEG still needs its coefficients,
// which the budget bounds).
bool FitJpegToFrame(const uint8_t* bytes, size_t count, FrameBuffer& frame, std::string* error,
                    const DecodeBudget& budget = kPhotoBudget, bool refuseDamaged = false);

// Encodes a bottom-up BGR frame as an upright JPEG (first row of the file = top of the
// picture) at `quality` 1..100.
bool EncodeJpeg(const FrameBuffer& frame, int quality, std::vector<uint8_t>& bytes,
                std::string* error);

// The same with a choice of chroma subsampling (horizontal x vertical factor of the first
// component: 2x2, 2x1, 1x1), progressive coding or grey output, as cameras write them.
struct JpegLayout {
    int lumaH = 2;
    int lumaV = 2;
    bool progressive = false;
    bool grey = false;
};
bool EncodeJpeg(const FrameBuffer& frame, int quality, const JpegLayout& layout,
                std::vector<uint8_t>& bytes, std::string* error);

}  // namespace slide
