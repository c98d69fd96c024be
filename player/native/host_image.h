#pragma once
// The picture of a show in an X window of someone else's (host mode): frames converted into an
// XImage of the window's visual and sent to the X server.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

#include "core/frame_buffer.h"

namespace slide::native {

// Writes the bottom-up BGR `frame` upright into `image`, in the image's pixel format (its
// colour masks, bits per pixel and byte order). Only the part that both share is written (the
// sizes agree except just after the window changed size).
void ConvertFrame(const FrameBuffer& frame, XImage& image);

// False when SLIDEPLAYER_NO_XSHM is set to anything but "" or "0": the images then go to the
// server through the connection even where shared memory would work.
bool SharedMemoryWanted();

// An XImage of a window's size and visual that the frames are converted into. Where the X
// server is on this machine and has the MIT-SHM extension, the image's pixels lie in a
// segment shared with the server, so an upload copies nothing through the connection;
// otherwise (or when `allowShared` is false) they are sent with plain XPutImage.
class HostImage {
public:
    HostImage(Display* display, Visual* visual, int depth, int32_t width, int32_t height,
              bool allowShared = SharedMemoryWanted());
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;

    bool Ok() const { return image_ != nullptr; }
    bool Shared() const { return shared_; }
    XImage* Image() { return image_; }

    void Convert(const FrameBuffer& frame) { ConvertFrame(frame, *image_); }
    // Sends the top-left width x height pixels to `drawable` (at 0, 0). On return the request
    // has left this program and the image may be written again: a shared image is waited for
    // (XSync), since the server reads its pixels from the segment when it gets to the request.
    void Put(Drawable drawable, GC gc, unsigned width, unsigned height);

private:
    bool MakeShared(Visual* visual, int depth, int32_t width, int32_t height);

    Display* display_;
    XImage* image_ = nullptr;
    bool shared_ = false;
    XShmSegmentInfo segment_{};
};

}  // namespace slide::native
