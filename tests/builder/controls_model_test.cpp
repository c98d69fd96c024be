// The models behind the builder's skinned controls: slider arithmetic and its press / move /
// release machine, the scroll bar's thumb sizing, snapping, hit tests and scroll codes, and
// the skin button's bitmap choice, caption placement, font height, style rewrite and hover.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "builder/app/scroll_bar_model.h"
#include "builder/app/skin_button_model.h"
#include "builder/app/slider_model.h"

namespace slide::builder {
namespace {

// ---------------------------------------------------------------------------------------------
// Play-time slider

// Records what the model asks of its window.
class SliderRecorder : public SliderHost {
public:
    // Posted positions are also kept apart from the other calls, so a test can compare the
    // reported values without listing captures and leave requests.
    std::vector<int32_t> posts;
    std::vector<std::string> calls;  // everything but repaints, in order
    // Counted outside the call list because the tests fix no exact number of repaints, only that
    // one took place.
    int repaints = 0;
    bool captured = false;

    void Repaint() override { ++repaints; }
    void PostPosition(int32_t pos) override {
        posts.push_back(pos);
        calls.push_back("post " + std::to_string(pos));
    }
    void CaptureMouse() override {
        captured = true;
        calls.push_back("capture");
    }
    void ReleaseMouse() override {
        captured = false;
        calls.push_back("release");
    }
    // The entry "leave" stands for the request to be told, not for the pointer leaving. Tests play
    // that later event themselves through MouseLeft.
    void RequestMouseLeave() override { calls.push_back("leave"); }
};

// One position step is 1.6 pixels on this slider. SetPos stores what it is given, even beyond the
// maximum, and later tests depend on that.
SliderModel BuilderSlider(int32_t pos) {
    SliderModel slider;
    slider.SetWidth(160);
    slider.SetRangeMax(100);
    slider.SetPos(pos);
    return slider;
}

// The position is x * 100 / 160, truncated. Pixel 1 gives 0.625 and so 0, pixel 2 gives 1.25 and
// so 1, and 100 is reached only at x = 160, one past the last pixel.
TEST(SliderModel, PositionFromMouseX) {
    struct Case {
        int32_t x;
        int32_t pos;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {80, 50}, {81, 50}, {159, 99}, {160, 100}};
    const SliderModel slider = BuilderSlider(0);
    for (const Case& c : cases) EXPECT_EQ(slider.PositionAt(c.x), c.pos) << "x " << c.x;
}

// The split point is pos * 160 / 100 and the thumb's left edge pos * 147 / 100, both truncated,
// where 147 is the width less the 13-pixel thumb. Position 33 gives 52.8 and 48.51, hence 52 and
// 48.
TEST(SliderModel, SplitPointAndThumbForPositions) {
    struct Case {
        int32_t pos;
        int32_t split;
        int32_t thumbLeft;
        int32_t thumbRight;
    };
    // The thumb travels over 147 pixels while the split point travels over 160.
    const Case cases[] = {
        {0, 0, 0, 13},       {33, 52, 48, 61},     {50, 80, 73, 86},
        {100, 160, 147, 160}, {150, 240, 220, 233},  // beyond max: drawn past the edge
        // A stored position far outside: every edge stops at the end of int.
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        const SliderModel slider = BuilderSlider(c.pos);
        // The stored position is not clamped. Only the drawn edges are limited, and only by the
        // range of int.
        EXPECT_EQ(slider.GetPos(), c.pos);
        EXPECT_EQ(slider.SplitPoint(), c.split) << "pos " << c.pos;
        EXPECT_EQ(slider.TrackLeftRect(), (ControlRect{0, 0, c.split, 13})) << "pos " << c.pos;
        // Both track parts share the split point as an edge, so no column is left between them. At
        // position 150 this rectangle runs from 240 back to 160, so code using it must cope with a
        // left edge beyond the right one.
        EXPECT_EQ(slider.TrackRightRect(), (ControlRect{c.split, 0, 160, 13})) << "pos " << c.pos;
        // At INT32_MAX the left edge is already at the limit, so adding the thumb's 13 pixels must
        // stop there as well instead of wrapping round. The thumb is one pixel shorter than the
        // track.
        EXPECT_EQ(slider.ThumbRect(), (ControlRect{c.thumbLeft, 0, c.thumbRight, 12})) << "pos " << c.pos;
    }
}

TEST(SliderModel, WithoutAMaximumTheSplitAndThumbStayLeft) {
    SliderModel slider = BuilderSlider(40);
    // The maximum is the divisor in both edge calculations, so zero needs its own answer: split
    // point and thumb go to the left end although the position was set to 40.
    slider.SetRangeMax(0);
    EXPECT_EQ(slider.SplitPoint(), 0);
    EXPECT_EQ(slider.ThumbRect(), (ControlRect{0, 0, 13, 12}));
}

// A new maximum neither clamps nor rescales the position. It only changes the scale for drawing:
// 150 * 160 / 200 = 120.
TEST(SliderModel, SetRangeMaxKeepsThePosition) {
    SliderModel slider = BuilderSlider(150);
    slider.SetRangeMax(200);
    EXPECT_EQ(slider.GetPos(), 150);
    EXPECT_EQ(slider.SplitPoint(), 120);
}

// Away from the thumb, a press sets the position under the pointer and posts it at once, without
// capturing the mouse. A press at 20 gives 20 * 100 / 160 = 12.5, so 12.
TEST(SliderModel, PressOffTheThumbJumpsAndReportsOnce) {
    struct Case {
        int32_t startPos;
        int32_t x;
        int32_t pos;
    };
    // Left and right of the split point, and both ends of the client area.
    const Case cases[] = {{50, 10, 6}, {50, 120, 75}, {0, 80, 50}, {50, 0, 0}, {0, 159, 99}, {100, 20, 12}};
    for (const Case& c : cases) {
        // Each row needs a fresh slider, because a press moves the thumb and so changes which
        // points count as off it.
        SliderModel slider = BuilderSlider(c.startPos);
        SliderRecorder host;
        slider.Press(c.x, 5, host);
        EXPECT_EQ(slider.GetPos(), c.pos) << "x " << c.x;
        // The braces make a list with one element. Parentheses would build a vector of c.pos
        // zeros.
        EXPECT_EQ(host.posts, std::vector<int32_t>{c.pos}) << "x " << c.x;
        EXPECT_FALSE(slider.Dragging());
        EXPECT_FALSE(host.captured);
        EXPECT_GE(host.repaints, 1);
        // No drag: later moves and the release change and report nothing.
        slider.Move(c.x + 30, 5, host);
        slider.Move(3, 5, host);
        slider.Release(host);
        EXPECT_EQ(slider.GetPos(), c.pos) << "x " << c.x;
        // The posts are compared rather than all calls, because a move may land on the thumb and
        // start a hover. After a press at 0 the thumb covers 0 to 12, and the move to 3 is on it.
        EXPECT_EQ(host.posts.size(), 1u) << "x " << c.x;
    }
}

// A press on the thumb already moves the position to the pointer, since no grab offset is kept: x
// = 73 gives 45 although the slider stood at 50. That value is posted at the press and the final
// one at the release.
TEST(SliderModel, DragReportsThePressAndTheEnd) {
    struct Case {
        int32_t pressX;   // on the thumb at position 50 (73..85)
        int32_t pressPos;
        int32_t endX;
        int32_t endPos;
    };
    const Case cases[] = {
        {73, 45, 200, 100},   // past the right edge
        {85, 53, -40, 0},     // past the left edge
        {80, 50, 120, 75},
        {78, 48, 160, 100},   // to the edge itself
        {80, 50, 0, 0},
    };
    for (const Case& c : cases) {
        SliderModel slider = BuilderSlider(50);
        SliderRecorder host;
        slider.Press(c.pressX, 5, host);
        EXPECT_TRUE(slider.Dragging());
        EXPECT_EQ(slider.GetPos(), c.pressPos);
        // An intermediate stop whose position must not appear among the posts. Without it, a model
        // that posted some moves could go unnoticed.
        slider.Move(c.pressX + 7, 5, host);
        slider.Move(c.endX, 30, host);  // the capture delivers points off the window too
        // Pointer positions off the slider are held to its range, so 200 gives 100 and -40 gives
        // 0. SetPos does no such clamping.
        EXPECT_EQ(slider.GetPos(), c.endPos) << "end x " << c.endX;
        EXPECT_EQ(host.posts, std::vector<int32_t>{c.pressPos}) << "nothing is posted while dragging";
        slider.Release(host);
        EXPECT_FALSE(slider.Dragging());
        EXPECT_FALSE(host.captured);
        EXPECT_EQ(host.posts, (std::vector<int32_t>{c.pressPos, c.endPos})) << "end x " << c.endX;
    }
}

// Captures must be in place before the first report, and the last report must go out before the
// capture is given up. The final value comes from x = 100, which is 62.5 truncated to 62.
TEST(SliderModel, DragOrderCaptureBeforeReportAndReportBeforeRelease) {
    SliderModel slider = BuilderSlider(50);
    SliderRecorder host;
    slider.Press(80, 5, host);
    slider.Move(82, 5, host);   // still on the thumb: hover starts
    slider.Move(100, 5, host);
    slider.Release(host);
    const std::vector<std::string> expected = {"capture", "post 50", "leave", "post 62", "release"};
    EXPECT_EQ(host.calls, expected);
}

// Two answers are kept apart here: Hover lasts until the pointer has left, while ThumbHover says
// whether the thumb is drawn highlighted. A release clears only the second. At position 50 the
// thumb covers x 73 to 85, so 20 misses it and 75 to 77 hit it.
TEST(SliderModel, HoverStartsOnTheThumbOnceAndEndsOnlyWhenThePointerLeaves) {
    SliderModel slider = BuilderSlider(50);
    SliderRecorder host;
    slider.Move(20, 5, host);  // on the track: nothing
    EXPECT_FALSE(slider.Hover());
    EXPECT_TRUE(host.calls.empty());
    slider.Move(75, 5, host);
    EXPECT_TRUE(slider.Hover());
    EXPECT_TRUE(slider.ThumbHover());
    slider.Move(76, 5, host);
    EXPECT_EQ(host.calls, std::vector<std::string>{"leave"}) << "one leave request per hover";

    // A release shows the normal thumb but keeps hover until the pointer has left.
    slider.Release(host);
    EXPECT_FALSE(slider.ThumbHover());
    EXPECT_TRUE(slider.Hover());
    // Hover is still set, so this move on the thumb does not count as a new start: the highlight
    // stays off and no second leave request is made.
    slider.Move(77, 5, host);
    EXPECT_FALSE(slider.ThumbHover());
    EXPECT_EQ(host.calls.size(), 1u);

    const int repaints = host.repaints;
    // This ends the hover, so the next move on the thumb starts afresh. It has to ask for the
    // leave event again, which accounts for the second entry in the list.
    slider.MouseLeft(host);
    EXPECT_FALSE(slider.Hover());
    EXPECT_GT(host.repaints, repaints);
    slider.Move(77, 5, host);
    EXPECT_TRUE(slider.ThumbHover());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"leave", "leave"}));
}

