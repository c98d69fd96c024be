#pragma once
// PNG reading and writing through libpng.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bgra_image.h"
#include "imaging/rgb_image.h"
#include "core/decode_budget.h"
#include "core/frame_buffer.h"

namespace slide {

// Decodes any PNG (palette, grey, 16-bit and alpha are reduced to 8-bit RGB; alpha is dropped).
// A declared size outside `budget` is refused before any row is allocated ("too large to
// decode: W x H"); libpng's own limits (sides, chunk sizes) are set from the budget too.
bool DecodePng(const uint8_t* bytes, size_t count, RgbImage& image, std::string* error,
               const DecodeBudget& budget = kPhotoBudget);

// The same as 32-bit pixels (blue, green, red, alpha, top-down) with the picture's own alpha
// (its alpha channel or tRNS chunk; 255 without either).
bool DecodePngBgra(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
                   const DecodeBudget& budget = kPhotoBudget);

// Decodes a PNG and fits it into `frame` exactly as the build's photo fitting does on the
// decoded pixels composed over black. A non-interlaced PNG is read row by row into one row buffer, so no whole
// decoded picture is held; an interlaced one is decoded whole first.
bool FitPngToFrame(const uint8_t* bytes, size_t count, FrameBuffer& frame, std::string* error,
                   const DecodeBudget& budget = kPhotoBudget);
bool EncodePng(const RgbImage& image, std::vector<uint8_t>& bytes, std::string* error);

// How hard the PNG writer compresses: Small (zlib's default level, libpng's choice of filter
// for every row) or Fast (the fastest level and one filter for all rows: several times faster
// on photos, files a few percent larger). The pixels are the same either way.
enum class PngSpeed { Small, Fast };
// Writes a bottom-up BGR frame upright as an 8-bit RGB PNG, straight from the frame's rows.
bool EncodeFramePng(const FrameBuffer& frame, PngSpeed speed, std::vector<uint8_t>& bytes, std::string* error);

bool ReadPngFile(const std::string& path, RgbImage& image, std::string* error);
bool WritePngFile(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace slide
