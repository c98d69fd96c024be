#include "player/native/host_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/native/upright_pixels.h"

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

// The byte of a 32-bit pixel that holds a channel of 8 bits on a byte boundary, -1 otherwise.
int ByteOf(unsigned long mask, int byteOrder) {
    const unsigned shift = Shift(mask);
    if (Bits(mask) != 8 || shift % 8 != 0 || shift > 24) return -1;
    return byteOrder == LSBFirst ? int(shift / 8) : int(3 - shift / 8);
}

// Errors of the attach are noted here while it is tried, not reported as fatal.
int gAttachError = 0;
int NoteAttachError(Display*, XErrorEvent* event) {
    gAttachError = event->error_code;
    return 0;
}

// A server on this machine: the display name has no host part (":0", "unix:0", a socket path).
// Through a forwarded or remote display the segment id would name nothing, or someone else's
// segment, on the server's machine.
bool LocalServer(Display* display) {
    const char* name = DisplayString(display);
    return name != nullptr && (name[0] == ':' || name[0] == '/' || std::strncmp(name, "unix:", 5) == 0);
}

}  // namespace

void ConvertFrame(const FrameBuffer& frame, XImage& image) {
    const int32_t w = std::min(frame.Width(), image.width), h = std::min(frame.Height(), image.height);
    if (image.bits_per_pixel == 32) {
        const ByteLayout layout{ByteOf(image.blue_mask, image.byte_order), ByteOf(image.green_mask, image.byte_order),
                                ByteOf(image.red_mask, image.byte_order)};
        if (layout.blue >= 0 && layout.green >= 0 && layout.red >= 0) {
            CopyUpright32(frame, reinterpret_cast<uint8_t*>(image.data), size_t(image.bytes_per_line), w, h, layout);
            return;
        }
    }
    // Any other true-colour format (16-bit, packed 24-bit, 10 bits a channel): through Xlib.
    unsigned shift[3], bits[3];
    for (int c = 0; c < 3; ++c) {
        const unsigned long mask = c == 0 ? image.blue_mask : c == 1 ? image.green_mask : image.red_mask;
        shift[c] = Shift(mask);
        bits[c] = Bits(mask);
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = frame.Row(frame.Height() - 1 - y);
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

bool SharedMemoryWanted() {
    const char* off = std::getenv("SLIDEPLAYER_NO_XSHM");
    return off == nullptr || off[0] == '\0' || std::strcmp(off, "0") == 0;
}

HostImage::HostImage(Display* display, Visual* visual, int depth, int32_t width, int32_t height, bool allowShared)
    : display_(display) {
    if (allowShared && LocalServer(display) && XShmQueryExtension(display) && MakeShared(visual, depth, width, height)) {
        return;
    }
    image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image_ == nullptr) return;
    image_->data = static_cast<char*>(std::calloc(size_t(image_->bytes_per_line), size_t(height)));
    if (image_->data == nullptr) {
        XDestroyImage(image_);
        image_ = nullptr;
    }
}

bool HostImage::MakeShared(Visual* visual, int depth, int32_t width, int32_t height) {
    XImage* image = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment_,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    const size_t bytes = size_t(image->bytes_per_line) * size_t(height);
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    segment_.readOnly = False;
    // The server may still refuse (another machine after all, or no access to the segment):
    // its answer is waited for with an error handler of our own in place.
    XSync(display_, False);
    gAttachError = 0;
    XErrorHandler previous = XSetErrorHandler(NoteAttachError);
    const Status attached = XShmAttach(display_, &segment_);
    XSync(display_, False);
    XSetErrorHandler(previous);
    // Marked for removal at once: it goes when the server and we have both detached, even if
    // this program is killed.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached || gAttachError != 0) {
        shmdt(segment_.shmaddr);
        XDestroyImage(image);
        return false;
    }
    image->data = segment_.shmaddr;  // black: a new segment is zero-filled
    image_ = image;
    shared_ = true;
    return true;
}

HostImage::~HostImage() {
    if (image_ == nullptr) return;
    if (shared_) {
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        image_->data = nullptr;  // the segment is not Xlib's to free
        XDestroyImage(image_);
        shmdt(segment_.shmaddr);
    } else {
        XDestroyImage(image_);  // frees the pixels too
    }
}

void HostImage::Put(Drawable drawable, GC gc, unsigned width, unsigned height) {
    if (shared_) {
        XShmPutImage(display_, drawable, gc, image_, 0, 0, 0, 0, width, height, False);
        XSync(display_, False);
    } else {
        XPutImage(display_, drawable, gc, image_, 0, 0, 0, 0, width, height);
        XFlush(display_);
    }
}

}  // namespace slide::native
