#pragma once
// Presentation of screen-size frames with GDI: straight onto the full-screen window, or through
// the memory drawing surface scaled down to the 160 x 120 preview.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/frame_buffer.h"
#include "core/payload_reader.h"
#include "player/engine/render_loop.h"

namespace slide::shell {

inline constexpr int kPreviewWidth = 160;
inline constexpr int kPreviewHeight = 120;

// A memory device context holding a bitmap compatible with the window's context. The bitmap the
// context held before is remembered and selected back before the context is deleted.
struct MemorySurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    int width = 0;
    int height = 0;
};

// Creates (or re-creates) `surface` for `window` with a width x height compatible bitmap. False
// when the context or the bitmap cannot be created (a side below 1, out of memory).
bool CreateMemorySurface(MemorySurface& surface, HWND window, int width, int height);
void ReleaseMemorySurface(MemorySurface& surface);

// The BITMAPINFO that a DibHeader describes.
BITMAPINFO ToBitmapInfo(const DibHeader& header);

// Platform bitmaps start every row at a multiple of 4 bytes, FrameBuffer rows are exactly
// width x 3 bytes. Rows() gives the buffer itself when the two agree, otherwise a padded copy
// (made once per frame into storage kept between frames).
class DibRows {
public:
    const void* Rows(const FrameBuffer& buffer);

private:
    std::vector<uint8_t> padded_;
};

// Shows frames of the player state's screen size in `window`.
class GdiPresenter final : public FramePresenter {
public:
    GdiPresenter(HWND window, const PlayerState& state, MemorySurface& surface, bool preview)
        : window_(window), state_(state), surface_(surface), preview_(preview) {}

    // Called with the frame lock held. Draws nothing for an empty buffer, a buffer that does not
    // have the screen size, or before the presentation header exists.
    void PresentFrame(const FrameBuffer& buffer) override;

    // Preview repaint: the last presented frame, from the memory surface, scaled to 160 x 120
    // at the top-left corner of `dc`. Called with the frame lock held.
    void PaintPreview(HDC dc) const;

private:
    void StretchToPreview(HDC dc) const;
    void DrawFrame(HDC dc, const FrameBuffer& buffer);

    HWND window_;
    const PlayerState& state_;
    MemorySurface& surface_;
    bool preview_;
    DibRows rows_;
};

}  // namespace slide::shell