// ---------------------------------------------------------------------------------------------
// Skin scroll bar

struct Sent {
    int32_t code;
    int32_t pos;
    // Needed to compare whole vectors of sent codes with EXPECT_EQ.
    bool operator==(const Sent&) const = default;
};

// GoogleTest finds this through the type's namespace and prints readable codes in failures. Moved
// to another namespace, it would no longer be found that way.
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
    return out << "{code " << sent.code << ", pos " << sent.pos << "}";
}

class ScrollRecorder : public ScrollBarHost {
public:
    std::vector<Sent> sent;
    int repaints = 0;
    // Counts instead of setting a flag, so a press that took the focus twice would show.
    int focus = 0;
    bool captured = false;
    // Optional: what the parent does inside its handler of a sent code.
    std::function<void(int32_t code, int32_t pos)> onSend;

    void Repaint() override { ++repaints; }
    void Send(int32_t code, int32_t pos) override {
        // Recorded before the handler runs, so the list keeps the sending order even if the
        // handler acts on the bar.
        sent.push_back({code, pos});
        // The handler is optional, and calling an empty std::function would throw.
        if (onSend) onSend(code, pos);
    }
    void TakeFocus() override { ++focus; }
    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
};

// The range must be set before the position, because a bar with range 0 refuses positions. The 502
// pixels less two 16-pixel arrow boxes leave a track of 470.
ScrollBarModel WorkspaceBar(int32_t range, int32_t pos = 0) {
    ScrollBarModel bar;
    bar.SetWidth(502);
    bar.SetRange(range);
    bar.SetPos(pos);
    return bar;
}

