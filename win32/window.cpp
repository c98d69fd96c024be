/*
 * Ties a native window to an object through a window property, which FromHandle reads back.
 * Created windows are attached when WM_NCCREATE arrives, existing ones by Subclass. From then on
 * Procedure passes messages to OnMessage, whose unhandled ones go to Default, until WM_NCDESTROY
 * or Detach breaks the tie.
 */
#include "win32/window.h"

namespace slide::win32 {
namespace {

// The window property that points at a window's object.
constexpr wchar_t kObjectProperty[] = L"slide.win32.Window";

}  // namespace

Window::~Window() {
    if (!window_) return;
    HWND window = window_;
    if (previous_) {
        // A subclassed control belongs to its dialog: give it back instead of destroying it.
        Detach();
    } else {
        DestroyWindow(window);
        // Returns at once if Procedure already detached the object during WM_NCDESTROY.
        Detach();
    }
}

Window* Window::FromHandle(HWND window) {
    return window ? static_cast<Window*>(GetPropW(window, kObjectProperty)) : nullptr;
}

bool Window::Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                    const RECT& rect, HWND parent, int id) {
    if (window_) return false;
    // For a child window this parameter carries the control id instead of a menu.
    HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : nullptr;
    // The rectangle becomes position and size: {10, 20, 110, 50} gives 100 x 30 at (10, 20). The
    // final `this` reaches Procedure in WM_NCCREATE.
    HWND window = CreateWindowExW(exStyle, className, title ? title : L"", style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent, menu,
                                  GetModuleHandleW(nullptr), this);
    // window_ is set only if Procedure attached this object, so a class with another window
    // procedure yields false.
    return window != nullptr && window_ == window;
}

bool Window::Subclass(HWND window) {
    if (window_ || !window || FromHandle(window)) return false;
    // Set before OnSubclassing so that Handle() already works there.
    window_ = window;
    OnSubclassing();
    // The property must be in place before the procedure is swapped: without it Procedure finds no
    // object and uses DefWindowProcW, bypassing the control's own procedure.
    if (!SetPropW(window, kObjectProperty, this)) {
        window_ = nullptr;
        return false;
    }
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::Procedure)));
    return previous_ != nullptr;
}

void Window::Destroy() {
    if (window_) DestroyWindow(window_);
}

void Window::Attach(HWND window) {
    window_ = window;
    SetPropW(window, kObjectProperty, this);
}

void Window::Detach() {
    if (!window_) return;
    // previous_ is null for created windows and dialogs, so their procedure is left alone.
    if (previous_ && IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    }
    RemovePropW(window_, kObjectProperty);
    window_ = nullptr;
    previous_ = nullptr;
}

LRESULT CALLBACK Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* object = FromHandle(window);
    // Messages that precede WM_NCCREATE, such as WM_GETMINMAXINFO, have no object yet and get
    // default processing below.
    if (!object && message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        object = static_cast<Window*>(create->lpCreateParams);
        if (object) object->Attach(window);
    }
    if (!object) return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = object->OnMessage(message, wParam, lParam);
    // The window's last message has been handled (a subclassed window's own procedure got it
    // through Default, exactly once); only now does the object let go of the window.
    if (message == WM_NCDESTROY && object->window_ == window) object->Detach();
    return result;
}

bool Window::PreTranslateMessage(MSG&) { return false; }

bool Window::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HWND child = nullptr;
    // lParam is 0 for commands from menus and accelerators, which have no control to reflect to.
    if (message == WM_COMMAND && lParam != 0) {
        child = reinterpret_cast<HWND>(lParam);
    } else if (message == WM_DRAWITEM && lParam != 0) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For a menu item hwndItem holds a menu handle, not a window. child then stays null,
        // FromHandle gives nullptr, and the parent handles the message.
        if (item->CtlType != ODT_MENU) child = item->hwndItem;
    }
    Window* object = FromHandle(child);
    return object != nullptr && object->OnReflected(message, wParam, lParam, result);
}

LRESULT Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control must go through its old procedure, since DefWindowProcW knows nothing
    // of how a button or edit box behaves.
    if (previous_) return CallWindowProcW(previous_, window_, message, wParam, lParam);
    return DefWindowProcW(window_, message, wParam, lParam);
}

bool Window::OnReflected(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool RequestMouseLeave(HWND window) {
    TRACKMOUSEEVENT track{};
    // TrackMouseEvent fails unless the structure's size is filled in. Tracking ends once
    // WM_MOUSELEAVE is posted, so it must be requested again for the next leave.
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    return TrackMouseEvent(&track) != FALSE;
}

}  // namespace slide::win32
