// The screen-saver library with a window procedure of this test: the switches, the windows it
// makes, and which input ends the full-screen saver.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "player/shell/screen_saver_library.h"
#include "tests/win32/player/win_test_util.h"

namespace {

std::atomic<int> creates{0};
std::atomic<int> destroys{0};
std::atomic<int> mouseMoves{0};
HANDLE probeEvent = nullptr;
constexpr UINT kProbe = WM_APP + 7;
// The configuration request: what RegisterDialogClasses answers, how often it was asked, and
// the dialogs made from the test's template (id 2003) with the owner each one had.
std::atomic<BOOL> registerAnswer{TRUE};
std::atomic<int> registerCalls{0};
std::atomic<int> dialogs{0};
std::atomic<HWND> dialogOwner{nullptr};

}  // namespace

LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: ++creates; break;
        case WM_DESTROY: ++destroys; break;
        case WM_MOUSEMOVE: ++mouseMoves; break;
        case kProbe: SetEvent(probeEvent); return 0;
        default: break;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    ++dialogs;
    dialogOwner = GetWindow(dialog, GW_OWNER);
    EndDialog(dialog, 1);
    return TRUE;
}

BOOL WINAPI RegisterDialogClasses(HANDLE) {
    ++registerCalls;
    return registerAnswer;
}

namespace slide::wintest {
namespace {

using saver::ParseSaverCommandLine;
using saver::SaverMode;

TEST(SaverCommandLineTest, SwitchesGiveTheirModes) {
    const struct {
        const wchar_t* arguments;
        SaverMode mode;
        uintptr_t window;
    } cases[] = {
        {L"/s", SaverMode::FullScreen, 0},      {L"/S", SaverMode::FullScreen, 0},
        {L"-s", SaverMode::FullScreen, 0},      {L"  /s  ", SaverMode::FullScreen, 0},
        {L"/p 1234", SaverMode::Preview, 1234}, {L"/P:1234", SaverMode::Preview, 1234},
        {L"-p   66", SaverMode::Preview, 66},   {L"/p: 77", SaverMode::Preview, 77},
        {L"/p : 8", SaverMode::Preview, 8},     {L"/p", SaverMode::Nothing, 0},
        {L"/p x", SaverMode::Nothing, 0},       {L"/p 99999999999", SaverMode::Nothing, 0},
        {L"/c", SaverMode::Configure, 0},       {L"/c:5678", SaverMode::Configure, 5678},
        {L"/C 42", SaverMode::Configure, 42},   {L"", SaverMode::Configure, 0},
        {L"photo.jpg", SaverMode::Configure, 0}, {L"/a", SaverMode::Nothing, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.arguments << "\"");
        const saver::SaverCommand command = ParseSaverCommandLine(c.arguments);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(command.window), c.window);
    }
}

struct SaverRun {
    std::wstring arguments;
    int exitCode = -1;
};

DWORD WINAPI RunSaver(LPVOID p) {
    auto* run = static_cast<SaverRun*>(p);
    run->exitCode = saver::RunScreenSaver(GetModuleHandleW(nullptr), run->arguments.c_str());
    return 0;
}

// The library running on a thread of its own, as in a saver process.
class SaverThread {
public:
    explicit SaverThread(std::wstring arguments) : run_{std::move(arguments)} {
        thread_ = CreateThread(nullptr, 0, RunSaver, &run_, 0, nullptr);
    }
    ~SaverThread() {
        if (!thread_) return;
        if (WaitForSingleObject(thread_, 0) != WAIT_OBJECT_0) {
            // A case that failed half way: close whatever saver window is left.
            if (HWND w = FindWindowW(saver::kWindowClass, nullptr)) PostMessageW(w, WM_CLOSE, 0, 0);
        }
        WaitForHandle(thread_, 10000);
        CloseHandle(thread_);
    }
    bool Ended(DWORD timeoutMs) { return WaitForHandle(thread_, timeoutMs); }
    int ExitCode() const { return run_.exitCode; }

private:
    SaverRun run_;
    HANDLE thread_ = nullptr;
};

HWND WaitForWindow(const wchar_t* title, HWND parent = nullptr) {
    HWND w = nullptr;
    WaitUntil([&] {
        w = FindWindowExW(parent, nullptr, saver::kWindowClass, title);
        return w != nullptr && IsWindowVisible(w);
    }, 10000);
    return w;
}

// True when the window still handles messages: a message posted after everything so far comes
// back (a close request posted before it would have destroyed the window first).
bool StillOpen(HWND window) {
    ResetEvent(probeEvent);
    if (!PostMessageW(window, kProbe, 0, 0)) return false;
    return WaitForHandle(probeEvent, 5000) && IsWindow(window);
}

class SaverLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        probeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        creates = destroys = mouseMoves = 0;
    }
    void TearDown() override { CloseHandle(probeEvent); }
};

