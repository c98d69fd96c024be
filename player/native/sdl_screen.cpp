#include "player/native/sdl_screen.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "player/native/upright_pixels.h"

namespace slide::native {

namespace {

// Blue, green, red and an unused byte in memory: what the presenter writes.
constexpr uint32_t kFrameFormat = SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_BGRX8888;

}  // namespace

void SharedFramePresenter::PresentFrame(const FrameBuffer& buffer) {
    // Called on the render loop's thread: a frame this machine cannot hold is not shown (the
    // window keeps the last one) rather than ending the program.
    try {
        upright_.resize(size_t(buffer.Width()) * 4 * size_t(buffer.Height()));
    } catch (const std::bad_alloc&) {
        return;
    }
    width_ = buffer.Width();
    height_ = buffer.Height();
    CopyUpright32(buffer, upright_.data(), size_t(Pitch()), width_, height_);
    fresh_ = true;
}

SdlScreen::~SdlScreen() {
    if (window_) SDL_DestroyWindow(window_);  // its surface with it
}

bool SdlScreen::Open(const std::string& title, int32_t width, int32_t height, uint32_t flags) {
    // On X11 the surface is the window system's own image (shared with the server), not a
    // texture of a renderer that SDL would otherwise put behind it: without a graphics card
    // that renderer draws on the processor, several times slower. Other window systems keep
    // SDL's choice (some have no surface of their own); SDL_FRAMEBUFFER_ACCELERATION in the
    // environment still decides.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    return window_ != nullptr && SDL_GetWindowSurface(window_) != nullptr;
}

void SdlScreen::Upload(const SharedFramePresenter& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // made again if the window changed size
    if (surface == nullptr) return;
    // A plain copy of rows where the surface has the frame's format, which X11's usual 24-bit
    // visual gives; converted by SDL otherwise.
    SDL_ConvertPixels(std::min(frame.Width(), surface->w), std::min(frame.Height(), surface->h), kFrameFormat,
                      frame.Pixels(), frame.Pitch(), surface->format->format, surface->pixels, surface->pitch);
}

void SdlScreen::Present() { SDL_UpdateWindowSurface(window_); }

void SdlScreen::Clear() {
    if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
    }
}

}  // namespace slide::native
