/*
 * Turns window messages into calls on the model and carries out what the model answers: taking or
 * giving up the mouse capture, redrawing, reordering or erasing list entries. Drawing has one
 * path: Refresh whitens the off-screen buffer, asks the model for a frame, draws it there and
 * copies the buffer to the window. WM_PAINT only copies that buffer again, so a change in the
 * model or the lists becomes visible only after a Refresh. The flags in the model and the photo
 * and image lists are matched by index, so a removal or move must reach all three before the next
 * drawing.
 */
#include "builder/win32/photo_workspace.h"

#include <windowsx.h>
#include <objidl.h>
#include <gdiplus.h>

#include "builder/controls/control_messages.h"
#include "win32/window_class.h"

namespace slide::builder {
namespace {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

constexpr wchar_t kClassName[] = L"SlidePhotoWorkspace";
constexpr int kScrollBarHeight = 17;
constexpr UINT_PTR kEdgeScrollTimer = 1;
constexpr COLORREF kMarkColour = RGB(120, 120, 120);  // insertion marker and selection frames
constexpr gp::ARGB kRubberBandColour = 0x64646464;    // alpha 100 over RGB(100, 100, 100)

RECT ToRect(const WorkspaceRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The high bit tells that the key is held; the low bit is only its toggle state. GetKeyState
// answers for the moment of the message being handled, so a modifier released just after a click
// still counts for that click.
bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Draws `image` scaled into `rect` through a drawing surface made for this one image.
void DrawImage(HDC dc, const GdiplusImage& image, const WorkspaceRect& rect) {
    if (!image.Ok() || rect.Width() <= 0 || rect.Height() <= 0) return;
    gp::GpGraphics* graphics = nullptr;
    if (flat::GdipCreateFromHDC(dc, &graphics) != gp::Ok || !graphics) return;
    flat::GdipDrawImageRectI(graphics, static_cast<gp::GpImage*>(image.Native()), rect.left, rect.top,
                             rect.Width(), rect.Height());
    flat::GdipDeleteGraphics(graphics);
}

// GDI's FillRect ignores alpha, so the band is filled through GDI+. With alpha 100 and grey 100, a
// white pixel becomes about 255 * 155/255 + 100 * 100/255 = 194.
void FillTranslucent(HDC dc, const WorkspaceRect& rect, gp::ARGB colour) {
    gp::GpGraphics* graphics = nullptr;
    if (flat::GdipCreateFromHDC(dc, &graphics) != gp::Ok || !graphics) return;
    gp::GpSolidFill* brush = nullptr;
    if (flat::GdipCreateSolidFill(colour, &brush) == gp::Ok && brush) {
        flat::GdipFillRectangleI(graphics, brush, rect.left, rect.top, rect.Width(), rect.Height());
        flat::GdipDeleteBrush(brush);
    }
    flat::GdipDeleteGraphics(graphics);
}

}  // namespace

int32_t PhotoWorkspace::BarPort::GetRange() const {
    int minimum = 0;
    int maximum = 0;
    bar_.GetRange(minimum, maximum);
    return maximum;
}

void PhotoWorkspace::BarPort::Show(bool shown) {
    if (bar_.Handle()) ShowWindow(bar_.Handle(), shown ? SW_SHOW : SW_HIDE);
}

// The bar's own style bit: whether the bar is shown, whatever its parents are.
bool PhotoWorkspace::BarPort::IsShown() const {
    return bar_.Handle() && (GetWindowLongW(bar_.Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
}

PhotoWorkspace::PhotoWorkspace() : selection(model_.selection) {}

PhotoWorkspace::~PhotoWorkspace() {
    // The buffer and the bar go before the window, which the base class destroys.
    model_.AttachScrollBar(nullptr);
    capture_.Release();
    buffer_.Release();
}

bool PhotoWorkspace::Create(const RECT& rect, HWND parent) {
    if (!win32::RegisterWindowClass(kClassName, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS,
                                    LoadCursorW(nullptr, IDC_ARROW), win32::SharedWhiteBrush())) {
        return false;
    }
    // The size message of the creation builds the off-screen buffer.
    if (!Window::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, 0, rect, parent, 0)) return false;
    RECT client{};
    GetClientRect(Handle(), &client);
    // The creation's size message came before the bar existed, so the bar gets its first place
    // here. If it cannot be created, the strip still works and the model simply has no bar
    // attached.
    if (scrollBar_.Create(RECT{client.left, client.bottom - kScrollBarHeight, client.right, client.bottom},
                          Handle())) {
        model_.AttachScrollBar(&barPort_);
    }
    Refresh();
    return true;
}

// Keeps pointers, not copies: both vectors must outlive their use here. Nothing is redrawn until
// the next Refresh.
void PhotoWorkspace::AttachLists(ImageList& images, PhotoList& photos) {
    images_ = &images;
    photos_ = &photos;
    model_.AttachLists();
}

void PhotoWorkspace::Refresh() {
    if (!buffer_.Exists()) return;
    buffer_.FillWhite();
    // The model asks for full sizes by index. An index past the list or a null entry answers with
    // an empty size instead of reading out of range.
    const std::optional<WorkspaceFrame> frame = model_.Refresh([this](size_t i) {
        if (!photos_ || i >= photos_->size() || !(*photos_)[i]) return PhotoSize{};
        return PhotoSize{(*photos_)[i]->width, (*photos_)[i]->height};
    });
    if (!frame) return;
    DrawFrame(*frame);
    win32::WindowDC window(Handle());
    // The buffer covers the whole client area, so without this clip the copy would paint over the
    // scroll bar.
    ExcludeScrollBar(window);
    buffer_.CopyTo(window);
}

// The order is the stacking: thumbnail, insertion marker and selection frame for each photo, then
// the rubber band over all of them. An index without an image still gets its marker and frame.
void PhotoWorkspace::DrawFrame(const WorkspaceFrame& frame) {
    HDC dc = buffer_.DC();
    win32::Brush mark(CreateSolidBrush(kMarkColour));
    for (const DrawnPhoto& photo : frame.photos) {
        if (images_ && photo.index < images_->size() && (*images_)[photo.index]) {
            DrawImage(dc, *(*images_)[photo.index], photo.thumbnail);
        }
        if (photo.marker) {
            const RECT marker = ToRect(photo.markerRect);
            FillRect(dc, &marker, mark.Get());
        }
        if (photo.selected) {
            RECT slot = ToRect(photo.slot);
            FrameRect(dc, &slot, mark.Get());
            // FrameRect draws one pixel wide, so a second frame moved up and left thickens the
            // line. A slot from 10 to 110 is framed at columns 10 and 109, then at 9 and 108.
            OffsetRect(&slot, -1, -1);
            FrameRect(dc, &slot, mark.Get());
        }
    }
    if (frame.rubberBand) FillTranslucent(dc, frame.rubberRect, kRubberBandColour);
}

bool PhotoWorkspace::ScrollBarShown() const { return barPort_.IsShown(); }

void PhotoWorkspace::ExcludeScrollBar(HDC dc) const {
    if (!ScrollBarShown()) return;
    RECT bar{};
    GetWindowRect(scrollBar_.Handle(), &bar);
    // GetWindowRect gives screen coordinates, while clipping needs client ones. The RECT is passed
    // as two points, its top-left and bottom-right corners.
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&bar), 2);
    ExcludeClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
}

void PhotoWorkspace::RemoveSelected() {
    if (!photos_ || !images_) return;
    // The model drops its own flags and returns the indices it removed; erasing the same indices
    // from both lists keeps the three in step. That is why a missing list ends the method before
    // the model is asked.
    const std::vector<size_t> removed = model_.RemoveSelected();
    EraseIndices(removed, *photos_);
    EraseIndices(removed, *images_);
    Refresh();
}

bool PhotoWorkspace::PreTranslateMessage(MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    switch (message.wParam) {
    case VK_DELETE:
        RemoveSelected();
        return false;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        SetFocus(Handle());
        return true;
    // Key-down messages carry virtual key codes, and a letter's code is its capital, so this
    // matches whatever the Shift or Caps Lock state.
    case 'A':
        if (KeyDown(VK_CONTROL)) {
            model_.SelectAll();
            Refresh();
        }
        return false;
    default:
        return false;
    }
}

LRESULT PhotoWorkspace::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    static constexpr win32::MessageHandler<PhotoWorkspace> kMessages[] = {
        {WM_SIZE, &PhotoWorkspace::OnSize},
        {WM_PAINT, &PhotoWorkspace::OnPaint},
        {WM_LBUTTONDOWN, &PhotoWorkspace::OnLButtonDown},
        // The class takes double-clicks: the second of two quick clicks is a press all the same.
        {WM_LBUTTONDBLCLK, &PhotoWorkspace::OnLButtonDown},
        {WM_MOUSEMOVE, &PhotoWorkspace::OnMouseMove},
        {WM_LBUTTONUP, &PhotoWorkspace::OnLButtonUp},
        {WM_MOUSEWHEEL, &PhotoWorkspace::OnMouseWheel},
        {WM_SKINSCROLL, &PhotoWorkspace::OnSkinScroll},
        {WM_TIMER, &PhotoWorkspace::OnTimer},
    };
    LRESULT result = 0;
    if (win32::Dispatch(*this, kMessages, message, wParam, lParam, result)) return result;
    return Default(message, wParam, lParam);
}

