// The real slideplayer.scr, with payloads appended by the payload writer, run as the system
// runs a screen saver: full screen on the display, as preview inside a given window, and with
// the configuration switch. Screens are read back and compared with the stored pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "core/payload_format.h"
#include "player/shell/gdiplus_api.h"
#include "player/shell/screen_saver_library.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::wintest {
namespace {

using saver::kFullScreenTitle;
using saver::kPreviewTitle;
using saver::kWindowClass;

constexpr DWORD kStartTimeoutMs = 15000;
constexpr DWORD kExitTimeoutMs = 15000;

class SlideplayerRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gdiplus_.Ok());
        screenW_ = GetSystemMetrics(SM_CXSCREEN);
        screenH_ = GetSystemMetrics(SM_CYSCREEN);
        player_ = ReadFileBytes(WindowsPath(SLIDE_PLAYER_SCR));
        ASSERT_FALSE(player_.empty()) << "slideplayer.scr not built";
    }

    // Writes the player followed by a payload of `images` (one record each) as `name`.scr.
    std::wstring WriteSaver(const std::wstring& name, const std::vector<std::vector<uint8_t>>& images,
                            double playTime, EffectList effects = {kCrossFadeEffect}) {
        PayloadHeader header;
        header.effectNumbers = std::move(effects);
        header.imageCount = int32_t(images.size());
        header.frameWidth = screenW_;
        header.frameHeight = screenH_;
        header.orderMode = 0;
        header.playTime = playTime;
        header.SetSaverName("Run Test");
        VectorSink payload;
        PayloadWriter writer(payload);
        EXPECT_TRUE(writer.WriteHeader(header));
        for (const auto& image : images) EXPECT_TRUE(writer.WriteRecord(image));
        VectorSink file;
        EXPECT_TRUE(WriteScreenSaverFile(file, player_, payload.Bytes()));
        const std::wstring path = TestDirectory() + L"\\" + name + L".scr";
        EXPECT_TRUE(WriteFileBytes(path, file.Bytes()));
        return path;
    }

    std::wstring WriteBarePlayer() {
        const std::wstring path = TestDirectory() + L"\\bare_player.scr";
        EXPECT_TRUE(WriteFileBytes(path, player_));
        return path;
    }

    HWND WaitForFullScreenWindow(const Process& process) {
        HWND window = nullptr;
        WaitUntil([&] {
            window = FindProcessWindow(process.Id(), kWindowClass, kFullScreenTitle);
            return window != nullptr;
        }, kStartTimeoutMs);
        return window;
    }

    // Reads the screen until `wanted` holds for a capture; the last capture is kept in `shot`.
    bool WaitForScreen(const std::function<bool(const FrameBuffer&)>& wanted, DWORD timeoutMs,
                       FrameBuffer& shot) {
        return WaitUntil([&] {
            shot = CaptureScreen();
            return wanted(shot);
        }, timeoutMs);
    }

    void ExpectCleanExit(Process& process) {
        ASSERT_TRUE(process.WaitForExit(kExitTimeoutMs)) << "the player did not end on input";
        EXPECT_EQ(process.ExitCode(), 0u);
    }

    shell::GdiplusSession gdiplus_;
    int screenW_ = 0;
    int screenH_ = 0;
    std::vector<uint8_t> player_;
};

