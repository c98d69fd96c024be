/*
 * Registers window classes whose messages go to Window::Procedure, and supplies a shared white
 * brush that can serve as their background.
 */
#include "win32/window_class.h"

#include "win32/window.h"

namespace slide::win32 {

bool RegisterWindowClass(const wchar_t* name, UINT styles, HCURSOR cursor, HBRUSH background,
                         HICON icon) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW existing{};
    // An existing class is kept as it is, so the styles, cursor, brush and icon of a later call
    // have no effect.
    if (GetClassInfoW(instance, name, &existing)) return true;
    WNDCLASSW wc{};
    wc.style = styles;
    wc.lpfnWndProc = &Window::Procedure;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    // Losing a race to another registration of the same name still counts as success.
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

namespace {

class WhiteBrush {
public:
    WhiteBrush() : brush_(CreateSolidBrush(RGB(255, 255, 255))) {}
    ~WhiteBrush() {
        if (brush_) DeleteObject(brush_);
    }
    HBRUSH Get() const { return brush_; }

private:
    HBRUSH brush_;
};

}  // namespace

HBRUSH SharedWhiteBrush() {
    // Constructed by the first call; callers borrow the handle and must not delete it.
    static WhiteBrush brush;
    return brush.Get();
}

}  // namespace slide::win32
