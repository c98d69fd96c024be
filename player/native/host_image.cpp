#include "player/native/host_image.h"

#include <algorithm>
#include <cstdlib>

namespace slide::native {

namespace {

unsigned Shift(unsigned long mask) {
    unsigned s = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}
unsigned Bits(unsigned long mask) {
    unsigned n = 0;
    for (mask >>= Shift(mask); mask & 1; mask >>= 1) ++n;
    return n;
}

}  // namespace

void ConvertFrame(const FrameBuffer& frame, XImage& image) {
    const bool fast = image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
                      image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
    unsigned shift[3], bits[3];
    for (int c = 0; c < 3; ++c) {
        const unsigned long mask = c == 0 ? image.blue_mask : c == 1 ? image.green_mask : image.red_mask;
        shift[c] = Shift(mask);
        bits[c] = Bits(mask);
    }
    const int32_t w = std::min(frame.Width(), image.width), h = std::min(frame.Height(), image.height);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = frame.Row(frame.Height() - 1 - y);
        if (fast) {
            auto* dst = reinterpret_cast<uint8_t*>(image.data + ptrdiff_t(y) * image.bytes_per_line);
            for (int32_t x = 0; x < w; ++x, src += 3, dst += 4) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 0;
            }
            continue;
        }
        for (int32_t x = 0; x < w; ++x, src += 3) {
            unsigned long pixel = 0;
            for (int c = 0; c < 3; ++c) {
                const unsigned long value = bits[c] >= 8 ? (unsigned long)src[c] << (bits[c] - 8)
                                                         : (unsigned long)src[c] >> (8 - bits[c]);
                pixel |= value << shift[c];
            }
            XPutPixel(&image, x, y, pixel);
        }
    }
}

HostImage::HostImage(Display* display, Visual* visual, int depth, int32_t width, int32_t height)
    : display_(display) {
    image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image_ == nullptr) return;
    image_->data = static_cast<char*>(std::calloc(size_t(image_->bytes_per_line), size_t(height)));
    if (image_->data == nullptr) {
        XDestroyImage(image_);
        image_ = nullptr;
    }
}

HostImage::~HostImage() {
    if (image_ != nullptr) XDestroyImage(image_);  // frees the pixels too
}

void HostImage::Put(Drawable drawable, GC gc, unsigned width, unsigned height) {
    XPutImage(display_, drawable, gc, image_, 0, 0, 0, 0, width, height);
    XFlush(display_);
}

}  // namespace slide::native