TEST_F(SlideplayerRunTest, FullScreenShowsStoredPhotosPixelForPixelThenEndsOnKey) {
    const FrameBuffer photo0 = PatternFrame(screenW_, screenH_, 1);
    const FrameBuffer photo1 = PatternFrame(screenW_, screenH_, 2);
    const std::vector<uint8_t> png = EncodeWithGdiplus(photo0, L"image/png");
    ASSERT_FALSE(png.empty());
    // 4 seconds per photo: a 2.5-second hold, then a 1.5-second cross-fade.
    const std::wstring saver = WriteSaver(L"png_bmp_show", {png, EncodeBmp(photo1)}, 4.0);

    Process process;
    ASSERT_TRUE(process.Start(saver, L"/s"));
    HWND window = WaitForFullScreenWindow(process);
    ASSERT_NE(window, nullptr) << "no full-screen saver window";
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, screenW_);
    EXPECT_EQ(rect.bottom, screenH_);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);

    FrameBuffer shot;
    const bool shown =
        WaitForScreen([&](const FrameBuffer& s) { return SameFrame(s, photo0); }, 8000, shot);
    SaveScreenshot(shot, L"fullscreen_photo0");
    ASSERT_TRUE(shown) << "photo 0 never on screen; largest difference "
                       << MaxDifference(shot, photo0);

    // Cross-fade steps come between the two photos before photo 1 stands alone.
    bool sawStep = false;
    FrameBuffer step;
    const bool advanced = WaitForScreen([&](const FrameBuffer& s) {
        if (SameFrame(s, photo1)) return true;
        if (!sawStep && !SameFrame(s, photo0)) {
            sawStep = true;
            step = s;
        }
        return false;
    }, 10000, shot);
    SaveScreenshot(shot, L"fullscreen_photo1");
    ASSERT_TRUE(advanced) << "photo 1 never on screen; largest difference "
                          << MaxDifference(shot, photo1);
    ASSERT_TRUE(sawStep) << "no transition step between the photos";
    SaveScreenshot(step, L"fullscreen_transition");
    // Every byte of a cross-fade step lies between the two photos' bytes (up to rounding).
    size_t outside = 0;
    for (size_t i = 0; i < step.ByteSize(); ++i) {
        const int a = photo0.Data()[i], b = photo1.Data()[i], v = step.Data()[i];
        if (v < std::min(a, b) - 1 || v > std::max(a, b) + 1) ++outside;
    }
    EXPECT_EQ(outside, 0u) << "the transition step on screen is not a blend of the photos";

    PressKey(VK_SPACE);
    ExpectCleanExit(process);
    EXPECT_EQ(FindProcessWindow(process.Id(), kWindowClass, kFullScreenTitle), nullptr);
}

TEST_F(SlideplayerRunTest, JpegPhotosPlayAndMouseMovementEndsTheShow) {
    const FrameBuffer original = PatternFrame(screenW_, screenH_, 3, true);
    const std::vector<uint8_t> jpeg = EncodeWithGdiplus(original, L"image/jpeg", 95);
    ASSERT_FALSE(jpeg.empty());
    const FrameBuffer decoded = DecodeWithGdiplus(jpeg);
    ASSERT_EQ(decoded.Width(), screenW_);
    ASSERT_LE(MeanDifference(decoded, original), 3.0) << "the test's own JPEG is off";
    const std::wstring saver = WriteSaver(L"jpeg_show", {jpeg, jpeg}, 10.0);

    Process process;
    ASSERT_TRUE(process.Start(saver, L"/s"));
    ASSERT_NE(WaitForFullScreenWindow(process), nullptr);
    FrameBuffer shot;
    // The decoded picture lands unchanged: upright, unshifted, no channel swapped.
    EXPECT_TRUE(WaitForScreen([&](const FrameBuffer& s) { return SameFrame(s, decoded); }, 8000, shot))
        << "largest difference " << MaxDifference(shot, decoded) << ", mean "
        << MeanDifference(shot, decoded) << ", from the original " << MeanDifference(shot, original);
    SaveScreenshot(shot, L"fullscreen_jpeg");

    MoveMouseBy(40, 30);
    ExpectCleanExit(process);
}

TEST_F(SlideplayerRunTest, PlayerWithoutPayloadShowsBlackAndEndsOnInput) {
    // A grey window under the saver: black on screen is the saver's own.
    HostWindow backdrop(0, 0, screenW_, screenH_);
    ASSERT_TRUE(WaitUntil([&] { return PixelRgb(CaptureScreen(), 10, 10) != 0; }, 5000));
    Process process;
    ASSERT_TRUE(process.Start(WriteBarePlayer(), L"/s"));
    ASSERT_NE(WaitForFullScreenWindow(process), nullptr);
    FrameBuffer shot;
    EXPECT_TRUE(WaitForScreen(AllBlack, 8000, shot));
    SaveScreenshot(shot, L"fullscreen_no_payload");
    PressKey('A');
    ExpectCleanExit(process);
}