// The root is rounded down, and zero or less gives 0. Rows sit on both sides of perfect squares,
// such as 10200 and 10201 = 101 * 101. For INT_MAX the root is 46340, since the square of 46341 no
// longer fits in an int.
TEST(ScrollBarModel, IntegerSquareRoot) {
    struct Case {
        int32_t n;
        int32_t root;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 2}, {9, 3}, {10, 3},
                          {399, 19}, {400, 20}, {9999, 99}, {10000, 100}, {10200, 100}, {10201, 101},
                          {INT_MAX, 46340}};
    for (const Case& c : cases) EXPECT_EQ(IntegerSqrt(c.n), c.root) << "n " << c.n;
}

// With T the width less 32 and k the root of the range capped at 100, the thumb is T - (T - 50) *
// k / 100 wide, the quotient truncated. Range 400 on 502 pixels gives k = 20 and 470 - 84 = 386.
// At k = 100 the width is 50 whatever T is.
TEST(ScrollBarModel, ThumbWidthShrinksWithTheSquareRootOfTheRange) {
    struct Case {
        int32_t width;
        int32_t range;
        int32_t thumbWidth;
    };
    const Case cases[] = {
        {502, 1, 466},      // 470 - 420 * 1 / 100 (4.2 truncated)
        {502, 3, 466},
        {502, 99, 433},     // k 9: 470 - 37
        {502, 100, 428},
        {502, 400, 386},    // k 20
        {502, 9999, 55},    // k 99: 470 - 415
        {502, 10000, 50},
        {502, 250000, 50},  // k capped at 100
        {502, INT_MAX, 50},
        {160, 1, 128},      // 128 - 78 / 100
        {160, 10000, 50},
    };
    for (const Case& c : cases) {
        ScrollBarModel bar;
        bar.SetWidth(c.width);
        EXPECT_TRUE(bar.SetRange(c.range));
        EXPECT_EQ(bar.GetRange(), c.range);
        EXPECT_EQ(bar.ThumbWidth(), c.thumbWidth) << "W " << c.width << " range " << c.range;
    }
}

// A range of zero or less is stored as 0 and redraws nothing. The thumb therefore keeps its old
// width and place while the position reads 0, so the drawn thumb must not be used to work out the
// position in this state.
TEST(ScrollBarModel, RangeZeroOrLessScrollsNothingAndKeepsTheThumb) {
    for (int32_t n : {0, -1, INT_MIN}) {
        ScrollBarModel bar = WorkspaceBar(400, 200);
        const int32_t thumbX = bar.ThumbX();
        EXPECT_FALSE(bar.SetRange(n)) << "no repaint for " << n;
        EXPECT_EQ(bar.GetRange(), 0);
        EXPECT_EQ(bar.ThumbWidth(), 386);
        EXPECT_FALSE(bar.SetPos(5));
        EXPECT_EQ(bar.GetPos(), 0) << "SetPos with range 0 leaves 0";
        EXPECT_EQ(bar.ThumbX(), thumbX) << "nothing new is drawn";
    }
}

