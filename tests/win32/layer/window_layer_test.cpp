// The window layer with real windows and messages: message tables, the default processing of
// created and subclassed windows, reflected notifications, the modal loop's pre-translation
// and its end, and the off-screen buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/gdi.h"
#include "win32/modal_dialog.h"
#include "win32/window.h"
#include "win32/window_class.h"

namespace slide::win32 {
namespace {

constexpr wchar_t kClass[] = L"SlideLayerTestWindow";
constexpr UINT kAsk = WM_APP + 1;

class TableWindow : public Window {
public:
    std::vector<UINT> seen;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        static constexpr MessageHandler<TableWindow> kMessages[] = {
            {kAsk, &TableWindow::OnAsk},
            {WM_COMMAND, &TableWindow::OnCommand},
        };
        LRESULT result = 0;
        if (Dispatch(*this, kMessages, message, wParam, lParam, result)) return result;
        return Default(message, wParam, lParam);
    }

private:
    LRESULT OnAsk(WPARAM wParam, LPARAM lParam) { return LRESULT(wParam * 10 + lParam); }
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
        LRESULT result = 0;
        if (!ReflectToChild(WM_COMMAND, wParam, lParam, result)) seen.push_back(LOWORD(wParam));
        return 0;
    }
};

class CountingControl : public Window {
public:
    int setTexts = 0;
    int subclassingCalls = 0;
    bool consumeClicks = false;
    int reflectedClicks = 0;

protected:
    void OnSubclassing() override { ++subclassingCalls; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SETTEXT) ++setTexts;
        return Default(message, wParam, lParam);
    }
    bool OnReflected(UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) ++reflectedClicks;
        return consumeClicks;
    }
};

void EnsureClass() {
    ASSERT_TRUE(RegisterWindowClass(kClass, CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_ARROW),
                                    SharedWhiteBrush()));
}

std::wstring Text(HWND window) {
    wchar_t buffer[64] = {};
    GetWindowTextW(window, buffer, 64);
    return buffer;
}

TEST(WindowLayer, TableHandlesItsMessagesAndTheRestGetsDefaultProcessing) {
    EnsureClass();
    TableWindow window;
    ASSERT_TRUE(window.Create(kClass, L"abc", WS_POPUP, 0, RECT{0, 0, 50, 40}, nullptr));
    EXPECT_EQ(Window::FromHandle(window.Handle()), &window);
    EXPECT_EQ(SendMessageW(window.Handle(), kAsk, 4, 2), 42);
    // Not in the table: DefWindowProc answers from the window's own text.
    EXPECT_EQ(SendMessageW(window.Handle(), WM_GETTEXTLENGTH, 0, 0), 3);
    // A second class registration with the same name is fine.
    EXPECT_TRUE(RegisterWindowClass(kClass, 0, nullptr, nullptr));
    HWND handle = window.Handle();
    window.Destroy();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window.Handle(), nullptr);
}

// The id names a child among its parent's controls; a top-level window has a menu instead of
// an id, and an id given for one never becomes its menu.
TEST(WindowLayer, CreateGivesAChildItsIdAndATopLevelWindowNoMenu) {
    EnsureClass();
    TableWindow popup, overlapped, child;
    ASSERT_TRUE(popup.Create(kClass, L"", WS_POPUP, 0, RECT{0, 0, 200, 100}, nullptr, 5));
    EXPECT_EQ(GetMenu(popup.Handle()), nullptr);
    ASSERT_TRUE(overlapped.Create(kClass, L"", WS_OVERLAPPEDWINDOW, 0, RECT{0, 0, 200, 100}, nullptr, 6));
    EXPECT_EQ(GetMenu(overlapped.Handle()), nullptr);
    ASSERT_TRUE(child.Create(kClass, L"", WS_CHILD, 0, RECT{0, 0, 20, 10}, popup.Handle(), 7));
    EXPECT_EQ(GetDlgCtrlID(child.Handle()), 7);
    EXPECT_EQ(GetDlgItem(popup.Handle(), 7), child.Handle());
}