// Per-monitor DPI awareness, so that a scaled screen is not reported smaller than it is: the
// manifest declares it, with the older entry for systems before Windows 10. (Wine reports the
// screen's real size to every program and the same awareness for every window, so what the
// system makes of the entries shows only on Windows.)
TEST_F(SlideplayerRunTest, ManifestDeclaresPerMonitorDpiAwareness) {
    HMODULE image = LoadLibraryExW(WindowsPath(SLIDE_PLAYER_SCR).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(image, found)));
    ASSERT_NE(text, nullptr);
    const std::string manifest(text, SizeofResource(image, found));
    FreeLibrary(image);
    EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "PerMonitorV2, PerMonitor</dpiAwareness>"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm"
                            "</dpiAware>"),
              std::string::npos)
        << manifest;
}

TEST_F(SlideplayerRunTest, SecondFullScreenStartEndsAtOnceWhileOneShows) {
    Process first;
    ASSERT_TRUE(first.Start(WriteBarePlayer(), L"-S"));
    ASSERT_NE(WaitForFullScreenWindow(first), nullptr);
    Process second;
    ASSERT_TRUE(second.Start(TestDirectory() + L"\\bare_player.scr", L"/s"));
    ASSERT_TRUE(second.WaitForExit(kExitTimeoutMs));
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_TRUE(first.Running());
    MoveMouseBy(-30, 25);
    ExpectCleanExit(first);
}

TEST_F(SlideplayerRunTest, ConfigureEndsAtOnceWithoutAWindow) {
    const std::wstring bare = WriteBarePlayer();
    for (const wchar_t* arguments : {L"/c", L"", L"/c:0"}) {
        SCOPED_TRACE(testing::Message() << "arguments \"" << arguments << "\"");
        Process process;
        ASSERT_TRUE(process.Start(bare, arguments));
        ASSERT_TRUE(process.WaitForExit(kExitTimeoutMs));
        EXPECT_EQ(process.ExitCode(), 0u);
        EXPECT_EQ(FindWindowW(kWindowClass, nullptr), nullptr);
    }
}

TEST_F(SlideplayerRunTest, PreviewRunsInAChildOfTheGivenWindowAndEndsWithIt) {
    const FrameBuffer photo = PatternFrame(screenW_, screenH_, 4);
    const std::wstring saver = WriteSaver(L"preview_show", {EncodeBmp(photo)}, 10.0);

    const int hostX = 200, hostY = 150, hostW = 300, hostH = 220;
    HostWindow host(hostX, hostY, hostW, hostH);
    ASSERT_NE(host.Handle(), nullptr);
    Process process;
    ASSERT_TRUE(process.Start(saver, L"/p " + std::to_wstring(uintptr_t(host.Handle()))));
    HWND preview = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        preview = FindWindowExW(host.Handle(), nullptr, kWindowClass, kPreviewTitle);
        return preview != nullptr && IsWindowVisible(preview);
    }, kStartTimeoutMs)) << "no preview child in the given window";
    RECT client{};
    GetClientRect(preview, &client);
    EXPECT_EQ(client.right, hostW);
    EXPECT_EQ(client.bottom, hostH);

    // Wine does not show what a process draws into a child of another process's window, so
    // the preview's pixels are checked in-process (player_window_test); here the window itself.
    EXPECT_TRUE(GetWindowLongW(preview, GWL_STYLE) & WS_CHILD);

    // The preview ends with the window it lives in.
    host.Destroy();
    ASSERT_TRUE(process.WaitForExit(kExitTimeoutMs)) << "the preview outlived its window";
    EXPECT_EQ(process.ExitCode(), 0u);
}

}  // namespace
}  // namespace slide::wintest