// The thumb's left edge is 16 + pos * travel / range, truncated, with travel being the track less
// the thumb. Position 100 of 400 gives 16 + 21 = 37. A position outside the range is refused and
// the old one kept, not clamped as in a drag.
TEST(ScrollBarModel, SetPosSnapsTheThumbOrIsIgnored) {
    struct Case {
        int32_t range;
        int32_t startPos;
        int32_t p;
        bool accepted;
        int32_t pos;
        int32_t thumbX;
    };
    // Range 400 on 502 pixels: the thumb (386) travels 84 pixels, 0.21 per position.
    const Case cases[] = {
        {400, 0, 0, true, 0, 16},
        {400, 0, 200, true, 200, 58},
        {400, 0, 133, true, 133, 43},     // 27.93 truncated
        {400, 0, 400, true, 400, 100},    // right end of the track: 100 + 386 = 502 - 16
        {400, 100, 401, false, 100, 37},  // range + 1
        {400, 100, -1, false, 100, 37},
        {1, 0, 1, true, 1, 20},           // 466 wide, 4 pixels of travel
        {10000, 0, 10000, true, 10000, 436},
        {10000, 0, 5000, true, 5000, 226},
    };
    for (const Case& c : cases) {
        ScrollBarModel bar = WorkspaceBar(c.range, c.startPos);
        EXPECT_EQ(bar.SetPos(c.p), c.accepted) << "SetPos(" << c.p << ")";
        EXPECT_EQ(bar.GetPos(), c.pos) << "SetPos(" << c.p << ")";
        EXPECT_EQ(bar.ThumbX(), c.thumbX) << "SetPos(" << c.p << ")";
        // Holds for every row, refused ones included: the thumb never covers an arrow box.
        EXPECT_GE(bar.ThumbX(), 16);
        EXPECT_LE(bar.ThumbX() + bar.ThumbWidth(), 502 - 16);
    }
}

TEST(ScrollBarModel, ClampKeepsTheThumbBetweenTheArrowsLeftWinning) {
    // 60 pixels wide: the 50-pixel thumb of a large range does not fit between the boxes.
    ScrollBarModel bar;
    bar.SetWidth(60);
    bar.SetRange(10000);
    ASSERT_EQ(bar.ThumbWidth(), 50);
    bar.SetPos(10000);
    // The right limit would put the thumb at 44 - 50 = -6 and the left limit puts it at 16. The
    // left one has to win, or the thumb would start outside the bar.
    EXPECT_EQ(bar.ThumbX(), 16);
}

TEST(ScrollBarModel, PartRectangles) {
    ScrollBarModel bar = WorkspaceBar(400, 200);
    EXPECT_EQ(bar.LeftArrowRect(), (ControlRect{0, 0, 16, 17}));
    EXPECT_EQ(bar.RightArrowRect(), (ControlRect{486, 0, 502, 17}));
    // The track rectangle runs on to the bar's full width, so x = 490 lies both in it and in the
    // right arrow. Hit tests must tell the arrow apart first.
    EXPECT_EQ(bar.TrackRect(), (ControlRect{16, 0, 502, 17}));
    EXPECT_EQ(bar.ThumbRect(), (ControlRect{58, 0, 444, 17}));
    EXPECT_EQ(bar.ThumbLeftEndRect(), (ControlRect{58, 0, 68, 17}));
    EXPECT_EQ(bar.ThumbRightEndRect(), (ControlRect{434, 0, 444, 17}));
    // The middle is what remains between the two 10-pixel ends, 366 pixels here. Its height comes
    // from the argument.
    EXPECT_EQ(bar.ThumbMiddleRect(17), (ControlRect{68, 0, 434, 17}));
}

// Right and bottom edges are exclusive: 15 is the left arrow's last column and 16 is track, 443 is
// still thumb and 444 is not. A press on the bare track sends nothing, because paging happens at
// the release. Line codes carry position 0, not the current 200.
TEST(ScrollBarModel, PressSendsLineCodesOnlyOnTheArrows) {
    struct Case {
        int32_t x;
        int32_t y;
        std::vector<Sent> sent;
        bool drags;
    };
    // Range 400 at position 200: thumb 58..443.
    const std::vector<Case> cases = {
        {0, 0, {{kScrollLineLeft, 0}}, false},
        {15, 16, {{kScrollLineLeft, 0}}, false},
        {486, 8, {{kScrollLineRight, 0}}, false},
        {501, 16, {{kScrollLineRight, 0}}, false},
        {16, 8, {}, false},    // track left of the thumb
        {57, 8, {}, false},
        {444, 8, {}, false},   // track right of the thumb
        {485, 8, {}, false},
        {58, 8, {}, true},     // thumb
        {443, 0, {}, true},
    };
    for (const Case& c : cases) {
        ScrollBarModel bar = WorkspaceBar(400, 200);
        ScrollRecorder host;
        bar.Press(c.x, c.y, host);
        EXPECT_EQ(host.sent, c.sent) << "press at " << c.x << ", " << c.y;
        EXPECT_EQ(host.focus, 1) << "a press takes the focus";
        EXPECT_EQ(bar.Dragging(), c.drags) << "press at " << c.x;
        EXPECT_EQ(host.captured, c.drags) << "press at " << c.x;
    }
}

