// The skin button bound to real push buttons: the owner-draw style and font it takes over,
// the bitmap and caption colours each state paints, the embossed disabled caption, the hover
// look with its leave notification, the click reaching the parent and the hand cursor.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "builder/controls/skin_button.h"
#include "builder/res/resource_ids.h"
#include "tests/win32/controls/control_test_host.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::builder {
namespace {

using test::ControlHost;

constexpr int kButtonId = 1008;
constexpr COLORREF kNormal = RGB(200, 30, 30);
constexpr COLORREF kPressed = RGB(30, 200, 30);
constexpr COLORREF kHover = RGB(30, 30, 200);
constexpr COLORREF kShadow = RGB(95, 95, 95);

uint32_t Rgb(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

// Where one colour shows in a picture: how often, and its bounding box.
struct Spot {
    int count = 0;
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};
// Only pixels that differ from `under` (the bitmap the caption is drawn on) count, when given.
Spot Find(const FrameBuffer& picture, COLORREF colour, const FrameBuffer* under = nullptr) {
    Spot spot;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (wintest::PixelRgb(picture, x, y) != Rgb(colour)) continue;
            if (under && x < under->Width() && y < under->Height() &&
                wintest::PixelRgb(*under, x, y) == Rgb(colour)) {
                continue;
            }
            ++spot.count;
            spot.left = std::min(spot.left, x);
            spot.top = std::min(spot.top, y);
            spot.right = std::max(spot.right, x);
            spot.bottom = std::max(spot.bottom, y);
        }
    }
    return spot;
}

class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = &ControlHost::Get();
        host_->notices.clear();
        // Without smoothing, so every caption pixel has exactly the caption's colour.
        font_.Reset(CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                                NONANTIALIASED_QUALITY, 0, L"Microsoft Sans Serif"));
    }
    void TearDown() override {
        button_.reset();
        if (window_) DestroyWindow(window_);
    }

    // A default push button of the host, as a dialog template makes it, bound to a SkinButton.
    void Bind(const wchar_t* text, int x, int y, int width, int height, DWORD extraStyle = BS_DEFPUSHBUTTON) {
        window_ = CreateWindowExW(WS_EX_TRANSPARENT, L"BUTTON", text, WS_CHILD | WS_VISIBLE | extraStyle, x, y,
                                  width, height, host_->Handle(), reinterpret_cast<HMENU>(INT_PTR{kButtonId}),
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
        button_ = std::make_unique<SkinButton>();
        ASSERT_TRUE(button_->Subclass(window_));
    }

    // The command-button configuration of the main window, with colours that tell the states
    // apart.
    void ConfigureCommand(bool shadow) {
        ASSERT_TRUE(button_->SetBitmaps(IDB_COMMAND, 0, IDB_COMMAND_HOVER, 0));
        button_->SetTextColors(kNormal, kPressed, kHover, true);
        button_->SizeToBitmap();
        ASSERT_TRUE(button_->SetCursorId(IDCUR_HAND, false));
        button_->ShowText(true)
            .SetShadow(shadow, 3, 2)
            .SetShadowColor(kShadow, true)
            .SetBold(false)
            .SetFontSize(9)
            .SetFontName(L"Microsoft Sans Serif", DEFAULT_CHARSET, true);
    }

    FrameBuffer Shown() {
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return test::CaptureClient(window_);
    }

    // The picture's pixels that are not covered by the caption's colours equal `bitmapId`.
    void ExpectBitmap(const FrameBuffer& shown, int bitmapId, const char* what) {
        const FrameBuffer bitmap = test::ResourceBitmap(bitmapId);
        ASSERT_FALSE(bitmap.Empty());
        int wrong = 0;
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (int x = 0; x < bitmap.Width(); ++x) {
                const uint32_t pixel = wintest::PixelRgb(shown, x, y);
                if (pixel == Rgb(kNormal) || pixel == Rgb(kPressed) || pixel == Rgb(kHover) ||
                    pixel == Rgb(kShadow) || pixel == Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)) ||
                    pixel == Rgb(kDisabledCaptionColour)) {
                    continue;
                }
                if (pixel != wintest::PixelRgb(bitmap, x, y)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << what;
    }

    ControlHost* host_ = nullptr;
    win32::Font font_;
    HWND window_ = nullptr;
    std::unique_ptr<SkinButton> button_;
};

