// The play-time slider on a real window: the picture of a position compared pixel by pixel
// with one composed from the track and thumb bitmaps, and the positions that real mouse
// messages make it post to its parent.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "builder/controls/control_messages.h"
#include "builder/controls/play_time_slider.h"
#include "builder/res/resource_ids.h"
#include "tests/win32/controls/control_test_host.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::builder {
namespace {

using test::ControlHost;
using test::Notice;

constexpr int kWidth = 160;
constexpr int kHeight = 11;
constexpr int kNotifyId = 7;

// The notice a slider position must arrive as. Notices compare by all three fields, so the
// control's id in wParam is checked along with the position.
Notice Position(LPARAM pos) { return {WM_SLIDERPOS, kNotifyId, pos}; }

class PlayTimeSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = &ControlHost::Get();
        // A fatal failure here skips the test body, so no test runs against a slider without a
        // window.
        ASSERT_TRUE(slider_.Create(RECT{140, 45, 140 + kWidth, 45 + kHeight}, host_->Handle(), kNotifyId));
        slider_.SetRangeMax(100);
        slider_.SetPos(50);
        // Pump first, then clear: a notice still in the queue would otherwise turn up in the
        // test's own pump and be counted there.
        test::PumpMessages();
        host_->notices.clear();
    }

    // Sends straight to the slider, past the queue, so its handler has finished on return while
    // anything it posted still waits for PumpMessages. Coordinates are client pixels and may lie
    // outside the window; a negative x is packed into the low 16 bits.
    void Mouse(UINT message, int x, int y, WPARAM keys = 0) {
        SendMessageW(slider_.Handle(), message, keys, MAKELPARAM(x, y));
    }

    // The track bitmap as a pattern from (0, 0) and the thumb bitmap from the thumb's corner
    // at (W - 13) * pos / max, clipped to the window.
    void ExpectThumbAt(int thumbLeft, const char* what) {
        const FrameBuffer track = test::ResourceBitmap(IDB_SLIDER_TRACK);
        const FrameBuffer thumb = test::ResourceBitmap(IDB_SLIDER_THUMB);
        // Ends only this helper; the calling test goes on, though it is marked as failed.
        ASSERT_FALSE(track.Empty() || thumb.Empty());
        const FrameBuffer shown = test::CaptureClient(slider_.Handle());
        ASSERT_EQ(shown.Width(), kWidth);
        int wrong = 0;
        int firstX = -1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The thumb covers 13 columns, so at 73 it spans 73 to 85. With thumbLeft 220 no
                // column of the 160 qualifies and only track is expected.
                const bool onThumb = x >= thumbLeft && x < thumbLeft + 13;
                const uint32_t expected = onThumb ? wintest::PixelRgb(thumb, x - thumbLeft, y % thumb.Height())
                                                  : wintest::PixelRgb(track, x % track.Width(), y % track.Height());
                if (wintest::PixelRgb(shown, x, y) != expected) {
                    // The scan goes row by row, so this is the first mismatch in the topmost wrong
                    // row, not necessarily the leftmost one. It stays -1 when all pixels match.
                    if (firstX < 0) firstX = x;
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what << ": first wrong column " << firstX;
    }

    ControlHost* host_ = nullptr;
    PlayTimeSlider slider_;
};

TEST_F(PlayTimeSliderTest, ShowsTheThumbForAnyPosition) {
    // Integer division drops the fraction: (160 - 13) * 50 / 100 = 73.5 gives 73.
    ExpectThumbAt(73, "position 50");
    slider_.SetPos(0);
    ExpectThumbAt(0, "position 0");
    slider_.SetPos(100);
    ExpectThumbAt(147, "position 100");
    slider_.SetPos(150);
    EXPECT_EQ(slider_.GetPos(), 150) << "stored without a range check";
    ExpectThumbAt(220, "position 150, thumb clipped away");
    // A posted notice would still be in the queue, so the list proves nothing until it is pumped.
    test::PumpMessages();
    EXPECT_TRUE(host_->notices.empty()) << "SetPos posts nothing";
}