// A release outside the arrows and the thumb pages, and the side is chosen by comparing x with the
// thumb's left edge. At y = 30, below the bar, the thumb is not hit, so 58 pages left and 59 pages
// right although both columns belong to the thumb.
TEST(ScrollBarModel, ReleaseOverTheTrackPagesTowardThePoint) {
    struct Case {
        int32_t x;
        int32_t y;
        std::vector<Sent> sent;
    };
    // Range 400 at position 200: thumb 58..443. Outside the client area nothing is hit.
    const std::vector<Case> cases = {
        {20, 8, {{kScrollPageLeft, 0}}},
        {57, 8, {{kScrollPageLeft, 0}}},
        {58, 30, {{kScrollPageLeft, 0}}},   // at the thumb's left edge (below the bar)
        {59, 30, {{kScrollPageRight, 0}}},
        {444, 8, {{kScrollPageRight, 0}}},
        {485, 8, {{kScrollPageRight, 0}}},
        {600, 5, {{kScrollPageRight, 0}}},
        {5, 8, {}},                          // left arrow
        {490, 8, {}},                        // right arrow
        {58, 8, {}},                         // thumb
        {300, 16, {}},
    };
    for (const Case& c : cases) {
        ScrollBarModel bar = WorkspaceBar(400, 200);
        ScrollRecorder host;
        // No press comes first: outside a drag, the release looks only at where it happens.
        bar.Release(c.x, c.y, host);
        EXPECT_EQ(host.sent, c.sent) << "release at " << c.x << ", " << c.y;
        // The bar does not move itself when it pages. The parent has to answer the code with
        // SetPos.
        EXPECT_EQ(bar.ThumbX(), 58);
    }
}

// Press and release are judged separately, so one click that slides off the arrow gives the parent
// two codes. The point 30 lies between the arrow's edge at 16 and the thumb at 58.
TEST(ScrollBarModel, ArrowPressReleasedOverTheTrackSendsLineThenPage) {
    ScrollBarModel bar = WorkspaceBar(400, 200);
    ScrollRecorder host;
    bar.Press(8, 8, host);
    bar.Move(30, host);  // no drag: nothing
    bar.Release(30, 8, host);
    EXPECT_EQ(host.sent, (std::vector<Sent>{{kScrollLineLeft, 0}, {kScrollPageLeft, 0}}));
}

// The thumb follows the pointer's distance from the press, and the position is (thumb x - 16) *
// 400 / 84, truncated. A move of 42 pixels gives 200. One pixel gives 4.76, so 4, whose own place
// is 16 again. A second move to 101 must still give 4, so the distance is measured from the press
// and not from the snapped thumb.
TEST(ScrollBarModel, DragSendsEveryPositionAndNothingAtItsEnd) {
    struct Case {
        std::vector<int32_t> moves;  // pointer x after a press at x = 100 on the thumb at 0
        std::vector<Sent> sent;
        int32_t endPos;
        int32_t endThumbX;
    };
    const std::vector<Case> cases = {
        {{142}, {{kScrollThumbTrack, 200}}, 200, 58},
        {{184}, {{kScrollThumbTrack, 400}}, 400, 100},
        {{101, 101}, {{kScrollThumbTrack, 4}, {kScrollThumbTrack, 4}}, 4, 16},  // unchanged is sent too
        {{100}, {{kScrollThumbTrack, 0}}, 0, 16},
        {{2000}, {{kScrollThumbTrack, 400}}, 400, 100},  // past the right end
        {{142, -2000}, {{kScrollThumbTrack, 200}, {kScrollThumbTrack, 0}}, 0, 16},  // past the left
    };
    for (const Case& c : cases) {
        ScrollBarModel bar = WorkspaceBar(400, 0);
        ScrollRecorder host;
        bar.Press(100, 8, host);
        ASSERT_TRUE(bar.Dragging());
        for (int32_t x : c.moves) {
            bar.Move(x, host);
            // Checked after each move, because a far pointer such as 2000 or -2000 must not carry
            // the thumb over an arrow even for a moment.
            EXPECT_GE(bar.ThumbX(), 16);
            EXPECT_LE(bar.ThumbX() + bar.ThumbWidth(), 486);
        }
        EXPECT_EQ(host.sent, c.sent) << "last move to " << c.moves.back();
        EXPECT_EQ(bar.GetPos(), c.endPos);
        EXPECT_EQ(bar.ThumbX(), c.endThumbX) << "snapped to the position's place";
        // The release ends the drag, wherever it happens, without a code.
        bar.Release(c.moves.back(), 40, host);
        EXPECT_FALSE(bar.Dragging());
        EXPECT_FALSE(host.captured);
        // The release is at y = 40, below the bar, where a release outside a drag would send a
        // page code. Ending the drag has to take precedence.
        EXPECT_EQ(host.sent, c.sent) << "nothing is sent at a drag's end";
        EXPECT_EQ(bar.ThumbX(), c.endThumbX);
    }
}

