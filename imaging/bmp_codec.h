#pragma once
// Windows bitmap (BMP) reading and writing.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bgra_image.h"
#include "core/decode_budget.h"
#include "core/frame_buffer.h"

namespace slide {

// Reads uncompressed bitmaps: 1-, 4- and 8-bit palette, 16-bit (5-5-5 or bit fields), 24-bit
// and 32-bit (plain or bit fields), bottom-up or top-down, with a core, info, V4 or V5
// header. Alpha comes from an alpha mask (inside a V4/V5 header or as a fourth bit field) and is
// 255 without one, or when the mask holds nothing but zeros. Run-length compressed and embedded JPEG/PNG bitmaps are
// refused with a clear error, and so is a size outside `budget` ("too large to decode: W x H").
bool DecodeBmp(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
               const DecodeBudget& budget = kPhotoBudget);

// Writes a 24-bit uncompressed bottom-up bitmap (rows padded to 4 bytes).
bool EncodeBmp(const FrameBuffer& frame, std::vector<uint8_t>& bytes, std::string* error);

}  // namespace slide
