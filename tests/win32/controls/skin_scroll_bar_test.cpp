// The skin scroll bar on a real window: what it draws for a range and a position, compared
// pixel by pixel with a picture composed from the bitmap resources, and the scroll codes that
// real mouse messages make it send to its parent.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "builder/controls/control_messages.h"
#include "builder/controls/skin_scroll_bar.h"
#include "builder/res/resource_ids.h"
#include "tests/win32/controls/control_test_host.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::builder {
namespace {

using test::ControlHost;
using test::Notice;

constexpr int kWidth = 502;
constexpr int kHeight = 17;
constexpr uint32_t kWhite = 0xFFFFFF;

Notice Scroll(WPARAM code, LPARAM pos = 0) { return {WM_SKINSCROLL, code, pos}; }

class SkinScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = &ControlHost::Get();
        host_->notices.clear();
        host_->onScroll = nullptr;
        ASSERT_TRUE(bar_.Create(RECT{20, 100, 20 + kWidth, 100 + kHeight}, host_->Handle()));
    }
    void TearDown() override { host_->onScroll = nullptr; }

    LRESULT Mouse(UINT message, int x, int y, WPARAM keys = 0) {
        return SendMessageW(bar_.Handle(), message, keys, MAKELPARAM(x, y));
    }

    // What the bar must show: white, and with a range the arrows, the stretched first column
    // of the track, the thumb's two ends and its middle pattern, each at its place.
    static FrameBuffer Expected(int thumbX, int thumbWidth, bool parts) {
        FrameBuffer picture(kWidth, kHeight);
        auto set = [&](int x, int y, uint32_t rgb) {
            if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
            uint8_t* p = picture.Pixel(x, kHeight - 1 - y);
            p[0] = uint8_t(rgb);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb >> 16);
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) set(x, y, kWhite);
        if (!parts) return picture;
        const FrameBuffer left = test::ResourceBitmap(IDB_SCROLL_LEFT);
        const FrameBuffer track = test::ResourceBitmap(IDB_SCROLL_TRACK);
        const FrameBuffer right = test::ResourceBitmap(IDB_SCROLL_RIGHT);
        const FrameBuffer thumbLeft = test::ResourceBitmap(IDB_SCROLL_THUMB_LEFT);
        const FrameBuffer thumbRight = test::ResourceBitmap(IDB_SCROLL_THUMB_RIGHT);
        const FrameBuffer middle = test::ResourceBitmap(IDB_SCROLL_THUMB_MIDDLE);
        EXPECT_FALSE(left.Empty() || track.Empty() || right.Empty() || thumbLeft.Empty() ||
                     thumbRight.Empty() || middle.Empty());
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < 16; ++x) set(x, y, wintest::PixelRgb(left, x, y));
            for (int x = 16; x < kWidth; ++x) set(x, y, wintest::PixelRgb(track, 0, y));
            for (int x = 0; x < 16; ++x) set(kWidth - 16 + x, y, wintest::PixelRgb(right, x, y));
            for (int x = 0; x < 10; ++x) set(thumbX + x, y, wintest::PixelRgb(thumbLeft, x, y));
            for (int x = 0; x < 10; ++x) set(thumbX + thumbWidth - 10 + x, y, wintest::PixelRgb(thumbRight, x, y));
            for (int x = thumbX + 10; x < thumbX + thumbWidth - 10; ++x)
                set(x, y, wintest::PixelRgb(middle, (x - thumbX - 10) % 11, y));
        }
        return picture;
    }

    void ExpectShows(int thumbX, int thumbWidth, bool parts, const char* what) {
        const FrameBuffer shown = test::CaptureClient(bar_.Handle());
        const FrameBuffer expected = Expected(thumbX, thumbWidth, parts);
        ASSERT_EQ(shown.Width(), kWidth);
        int wrong = 0;
        int firstX = -1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (wintest::PixelRgb(shown, x, y) != wintest::PixelRgb(expected, x, y)) {
                    if (firstX < 0) firstX = x;
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what << ": first wrong column " << firstX;
    }

    ControlHost* host_ = nullptr;
    SkinScrollBar bar_;
};

TEST_F(SkinScrollBarTest, WithoutRangeItIsPlainWhite) {
    ExpectShows(16, 0, false, "created");
    bar_.SetRange(0);
    bar_.SetPos(5);
    EXPECT_EQ(bar_.GetPos(), 0);
    int minimum = -1, maximum = -1;
    bar_.GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 0);
    ExpectShows(16, 0, false, "range 0, SetPos(5)");
}