// Covers ranges smaller and much larger than the thumb's travel, where one pixel is worth a
// fraction of a position or thousands of them. The press at 20 hits the thumb in each case, as it
// starts at 16 and is at least 50 wide.
TEST(ScrollBarModel, DragPositionsStayWithinTheRangeForAnyMove) {
    for (int32_t range : {1, 7, 400, 10000, 1000000}) {
        ScrollBarModel bar = WorkspaceBar(range, 0);
        ScrollRecorder host;
        bar.Press(20, 8, host);
        for (int32_t x = -600; x <= 1200; x += 7) bar.Move(x, host);
        // Stops the test here if nothing was sent, because back() on an empty vector is undefined.
        ASSERT_FALSE(host.sent.empty());
        for (const Sent& s : host.sent) {
            EXPECT_EQ(s.code, kScrollThumbTrack);
            EXPECT_GE(s.pos, 0);
            EXPECT_LE(s.pos, range);
        }
        EXPECT_EQ(host.sent.back().pos, range) << "the last moves are past the right end";
    }
}

// Send may come back into the bar through SetPos before it returns. The bar must not write its own
// drag position afterwards, or the parent's choice would be lost.
TEST(ScrollBarModel, ParentMayMoveTheBarInsideItsHandler) {
    // The workspace answers every code by setting the bar to its own clamped result.
    ScrollBarModel bar = WorkspaceBar(400, 200);
    ScrollRecorder host;
    host.onSend = [&bar](int32_t code, int32_t pos) {
        if (code == kScrollThumbTrack) bar.SetPos(pos / 2);
    };
    bar.Press(100, 8, host);  // on the thumb (58..443)
    bar.Move(142, host);      // thumb to 100: position 400, halved by the parent
    EXPECT_EQ(host.sent, (std::vector<Sent>{{kScrollThumbTrack, 400}}));
    // The handler halved 400 to 200, and the thumb stands at that position's place, 16 + 42 = 58,
    // not where the pointer dragged it.
    EXPECT_EQ(bar.GetPos(), 200);
    EXPECT_EQ(bar.ThumbX(), 58);
}

// Turning a thumb place into a position divides by the travel, which is 68 - 68 = 0 in the first
// case and 28 - 50 = -22 in the second. The drag still starts and captures moves, but no position
// may be worked out or sent.
TEST(ScrollBarModel, AThumbWithoutRoomToTravelSendsNoPosition) {
    // 100 pixels and range 1: the thumb (68) fills the track between the boxes.
    ScrollBarModel bar;
    bar.SetWidth(100);
    bar.SetRange(1);
    ASSERT_EQ(bar.ThumbWidth(), 68);
    // The position is accepted although the thumb has nowhere to go, so the later check can tell
    // an untouched 1 from a reset to 0.
    bar.SetPos(1);
    EXPECT_EQ(bar.ThumbX(), 16);
    ScrollRecorder host;
    bar.Press(40, 8, host);
    ASSERT_TRUE(bar.Dragging());
    bar.Move(60, host);
    bar.Move(0, host);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(bar.GetPos(), 1);

    // 60 pixels and a large range: the 50-pixel thumb is wider than the 28-pixel track.
    ScrollBarModel narrow;
    narrow.SetWidth(60);
    narrow.SetRange(10000);
    narrow.SetPos(5000);
    ScrollRecorder narrowHost;
    narrow.Press(20, 8, narrowHost);
    ASSERT_TRUE(narrow.Dragging());
    narrow.Move(30, narrowHost);
    EXPECT_TRUE(narrowHost.sent.empty());
    EXPECT_EQ(narrow.GetPos(), 5000);
}

// ---------------------------------------------------------------------------------------------
// Skin button

TEST(SkinButtonModel, BitmapForEveryStateAndHeldSet) {
    // The entries stand for the normal, pressed, hover and disabled bitmaps in that order, true
    // where one is held.
    constexpr std::array<bool, 4> kAll = {true, true, true, true};
    constexpr std::array<bool, 4> kNormal = {true, false, false, false};
    constexpr std::array<bool, 4> kPressed = {true, true, false, false};
    constexpr std::array<bool, 4> kHover = {true, false, true, false};
    constexpr std::array<bool, 4> kDisabled = {true, false, false, true};
    struct Case {
        bool pressed, disabled, hover;
        std::array<bool, 4> held;
        int index;
    };
    const Case cases[] = {
        {false, false, false, kAll, kButtonNormal},
        {true, false, false, kAll, kButtonPressed},
        {false, false, true, kAll, kButtonHover},
        {false, true, false, kAll, kButtonDisabled},
        {true, true, true, kAll, kButtonDisabled},   // disabled wins
        {true, false, true, kAll, kButtonPressed},   // pressed over hover
        {true, false, false, kNormal, kButtonNormal},
        {false, false, true, kNormal, kButtonNormal},
        {false, true, false, kNormal, kButtonNormal},
        {true, true, false, kPressed, kButtonNormal},  // disabled without its bitmap: normal, not pressed
        {true, false, true, kHover, kButtonNormal},    // pressed without its bitmap: normal, not hover
        {false, true, true, kHover, kButtonNormal},
        {false, false, true, kPressed, kButtonNormal},
        {true, false, false, kDisabled, kButtonNormal},
        {false, true, false, kDisabled, kButtonDisabled},
        {false, false, true, kHover, kButtonHover},
        {true, false, false, kPressed, kButtonPressed},
    };
    for (const Case& c : cases) {
        // One state is chosen first, disabled before pressed before hover. If its bitmap is not
        // held, the choice falls straight back to normal and not to the next state. The state
        // lists disabled before hover, unlike the held array, so the two orders must not be mixed
        // up.
        EXPECT_EQ(ChooseButtonBitmap({c.pressed, c.disabled, c.hover}, c.held), c.index)
            << "pressed " << c.pressed << " disabled " << c.disabled << " hover " << c.hover
            << " held " << c.held[0] << c.held[1] << c.held[2] << c.held[3];
    }
}

