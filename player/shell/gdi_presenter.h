#pragma once
// Presentation of screen-size frames with GDI: straight onto the full-screen window (the
// primary monitor at the frame's own size, every other monitor with the frame fitted to its
// size), or through the memory drawing surface scaled down into the 160 x 120 preview.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/frame_buffer.h"
#include "core/payload_reader.h"
#include "player/engine/monitor_frames.h"
#include "player/engine/render_loop.h"
#include "player/engine/step_pool.h"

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
    // Sizes the padded copy for pictures of width x height.
    void Prepare(int32_t width, int32_t height);
    // Memory rows firstRow..endRow-1 of `buffer` in the platform's layout: a pointer to row
    // firstRow of the buffer itself, or of the padded copy with those rows copied into it. Once
    // Prepare has sized the copy for the buffer, different rows may be asked for at the same time
    // from different threads.
    const void* Rows(const FrameBuffer& buffer, int32_t firstRow, int32_t endRow);
    // The whole buffer.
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
class GdiPresenter final : public FramePresenter, private MonitorDrawer {
public:
    // Full screen, the monitors are drawn at once over the threads of `pool` (in turn when it
    // is null).
    GdiPresenter(HWND window, const PlayerState& state, MemorySurface& surface, bool preview, StepPool* pool)
        : window_(window), state_(state), surface_(surface), preview_(preview), pool_(pool) {}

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
    // Rows of one monitor's picture, drawn through a device context of their own (the window's
    // class keeps one context per window, which two threads cannot share).
    void DrawRows(int32_t monitor, const FrameBuffer& picture, int32_t x, int32_t y, int32_t firstRow,
                  int32_t endRow) override;
    void StretchToPreview(HDC dc) const;
    static void DrawFrame(HDC dc, const FrameBuffer& buffer, DibRows& rows, int x, int y);

    HWND window_;
    const PlayerState& state_;
    MemorySurface& surface_;
    bool preview_;
    StepPool* pool_;
    DibRows rows_;                      // the preview's
    MonitorFrames monitors_;            // full screen
    std::vector<DibRows> monitorRows_;  // full screen, one per monitor
};

}  // namespace slide::shell