TEST_F(PlayTimeSliderTest, TheThumbsHoverLookEndsWhenThePointerLeaves) {
    // A hover bitmap other than the normal thumb (the builder's skin uses one for both), so
    // that the two looks can be told apart.
    slider_.SetSkin(IDB_SLIDER_TRACK, IDB_SLIDER_TRACK, IDB_COMMAND_HOVER, IDB_SLIDER_THUMB);
    const FrameBuffer normal = test::CaptureClient(slider_.Handle());
    // Column 79 is the middle of the thumb at 73, and no button is held, so this is hovering and
    // not a drag.
    Mouse(WM_MOUSEMOVE, 73 + 6, 5);
    EXPECT_FALSE(wintest::SameFrame(test::CaptureClient(slider_.Handle()), normal)) << "no hover look";
    Mouse(WM_MOUSELEAVE, 0, 0);
    ExpectThumbAt(73, "after the pointer left");
}

TEST_F(PlayTimeSliderTest, AClickPostsItsPositionOnce) {
    struct Case {
        int x;
        int pos;
        int thumbLeft;
    };
    // Expected positions are x * 100 / 160 rounded down: 120 gives 75, 10 gives 6 (6.25) and the
    // last column, 159, gives 99 rather than 100. The thumb then follows from the position: 147 *
    // 75 / 100 = 110.
    const Case cases[] = {{80 + 40, 75, 110}, {10, 6, 8}, {159, 99, 145}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Puts the thumb back at 73 to 85, so that each x in the table hits the track beside it.
        slider_.SetPos(50);
        host_->notices.clear();
        Mouse(WM_LBUTTONDOWN, c.x, 5, MK_LBUTTON);
        EXPECT_TRUE(host_->notices.empty()) << "posted, not sent";
        Mouse(WM_MOUSEMOVE, c.x + 20, 5, MK_LBUTTON);  // no drag from the track
        Mouse(WM_LBUTTONUP, c.x + 20, 5);
        test::PumpMessages();
        // Comparing the whole list also catches a second notice from the move or from the release
        // 20 pixels further on.
        EXPECT_EQ(host_->notices, std::vector<Notice>{Position(c.pos)}) << "click at " << c.x;
        EXPECT_EQ(slider_.GetPos(), c.pos);
        ExpectThumbAt(c.thumbLeft, "after the click");
    }
    EXPECT_NE(GetCapture(), slider_.Handle());
}

TEST_F(PlayTimeSliderTest, ADragPostsExactlyTwoPositions) {
    struct Case {
        int pressX;
        int pressPos;
        int endX;
        int endPos;
        int thumbLeft;
    };
    // Each press falls on the thumb at 73 to 85; 85 is its last column. Positions follow the
    // pointer as x * 100 / 160, so 75 gives 46 and 40 gives 25. Ends outside the window are
    // limited to the range: 300 would give 187 but counts as 100, and -50 counts as 0.
    const Case cases[] = {{80, 50, 300, 100, 147}, {75, 46, -50, 0, 0}, {85, 53, 40, 25, 36}};
    for (const Case& c : cases) {
        slider_.SetPos(50);
        host_->notices.clear();
        Mouse(WM_LBUTTONDOWN, c.pressX, 5, MK_LBUTTON);
        EXPECT_EQ(GetCapture(), slider_.Handle());
        Mouse(WM_MOUSEMOVE, c.pressX + 11, 5, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, c.endX, 5, MK_LBUTTON);
        // Pumped before the release to show that the two moves posted nothing: only the press
        // position is there, although the thumb already stands at its end place.
        test::PumpMessages();
        EXPECT_EQ(host_->notices, std::vector<Notice>{Position(c.pressPos)}) << "drag to " << c.endX;
        ExpectThumbAt(c.thumbLeft, "during the drag");
        Mouse(WM_LBUTTONUP, c.endX, 5);
        test::PumpMessages();
        // The notices were not cleared since the press, so the list holds the press position
        // followed by the one posted on release.
        EXPECT_EQ(host_->notices, (std::vector<Notice>{Position(c.pressPos), Position(c.endPos)}))
            << "drag to " << c.endX;
        // The capture must be gone before the next case, whose press is expected to take it again.
        EXPECT_NE(GetCapture(), slider_.Handle());
        ExpectThumbAt(c.thumbLeft, "after the drag");
    }
}

}  // namespace
}  // namespace slide::builder
