/*
 * Passes mouse input to a scroll bar model and paints the picture the model describes. The mouse
 * handlers give the model the pointer position and this window as its host, and the model answers
 * through Repaint, Send, TakeFocus, CaptureMouse and ReleaseMouse before the handler returns.
 * Drawing goes into an off-screen buffer, and WM_PAINT merely copies that buffer, so a change of
 * look has to pass through Repaint to be seen. The model's width and the buffer are renewed
 * together from the client area, at creation and on WM_SIZE, before the repaint that relies on
 * them.
 */
#include "builder/controls/skin_scroll_bar.h"

#include <windowsx.h>

#include "builder/controls/control_messages.h"
#include "builder/res/resource_ids.h"
#include "win32/window_class.h"

namespace slide::builder {
namespace {

constexpr wchar_t kClassName[] = L"SlideSkinScrollBar";

// Copies the top-left width x height pixels of a bitmap to (x, y); a bitmap that could not be
// loaded leaves its part as it is.
void CopyBitmapPart(HDC target, HDC scratch, HBITMAP bitmap, int x, int y, int width, int height) {
    if (!bitmap) return;
    win32::SelectedObject selected(scratch, bitmap);
    BitBlt(target, x, y, width, height, scratch, 0, 0, SRCCOPY);
}

// The whole bitmap at its own size.
void CopyBitmap(HDC target, HDC scratch, HBITMAP bitmap, int x, int y) {
    int width = 0;
    int height = 0;
    if (!bitmap || !win32::BitmapSize(bitmap, width, height)) return;
    win32::SelectedObject selected(scratch, bitmap);
    BitBlt(target, x, y, width, height, scratch, 0, 0, SRCCOPY);
}

// Takes the model's rectangle type; the leading :: inside names the Win32 function of the same
// name, which wants a pointer to a RECT.
void FillRect(HDC target, const ControlRect& rect, HBRUSH brush) {
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    ::FillRect(target, &r, brush);
}

}  // namespace

SkinScrollBar::~SkinScrollBar() {
    // The buffer goes before the window, which the base class destroys.
    buffer_.Release();
}

bool SkinScrollBar::Create(const RECT& rect, HWND parent) {
    if (!win32::RegisterWindowClass(kClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                                    LoadCursorW(nullptr, IDC_ARROW), win32::SharedWhiteBrush())) {
        return false;
    }
    if (!Window::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, 0, rect, parent, 0)) return false;
    // The range is still 0, so the Repaint below shows plain white; the parts are in place for the
    // first SetRange that gives a positive range. A part that fails to load does not fail Create.
    LoadParts();
    RecreateBuffer();
    Repaint();
    return true;
}

void SkinScrollBar::SetRange(int n) {
    // The strip sets the range on every refresh, mostly to the value it has: a repaint that
    // would draw the same bar again is left out.
    const int32_t range = model_.GetRange();
    // Both old values are read before the call, because SetRange changes the model in place.
    const int32_t thumbWidth = model_.ThumbWidth();
    if (model_.SetRange(n) && (model_.GetRange() != range || model_.ThumbWidth() != thumbWidth)) Repaint();
}

void SkinScrollBar::GetRange(int& minimum, int& maximum) const {
    minimum = 0;
    maximum = model_.GetRange();
}

void SkinScrollBar::SetPos(int p) {
    if (model_.SetPos(p)) Repaint();
}

int SkinScrollBar::GetPos() const { return model_.GetPos(); }

LRESULT SkinScrollBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    static constexpr win32::MessageHandler<SkinScrollBar> kMessages[] = {
        {WM_LBUTTONDOWN, &SkinScrollBar::OnLButtonDown},
        {WM_LBUTTONDBLCLK, &SkinScrollBar::OnLButtonDoubleClick},
        {WM_MOUSEMOVE, &SkinScrollBar::OnMouseMove},
        {WM_LBUTTONUP, &SkinScrollBar::OnLButtonUp},
        {WM_SIZE, &SkinScrollBar::OnSize},
        {WM_PAINT, &SkinScrollBar::OnPaint},
    };
    LRESULT result = 0;
    if (win32::Dispatch(*this, kMessages, message, wParam, lParam, result)) return result;
    return Default(message, wParam, lParam);
}

LRESULT SkinScrollBar::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    model_.Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), *this);
    return Default(WM_LBUTTONDOWN, wParam, lParam);
}

// The class takes double-clicks (CS_DBLCLKS), so the second of two quick clicks arrives as a
// double-click instead of a press: it is a press all the same.
LRESULT SkinScrollBar::OnLButtonDoubleClick(WPARAM wParam, LPARAM lParam) {
    model_.Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), *this);
    return Default(WM_LBUTTONDBLCLK, wParam, lParam);
}

LRESULT SkinScrollBar::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    // The coordinate is read as signed because captured moves can lie outside the window: x = -5
    // arrives as 0xFFFB, which LOWORD would turn into 65531. No y is passed, so straying above or
    // below the bar does not affect a drag.
    model_.Move(GET_X_LPARAM(lParam), *this);
    return Default(WM_MOUSEMOVE, wParam, lParam);
}

LRESULT SkinScrollBar::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    model_.Release(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), *this);
    return Default(WM_LBUTTONUP, wParam, lParam);
}