LRESULT PhotoWorkspace::OnSize(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = Default(WM_SIZE, wParam, lParam);
    RECT client{};
    GetClientRect(Handle(), &client);
    // The buffer must have the new size before Refresh draws into it, and the model must know the
    // size before it lays out the frame.
    buffer_.Recreate(Handle(), client.right, client.bottom);
    model_.SetClientSize(client.right, client.bottom);
    if (scrollBar_.Handle()) {
        // The bar overhangs the client area by one pixel at the left, right and bottom. In an 800
        // x 120 client it starts at -1, 104 and is 802 x 17, so it ends at 801, 121. The move
        // itself does not redraw, hence the invalidation after it.
        SetWindowPos(scrollBar_.Handle(), nullptr, client.left - 1, client.bottom - 16, client.right + 2,
                     kScrollBarHeight, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        InvalidateRect(scrollBar_.Handle(), nullptr, TRUE);
    }
    Refresh();
    return result;
}

LRESULT PhotoWorkspace::OnPaint(WPARAM, LPARAM) {
    win32::PaintDC dc(Handle());
    ExcludeScrollBar(dc);
    buffer_.CopyTo(dc);
    return 0;
}

void PhotoWorkspace::Apply(const PointerResult& result) {
    if (result.capture) capture_.Take(Handle());
    if (result.releaseCapture) capture_.Release();
    if (result.refresh) Refresh();
}

LRESULT PhotoWorkspace::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    SetFocus(Handle());
    Apply(model_.Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), KeyDown(VK_CONTROL), KeyDown(VK_SHIFT)));
    return Default(WM_LBUTTONDOWN, wParam, lParam);
}