TEST(WindowLayer, SubclassedControlKeepsItsOwnProcessingAndIsGivenBack) {
    EnsureClass();
    TableWindow parent;
    ASSERT_TRUE(parent.Create(kClass, L"", WS_POPUP, 0, RECT{0, 0, 200, 100}, nullptr));
    HWND button = CreateWindowExW(0, L"BUTTON", L"old", WS_CHILD | BS_PUSHBUTTON, 0, 0, 60, 20,
                                  parent.Handle(), reinterpret_cast<HMENU>(77), GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(button);
    const LONG_PTR ownProcedure = GetWindowLongPtrW(button, GWLP_WNDPROC);
    {
        CountingControl control;
        ASSERT_TRUE(control.Subclass(button));
        EXPECT_EQ(control.subclassingCalls, 1);
        EXPECT_FALSE(CountingControl().Subclass(button)) << "a window has one object";
        SetWindowTextW(button, L"new");
        EXPECT_EQ(control.setTexts, 1);
        EXPECT_EQ(Text(button), L"new") << "the button's own procedure stored the text";

        // Its click reaches the parent, which reflects it to the control first.
        SendMessageW(button, BM_CLICK, 0, 0);
        EXPECT_EQ(control.reflectedClicks, 1);
        EXPECT_EQ(parent.seen, std::vector<UINT>{77});
        control.consumeClicks = true;
        SendMessageW(button, BM_CLICK, 0, 0);
        EXPECT_EQ(control.reflectedClicks, 2);
        EXPECT_EQ(parent.seen, std::vector<UINT>{77}) << "a consumed notification stays with the control";
    }
    EXPECT_TRUE(IsWindow(button)) << "the control belongs to its parent";
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), ownProcedure);
    EXPECT_EQ(Window::FromHandle(button), nullptr);
}

// A dialog whose loop ends with -2 ten seconds after Guard: a loop that never ends fails
// instead of hanging.
class GuardedDialog : public ModalDialog {
protected:
    void Guard() { SetTimer(Handle(), 1, 10000, nullptr); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER) {
            KillTimer(Handle(), 1);
            End(-2);
            return 0;
        }
        return ModalDialog::OnMessage(message, wParam, lParam);
    }
};

class TestDialog : public GuardedDialog {
public:
    std::vector<UINT> preTranslated;
    int initCalls = 0;
    int cancels = 0;
    bool endOnCancel = true;
    // What sending the dialog messages it answers itself gave, from its initialisation.
    std::vector<LRESULT> answers;
    HWND owner = nullptr;
    bool ownerEnabledWhileRunning = true;
    static constexpr UINT kOwnAnswer = WM_APP + 9;

protected:
    BOOL OnInitDialog() override {
        ++initCalls;
        edit.Subclass(GetDlgItem(Handle(), 300));
        PostMessageW(GetDlgItem(Handle(), 300), WM_APP + 5, 0, 0);     // to a child
        PostMessageW(Handle(), WM_APP + 6, 0, 0);                      // to the dialog
        PostMessageW(GetDlgItem(Handle(), 300), WM_KEYDOWN, VK_ESCAPE, 0);
        Guard();
        // Sent, not posted: these reach the dialog procedure without the loop.
        for (UINT m : {UINT(WM_QUERYDRAGICON), UINT(WM_CTLCOLORMSGBOX), UINT(WM_CTLCOLORBTN),
                       UINT(WM_CTLCOLORSTATIC), kOwnAnswer, UINT(WM_APP + 10)}) {
            answers.push_back(SendMessageW(Handle(), m, 0, 0));
        }
        return TRUE;
    }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Some results the dialog procedure returns itself, the rest through DWLP_MSGRESULT.
        if (message == WM_QUERYDRAGICON) return 0x1234;
        // The colour messages' whole range, both ends included (sent with no control).
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC && lParam == 0) {
            return 0x2000 + LRESULT(message - WM_CTLCOLORMSGBOX);
        }
        if (message == kOwnAnswer) return 42;
        return GuardedDialog::OnMessage(message, wParam, lParam);
    }
    void OnCancel() override {
        ++cancels;
        if (owner) ownerEnabledWhileRunning = IsWindowEnabled(owner) != FALSE;
        if (endOnCancel) End(1234);
    }
    bool PreTranslateMessage(MSG& message) override {
        if (message.message >= WM_APP) {
            preTranslated.push_back(message.message);
            return true;
        }
        return false;
    }

    CountingControl edit;
};

int ownFinalMessages = 0;

LRESULT CALLBACK CountingOwnProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCDESTROY) ++ownFinalMessages;
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowLayer, SubclassedWindowDestroyedWhileBoundGetsItsFinalMessageOnce) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingOwnProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SlideLayerOwnProcedure";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_TRUE(window);
    CountingControl control;  // passes every message on to the window's own procedure
    ASSERT_TRUE(control.Subclass(window));
    DestroyWindow(window);
    EXPECT_EQ(ownFinalMessages, 1);
    EXPECT_EQ(control.Handle(), nullptr);
}

