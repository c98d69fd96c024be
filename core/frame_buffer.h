#pragma once
// A picture of width x height pixels, 3 bytes per pixel (blue, green, red), rows of exactly
// width x 3 bytes with nothing between them, the first row in memory being the bottom row of
// the picture (bottom-up, as in a device-independent bitmap).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slide {

inline constexpr int32_t kBytesPerPixel = 3;

class FrameBuffer {
public:
    FrameBuffer() = default;
    FrameBuffer(int32_t width, int32_t height) { Allocate(width, height); }

    // Sizes the buffer for width x height pixels. Returns false (and leaves the buffer empty)
    // when a side is below 1 or the allocation fails.
    bool Allocate(int32_t width, int32_t height);
    void Release();

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool Empty() const { return bytes_.empty(); }
    size_t ByteSize() const { return bytes_.size(); }
    size_t RowBytes() const { return static_cast<size_t>(width_) * kBytesPerPixel; }

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }
    uint8_t* Row(int32_t y) { return bytes_.data() + static_cast<size_t>(y) * RowBytes(); }
    const uint8_t* Row(int32_t y) const { return bytes_.data() + static_cast<size_t>(y) * RowBytes(); }
    uint8_t* Pixel(int32_t x, int32_t y) { return Row(y) + static_cast<size_t>(x) * kBytesPerPixel; }
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return Row(y) + static_cast<size_t>(x) * kBytesPerPixel;
    }

    void Clear();  // every byte zero (black)

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace slide