// Each offset is half the spare room, truncated, and one pixel is then taken off the top. For 60 x
// 13 in 106 x 23 that gives 46 / 2 = 23 and 10 / 2 - 1 = 4. A caption 7 pixels too high gives
// -3.5, which becomes -3 and then -4. Halving with a shift would give -5.
TEST(SkinButtonModel, CaptionCentredOnePixelAboveTheMiddle) {
    struct Case {
        ControlRect area;
        ControlRect measured;
        ControlRect text;
    };
    const Case cases[] = {
        {{0, 0, 106, 23}, {0, 0, 60, 13}, {23, 4, 83, 17}},
        {{0, 0, 106, 23}, {0, 0, 61, 14}, {22, 3, 83, 17}},     // odd differences truncate
        {{10, 5, 116, 28}, {10, 5, 70, 18}, {33, 9, 93, 22}},   // the area need not start at 0
        {{0, 0, 106, 23}, {0, 0, 120, 30}, {-7, -4, 113, 26}},  // larger than the area: toward zero
        {{0, 0, 20, 16}, {0, 0, 20, 16}, {0, -1, 20, 15}},
    };
    for (const Case& c : cases) {
        const CaptionLayout layout = LayoutCaption(c.area, c.measured, {}, {});
        EXPECT_EQ(layout.text, c.text) << "measured " << c.measured.Width() << " x " << c.measured.Height();
    }
}

// A pressed caption loses its shadow but does not move. A disabled one with embossing ignores the
// style's shadow switch and offsets and uses a highlight at (1, 1). Without embossing it is
// treated like a normal caption.
TEST(SkinButtonModel, CaptionOffsetsColourAndShadowPerState) {
    const ControlRect area{0, 0, 106, 23};
    const ControlRect measured{0, 0, 60, 13};
    const ControlRect centred{23, 4, 83, 17};
    // The values are the shadow switch, the shadow's offset right and down, and the embossing for
    // the disabled state.
    const CaptionStyle shadowed{true, 3, 2, true};
    const CaptionStyle plain{false, 3, 2, true};
    // Uses offsets of its own, so the expected rectangle can be confused neither with the
    // embossing's (1, 1) nor with the (3, 2) of the other styles.
    const CaptionStyle shadowedNoEmboss{true, 2, 1, false};
    const CaptionStyle plainNoEmboss{false, 3, 2, false};
    struct Case {
        const char* name;
        ButtonState state;
        CaptionStyle style;
        ControlRect text;
        CaptionColour colour;
        bool shadow;
        ControlRect shadowRect;
    };
    const Case cases[] = {
        {"normal, shadow", {false, false, false}, shadowed, centred, CaptionColour::Normal, true, centred.Moved(3, 2)},
        {"normal", {false, false, false}, plain, centred, CaptionColour::Normal, false, {}},
        {"hover, shadow", {false, false, true}, shadowed, centred, CaptionColour::Hover, true, centred.Moved(3, 2)},
        {"hover", {false, false, true}, plain, centred, CaptionColour::Hover, false, {}},
        {"pressed, shadow on", {true, false, false}, shadowed, centred, CaptionColour::Pressed, false, {}},
        {"pressed over hover", {true, false, true}, plain, centred, CaptionColour::Pressed, false, {}},
        // Embossed: the disabled grey in place over the highlight one pixel right and down.
        {"disabled, emboss", {false, true, false}, shadowed, centred, CaptionColour::Disabled, true, centred.Moved(1, 1)},
        {"disabled pressed, emboss", {true, true, false}, plain, centred, CaptionColour::Disabled, true, centred.Moved(1, 1)},
        {"disabled, no emboss, shadow", {false, true, false}, shadowedNoEmboss, centred, CaptionColour::Normal, true,
         centred.Moved(2, 1)},
        {"disabled, no emboss", {false, true, false}, plainNoEmboss, centred, CaptionColour::Normal, false, {}},
    };
    for (const Case& c : cases) {
        const CaptionLayout layout = LayoutCaption(area, measured, c.state, c.style);
        EXPECT_EQ(layout.text, c.text) << c.name;
        EXPECT_EQ(layout.colour, c.colour) << c.name;
        EXPECT_EQ(layout.drawShadow, c.shadow) << c.name;
        // The shadow's place and colour are compared only when one is drawn. Otherwise the test
        // makes no demand on them.
        if (c.shadow) {
            EXPECT_EQ(layout.shadowRect, c.shadowRect) << c.name;
            EXPECT_EQ(layout.shadowColour, c.colour == CaptionColour::Disabled ? CaptionColour::Highlight
                                                                                 : CaptionColour::Shadow)
                << c.name;
        }
    }
}

