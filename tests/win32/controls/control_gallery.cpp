// The control gallery: every skinned control in every state in one window on the builder's
// skin, configured as the main window configures them, saved as screenshots/controls.bmp so
// people can look at what the controls show.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "builder/controls/play_time_slider.h"
#include "builder/controls/skin_button.h"
#include "builder/controls/skin_scroll_bar.h"
#include "builder/res/resource_ids.h"
#include "tests/win32/player/win_test_util.h"
#include "win32/window_class.h"

namespace slide::builder {
namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 230;

class GalleryWindow : public win32::Window {
public:
    bool Open() {
        skin_.Reset(win32::LoadBitmapResource(IDB_SKIN));
        if (skin_) brush_.Reset(CreatePatternBrush(skin_.Get()));
        if (!win32::RegisterWindowClass(L"SlideControlGallery", 0, LoadCursorW(nullptr, IDC_ARROW), brush_.Get()))
            return false;
        return Create(L"SlideControlGallery", L"Control gallery", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST,
                      RECT{0, 0, kWidth, kHeight}, nullptr);
    }

    // A push button of this window as the dialog template makes it, bound to a SkinButton.
    SkinButton& Button(const wchar_t* text, int id, int x, int y, int width, int height) {
        HWND window = CreateWindowExW(WS_EX_TRANSPARENT, L"BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x,
                                      y, width, height, Handle(), reinterpret_cast<HMENU>(INT_PTR{id}),
                                      GetModuleHandleW(nullptr), nullptr);
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(TemplateFont()), FALSE);
        buttons_.push_back(std::make_unique<SkinButton>());
        buttons_.back()->Subclass(window);
        return *buttons_.back();
    }

    std::vector<std::unique_ptr<SkinButton>> buttons_;
    std::vector<std::unique_ptr<PlayTimeSlider>> sliders_;
    std::vector<std::unique_ptr<SkinScrollBar>> bars_;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = 0;
        switch (message) {
        case WM_COMMAND:
        case WM_DRAWITEM:
            if (ReflectToChild(message, wParam, lParam, result)) return result;
            return 0;
        case WM_CTLCOLORBTN:
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(brush_.Get());
        default:
            return Default(message, wParam, lParam);
        }
    }

private:
    // The dialog template's font: 8-point "Microsoft Sans Serif".
    HFONT TemplateFont() {
        if (!font_) {
            HDC screen = GetDC(nullptr);
            const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
            ReleaseDC(nullptr, screen);
            font_.Reset(CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                    L"Microsoft Sans Serif"));
        }
        return font_.Get();
    }

    win32::Bitmap skin_;
    win32::Brush brush_;
    win32::Font font_;
};

void ConfigureCommand(SkinButton& button, const wchar_t* caption) {
    button.SetBitmaps(IDB_COMMAND, 0, IDB_COMMAND_HOVER, 0);
    button.SetTextColors(RGB(50, 50, 50), RGB(50, 50, 50), RGB(50, 50, 50), true);
    button.SizeToBitmap();
    SetWindowTextW(button.Handle(), caption);
    button.SetCursorId(IDCUR_HAND, false);
    button.ShowText(true)
        .SetShadow(false, 3, 2)
        .SetShadowColor(RGB(95, 95, 95), true)
        .SetBold(false)
        .SetFontSize(9)
        .SetFontName(L"Microsoft Sans Serif", DEFAULT_CHARSET, true);
}

void ConfigureTitle(SkinButton& button) {
    button.SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
    button.ShowText(true)
        .SetEmbossDisabled(false)
        .SetBold(true)
        .SetShadow(true, 2, 1)
        .SetShadowColor(RGB(95, 95, 95))
        .SetFontSize(9)
        .SetFontName(L"Microsoft Sans Serif", DEFAULT_CHARSET, true);
}

