#pragma once
// The photo workspace's horizontal scroll bar, drawn from the builder's bitmaps: two arrow
// boxes, a track and a three-part thumb. Presses, drags and releases become scroll codes sent
// to the parent as WM_SKINSCROLL; the rules are ScrollBarModel's, this window only draws and
// carries out what the model asks.

#include <windows.h>

#include "builder/app/scroll_bar_model.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace slide::builder {

class SkinScrollBar : public win32::Window, private ScrollBarHost {
public:
    SkinScrollBar() = default;
    ~SkinScrollBar() override;

    // A visible child with control id 0 at `rect` (parent client coordinates), range 0, so a
    // plain white bar.
    bool Create(const RECT& rect, HWND parent);
    void SetRange(int n);
    void GetRange(int& minimum, int& maximum) const;
    void SetPos(int p);
    int GetPos() const;

    const ScrollBarModel& Model() const { return model_; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDoubleClick(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);

    // The parts' bitmaps are loaded once, when the window is made: the strip repaints its bar
    // on every scroll step and refresh, and loading six resources each time costs more than
    // the drawing itself.
    void LoadParts();
    void RecreateBuffer();
    void DrawParts(HDC target) const;

    // ScrollBarHost
    void Repaint() override;
    void Send(int32_t code, int32_t pos) override;
    void TakeFocus() override;
    void CaptureMouse() override;
    void ReleaseMouse() override;

    ScrollBarModel model_;
    win32::Bitmap leftArrow_, track_, rightArrow_, thumbLeft_, thumbRight_;
    win32::Brush thumbMiddle_;  // a pattern brush of the thumb's middle
    win32::OffscreenBuffer buffer_;
    win32::MouseCapture capture_;
};

}  // namespace slide::builder