TEST_F(SkinButtonTest, BindingMakesItOwnerDrawnWithTheControlsFont) {
    Bind(L"Build Now", 10, 10, 120, 30);
    EXPECT_EQ(GetWindowLongW(window_, GWL_STYLE) & 0x1F, BS_OWNERDRAW);
    EXPECT_STREQ(button_->LogFont().lfFaceName, L"Microsoft Sans Serif");
    EXPECT_EQ(button_->LogFont().lfHeight, -11);
    ConfigureCommand(false);
    RECT size{};
    GetWindowRect(window_, &size);
    EXPECT_EQ(size.right - size.left, 106);
    EXPECT_EQ(size.bottom - size.top, 23);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(button_->LogFont().lfHeight, -(dpi * 9 / 72));
    EXPECT_EQ(button_->LogFont().lfWeight, FW_NORMAL);
}

TEST_F(SkinButtonTest, EachStatePaintsItsBitmapAndCaptionColour) {
    Bind(L"Build Now", 10, 10, 120, 30);
    ConfigureCommand(true);

    const FrameBuffer normal = Shown();
    ExpectBitmap(normal, IDB_COMMAND, "normal");
    const Spot normalText = Find(normal, kNormal);
    const Spot normalShadow = Find(normal, kShadow);
    EXPECT_GT(normalText.count, 20);
    EXPECT_GT(normalShadow.count, 20) << "shadow drawn";
    EXPECT_EQ(normalShadow.left, normalText.left + 3);
    EXPECT_EQ(normalShadow.top, normalText.top + 2);
    EXPECT_EQ(Find(normal, kHover).count, 0);
    // Centred in the bitmap, a pixel above the middle.
    EXPECT_NEAR((normalText.left + normalText.right) / 2.0, 53, 3);

    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(50, 10));
    ASSERT_TRUE(button_->Hover());
    const FrameBuffer hover = Shown();
    ExpectBitmap(hover, IDB_COMMAND_HOVER, "hover");
    const Spot hoverText = Find(hover, kHover);
    EXPECT_EQ(hoverText.count, normalText.count);
    EXPECT_EQ(hoverText.left, normalText.left);
    EXPECT_EQ(Find(hover, kNormal).count, 0);
    EXPECT_GT(Find(hover, kShadow).count, 20);
    SendMessageW(window_, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(button_->Hover());

    SendMessageW(window_, BM_SETSTATE, TRUE, 0);
    const FrameBuffer pressed = Shown();
    ExpectBitmap(pressed, IDB_COMMAND, "pressed without a pressed bitmap shows the normal one");
    const Spot pressedText = Find(pressed, kPressed);
    EXPECT_EQ(pressedText.count, normalText.count);
    EXPECT_EQ(pressedText.left, normalText.left) << "the caption does not move";
    EXPECT_EQ(pressedText.top, normalText.top);
    EXPECT_EQ(Find(pressed, kShadow).count, 0) << "no shadow when pressed";
    SendMessageW(window_, BM_SETSTATE, FALSE, 0);

    EnableWindow(window_, FALSE);
    const FrameBuffer disabled = Shown();
    ExpectBitmap(disabled, IDB_COMMAND, "disabled");
    const FrameBuffer face = test::ResourceBitmap(IDB_COMMAND);
    // The caption in the disabled grey where the normal one is, its highlight edge one pixel
    // right and down showing beside it.
    const Spot grey = Find(disabled, kDisabledCaptionColour, &face);
    EXPECT_EQ(grey.count, normalText.count);
    EXPECT_EQ(grey.left, normalText.left);
    EXPECT_EQ(grey.top, normalText.top);
    const Spot embossed = Find(disabled, GetSysColor(COLOR_BTNHIGHLIGHT), &face);
    EXPECT_GT(embossed.count, normalText.count / 4);
    EXPECT_EQ(embossed.right, normalText.right + 1);
    EXPECT_EQ(embossed.bottom, normalText.bottom + 1);
    EXPECT_EQ(Find(disabled, kNormal).count, 0);
    EXPECT_EQ(Find(disabled, kShadow).count, 0) << "no shadow under the embossed caption";

    button_->SetEmbossDisabled(false);
    const FrameBuffer plain = Shown();
    const Spot plainText = Find(plain, kNormal);
    EXPECT_EQ(plainText.count, normalText.count) << "drawn like a normal button";
    EXPECT_EQ(plainText.left, normalText.left);
    EXPECT_EQ(plainText.top, normalText.top);
    EXPECT_EQ(Find(plain, kShadow).count, normalShadow.count);
}

