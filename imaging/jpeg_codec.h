#pragma once
// JPEG reading and writing through libjpeg-turbo.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bgra_image.h"
#include "player/engine/frame_buffer.h"

namespace slide {

inline constexpr uint32_t kMaxDecodedSide = 65535;

// Decodes a baseline or progressive JPEG (colour or grey) to 32-bit pixels, alpha 255.
bool DecodeJpeg(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error);

// Encodes a bottom-up BGR frame as an upright JPEG (first row of the file = top of the
// picture) at `quality` 1..100.
bool EncodeJpeg(const FrameBuffer& frame, int quality, std::vector<uint8_t>& bytes,
                std::string* error);

}  // namespace slide
