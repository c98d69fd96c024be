/*
 * Turns the screen-saver command line into a mode and runs it: a full-screen window, a child
 * window inside a given parent, a modal configuration dialog, or nothing. Both window modes set
 * fChildPreview before creating their window, because DefScreenSaverProc reads it to decide
 * whether user input closes the saver. Such input posts WM_CLOSE, and the destruction of the
 * window posts the quit message that ends RunMessageLoop and supplies the exit code.
 */
#include "player/shell/screen_saver_library.h"

#include <cwctype>

HINSTANCE hMainInstance = nullptr;
HWND hMainWindow = nullptr;
BOOL fChildPreview = FALSE;

namespace slide::saver {
namespace {

POINT startCursor{};      // where the pointer was when the full-screen window was made
bool closing = false;     // the close request has been posted

const wchar_t* SkipSpaces(const wchar_t* p) {
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

// Reads a decimal window handle after an optional ':' and spaces; nullptr when none follows.
HWND ReadWindowHandle(const wchar_t* p) {
    p = SkipSpaces(p);
    if (*p == L':') p = SkipSpaces(p + 1);
    unsigned long long value = 0;
    bool any = false;
    while (*p >= L'0' && *p <= L'9') {
        value = value * 10 + unsigned(*p - L'0');
        // Tested after each digit, so value fits 32 bits before the next multiplication and cannot
        // overflow: 4294967295 passes, 4294967296 does not.
        if (value > 0xFFFFFFFFull) return nullptr;  // handles are 32-bit values
        any = true;
        ++p;
    }
    // A written 0 also comes out as nullptr, so "/p 0" is treated like "/p" without a window.
    if (!any) return nullptr;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

void RequestClose(HWND window) {
    // Several input messages can arrive before WM_CLOSE is handled; only the first one posts a
    // request.
    if (closing) return;
    closing = true;
    PostMessageW(window, WM_CLOSE, 0, 0);
}

bool RegisterSaverClass(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = ScreenSaverProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kAppIconId));
    wc.hCursor = nullptr;  // the full-screen saver hides the pointer
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClass;
    // The error code is read only after a failed registration; a class that is already there
    // serves just as well.
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int RunMessageLoop() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        // GetMessageW reports failure as -1, which a plain truth test would take for a message and
        // dispatch.
        if (got == -1) return 1;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

int RunPreview(HINSTANCE instance, HWND parent) {
    // The handle is just a number from the command line and may name no window; the preview then
    // ends with code 0.
    if (!IsWindow(parent)) return 0;
    fChildPreview = TRUE;
    if (!RegisterSaverClass(instance)) return 1;
    RECT client{};
    GetClientRect(parent, &client);
    HWND window = CreateWindowExW(0, kWindowClass, kPreviewTitle, WS_CHILD | WS_VISIBLE, 0, 0,
                                  client.right - client.left, client.bottom - client.top, parent,
                                  nullptr, instance, nullptr);
    if (!window) return 1;
    // CreateWindowExW sends messages such as WM_CREATE before it returns, so their handlers must
    // use their own window argument: hMainWindow is not set yet.
    hMainWindow = window;
    return RunMessageLoop();
}

RECT VirtualScreen() {
    // The origin is negative when a monitor lies left of or above the primary one: x = -1920 and w
    // = 3840 give a right edge of 1920.
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w < 1 || h < 1) return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return RECT{x, y, x + w, y + h};
}

int RunFullScreen(HINSTANCE instance) {
    // One full-screen saver at a time: a second start while one is showing does nothing.
    if (FindWindowW(kWindowClass, kFullScreenTitle)) return 0;
    fChildPreview = FALSE;
    if (!RegisterSaverClass(instance)) return 1;
    // Taken before the window exists, since its first WM_MOUSEMOVE is already measured against
    // this point.
    GetCursorPos(&startCursor);
    closing = false;
    // The window covers every monitor: the whole virtual screen (with one monitor, the screen).
    const RECT area = VirtualScreen();
    HWND window = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, kFullScreenTitle,
                                  WS_POPUP | WS_VISIBLE, area.left, area.top, area.right - area.left,
                                  area.bottom - area.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    hMainWindow = window;
    SetForegroundWindow(window);
    // ShowCursor keeps a counter, so this call needs exactly one matching TRUE after the loop.
    ShowCursor(FALSE);
    const int code = RunMessageLoop();
    ShowCursor(TRUE);
    return code;
}

}  // namespace

SaverCommand ParseSaverCommandLine(const wchar_t* arguments) {
    SaverCommand command;
    if (!arguments) return command;
    const wchar_t* p = SkipSpaces(arguments);
    if (*p != L'/' && *p != L'-') return command;  // no switch: configure
    // A lone "/" is no problem: p[1] is then the terminator, which takes the default branch.
    switch (std::towlower(p[1])) {
        case L's':
            command.mode = SaverMode::FullScreen;
            break;
        case L'p':
            command.window = ReadWindowHandle(p + 2);
            command.mode = command.window ? SaverMode::Preview : SaverMode::Nothing;
            break;
        case L'c':
            command.window = ReadWindowHandle(p + 2);
            command.mode = SaverMode::Configure;
            break;
        case L'a':  // password change: this library keeps no password
            command.mode = SaverMode::Nothing;
            break;
        default:
            command.mode = SaverMode::Configure;
            break;
    }
    return command;
}

int RunScreenSaver(HINSTANCE instance, const wchar_t* arguments) {
    hMainInstance = instance;
    const SaverCommand command = ParseSaverCommandLine(arguments);
    switch (command.mode) {
        case SaverMode::FullScreen:
            return RunFullScreen(instance);
        case SaverMode::Preview:
            return RunPreview(instance, command.window);
        case SaverMode::Configure: {
            // Without a valid handle the dialog is owned by the foreground window, which stays
            // disabled while the dialog is open.
            HWND owner = IsWindow(command.window) ? command.window : GetForegroundWindow();
            if (RegisterDialogClasses(instance)) {
                DialogBoxParamW(instance, MAKEINTRESOURCEW(kConfigureDialogId), owner,
                                reinterpret_cast<DLGPROC>(ScreenSaverConfigureDialog), 0);
            }
            return 0;
        }
        case SaverMode::Nothing:
            break;
    }
    return 0;
}

}  // namespace slide::saver

