#pragma once
// Presentation of screen-size frames with GDI: straight onto the full-screen window (the
// primary monitor at the frame's own size, every other monitor with the frame fitted to its
// size), or through the memory drawing surface scaled down into the 160 x 120 preview.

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

// The monitors a full-screen window covers, in the window's client coordinates: where the
// primary monitor's top-left corner lies, and the rectangles of the others.
struct MonitorLayout {
    POINT primaryOrigin{0, 0};
    std::vector<RECT> others;
};

// The monitors of the desktop (EnumDisplayMonitors) as seen from `window`, which covers the
// virtual screen.
MonitorLayout ReadMonitorLayout(HWND window);

// Shows frames of the player state's screen size in `window`.
class GdiPresenter final : public FramePresenter {
public:
    GdiPresenter(HWND window, const PlayerState& state, MemorySurface& surface, bool preview)
        : window_(window), state_(state), surface_(surface), preview_(preview) {}

    // Full screen: the primary monitor shows each frame at `layout.primaryOrigin`, every other
    // monitor the same frame fitted to its own size (proportions kept, centred, on black). A
    // monitor of more pixels than a frame may have stays black. Called before the first
    // frame, after the screen size is known.
    void SetMonitors(const MonitorLayout& layout);

    // Called with the frame lock held. Draws nothing for an empty buffer, a buffer that does not
    // have the screen size, or before the presentation header exists.
    void PresentFrame(const FrameBuffer& buffer) override;

    // Preview repaint: the last presented frame, from the memory surface, scaled to 160 x 120
    // at the top-left corner of `dc`. Called with the frame lock held.
    void PaintPreview(HDC dc) const;

private:
    struct OtherMonitor {
        RECT rect{};
        FrameBuffer fitted;  // empty when the monitor has the screen's size
        DibRows rows;
    };
    void StretchToPreview(HDC dc) const;
    void DrawFrame(HDC dc, const FrameBuffer& buffer, DibRows& rows, int x, int y);

    HWND window_;
    const PlayerState& state_;
    MemorySurface& surface_;
    bool preview_;
    DibRows rows_;
    POINT primaryOrigin_{0, 0};
    std::vector<OtherMonitor> others_;
};

}  // namespace slide::shell