// Before the preview tests: under Wine, once a preview child of a window of this thread has
// run, a dialog owned by a window of this thread is no longer made.
TEST_F(SaverLibraryTest, ConfigureAsksForTheDialogOwnedByTheGivenWindowOthersShowNone) {
    HostWindow host(100, 100, 200, 150);
    // Another window in front: the dialog belongs to the window named, not to whichever is
    // in front.
    HostWindow front(400, 100, 100, 100);
    SetForegroundWindow(front.Handle());
    ASSERT_NE(GetForegroundWindow(), host.Handle());
    const std::wstring handle = std::to_wstring(uintptr_t(host.Handle()));
    const struct {
        std::wstring arguments;
        BOOL registered;   // what RegisterDialogClasses answers
        int registerCalls;
        int dialogs;
    } cases[] = {
        {L"/c:" + handle, TRUE, 1, 1},
        {L"/c " + handle, TRUE, 1, 1},
        {L"/c:" + handle, FALSE, 1, 0},  // without its classes the dialog is not made
        {L"/a", TRUE, 0, 0},
        {L"/p", TRUE, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.arguments << "\" registered " << c.registered);
        registerAnswer = c.registered;
        registerCalls = dialogs = 0;
        dialogOwner = nullptr;
        SaverThread saver(c.arguments);
        ASSERT_TRUE(saver.Ended(10000));
        EXPECT_EQ(saver.ExitCode(), 0);
        EXPECT_EQ(registerCalls.load(), c.registerCalls);
        EXPECT_EQ(dialogs.load(), c.dialogs);
        if (c.dialogs > 0) {
            EXPECT_EQ(dialogOwner.load(), host.Handle());
        }
        EXPECT_EQ(creates.load(), 0);
    }
    registerAnswer = TRUE;
}

TEST_F(SaverLibraryTest, FullScreenWindowIsATopmostBlackPopupWithItsOwnContext) {
    SaverThread saver(L"/s");
    HWND window = WaitForWindow(saver::kFullScreenTitle);
    ASSERT_NE(window, nullptr);
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_POPUP);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetClassLongW(window, GCL_STYLE) & CS_OWNDC);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)),
              static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The library keeps the handle once the window has been made.
    EXPECT_TRUE(WaitUntil([&] { return hMainWindow == window; }, 5000));
    EXPECT_FALSE(fChildPreview);
    EXPECT_EQ(creates.load(), 1);
}

