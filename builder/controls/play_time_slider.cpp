/*
 * Draws a slider into an off-screen buffer and passes mouse input to a SliderModel. Each mouse
 * handler hands the model the coordinates and this window as its host; the model answers through
 * the private host methods, which repaint, post the position, or take and release the mouse.
 * Repaint composes the whole picture in the buffer and copies it to the window, so WM_PAINT only
 * has to copy it again. The buffer and the model's width both follow the client size and are
 * renewed together.
 */
#include "builder/controls/play_time_slider.h"

#include <windowsx.h>

#include "builder/controls/control_messages.h"
#include "builder/res/resource_ids.h"
#include "win32/window_class.h"

namespace slide::builder {
namespace {

constexpr wchar_t kClassName[] = L"SlidePlayTimeSlider";

// Fills `rect` with a pattern brush of a bitmap resource whose origin is (originX, 0); a
// bitmap that cannot be loaded leaves the area as it is. Nothing is cached: the resources
// are loaded for every drawing.
void FillWithBitmap(HDC dc, int id, const ControlRect& rect, int originX) {
    win32::Bitmap bitmap(win32::LoadBitmapResource(id));
    if (!bitmap) return;
    win32::Brush brush(CreatePatternBrush(bitmap.Get()));
    if (!brush) return;
    // The origin fixes where the pattern starts. A thumb at x = 40 passes 40, so its bitmap begins
    // at its own left edge; both track parts pass 0, so the pattern does not shift as the split
    // moves.
    SetBrushOrgEx(dc, originX, rect.top, nullptr);
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(dc, &r, brush.Get());
    // The buffer's DC is used again for the next fill, so the origin is put back.
    SetBrushOrgEx(dc, 0, 0, nullptr);
}

}  // namespace

PlayTimeSlider::~PlayTimeSlider() { buffer_.Release(); }

bool PlayTimeSlider::Create(const RECT& rect, HWND parent, int notifyId) {
    if (!win32::RegisterWindowClass(kClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                                    LoadCursorW(nullptr, IDC_ARROW), win32::SharedWhiteBrush())) {
        return false;
    }
    if (!Window::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, 0, rect, parent, 0)) return false;
    SetSkin(IDB_SLIDER_TRACK, IDB_SLIDER_TRACK, IDB_SLIDER_THUMB, IDB_SLIDER_THUMB);
    SetNotifyId(notifyId);
    // The buffer has to come first: Repaint does nothing while there is none.
    RecreateBuffer();
    Repaint();
    return true;
}

// Stores the ids without drawing; a caller that wants the new look at once has to cause a repaint.
void PlayTimeSlider::SetSkin(int trackLeftId, int trackRightId, int thumbHoverId, int thumbNormalId) {
    trackLeftId_ = trackLeftId;
    trackRightId_ = trackRightId;
    thumbHoverId_ = thumbHoverId;
    thumbNormalId_ = thumbNormalId;
}

void PlayTimeSlider::SetPos(int pos) {
    model_.SetPos(pos);
    Repaint();
}

LRESULT PlayTimeSlider::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    static constexpr win32::MessageHandler<PlayTimeSlider> kMessages[] = {
        {WM_LBUTTONDOWN, &PlayTimeSlider::OnLButtonDown},
        {WM_MOUSEMOVE, &PlayTimeSlider::OnMouseMove},
        {WM_LBUTTONUP, &PlayTimeSlider::OnLButtonUp},
        {WM_MOUSELEAVE, &PlayTimeSlider::OnMouseLeave},
        {WM_SIZE, &PlayTimeSlider::OnSize},
        {WM_PAINT, &PlayTimeSlider::OnPaint},
    };
    LRESULT result = 0;
    if (win32::Dispatch(*this, kMessages, message, wParam, lParam, result)) return result;
    return Default(message, wParam, lParam);
}

LRESULT PlayTimeSlider::OnLButtonDown(WPARAM, LPARAM lParam) {
    // No default processing: the slider takes no focus.
    model_.Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), *this);
    return 0;
}

LRESULT PlayTimeSlider::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    // The coordinates are read as signed values, since a drag with the mouse captured can go left
    // of or above the window.
    model_.Move(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), *this);
    return Default(WM_MOUSEMOVE, wParam, lParam);
}

LRESULT PlayTimeSlider::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    model_.Release(*this);
    return Default(WM_LBUTTONUP, wParam, lParam);
}

LRESULT PlayTimeSlider::OnMouseLeave(WPARAM, LPARAM) {
    model_.MouseLeft(*this);
    return 0;
}

LRESULT PlayTimeSlider::OnSize(WPARAM, LPARAM) {
    RecreateBuffer();
    Repaint();
    return 0;
}

LRESULT PlayTimeSlider::OnPaint(WPARAM, LPARAM) {
    win32::PaintDC dc(Handle());
    buffer_.CopyTo(dc);
    return 0;
}

void PlayTimeSlider::RecreateBuffer() {
    RECT client{};
    GetClientRect(Handle(), &client);
    // The model needs the new width before the next Repaint, which takes its rectangles from it.
    model_.SetWidth(client.right);
    buffer_.Recreate(Handle(), client.right, client.bottom);
}

void PlayTimeSlider::Repaint() {
    if (!buffer_.Exists()) return;
    HDC dc = buffer_.DC();
    buffer_.FillWhite();
    FillWithBitmap(dc, trackLeftId_, model_.TrackLeftRect(), 0);
    FillWithBitmap(dc, trackRightId_, model_.TrackRightRect(), 0);
    // The thumb is filled last because it lies over the track.
    const ControlRect thumb = model_.ThumbRect();
    FillWithBitmap(dc, model_.ThumbHover() ? thumbHoverId_ : thumbNormalId_, thumb, thumb.left);
    // Copied straight to the window, without waiting for a WM_PAINT, so a drag shows at once.
    win32::WindowDC window(Handle());
    buffer_.CopyTo(window);
}

void PlayTimeSlider::PostPosition(int32_t pos) {
    // Posted, so the parent handles it after the current mouse message is finished, not in the
    // middle of the model's work.
    PostMessageW(GetParent(Handle()), WM_SLIDERPOS, static_cast<WPARAM>(notifyId_), static_cast<LPARAM>(pos));
}

void PlayTimeSlider::CaptureMouse() { capture_.Take(Handle()); }

void PlayTimeSlider::ReleaseMouse() { capture_.Release(); }

// The win32:: prefix is needed: the bare name would find this method, which takes no argument.
void PlayTimeSlider::RequestMouseLeave() { win32::RequestMouseLeave(Handle()); }

}  // namespace slide::builder
