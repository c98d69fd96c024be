#pragma once
// PNG reading and writing through libpng.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/rgb_image.h"

namespace slide {

// Decodes any PNG (palette, grey, 16-bit and alpha are reduced to 8-bit RGB; alpha is dropped).
bool DecodePng(const uint8_t* bytes, size_t count, RgbImage& image, std::string* error);
bool EncodePng(const RgbImage& image, std::vector<uint8_t>& bytes, std::string* error);

bool ReadPngFile(const std::string& path, RgbImage& image, std::string* error);
bool WritePngFile(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace slide
