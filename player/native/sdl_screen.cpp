#include "player/native/sdl_screen.h"

#include <cstring>

namespace slide::native {

void SharedFramePresenter::PresentFrame(const FrameBuffer& buffer) {
    width_ = buffer.Width();
    height_ = buffer.Height();
    const size_t row = buffer.RowBytes();
    upright_.resize(row * size_t(height_));
    for (int32_t y = 0; y < height_; ++y) {
        std::memcpy(upright_.data() + size_t(height_ - 1 - y) * row, buffer.Row(y), row);
    }
    fresh_ = true;
}

SdlScreen::~SdlScreen() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

bool SdlScreen::Open(const std::string& title, int32_t width, int32_t height, uint32_t flags) {
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, width, height);
    }
    return texture_ != nullptr;
}

void SdlScreen::Upload(const SharedFramePresenter& frame) {
    SDL_UpdateTexture(texture_, nullptr, frame.Pixels(), frame.Pitch());
}

void SdlScreen::Present() {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlScreen::Clear() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

}  // namespace slide::native