TEST(WindowLayer, ModalDialogPreTranslatesQueuedMessagesAndEndsWithItsResult) {
    TestDialog dialog;
    const INT_PTR result = dialog.RunModal(200, nullptr);
    EXPECT_EQ(result, 1234) << "Escape reached OnCancel through the dialog manager";
    EXPECT_EQ(dialog.initCalls, 1);
    EXPECT_EQ(dialog.cancels, 1);
    // Both the child's and the dialog's own posted messages passed the dialog's pre-translation.
    EXPECT_EQ(dialog.preTranslated, (std::vector<UINT>{WM_APP + 5, WM_APP + 6}));
    EXPECT_EQ(dialog.Handle(), nullptr) << "the dialog window is gone when RunModal returns";
    // Results of messages handled by the dialog itself, and one it passes on (nothing).
    EXPECT_EQ(dialog.answers, (std::vector<LRESULT>{0x1234, 0x2000, 0x2000 + WM_CTLCOLORBTN - WM_CTLCOLORMSGBOX,
                                                     0x2000 + WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX, 42, 0}));
    EXPECT_EQ(TestDialog().RunModal(9999, nullptr), -1) << "a missing template";
}

// A dialog that does one thing once it runs: posts itself an OK click, or asks the whole
// program to quit.
class OneStepDialog : public GuardedDialog {
public:
    explicit OneStepDialog(bool quit) : quit_(quit) {}

protected:
    BOOL OnInitDialog() override {
        Guard();
        if (quit_) PostQuitMessage(7);
        else PostMessageW(Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return TRUE;
    }

private:
    bool quit_;
};

TEST(WindowLayer, ModalDialogEndsWithOkAndLeavesAQuitRequestToTheOuterLoop) {
    EXPECT_EQ(OneStepDialog(false).RunModal(200, nullptr), IDOK);

    OneStepDialog quitting(true);
    quitting.RunModal(200, nullptr);
    EXPECT_EQ(quitting.Handle(), nullptr);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit request was lost";
    EXPECT_EQ(message.wParam, 7u);
}

TEST(WindowLayer, ModalDialogDisablesItsOwnerWhileItRunsAndEnablesItAgain) {
    EnsureClass();
    TableWindow owner;
    ASSERT_TRUE(owner.Create(kClass, L"", WS_POPUP, 0, RECT{0, 0, 50, 40}, nullptr));
    TestDialog dialog;
    dialog.owner = owner.Handle();
    EXPECT_EQ(dialog.RunModal(200, owner.Handle()), 1234);
    EXPECT_FALSE(dialog.ownerEnabledWhileRunning);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
}

TEST(WindowLayer, OffscreenBufferCopiesWhatWasDrawnAndCanBeRebuilt) {
    EnsureClass();
    TableWindow window;
    ASSERT_TRUE(window.Create(kClass, L"", WS_POPUP, 0, RECT{0, 0, 30, 20}, nullptr));
    OffscreenBuffer buffer;
    ASSERT_TRUE(buffer.Recreate(window.Handle(), 30, 20));
    ASSERT_TRUE(buffer.Recreate(window.Handle(), 8, 6));
    EXPECT_EQ(buffer.Width(), 8);
    Brush red(CreateSolidBrush(RGB(200, 10, 20)));
    RECT all{0, 0, 8, 6};
    FillRect(buffer.DC(), &all, red.Get());

    WindowDC screen(nullptr);
    MemoryDC target(screen);
    Bitmap targetBitmap(CreateCompatibleBitmap(screen, 10, 10));
    SelectedObject selected(target, targetBitmap.Get());
    PatBlt(target, 0, 0, 10, 10, WHITENESS);
    buffer.CopyTo(target, 1, 2);
    EXPECT_EQ(GetPixel(target, 1, 2) & 0xFFFFFF, RGB(200, 10, 20));
    EXPECT_EQ(GetPixel(target, 8, 7) & 0xFFFFFF, RGB(200, 10, 20));
    EXPECT_EQ(GetPixel(target, 9, 7) & 0xFFFFFF, RGB(255, 255, 255));
    buffer.Release();
    EXPECT_FALSE(buffer.Exists());
}

}  // namespace
}  // namespace slide::win32
