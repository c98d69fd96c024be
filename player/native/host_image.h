#pragma once
// The picture of a show in an X window of someone else's (host mode): frames converted into an
// XImage of the window's visual and sent to the X server.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

#include "player/engine/frame_buffer.h"

namespace slide::native {

// Writes the bottom-up BGR `frame` upright into `image`, in the image's pixel format (its
// colour masks, bits per pixel and byte order). Only the part that both share is written (the
// sizes agree except just after the window changed size).
void ConvertFrame(const FrameBuffer& frame, XImage& image);

// An XImage of a window's size and visual that the frames are converted into.
class HostImage {
public:
    HostImage(Display* display, Visual* visual, int depth, int32_t width, int32_t height);
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;

    bool Ok() const { return image_ != nullptr; }
    XImage* Image() { return image_; }

    void Convert(const FrameBuffer& frame) { ConvertFrame(frame, *image_); }
    // Sends the top-left width x height pixels to `drawable` (at 0, 0) and hands the request to
    // the server.
    void Put(Drawable drawable, GC gc, unsigned width, unsigned height);

private:
    Display* display_;
    XImage* image_ = nullptr;
};

}  // namespace slide::native