TEST_F(SkinButtonTest, StateBitmapsOfTheCloseButton) {
    Bind(L"X", 10, 10, 20, 16);
    // Handles handed over again, one of them twice (as the maximise button does), stay alive.
    HBITMAP normal = win32::LoadBitmapResource(IDB_CLOSE);
    HBITMAP pressed = win32::LoadBitmapResource(IDB_CLOSE_PRESSED);
    ASSERT_TRUE(button_->SetBitmapHandles(normal, pressed, nullptr, normal));
    ASSERT_TRUE(button_->SetBitmapHandles(normal, pressed, nullptr, nullptr));
    ExpectBitmap(Shown(), IDB_CLOSE, "normal handed over again");
    SendMessageW(window_, BM_SETSTATE, TRUE, 0);
    ExpectBitmap(Shown(), IDB_CLOSE_PRESSED, "pressed handed over again");
    SendMessageW(window_, BM_SETSTATE, FALSE, 0);

    ASSERT_TRUE(button_->SetBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED, IDB_CLOSE_HOVER, 0));
    ExpectBitmap(Shown(), IDB_CLOSE, "normal");
    SendMessageW(window_, BM_SETSTATE, TRUE, 0);
    ExpectBitmap(Shown(), IDB_CLOSE_PRESSED, "pressed");
    SendMessageW(window_, BM_SETSTATE, FALSE, 0);
    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ExpectBitmap(Shown(), IDB_CLOSE_HOVER, "hover");
    EnableWindow(window_, FALSE);
    ExpectBitmap(Shown(), IDB_CLOSE, "disabled without a disabled bitmap");
    // The caption is not shown; the columns right of the bitmap keep the parent's background.
    const FrameBuffer shown = Shown();
    EXPECT_EQ(wintest::PixelRgb(shown, 18, 8), Rgb(ControlHost::kBackground));

    // No normal bitmap: nothing is kept, and only the background shows.
    EXPECT_TRUE(button_->SetBitmaps(0, IDB_CLOSE_PRESSED, IDB_CLOSE_HOVER, 0));
    EXPECT_EQ(wintest::PixelRgb(Shown(), 8, 8), Rgb(ControlHost::kBackground));
    RECT before{};
    GetWindowRect(window_, &before);
    button_->SizeToBitmap();
    RECT after{};
    GetWindowRect(window_, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

TEST_F(SkinButtonTest, HoverEndsWhenThePointerLeavesAndOnFocusLoss) {
    Bind(L"Import Photo", 200, 60, 106, 23);
    ConfigureCommand(false);
    RECT screen{};
    GetWindowRect(window_, &screen);

    // The real pointer over the button, then away: the leave notification ends the hover.
    SetCursorPos(screen.left + 20, screen.top + 10);
    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
    ASSERT_TRUE(button_->Hover());
    ExpectBitmap(Shown(), IDB_COMMAND_HOVER, "hover");
    SetCursorPos(screen.left + 300, screen.top + 100);
    EXPECT_TRUE(wintest::WaitUntil([&] { return !button_->Hover(); }, 5000)) << "no WM_MOUSELEAVE";
    ExpectBitmap(Shown(), IDB_COMMAND, "after leaving");

    // A drag that comes in from elsewhere does not start the hover.
    SetCursorPos(screen.left + 20, screen.top + 10);
    SendMessageW(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 10));
    EXPECT_FALSE(button_->Hover());

    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
    ASSERT_TRUE(button_->Hover());
    SetFocus(window_);
    SetFocus(host_->Handle());
    EXPECT_FALSE(button_->Hover()) << "focus loss ends the hover";
    SetCursorPos(screen.left + 300, screen.top + 100);
    test::PumpMessages();
}

TEST_F(SkinButtonTest, AClickReachesTheParentAndTakesTheFocus) {
    Bind(L"Remove Photo", 10, 10, 106, 23);
    ConfigureCommand(false);
    SetFocus(host_->Handle());
    SendMessageW(window_, BM_CLICK, 0, 0);
    test::PumpMessages();
    ASSERT_EQ(host_->notices.size(), 1u);
    EXPECT_EQ(host_->notices[0].message, UINT(WM_COMMAND));
    EXPECT_EQ(host_->notices[0].wParam, MAKEWPARAM(kButtonId, BN_CLICKED));
    EXPECT_EQ(host_->notices[0].lParam, reinterpret_cast<LPARAM>(window_));
    EXPECT_EQ(GetFocus(), window_);

    // A click notification that comes without a press (as from the keyboard or another
    // program) moves the focus to the button too.
    SetFocus(host_->Handle());
    SendMessageW(host_->Handle(), WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(window_));
    EXPECT_EQ(GetFocus(), window_);
    EXPECT_EQ(host_->notices.size(), 2u);
}

TEST_F(SkinButtonTest, OverTheButtonTheHandCursorShows) {
    Bind(L"Build Now", 10, 10, 106, 23);
    ConfigureCommand(false);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    HCURSOR shown = GetCursor();
    ASSERT_NE(shown, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(shown, &info));
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 0u);
    EXPECT_NE(shown, LoadCursorW(nullptr, IDC_ARROW));

    // Without a cursor of its own the button leaves it to the default processing.
    EXPECT_TRUE(button_->SetCursorId(0));
    SetCursor(nullptr);
    SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), shown);
}

}  // namespace
}  // namespace slide::builder
