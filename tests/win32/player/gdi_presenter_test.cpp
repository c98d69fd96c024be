// Presentation on real windows: full-screen frames of every row padding reach the window
// unsheared and without stray bytes; other monitors show the frame fitted to their size; the
// preview goes through the memory surface into 160 x 120 with the screen's proportions kept.

#include <gtest/gtest.h>

#include "core/payload_reader.h"
#include "player/engine/resample.h"
#include "player/engine/step_pool.h"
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
        GdiPresenter presenter(window.Handle(), state, unused, false, nullptr);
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
    GdiPresenter withoutHeader(window.Handle(), noHeader, unused, false, nullptr);
    withoutHeader.PresentFrame(frame);
    GdiPresenter presenter(window.Handle(), state, unused, false, nullptr);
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
    GdiPresenter presenter(window.Handle(), state, surface, true, nullptr);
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

TEST(GdiPresenterTest, OtherMonitorsShowTheFrameFittedToTheirOwnSize) {
    // One window standing in for a virtual screen of three monitors: the primary one at
    // (20, 10), one of the same size and one of another shape beside it. Drawn in turn, and at
    // once from the threads of a pool as the saver draws them.
    const int sw = 160, sh = 120;
    const PlayerState state = ScreenOf(sw, sh);
    StepPool pool(4);
    for (StepPool* drawers : {static_cast<StepPool*>(nullptr), &pool}) {
        SCOPED_TRACE(drawers ? "over a pool of 4 threads" : "in turn");
        HostWindow window(0, 0, 620, 260, true);
        shell::MemorySurface unused;
        GdiPresenter presenter(window.Handle(), state, unused, false, drawers);
        shell::MonitorLayout layout;
        layout.primaryOrigin = POINT{20, 10};
        const RECT same{200, 10, 200 + sw, 10 + sh};
        const RECT wide{380, 20, 380 + 230, 20 + 90};  // 230 x 90: the picture fits 120 x 90
        layout.others = {same, wide, RECT{0, 0, 16385, 8192}};  // the last is past the frame limit
        presenter.SetMonitors(layout);
        const FrameBuffer frame = PatternFrame(sw, sh, drawers ? 6 : 5);
        FrameBuffer fitted(230, 90);
        FitFrameToScreen(fitted, frame.Data(), frame.RowBytes(), sw, sh);
        ASSERT_EQ(FitOnScreen(sw, sh, 230, 90).x, 55);
        ASSERT_FALSE(AllBlack(fitted));
        presenter.PresentFrame(frame);
        FrameBuffer primary, second, third;
        EXPECT_TRUE(WaitUntil([&] {
            primary = CaptureScreen(RECT{20, 10, 20 + sw, 10 + sh});
            second = CaptureScreen(same);
            third = CaptureScreen(wide);
            return SameFrame(primary, frame) && SameFrame(second, frame) && SameFrame(third, fitted);
        }, 5000)) << "differences " << MaxDifference(primary, frame) << " " << MaxDifference(second, frame) << " "
                  << MaxDifference(third, fitted);
        if (drawers) SaveScreenshot(CaptureScreen(RECT{0, 0, 620, 260}), L"present_three_monitors");
    }
}

TEST(GdiPresenterTest, PreviewOfAWideScreenKeepsItsProportionsOnBlack) {
    const int sw = 320, sh = 180;  // 16:9 into the 4:3 preview: 160 x 90 from row 15
    const PlayerState state = ScreenOf(sw, sh);
    HostWindow window(50, 40, 200, 150, true);
    shell::MemorySurface surface;
    ASSERT_TRUE(shell::CreateMemorySurface(surface, window.Handle(), sw, sh));
    GdiPresenter presenter(window.Handle(), state, surface, true, nullptr);
    const uint32_t colours[4] = {0xD03030, 0x30B050, 0x3050D0, 0xE0D030};
    presenter.PresentFrame(QuadrantFrame(sw, sh, colours));
    FrameBuffer shot;
    auto shown = [&] {
        shot = CaptureScreen(RECT{50, 40, 250, 190});
        return PixelRgb(shot, 40, 20) == colours[0] && PixelRgb(shot, 120, 20) == colours[1] &&
               PixelRgb(shot, 40, 100) == colours[2] && PixelRgb(shot, 120, 100) == colours[3];
    };
    EXPECT_TRUE(WaitUntil(shown, 5000));
    // Black bars above and below the picture, inside the 160 x 120 area.
    for (int x : {0, 80, 159}) {
        for (int y : {0, 14, 105, 119}) EXPECT_EQ(PixelRgb(shot, x, y), 0u) << x << "," << y;
        EXPECT_NE(PixelRgb(shot, x, 15), 0u) << x;
        EXPECT_NE(PixelRgb(shot, x, 104), 0u) << x;
    }
    SaveScreenshot(shot, L"present_preview_wide");
    shell::ReleaseMemorySurface(surface);
}

}  // namespace
}  // namespace slide::wintest
