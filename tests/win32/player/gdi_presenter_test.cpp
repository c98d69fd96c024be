// Presentation on real windows: full-screen frames of every row padding reach the window
// unsheared and without stray bytes; the preview goes through the memory surface to 160 x 120.

#include <gtest/gtest.h>

#include "core/payload_reader.h"
#include "player/shell/gdi_presenter.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::wintest {
namespace {

using shell::GdiPresenter;

PlayerState ScreenOf(int width, int height) {
    PlayerState state;
    state.screenWidth = width;
    state.screenHeight = height;
    state.presentHeader = MakeDib24Header(width, height);
    return state;
}

TEST(GdiPresenterTest, FullScreenFramesArriveUnshearedWhateverTheRowPadding) {
    // width x 3 leaves 3, 2, 1 and 0 bytes to the next multiple of 4 (1366 is the common case
    // of 2 padding bytes).
    for (int width : {333, 334, 335, 336}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int height = 97;
        const PlayerState state = ScreenOf(width, height);
        HostWindow window(0, 0, width, height, true);
        shell::MemorySurface unused;
        GdiPresenter presenter(window.Handle(), state, unused, false);
        const FrameBuffer frame = PatternFrame(width, height, uint32_t(width));
        presenter.PresentFrame(frame);
        // The worker presents frames: the window's thread is woken by a message, since under
        // Wine a frame reaches the display only when that thread next handles one.
        MSG wake{};
        EXPECT_TRUE(PeekMessageW(&wake, window.Handle(), WM_NULL, WM_NULL, PM_REMOVE | PM_QS_POSTMESSAGE));
        FrameBuffer shot;
        EXPECT_TRUE(WaitUntil([&] {
            shot = CaptureScreen(RECT{0, 0, width, height});
            return SameFrame(shot, frame);
        }, 5000)) << "largest difference " << MaxDifference(shot, frame);
        if (width == 333) SaveScreenshot(shot, L"present_width_333");
    }
}

TEST(GdiPresenterTest, NothingIsDrawnForMissingOrMismatchedFrames) {
    const int width = 120, height = 80;
    HostWindow window(0, 0, width, height, true);
    const FrameBuffer grey = CaptureScreen(RECT{0, 0, width, height});
    ASSERT_FALSE(AllBlack(grey));
    shell::MemorySurface unused;
    const PlayerState noHeader = [&] {
        PlayerState s = ScreenOf(width, height);
        s.presentHeader = DibHeader{};
        return s;
    }();
    const PlayerState state = ScreenOf(width, height);
    const FrameBuffer frame = PatternFrame(width, height, 1);
    const FrameBuffer wrongSize = PatternFrame(width - 1, height, 1);
    const FrameBuffer empty;
    GdiPresenter withoutHeader(window.Handle(), noHeader, unused, false);
    withoutHeader.PresentFrame(frame);
    GdiPresenter presenter(window.Handle(), state, unused, false);
    presenter.PresentFrame(wrongSize);
    presenter.PresentFrame(empty);
    // Handling this thread's messages brings whatever was drawn to the display.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    FrameBuffer shot = CaptureScreen(RECT{0, 0, width, height});
    EXPECT_TRUE(SameFrame(shot, grey));
    presenter.PresentFrame(frame);
    EXPECT_TRUE(WaitUntil([&] { return SameFrame(CaptureScreen(RECT{0, 0, width, height}), frame); }, 5000));
}

TEST(GdiPresenterTest, PreviewKeepsTheFrameInTheMemorySurfaceAndShowsIt160x120) {
    const int sw = 400, sh = 300;
    const PlayerState state = ScreenOf(sw, sh);
    const int winW = 220, winH = 170;
    HostWindow window(50, 40, winW, winH, true);
    shell::MemorySurface surface;
    ASSERT_TRUE(shell::CreateMemorySurface(surface, window.Handle(), sw, sh));
    GdiPresenter presenter(window.Handle(), state, surface, true);
    const uint32_t colours[4] = {0xD03030, 0x30B050, 0x3050D0, 0xE0D030};
    const FrameBuffer frame = QuadrantFrame(sw, sh, colours);
    presenter.PresentFrame(frame);
    EXPECT_TRUE(SameFrame(CaptureDeviceContext(surface.dc, 0, 0, sw, sh), frame));

    const RECT area{50, 40, 50 + winW, 40 + winH};
    FrameBuffer shot;
    auto shown = [&] {
        shot = CaptureScreen(area);
        return PixelRgb(shot, 40, 30) == colours[0] && PixelRgb(shot, 120, 30) == colours[1] &&
               PixelRgb(shot, 40, 90) == colours[2] && PixelRgb(shot, 120, 90) == colours[3];
    };
    EXPECT_TRUE(WaitUntil(shown, 5000));
    // Outside the 160 x 120 picture the window keeps its own background.
    const uint32_t background = PixelRgb(shot, winW - 1, winH - 1);
    EXPECT_EQ(PixelRgb(shot, 160, 60), background);
    EXPECT_EQ(PixelRgb(shot, 80, 120), background);
    EXPECT_NE(PixelRgb(shot, 159, 119), background);
    SaveScreenshot(shot, L"present_preview");
    shell::ReleaseMemorySurface(surface);
}

}  // namespace
}  // namespace slide::wintest
