#pragma once
// The window of `slideplayer play` in SDL: the frames the render loop presents, kept for the
// window thread, and the window, renderer and streaming texture they are shown through.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/engine/render_loop.h"

namespace slide::native {

// Keeps the last frame the worker presented (the worker holds the frame lock while it
// presents) for the window thread to show, upright, as SDL expects.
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
    int32_t Pitch() const { return width_ * kBytesPerPixel; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    std::vector<uint8_t> upright_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool fresh_ = false;
};

// An SDL window of the show's size with a renderer and one streaming texture that the
// presenter's frames are uploaded into. SDL's video system must be started already.
class SdlScreen {
public:
    SdlScreen() = default;
    ~SdlScreen();
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    // Opens the window (flags as SDL_CreateWindow takes them). False, with SDL_GetError()
    // saying why, when any part cannot be made.
    bool Open(const std::string& title, int32_t width, int32_t height, uint32_t flags);
    // Copies the presenter's frame into the texture (with the frame lock held).
    void Upload(const SharedFramePresenter& frame);
    // Draws the texture over the window and shows it.
    void Present();
    // Black until the first photo arrives.
    void Clear();

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace slide::native
