/*
 * Manages a picture's pixel memory, changing the sides and the bytes together so that a failed
 * Allocate leaves an empty buffer.
 */
#include "core/frame_buffer.h"

#include <algorithm>
#include <new>

namespace slide {

bool FrameBuffer::Allocate(int32_t width, int32_t height) {
    Release();
    if (width < 1 || height < 1) return false;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * kBytesPerPixel;
    if (bytes > SIZE_MAX) return false;
    try {
        bytes_.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void FrameBuffer::Release() {
    // Swapping with a temporary gives the memory back, whereas clear() would keep the capacity.
    std::vector<uint8_t>().swap(bytes_);
    width_ = 0;
    height_ = 0;
}

void FrameBuffer::Clear() { std::fill(bytes_.begin(), bytes_.end(), uint8_t{0}); }

}  // namespace slide