LRESULT PhotoWorkspace::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    // The macros keep the sign. With the mouse captured the pointer can be left of the window: x =
    // -5 arrives as 0xFFFB and must not be read as 65531.
    Apply(model_.Move(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    UpdateEdgeScroll(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return Default(WM_MOUSEMOVE, wParam, lParam);
}

// The position is stored on every move because a pointer held still in the edge band sends no
// further moves, and the timer's steps need it.
void PhotoWorkspace::UpdateEdgeScroll(int32_t x, int32_t y) {
    edgeX_ = x;
    edgeY_ = y;
    if (model_.EdgeScrollDirection(x) == 0) {
        StopEdgeScroll();
    } else if (!edgeScrolling_) {
        // Started only when not yet running, since setting the same timer again would restart its
        // interval and steady mouse movement could hold off the ticks. If SetTimer fails the flag
        // stays false and the next move tries again.
        edgeScrolling_ = SetTimer(Handle(), kEdgeScrollTimer, WorkspaceModel::edgeScrollMs, nullptr) != 0;
    }
}

void PhotoWorkspace::StopEdgeScroll() {
    if (!edgeScrolling_) return;
    KillTimer(Handle(), kEdgeScrollTimer);
    edgeScrolling_ = false;
}

LRESULT PhotoWorkspace::OnTimer(WPARAM wParam, LPARAM lParam) {
    if (wParam != kEdgeScrollTimer) return Default(WM_TIMER, wParam, lParam);
    if (model_.EdgeScroll(edgeX_, edgeY_)) {
        Refresh();
    } else {
        StopEdgeScroll();  // at the end, or the drag is over
    }
    return 0;
}

LRESULT PhotoWorkspace::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    StopEdgeScroll();
    ReleaseResult result = model_.Release();
    // The model has already put the moved photos' flags in place; the two other lists follow
    // the same order, or neither does when they are not in step with the flags.
    if (result.order && photos_ && images_ && photos_->size() == result.order->size() &&
        images_->size() == result.order->size()) {
        ApplyOrder(*result.order, *photos_);
        ApplyOrder(*result.order, *images_);
    }
    // Comes after the reordering because its refresh reads sizes and images by index, and the
    // flags are already in the new order.
    Apply(result.pointer);
    return Default(WM_LBUTTONUP, wParam, lParam);
}

LRESULT PhotoWorkspace::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    if (model_.Wheel(GET_WHEEL_DELTA_WPARAM(wParam), IsWindowVisible(Handle()) != FALSE)) Refresh();
    return Default(WM_MOUSEWHEEL, wParam, lParam);
}

// Both values go to the model as they came. Unlike the wheel, this redraws every time, without
// asking whether the position changed.
LRESULT PhotoWorkspace::OnSkinScroll(WPARAM wParam, LPARAM lParam) {
    model_.Scroll(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    Refresh();
    return 0;
}

}  // namespace slide::builder
