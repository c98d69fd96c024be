#pragma once
// The window of `slideplayer play` in SDL: the frames the render loop presents, kept for the
// window thread, and the window they are shown in.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/engine/render_loop.h"

namespace slide::native {

// Keeps the last frame the worker presented (the worker holds the frame lock while it
// presents) for the window thread to show: upright, as SDL expects, 4 bytes a pixel (blue,
// green, red, 0 in memory; SDL's XRGB8888 on a little-endian machine).
class SharedFramePresenter final : public FramePresenter {
public:
    void PresentFrame(const FrameBuffer& buffer) override;
    // Called with the frame lock held: hands out a new frame once.
    bool TakeFresh() {
        const bool fresh = fresh_;
        fresh_ = false;
        return fresh;
    }
    const uint8_t* Pixels() const { return upright_.data(); }
    int32_t Pitch() const { return width_ * 4; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    std::vector<uint8_t> upright_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool fresh_ = false;
};

// An SDL window of the show's size, drawn through its window surface: on X11 that is an image
// shared with the X server (MIT-SHM), so a frame costs one copy into it and the server's own
// copy, with no renderer in between. SDL's video system must be started already.
class SdlScreen {
public:
    SdlScreen() = default;
    ~SdlScreen();
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    // Opens the window (flags as SDL_CreateWindow takes them). False, with SDL_GetError()
    // saying why, when it or its surface cannot be made.
    bool Open(const std::string& title, int32_t width, int32_t height, uint32_t flags);
    // Copies the presenter's frame into the window surface (with the frame lock held).
    void Upload(const SharedFramePresenter& frame);
    // The display the window is on; -1 when SDL cannot tell.
    int DisplayIndex() const { return window_ ? SDL_GetWindowDisplayIndex(window_) : -1; }
    // Shows the window surface.
    void Present();
    // Black until the first photo arrives.
    void Clear();

private:
    SDL_Window* window_ = nullptr;
};

}  // namespace slide::native