// The height is -(dpi * points / 72), truncated: 96 * 8 / 72 = 10.67 gives -10, where rounding
// would give -11. In a Windows font request, a negative height means the character height and not
// the cell height.
TEST(SkinButtonModel, FontHeightFromPointsTruncates) {
    struct Case {
        int32_t dpi;
        int32_t points;
        int32_t height;
    };
    const Case cases[] = {{96, 9, -12}, {96, 8, -10}, {96, 10, -13}, {120, 9, -15},
                          {144, 9, -18}, {100, 9, -12}, {72, 1, -1}, {96, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FontHeightForPoints(c.dpi, c.points), c.height) << c.dpi << " dpi, " << c.points << " pt";
    }
}

// The lowest five bits hold the button type and are replaced by 0x0B, while the other bits stay.
// An empty result means that the type is already owner-draw and no style needs to be written. With
// a mask of four bits, 0x1B would wrongly pass as done.
TEST(SkinButtonModel, StyleBecomesOwnerDraw) {
    constexpr uint32_t kChildVisible = 0x50000000;  // WS_CHILD | WS_VISIBLE
    // WS_DISABLED and WS_TABSTOP, two window bits outside the button type that the rewrite must
    // leave alone.
    constexpr uint32_t kDisabledTabStop = 0x08010000;
    struct Case {
        uint32_t style;
        std::optional<uint32_t> rewritten;
    };
    const Case cases[] = {
        {kChildVisible | 0x00, kChildVisible | 0x0B},                      // push button
        {kChildVisible | 0x01, kChildVisible | 0x0B},                      // default push button
        {kChildVisible | kDisabledTabStop | 0x01, kChildVisible | kDisabledTabStop | 0x0B},
        {kChildVisible | 0x02, kChildVisible | 0x0B},                      // check box
        {kChildVisible | 0x09, kChildVisible | 0x0B},
        {kChildVisible | 0x1B, kChildVisible | 0x0B},                      // five type bits, not four
        {kChildVisible | 0x0B, std::nullopt},
        {kChildVisible | 0x2B, std::nullopt},                              // BS_LEFTTEXT is kept
        {kChildVisible | 0x20 | 0x01, kChildVisible | 0x20 | 0x0B},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OwnerDrawStyle(c.style), c.rewritten) << std::hex << "style 0x" << c.style;
    }
}

// The set is taken whole or not at all: one given bitmap that cannot be read means that none is
// kept, with a false result and no repaint. A set without a normal bitmap succeeds but keeps
// nothing, since normal is what the other states fall back on. Whether a bitmap that was not given
// is readable plays no part.
TEST(SkinButtonModel, WhichBitmapsAreKept) {
    using Set = std::array<bool, 4>;
    constexpr Set kNone = {false, false, false, false};
    constexpr Set kAll = {true, true, true, true};
    struct Case {
        const char* name;
        Set given;
        Set readable;
        Set keep;
        bool result;
        bool repaint;
    };
    const Case cases[] = {
        {"all four", kAll, kAll, kAll, true, true},
        {"normal and hover", {true, false, true, false}, kAll, {true, false, true, false}, true, true},
        {"normal only", {true, false, false, false}, kAll, {true, false, false, false}, true, true},
        {"none", kNone, kAll, kNone, true, true},
        {"no normal: the rest are not kept", {false, true, true, true}, kAll, kNone, true, true},
        {"unreadable disabled", kAll, {true, true, true, false}, kNone, false, false},
        {"unreadable normal", {true, false, true, false}, {false, true, true, true}, kNone, false, false},
        {"unreadable but not given", {true, false, false, false}, {true, false, false, false},
         {true, false, false, false}, true, true},
    };
    for (const Case& c : cases) {
        const BitmapKeepPlan plan = PlanBitmapKeep(c.given, c.readable);
        EXPECT_EQ(plan.keep, c.keep) << c.name;
        EXPECT_EQ(plan.result, c.result) << c.name;
        EXPECT_EQ(plan.repaint, c.repaint) << c.name;
    }
}

// Hover starts only when the pointer is over the button with the left mouse button up and no hover
// is running. Off the button the answer is Cancel even when there was no hover, so the caller must
// be able to take a Cancel with nothing to end.
TEST(SkinButtonModel, HoverChangesOnMouseMoves) {
    struct Case {
        bool hover;
        bool leftDown;
        bool over;
        HoverChange change;
    };
    const Case cases[] = {
        {false, false, true, HoverChange::Start},
        {true, false, true, HoverChange::None},
        {false, true, true, HoverChange::None},    // a drag coming in from elsewhere
        {true, true, true, HoverChange::None},     // held down on the button
        {true, true, false, HoverChange::Cancel},  // dragged off while held (capture)
        {true, false, false, HoverChange::Cancel},
        {false, false, false, HoverChange::Cancel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoverOnMove(c.hover, c.leftDown, c.over), c.change)
            << "hover " << c.hover << " left down " << c.leftDown << " over " << c.over;
    }
}

}  // namespace
}  // namespace slide::builder
