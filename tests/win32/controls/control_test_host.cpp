/*
 * Gives the control tests one long-lived parent window and the means to look at the result. A test
 * creates its control as a child of the host, drives it with messages, and reads what came back
 * from the public `notices` list. Sent notifications land there at once, posted ones only after
 * PumpMessages has run. The capture functions turn bitmap resources and client areas into frames
 * that can be compared pixel by pixel.
 */
#include "tests/win32/controls/control_test_host.h"

#include "builder/controls/control_messages.h"
#include "tests/win32/player/win_test_util.h"
#include "win32/window_class.h"

namespace slide::builder::test {

ControlHost& ControlHost::Get() {
    static ControlHost* host = [] {
        auto* created = new ControlHost;  // lives until the program ends
        // The brush has to exist before the class is registered with it.
        created->brush_.Reset(CreateSolidBrush(kBackground));
        win32::RegisterWindowClass(L"SlideControlTestHost", 0, LoadCursorW(nullptr, IDC_ARROW),
                                   created->brush_.Get());
        created->Create(L"SlideControlTestHost", L"controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                        WS_EX_TOPMOST, RECT{0, 0, 640, 240}, nullptr);
        SetForegroundWindow(created->Handle());
        PumpMessages();
        return created;
    }();
    return *host;
}

LRESULT ControlHost::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
    case WM_SKINSCROLL:
        notices.push_back({message, wParam, lParam});
        if (onScroll) onScroll(wParam, lParam);
        return 0;
    case WM_SLIDERPOS:
        notices.push_back({message, wParam, lParam});
        return 0;
    case WM_COMMAND:
        // A command the child handles itself returns here and leaves no notice.
        if (win32::Window::ReflectToChild(message, wParam, lParam, result)) return result;
        notices.push_back({message, wParam, lParam});
        return 0;
    case WM_DRAWITEM:
        if (win32::Window::ReflectToChild(message, wParam, lParam, result)) return result;
        return FALSE;
    case WM_CTLCOLORBTN:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(brush_.Get());
    default:
        return Default(message, wParam, lParam);
    }
}

void PumpMessages() {
    MSG msg;
    // Does not wait; messages posted by the handlers meanwhile are handled too.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

FrameBuffer ResourceBitmap(int id) {
    win32::Bitmap bitmap(win32::LoadBitmapResource(id));
    int width = 0;
    int height = 0;
    if (!bitmap || !win32::BitmapSize(bitmap.Get(), width, height)) return FrameBuffer();
    win32::MemoryDC dc(nullptr);
    // Declared last, so it is destroyed before the DC and the bitmap it refers to.
    win32::SelectedObject selected(dc.Get(), bitmap.Get());
    return wintest::CaptureDeviceContext(dc.Get(), 0, 0, width, height);
}

FrameBuffer CaptureClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return wintest::CaptureWindow(window, client.right, client.bottom);
}

}  // namespace slide::builder::test