TEST_F(SaverLibraryTest, FullScreenEndsOnKeysAndClicks) {
    const struct {
        const char* what;
        UINT message;
        WPARAM wParam;
    } cases[] = {{"key", WM_KEYDOWN, VK_SPACE},          {"system key", WM_SYSKEYDOWN, VK_MENU},
                 {"left click", WM_LBUTTONDOWN, MK_LBUTTON}, {"right click", WM_RBUTTONDOWN, MK_RBUTTON},
                 {"middle click", WM_MBUTTONDOWN, MK_MBUTTON},
                 {"side button", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1)},
                 {"wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA)},
                 {"another program activated", WM_ACTIVATEAPP, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        destroys = 0;
        SaverThread saver(L"/s");
        HWND window = WaitForWindow(saver::kFullScreenTitle);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(StillOpen(window));
        PostMessageW(window, c.message, c.wParam, 0);
        ASSERT_TRUE(saver.Ended(10000));
        EXPECT_EQ(saver.ExitCode(), 0);
        EXPECT_EQ(destroys.load(), 1);
        // The library lets go of the window it no longer has.
        EXPECT_EQ(hMainWindow, nullptr);
    }
}

TEST_F(SaverLibraryTest, FullScreenEndsOnMouseMovementBeyondAFewPixelsOnly) {
    // Real pointer moves (the system sends the window its mouse messages), measured from where
    // the pointer was when the saver started: more than 4 pixels in either direction ends it,
    // 4 or fewer in both does not.
    const POINT centre{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
    struct Move {
        int dx, dy;
    };
    // Away from the start one after another in the same window: each is measured from the
    // start, not from the position before it.
    const Move staying[] = {{3, -2}, {4, 4}, {0, -4}, {-4, 0}, {-4, -4}, {4, -4}, {0, 4}, {4, 0}};
    // One window each, since each ends its saver.
    const Move ending[] = {{0, 5}, {5, 0}, {-5, 0}, {0, -5}, {5, 5}, {-5, 4}, {40, 0}};

    auto startSaver = [&](HWND& window, POINT& start) {
        window = WaitForWindow(saver::kFullScreenTitle);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return hMainWindow == window; }, 5000));
        ASSERT_TRUE(StillOpen(window));
        GetCursorPos(&start);
        ASSERT_EQ(start.x, centre.x);
        ASSERT_EQ(start.y, centre.y);
    };
    // True once the pointer stands at start + m and the window has had a mouse message since.
    // Under Wine a pointer event of an earlier move can still arrive after the new position has
    // been set and put the pointer back; the move is then made again.
    auto moveTo = [&](POINT start, Move m) {
        const POINT target{start.x + m.dx, start.y + m.dy};
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int before = mouseMoves;
            SetCursorPos(target.x, target.y);
            if (WaitUntil([&] {
                    POINT now{};
                    GetCursorPos(&now);
                    return now.x == target.x && now.y == target.y && mouseMoves > before;
                }, 1000)) {
                return true;
            }
        }
        return false;
    };

    {
        SetCursorPos(centre.x, centre.y);
        SaverThread saver(L"/s");
        HWND window = nullptr;
        POINT start{};
        ASSERT_NO_FATAL_FAILURE(startSaver(window, start));
        for (const Move& m : staying) {
            SCOPED_TRACE(testing::Message() << "move " << m.dx << ", " << m.dy);
            ASSERT_TRUE(moveTo(start, m)) << "the pointer did not get there";
            ASSERT_TRUE(StillOpen(window)) << "the move ended the saver";
        }
        SetCursorPos(start.x + 40, start.y);
        EXPECT_TRUE(saver.Ended(10000));
    }
    for (const Move& m : ending) {
        SCOPED_TRACE(testing::Message() << "move " << m.dx << ", " << m.dy);
        SetCursorPos(centre.x, centre.y);
        SaverThread saver(L"/s");
        HWND window = nullptr;
        POINT start{};
        ASSERT_NO_FATAL_FAILURE(startSaver(window, start));
        EXPECT_TRUE(moveTo(start, m) || saver.Ended(0)) << "the pointer did not get there";
        EXPECT_TRUE(saver.Ended(10000)) << "the move did not end the saver";
        EXPECT_EQ(saver.ExitCode(), 0);
    }
}

TEST_F(SaverLibraryTest, PreviewFillsTheParentIgnoresInputAndEndsWithIt) {
    HostWindow host(100, 100, 250, 190);
    SaverThread saver(L"/p " + std::to_wstring(uintptr_t(host.Handle())));
    HWND preview = WaitForWindow(saver::kPreviewTitle, host.Handle());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(GetWindowLongW(preview, GWL_STYLE) & WS_CHILD);
    RECT client{};
    GetClientRect(preview, &client);
    EXPECT_EQ(client.right, 250);
    EXPECT_EQ(client.bottom, 190);
    EXPECT_TRUE(fChildPreview);
    // The settings page's own input: the preview stays.
    PostMessageW(preview, WM_KEYDOWN, VK_SPACE, 0);
    PostMessageW(preview, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_TRUE(StillOpen(preview));
    host.Destroy();
    EXPECT_TRUE(saver.Ended(10000));
    EXPECT_EQ(saver.ExitCode(), 0);
    EXPECT_EQ(destroys.load(), 1);
}

TEST_F(SaverLibraryTest, PreviewOfAWindowThatDoesNotExistEndsAtOnce) {
    SaverThread saver(L"/p 4242");
    EXPECT_TRUE(saver.Ended(5000));
    EXPECT_EQ(saver.ExitCode(), 0);
    EXPECT_EQ(creates.load(), 0);
}

}  // namespace
}  // namespace slide::wintest
