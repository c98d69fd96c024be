#pragma once
// The parent window of the control tests: one visible top-level window for the whole test
// program (each destroyed top-level window costs Wine seconds), which records what its
// children tell it and answers the button colour request with a brush of its own.

#include <windows.h>

#include <functional>
#include <vector>

#include "core/frame_buffer.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace slide::builder::test {

struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Notice&) const = default;
};

class ControlHost : public win32::Window {
public:
    static constexpr COLORREF kBackground = RGB(30, 90, 160);

    // The one host of this program, created on first use.
    static ControlHost& Get();

    // Every WM_SKINSCROLL, WM_SLIDERPOS and WM_COMMAND received, in order.
    std::vector<Notice> notices;
    // Runs inside the WM_SKINSCROLL handler (the workspace moves the bar there).
    std::function<void(WPARAM code, LPARAM pos)> onScroll;

    HBRUSH BackgroundBrush() const { return brush_.Get(); }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    win32::Brush brush_;
};

// Handles this thread's queued messages until none is left.
void PumpMessages();
// A bitmap resource of this program as a top-down picture; empty when missing.
FrameBuffer ResourceBitmap(int id);
// The window's client area as it is on the screen.
FrameBuffer CaptureClient(HWND window);

}  // namespace slide::builder::test