TEST_F(SkinScrollBarTest, DrawsItsPartsWhereTheyBelong) {
    bar_.SetRange(400);  // thumb 386 wide
    ExpectShows(16, 386, true, "range 400, position 0");
    bar_.SetPos(400);
    ExpectShows(100, 386, true, "position 400 (right end)");
    bar_.SetPos(401);
    EXPECT_EQ(bar_.GetPos(), 400);
    ExpectShows(100, 386, true, "SetPos(401) ignored");
    bar_.SetPos(200);
    ExpectShows(58, 386, true, "position 200");
    bar_.SetRange(10000);  // the narrowest thumb; its place waits for the next SetPos
    bar_.SetPos(10000);
    ExpectShows(436, 50, true, "range 10000 at its end");
    // A repaint from the system shows the same composed picture.
    RedrawWindow(bar_.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ExpectShows(436, 50, true, "after a system repaint");
}

TEST_F(SkinScrollBarTest, ArrowTrackAndThumbPressesSendTheirCodes) {
    bar_.SetRange(400);
    bar_.SetPos(200);  // thumb 58..443
    struct Case {
        int pressX;
        int releaseX;
        std::vector<Notice> sent;  // by the press, then by the release
        size_t byPress;
    };
    const std::vector<Case> cases = {
        {5, 5, {Scroll(SB_LINELEFT)}, 1},
        {495, 495, {Scroll(SB_LINERIGHT)}, 1},
        {30, 30, {Scroll(SB_PAGELEFT)}, 0},
        {470, 470, {Scroll(SB_PAGERIGHT)}, 0},
        {5, 30, {Scroll(SB_LINELEFT), Scroll(SB_PAGELEFT)}, 1},  // arrow pressed, released on the track
        {495, 470, {Scroll(SB_LINERIGHT), Scroll(SB_PAGERIGHT)}, 1},
        {30, 200, {}, 0},   // released over the thumb
        {470, 5, {}, 0},    // released over an arrow
    };
    for (const Case& c : cases) {
        host_->notices.clear();
        Mouse(WM_LBUTTONDOWN, c.pressX, 8, MK_LBUTTON);
        const size_t afterPress = host_->notices.size();
        Mouse(WM_LBUTTONUP, c.releaseX, 8);
        // Sent, not posted: the parent has them before anything is pumped.
        EXPECT_EQ(host_->notices, c.sent) << "press " << c.pressX << ", release " << c.releaseX;
        EXPECT_EQ(afterPress, c.byPress) << "press " << c.pressX;
        test::PumpMessages();
        EXPECT_EQ(host_->notices.size(), c.sent.size());
        EXPECT_EQ(bar_.GetPos(), 200);
    }
    Mouse(WM_LBUTTONDOWN, 30, 8, MK_LBUTTON);
    EXPECT_EQ(GetFocus(), bar_.Handle()) << "a press takes the keyboard focus";
    Mouse(WM_LBUTTONUP, 30, 8);
}

TEST_F(SkinScrollBarTest, TheSecondOfTwoQuickClicksCountsAsAClickToo) {
    bar_.SetRange(400);
    bar_.SetPos(200);  // thumb 58..443
    // Two quick clicks as the system delivers them to a class with CS_DBLCLKS: the second
    // press comes as a double-click.
    const struct {
        int x;
        WPARAM code;
    } cases[] = {{5, SB_LINELEFT}, {495, SB_LINERIGHT}, {30, SB_PAGELEFT}, {470, SB_PAGERIGHT}};
    for (const auto& c : cases) {
        host_->notices.clear();
        Mouse(WM_LBUTTONDOWN, c.x, 8, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, c.x, 8);
        Mouse(WM_LBUTTONDBLCLK, c.x, 8, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, c.x, 8);
        EXPECT_EQ(host_->notices, (std::vector<Notice>{Scroll(c.code), Scroll(c.code)})) << "at x " << c.x;
    }
    // A double-click on the thumb starts a drag like a press.
    host_->notices.clear();
    Mouse(WM_LBUTTONDOWN, 200, 8, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 200, 8);
    Mouse(WM_LBUTTONDBLCLK, 200, 8, MK_LBUTTON);
    EXPECT_EQ(GetCapture(), bar_.Handle());
    Mouse(WM_LBUTTONUP, 200, 8);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(host_->notices.empty());
}

TEST_F(SkinScrollBarTest, DragSendsPositionsAndNothingAtItsEnd) {
    bar_.SetRange(400);
    bar_.SetPos(200);  // thumb 58..443, 0.21 pixels per position
    // The parent moves the bar to the position it is told, as the workspace does.
    host_->onScroll = [this](WPARAM code, LPARAM pos) {
        if (code == SB_THUMBTRACK) bar_.SetPos(static_cast<int>(pos));
    };
    Mouse(WM_LBUTTONDOWN, 100, 8, MK_LBUTTON);
    EXPECT_TRUE(host_->notices.empty());
    EXPECT_EQ(GetCapture(), bar_.Handle());
    Mouse(WM_MOUSEMOVE, 142, 8, MK_LBUTTON);   // thumb to 100: the right end
    Mouse(WM_MOUSEMOVE, 142, 8, MK_LBUTTON);   // unchanged, sent again
    Mouse(WM_MOUSEMOVE, 900, 40, MK_LBUTTON);  // far past the right end, off the bar
    const std::vector<Notice> right = {Scroll(SB_THUMBTRACK, 400), Scroll(SB_THUMBTRACK, 400),
                                       Scroll(SB_THUMBTRACK, 400)};
    EXPECT_EQ(host_->notices, right);
    ExpectShows(100, 386, true, "dragged to the right end");

    Mouse(WM_MOUSEMOVE, 79, 8, MK_LBUTTON);    // thumb to 37
    Mouse(WM_MOUSEMOVE, -300, 8, MK_LBUTTON);  // past the left end
    ASSERT_EQ(host_->notices.size(), 5u);
    EXPECT_EQ(host_->notices[3].message, WM_SKINSCROLL);
    EXPECT_EQ(host_->notices[3].wParam, WPARAM(SB_THUMBTRACK));
    EXPECT_EQ(host_->notices[3].lParam, 100);
    EXPECT_EQ(host_->notices[4], Scroll(SB_THUMBTRACK, 0));
    ExpectShows(16, 386, true, "dragged past the left end");

    // Ends outside the window: nothing is sent, the capture goes.
    Mouse(WM_LBUTTONUP, -300, 40);
    test::PumpMessages();
    EXPECT_EQ(host_->notices.size(), 5u);
    EXPECT_NE(GetCapture(), bar_.Handle());
    EXPECT_EQ(bar_.GetPos(), 0);
    Mouse(WM_MOUSEMOVE, 300, 8);
    EXPECT_EQ(host_->notices.size(), 5u) << "moves after the drag send nothing";
}

}  // namespace
}  // namespace slide::builder