LRESULT SkinScrollBar::OnSize(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = Default(WM_SIZE, wParam, lParam);
    // A new buffer holds no picture yet, so Repaint has to follow it.
    RecreateBuffer();
    Repaint();
    return result;
}

LRESULT SkinScrollBar::OnPaint(WPARAM, LPARAM) {
    win32::PaintDC dc(Handle());
    // The buffer already holds the current picture, so uncovering the window costs one copy and no
    // drawing.
    buffer_.CopyTo(dc);
    return 0;
}

void SkinScrollBar::RecreateBuffer() {
    RECT client{};
    GetClientRect(Handle(), &client);
    // A client rectangle starts at (0, 0), so right and bottom are its width and height. The model
    // needs the new width before it can place the right arrow and the thumb.
    model_.SetWidth(client.right);
    buffer_.Recreate(Handle(), client.right, client.bottom);
}

void SkinScrollBar::LoadParts() {
    leftArrow_.Reset(win32::LoadBitmapResource(IDB_SCROLL_LEFT));
    track_.Reset(win32::LoadBitmapResource(IDB_SCROLL_TRACK));
    rightArrow_.Reset(win32::LoadBitmapResource(IDB_SCROLL_RIGHT));
    thumbLeft_.Reset(win32::LoadBitmapResource(IDB_SCROLL_THUMB_LEFT));
    thumbRight_.Reset(win32::LoadBitmapResource(IDB_SCROLL_THUMB_RIGHT));
    win32::Bitmap middle(win32::LoadBitmapResource(IDB_SCROLL_THUMB_MIDDLE));
    // The pattern brush keeps its own copy of the pixels, so the middle bitmap can go at the end
    // of this function.
    thumbMiddle_.Reset(middle ? CreatePatternBrush(middle.Get()) : nullptr);
}

// Draws from back to front with one scratch DC: arrows and track first, then the thumb's ends and
// middle over the track.
void SkinScrollBar::DrawParts(HDC target) const {
    win32::MemoryDC scratch(target);
    if (!scratch.Get()) return;
    const int width = model_.Width();
    const ControlRect left = model_.LeftArrowRect();
    CopyBitmapPart(target, scratch, leftArrow_.Get(), left.left, left.top, left.Width(), left.Height());

    const ControlRect track = model_.TrackRect();
    if (track_) {
        win32::SelectedObject selected(scratch, track_.Get());
        // One source column is widened to the whole track, so a track of any width is filled
        // without a seam or a cut-off pattern.
        StretchBlt(target, track.left, track.top, track.Width(), track.Height(), scratch, 0, 0, 1,
                   ScrollBarModel::kHeight, SRCCOPY);
    }
    // The right arrow is placed from the right edge: 16 pixels wide in a bar of 300, it starts at
    // x = 284.
    CopyBitmap(target, scratch, rightArrow_.Get(), width - ScrollBarModel::kArrowWidth, 0);

    const ControlRect thumbLeft = model_.ThumbLeftEndRect();
    CopyBitmapPart(target, scratch, thumbLeft_.Get(), thumbLeft.left, thumbLeft.top, thumbLeft.Width(),
                   thumbLeft.Height());
    const ControlRect thumbRight = model_.ThumbRightEndRect();
    CopyBitmap(target, scratch, thumbRight_.Get(), thumbRight.left, thumbRight.top);

    const ControlRect middle = model_.ThumbMiddleRect(buffer_.Height());
    if (thumbMiddle_) {
        POINT oldOrigin{};
        // A pattern is aligned to the brush origin, not to the filled rectangle. With a pattern 11
        // wide and the middle starting at x = 30, an origin of 0 would begin at pattern column 8,
        // and the pattern would shift as the thumb moves; this origin makes it begin at column 0.
        SetBrushOrgEx(target, middle.left, 0, &oldOrigin);
        FillRect(target, middle, thumbMiddle_.Get());
        // The buffer's DC outlives this call, so its old origin is put back for later fills.
        SetBrushOrgEx(target, oldOrigin.x, oldOrigin.y, nullptr);
    }
}

void SkinScrollBar::Repaint() {
    if (!buffer_.Exists()) return;
    HDC dc = buffer_.DC();
    buffer_.FillWhite();
    if (model_.GetRange() > 0) DrawParts(dc);
    // The picture goes straight to the window instead of waiting for WM_PAINT, so the thumb keeps
    // up with a drag.
    win32::WindowDC window(Handle());
    buffer_.CopyTo(window);
}

// Sent, not posted: the parent has dealt with the scroll when this returns. It may call SetPos
// from its handler, so the model can be entered again in the middle of a press, move or release.
void SkinScrollBar::Send(int32_t code, int32_t pos) {
    SendMessageW(GetParent(Handle()), WM_SKINSCROLL, static_cast<WPARAM>(code), static_cast<LPARAM>(pos));
}

void SkinScrollBar::TakeFocus() { SetFocus(Handle()); }

// With the mouse captured, moves and the release still arrive here when the pointer has left the
// bar.
void SkinScrollBar::CaptureMouse() { capture_.Take(Handle()); }

void SkinScrollBar::ReleaseMouse() { capture_.Release(); }

}  // namespace slide::builder