using slide::saver::RequestClose;

LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A preview skips this block, so moving the mouse or pressing a key over it does not close it.
    if (!fChildPreview) {
        switch (message) {
            case WM_SETCURSOR:
                SetCursor(nullptr);
                return TRUE;
            case WM_MOUSEMOVE: {
                POINT now{};
                // Screen coordinates, like startCursor; those in lParam are relative to the client
                // area. From a start at x = 500, 504 is still tolerated and 505 closes the saver.
                GetCursorPos(&now);
                const int dx = now.x - slide::saver::startCursor.x;
                const int dy = now.y - slide::saver::startCursor.y;
                const int limit = slide::saver::kMouseMoveThreshold;
                if (dx > limit || dx < -limit || dy > limit || dy < -limit) RequestClose(window);
                return 0;
            }
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_LBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_XBUTTONDOWN:
            case WM_MOUSEWHEEL:
                RequestClose(window);
                return 0;
            case WM_ACTIVATEAPP:
                // A zero wParam means that another application is being activated. The message
                // still goes on to DefWindowProcW.
                if (!wParam) RequestClose(window);
                break;
            case WM_SYSCOMMAND: {
                // Windows uses the low four bits of wParam internally, so they are masked off
                // before comparing.
                const WPARAM command = wParam & 0xFFF0;
                if (command == SC_SCREENSAVE || command == SC_NEXTWINDOW ||
                    command == SC_PREVWINDOW || command == SC_TASKLIST) {
                    return 0;  // no other saver, no task switching while this one shows
                }
                break;
            }
            default:
                break;
        }
    }
    switch (message) {
        // A ScreenSaverProc that handles WM_DESTROY must still pass it on to here or post the quit
        // message itself, otherwise RunMessageLoop keeps waiting after the window is gone.
        case WM_DESTROY:
            if (window == hMainWindow) hMainWindow = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}
