#pragma once
// Decodes stored photos (JPEG, BMP, PNG and whatever else GDI+ reads) into screen-size frames:
// the picture is drawn upright into the frame-size surface, whose pixels are then copied to the
// target, or fitted to the player's screen (proportions kept, on black) when it has another
// size than the stored frames.

#include <windows.h>

#include <cstdint>

#include "core/payload_reader.h"
#include "player/engine/render_loop.h"
#include "player/shell/gdi_presenter.h"

namespace slide::shell {

class GdiplusPhotoDecoder final : public PhotoDecoder {
public:
    // `surface` is the memory drawing surface the frame surface is drawn through, `lock` the
    // lock that guards it. GDI+ must be started while DecodePhoto runs.
    GdiplusPhotoDecoder(const PlayerState& state, MemorySurface& surface, FrameLock& lock)
        : state_(state), surface_(surface), lock_(lock) {}
    ~GdiplusPhotoDecoder() override { ReleaseFrameSurface(); }
    GdiplusPhotoDecoder(const GdiplusPhotoDecoder&) = delete;
    GdiplusPhotoDecoder& operator=(const GdiplusPhotoDecoder&) = delete;

    // A 24-bit bottom-up DIB section of frameWidth x frameHeight.
    bool CreateFrameSurface(int32_t frameWidth, int32_t frameHeight) override;
    // Fills `target` (screen size) from an image file; false, with `target` untouched, when
    // the bytes cannot be decoded or drawn.
    bool DecodePhoto(const uint8_t* bytes, size_t count, FrameBuffer& target) override;

    void ReleaseFrameSurface();
    bool HasFrameSurface() const { return frameSurface_ != nullptr; }
    // Row stride of the frame surface: frameWidth x 3 rounded up to a multiple of 4.
    size_t FrameStride() const { return frameStride_; }

private:
    bool DrawIntoFrameSurface(void* bitmap);
    void CopyToTarget(FrameBuffer& target) const;

    const PlayerState& state_;
    MemorySurface& surface_;
    FrameLock& lock_;
    HBITMAP frameSurface_ = nullptr;
    uint8_t* frameBits_ = nullptr;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    size_t frameStride_ = 0;
};

}  // namespace slide::shell