void Hover(SkinButton& button) {
    RECT screen{};
    GetWindowRect(button.Handle(), &screen);
    SetCursorPos(screen.left + 3, screen.top + 3);
    SendMessageW(button.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
}

TEST(ControlGallery, EveryControlInEveryState) {
    GalleryWindow gallery;
    ASSERT_TRUE(gallery.Open());

    // The title line, disabled as in the template, and the caption-bar buttons per state.
    SkinButton& title = gallery.Button(L"Velkar ScreenSaver Builder V1.2", 1000, 0, 0, 249, 29);
    EnableWindow(title.Handle(), FALSE);
    ConfigureTitle(title);
    struct Caption {
        int normal, pressed, hover, disabled;
    };
    const Caption close{IDB_CLOSE, IDB_CLOSE_PRESSED, IDB_CLOSE_HOVER, 0};
    const Caption minimise{IDB_MINIMISE, IDB_MINIMISE_PRESSED, IDB_MINIMISE_HOVER, 0};
    const Caption maximise{IDB_MAXIMISE, 0, 0, IDB_MAXIMISE};
    int x = 300;
    for (const Caption& kind : {minimise, close}) {
        for (int state = 0; state < 3; ++state) {  // normal, hover, pressed
            SkinButton& b = gallery.Button(L"", 1005, x, 6, 20, 16);
            b.SetBitmaps(kind.normal, kind.pressed, kind.hover, kind.disabled);
            if (state == 2) SendMessageW(b.Handle(), BM_SETSTATE, TRUE, 0);
            x += 24;
        }
    }
    SkinButton& max = gallery.Button(L"[]", 1006, x, 6, 20, 16);
    max.SetBitmaps(maximise.normal, maximise.pressed, maximise.hover, maximise.disabled);
    EnableWindow(max.Handle(), FALSE);

    // Command buttons: normal, hover, pressed, disabled.
    const wchar_t* captions[] = {L"Import Photo", L"Remove Photo", L"Build Now", L"Build Now"};
    for (int i = 0; i < 4; ++i) {
        SkinButton& b = gallery.Button(L"Import", 1001 + i, 20 + i * 130, 40, 121, 33);
        ConfigureCommand(b, captions[i]);
        if (i == 2) SendMessageW(b.Handle(), BM_SETSTATE, TRUE, 0);
        if (i == 3) EnableWindow(b.Handle(), FALSE);
    }

    // Sliders at 0, 50 and 100.
    for (int i = 0; i < 3; ++i) {
        gallery.sliders_.push_back(std::make_unique<PlayTimeSlider>());
        PlayTimeSlider& slider = *gallery.sliders_.back();
        ASSERT_TRUE(slider.Create(RECT{20 + i * 180, 90, 180 + i * 180, 101}, gallery.Handle(), 0));
        slider.SetRangeMax(100);
        slider.SetPos(i * 50);
    }

    // Scroll bars: without range, and with the thumb at both ends.
    for (int i = 0; i < 3; ++i) {
        gallery.bars_.push_back(std::make_unique<SkinScrollBar>());
        SkinScrollBar& bar = *gallery.bars_.back();
        ASSERT_TRUE(bar.Create(RECT{28, 115 + i * 30, 530, 132 + i * 30}, gallery.Handle()));
        if (i > 0) {
            bar.SetRange(400);
            bar.SetPos(i == 1 ? 0 : 400);
        }
    }
    RedrawWindow(gallery.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The hovered buttons last, with the pointer over the command button (the caption-bar
    // one shows hover until its leave notification).
    Hover(*gallery.buttons_[2]);   // minimise, second
    Hover(*gallery.buttons_[5]);   // close, second
    Hover(*gallery.buttons_[9]);   // "Remove Photo"
    EXPECT_TRUE(gallery.buttons_[9]->Hover());
    UpdateWindow(gallery.Handle());
    RedrawWindow(gallery.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Every control painted at least once: the sliders and bars paint at once, the buttons
    // on the update above.
    const FrameBuffer shot = wintest::CaptureWindow(gallery.Handle(), kWidth, kHeight);
    ASSERT_EQ(shot.Width(), kWidth);
    const std::wstring path = wintest::SaveScreenshot(shot, L"controls");
    EXPECT_FALSE(wintest::ReadFileBytes(path).empty());
    // The range-less bar is plain white, the others are not.
    EXPECT_EQ(wintest::PixelRgb(shot, 100, 123), 0xFFFFFFu);
    EXPECT_NE(wintest::PixelRgb(shot, 36, 153), 0xFFFFFFu);
    SetCursorPos(kWidth + 100, kHeight + 100);
}

}  // namespace
}  // namespace slide::builder
