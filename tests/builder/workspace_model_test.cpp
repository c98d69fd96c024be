/*
 * Tests the model behind a horizontal strip of photo thumbnails through a harness that plays the
 * window's part. Pointer, wheel, scroll and delete input goes into the model, Refresh returns what
 * to draw, and Release and RemoveSelected return index lists that the harness applies to its own
 * photo and image vectors. The model holds the selection flags and counts the photos by them, so
 * flags and vectors have to grow, shrink and reorder together. Case tables build a fresh strip per
 * row, while step tables run on one strip, where each row starts from the state left by the row
 * before. A seeded random run at the end mixes the actions and checks the same agreement after
 * each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "builder/app/photo_entry.h"
#include "builder/app/workspace_model.h"

namespace slide::builder {
namespace {

// The scroll bar as the strip sees it: a position outside 0 .. range is ignored, and with no
// range the position is 0.
class FakeScrollBar final : public WorkspaceScrollBar {
public:
    // Leaves pos alone even when the new range is smaller, so the model has to bring the position
    // back itself. Going from range 300 to 200 at position 300 keeps 300 here until SetPos is
    // called.
    void SetRange(int32_t n) override { range = n <= 0 ? 0 : n; }
    int32_t GetRange() const override { return range; }
    void SetPos(int32_t p) override {
        if (range <= 0) {
            pos = 0;
        } else if (p >= 0 && p <= range) {
            pos = p;
        }
    }
    int32_t GetPos() const override { return pos; }
    void Show(bool s) override { shown = s; }
    bool IsShown() const override { return shown; }

    int32_t range = 0;
    int32_t pos = 0;
    bool shown = true;  // a new child window is visible until the strip hides it
};

// Stands in for a decoded picture: carries the number of the photo it was made for.
struct TestImage {
    int id;
};

// The workspace with the main window's two lists beside it, kept in step the way the window
// keeps them.
struct Strip {
    WorkspaceModel model;
    // The model is given the address of this member, so a Strip has to stay where it was built.
    FakeScrollBar bar;
    std::vector<std::unique_ptr<PhotoEntry>> photos;
    std::vector<std::unique_ptr<TestImage>> images;
    // Counts up on import and is not lowered by a delete, so a number names one photo for the life
    // of the strip, wherever that photo is moved.
    int nextId = 0;

    // Size, bar and lists are set before the first Refresh, which returns no frame until bar and
    // lists are attached. At this size slots are 90 wide and 100 apart, five photos fit exactly,
    // and the scroll range is 100 * count - 500.
    explicit Strip(size_t count = 0, PhotoSize size = {60, 40}) {
        model.SetClientSize(502, 122);
        model.AttachScrollBar(&bar);
        model.AttachLists();
        for (size_t i = 0; i < count; ++i) Import(size);
        Refresh();
    }

    void Import(PhotoSize size) {
        auto entry = std::make_unique<PhotoEntry>();
        const std::string path = "photo" + std::to_string(nextId);
        // The assertion only leaves Import, not the test. It stands before the three push_back
        // calls, so a failure adds nothing to any of the lists.
        ASSERT_TRUE(MakePhotoEntry(path, *entry));
        // Set after MakePhotoEntry, so the size the test asked for is the one that counts.
        entry->width = size.width;
        entry->height = size.height;
        photos.push_back(std::move(entry));
        images.push_back(std::make_unique<TestImage>(TestImage{nextId}));
        // The new photo starts unselected. This flag is also what makes the model count one more
        // photo, and callers refresh afterwards so that range and bar follow.
        model.selection.push_back(0);
        ++nextId;
    }

    std::optional<WorkspaceFrame> Refresh() {
        // Sizes are read from the entries at the time of the call, so photos must already be in
        // the same order and of the same length as the selection flags.
        return model.Refresh([this](size_t i) { return PhotoSize{photos[i]->width, photos[i]->height}; });
    }

    // Point inside slot i at the given offset from its left edge, halfway down.
    std::pair<int32_t, int32_t> PointIn(size_t i, int32_t fromLeft = 45) const {
        // Uses the current scroll position, so a point has to be fetched again after scrolling. It
        // may lie outside the strip: photo 6 of eight at position 0 gives x 621 + 45 = 666, and
        // tests press there too.
        const WorkspaceRect slot = model.SlotRect(i);
        return {slot.left + fromLeft, (slot.top + slot.bottom) / 2};
    }

    void Click(size_t i, bool ctrl = false, bool shift = false) {
        const auto [x, y] = PointIn(i);
        model.Press(x, y, ctrl, shift);
        // Refreshes between press and release, as a window that repaints while the button is down
        // would.
        Refresh();
        Release();
    }

    ReleaseResult Release() {
        ReleaseResult result = model.Release();
        // The order is present after a drag with unlocked lists. The model has already rearranged
        // its own selection flags, so only the two outer lists are left to follow, both with the
        // same order.
        if (result.order) {
            EXPECT_TRUE(ApplyOrder(*result.order, photos));
            EXPECT_TRUE(ApplyOrder(*result.order, images));
        }
        // Comes after the lists are reordered, because Refresh asks for sizes by the new indices.
        Refresh();
        return result;
    }

    // Press on photo `from` (no keys), move far enough to drag, then to `to` and release there.
    ReleaseResult Drag(size_t from, size_t to, int32_t fromLeft) {
        const auto [px, py] = PointIn(from);
        // A press without keys keeps a selection that already contains the photo but replaces one
        // that does not. Callers therefore select `from` beforehand, which is what lets several
        // photos travel together.
        model.Press(px, py, false, false);
        Refresh();
        const auto [tx, ty] = PointIn(to, fromLeft);
        // 30 pixels is over the drag threshold of 25, so this move alone starts the drag. The next
        // one sets the drop place, even if the target is the slot that was pressed.
        model.Move(px + (tx > px ? 30 : -30), py);
        Refresh();
        model.Move(tx, ty);
        Refresh();
        return Release();
    }

    void Delete() {
        // The indices refer to the lists as they were before the removal and come in ascending
        // order, which EraseIndices insists on. With locked lists nothing is removed and both
        // calls get an empty list.
        const std::vector<size_t> removed = model.RemoveSelected();
        EXPECT_TRUE(EraseIndices(removed, photos));
        EXPECT_TRUE(EraseIndices(removed, images));
        Refresh();
    }

    void Select(const std::vector<size_t>& indices) {
        // The first click has no key and so replaces an earlier selection that does not include
        // that photo; the others add with Ctrl. The last index becomes the anchor. An index given
        // twice would be toggled off again.
        for (size_t k = 0; k < indices.size(); ++k) Click(indices[k], /*ctrl=*/k > 0);
    }

    std::vector<int> Order() const {
        std::vector<int> ids;
        // Drops the five letters of "photo", so "photo12" gives 12. The result lists photo numbers
        // by position and shows where each photo went.
        for (const auto& p : photos) ids.push_back(std::stoi(std::string(p->path).substr(5)));
        return ids;
    }

    std::vector<size_t> Selected() const {
        std::vector<size_t> out;
        for (size_t i = 0; i < model.selection.size(); ++i) {
            if (model.selection[i] != 0) out.push_back(i);
        }
        return out;
    }

    // The three lists have one element per photo, and the image beside each entry is its own.
    void ExpectInStep() const {
        // Lengths are compared first because the loop indexes both vectors with one counter. A
        // failed ASSERT only leaves this helper, so the calling test goes on.
        ASSERT_EQ(photos.size(), images.size());
        ASSERT_EQ(model.selection.size(), photos.size());
        for (size_t i = 0; i < photos.size(); ++i) {
            ASSERT_TRUE(photos[i] && images[i]);
            EXPECT_EQ(std::string(photos[i]->path), "photo" + std::to_string(images[i]->id)) << "at " << i;
        }
    }
};

// Keeps the order in which the frame lists the photos, so comparing the result also checks that
// order.
std::vector<size_t> DrawnIndices(const WorkspaceFrame& frame) {
    std::vector<size_t> out;
    for (const DrawnPhoto& p : frame.photos) out.push_back(p.index);
    return out;
}

// The model keeps a negative range when the photos do not fill the strip, such as 100 * 1 - 500 =
// -400, while the bar gets 0. A range above 0 shows the bar and moves the slots 16 to the right,
// from 5 to 21.
TEST(WorkspaceGeometry, SlotsScrollRangeAndBarFollowThePhotoCount) {
    struct Case {
        size_t count;
        int32_t scrollRange;
        bool barShown;
        int32_t barRange;
        std::vector<int32_t> lefts;  // of the first slots at position 0
    };
    // Five photos give a range of exactly 0 and still no bar; the sixth is the first to need one.
    const Case cases[] = {
        {0, -500, false, 0, {}},
        {1, -400, false, 0, {5}},
        {5, 0, false, 0, {5, 105, 205, 305, 405}},
        {6, 100, true, 100, {21, 121}},
        {8, 300, true, 300, {21, 121, 221, 321, 421, 521}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Strip strip(c.count);
        EXPECT_EQ(strip.model.visibleSlots, 6);
        EXPECT_EQ(strip.model.scrollRange, c.scrollRange);
        EXPECT_EQ(strip.bar.shown, c.barShown);
        EXPECT_EQ(strip.bar.range, c.barRange);
        EXPECT_EQ(strip.model.scrollPos, 0);
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            const WorkspaceRect slot = strip.model.SlotRect(i);
            EXPECT_EQ(slot, (WorkspaceRect{c.lefts[i], 10, c.lefts[i] + 90, 90})) << "slot " << i;
        }
    }
}

// The thumbnail has to fit 90 x 80. For 4000 x 3000, 4000 * 80 is more than 3000 * 90, so the
// width is the limit and the height is 3000 * 90 / 4000 = 67.5, cut to 67. A photo with a zero
// side gives 0 x 0, and a very narrow one can lose its width to truncation.
TEST(WorkspaceGeometry, ThumbnailIsScaledDownWithItsProportionsAndNeverEnlarged) {
    struct Case {
        PhotoSize photo;
        PhotoSize thumbnail;
    };
    // In the last row 4000000000 * 80 is far beyond 32 bits, so the comparison and the scaling
    // need 64-bit products.
    const Case cases[] = {
        {{4000, 3000}, {90, 67}},
        {{60, 40}, {60, 40}},
        {{90, 80}, {90, 80}},      // fits exactly
        {{0, 0}, {0, 0}},
        {{0, 50}, {0, 0}},
        {{50, 0}, {0, 0}},
        {{91, 80}, {90, 79}},      // wider ratio: full width
        {{900, 800}, {90, 80}},    // equal ratio: full height
        {{1000, 333}, {90, 29}},   // 29.97 truncates
        {{3000, 4000}, {60, 80}},  // taller: full height
        {{100, 1000}, {8, 80}},
        {{10, 81}, {9, 80}},       // only too tall
        {{1, 100000}, {0, 80}},
        {{4000000000u, 3000000000u}, {90, 67}},  // no overflow in the products
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.photo.width) + " x " + std::to_string(c.photo.height));
        const PhotoSize t = ThumbnailSize(c.photo, 90, 80);
        EXPECT_EQ(t.width, c.thumbnail.width);
        EXPECT_EQ(t.height, c.thumbnail.height);
    }
    // A box without width gives 0 x 0, not a thumbnail that still has a height.
    const PhotoSize empty = ThumbnailSize({60, 40}, 0, 80);
    EXPECT_EQ(empty.width, 0u);
    EXPECT_EQ(empty.height, 0u);
}

// The left edge is the slot's left plus (90 - width) / 2 and the top is 10 + (80 - height) / 2,
// both truncated. A 90 x 67 thumbnail thus starts at y 10 + 13 / 2 = 16 and ends at 83.
TEST(WorkspaceGeometry, ThumbnailIsCentredInItsSlot) {
    struct Case {
        size_t photos;
        size_t index;
        PhotoSize photo;
        WorkspaceRect rect;
    };
    const Case cases[] = {
        {5, 0, {4000, 3000}, {5, 16, 95, 83}},
        {5, 0, {60, 40}, {20, 30, 80, 70}},      // 15 from the slot's left, at y 30
        {5, 3, {60, 40}, {320, 30, 380, 70}},
        {5, 1, {1000, 333}, {105, 35, 195, 64}},  // (80 - 29) / 2 truncates to 25
        {5, 2, {0, 0}, {250, 50, 250, 50}},       // an undecodable photo has a point in the centre
        {8, 0, {60, 40}, {36, 30, 96, 70}},       // moved right with the bar shown
        {8, 2, {61, 40}, {235, 30, 296, 70}},     // (90 - 61) / 2 truncates to 14
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.photos) + " photos, index " + std::to_string(c.index));
        Strip strip(c.photos);
        // The size is passed in, so it need not match the strip's own 60 x 40 photos; the strip
        // only supplies the count and, with it, the shift for the bar.
        EXPECT_EQ(strip.model.ThumbnailRect(c.index, c.photo), c.rect);
    }
}

// The first drawn photo is position / 100, and up to six follow from there. At 250 with eight
// photos that is 2 up to but not including 8; at 300 it would be 3 up to 9, cut to 8.
TEST(WorkspaceGeometry, DrawnRangeStartsAtTheScrolledSlotAndStopsAtTheLastPhoto) {
    struct Case {
        size_t photos;
        int32_t pos;
        size_t first;
        size_t last;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {3, 0, 0, 3}, {5, 0, 0, 5}, {8, 0, 0, 6}, {8, 99, 0, 6},
        {8, 100, 1, 7}, {8, 250, 2, 8}, {8, 300, 3, 8}, {20, 1000, 10, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.photos) + " photos at " + std::to_string(c.pos));
        Strip strip(c.photos);
        strip.model.Scroll(static_cast<int32_t>(ScrollCode::ThumbTrack), c.pos);
        const auto frame = strip.Refresh();
        ASSERT_TRUE(frame);
        std::vector<size_t> expected;
        for (size_t i = c.first; i < c.last; ++i) expected.push_back(i);
        EXPECT_EQ(DrawnIndices(*frame), expected);
        EXPECT_EQ(strip.model.FirstDrawn(), c.first);
        EXPECT_EQ(strip.model.LastDrawn(), c.last);
        if (!frame->photos.empty()) {
            // A partly scrolled slot starts left of the strip: at position 250 photo 2 has its
            // left edge at 200 + 5 - 250 + 16 = -29.
            EXPECT_EQ(frame->photos[0].slot.left, 100 * static_cast<int32_t>(c.first) + 5 - c.pos +
                                                      (c.photos > 5 ? 16 : 0));
        }
    }
}

TEST(WorkspaceGeometry, NothingIsDrawnWithoutScrollBarOrLists) {
    WorkspaceModel model;
    model.SetClientSize(502, 122);
    // Two flags are enough to make the model see two photos, as the frame at the end shows.
    model.selection = {0, 0};
    const auto sizeOf = [](size_t) { return PhotoSize{60, 40}; };
    EXPECT_FALSE(model.Refresh(sizeOf));
    FakeScrollBar bar;
    model.AttachScrollBar(&bar);
    EXPECT_FALSE(model.Refresh(sizeOf));
    // The point lies in the slot of photo 0, so an attached model would select it. Before
    // AttachLists the press has to leave the flags alone.
    EXPECT_FALSE(model.Press(50, 50, false, false).refresh);
    EXPECT_EQ(model.selection, (std::vector<uint32_t>{0, 0}));
    model.AttachLists();
    const auto frame = model.Refresh(sizeOf);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->photos.size(), 2u);
}

struct PressStep {
    size_t index;
    bool ctrl;
    bool shift;
};

// Plain and Ctrl clicks that select a photo make it the anchor; a Ctrl click that deselects leaves
// the anchor where it was. Shift alone selects from the anchor to the photo, drops what lies
// outside that range and keeps the anchor, so a further Shift click measures from the same place.
// With Ctrl held as well, Shift has no effect.
TEST(WorkspaceSelection, ClicksWithCtrlAndShiftSelectAroundTheAnchor) {
    struct Case {
        const char* name;
        std::vector<PressStep> presses;
        std::vector<size_t> selected;
        int32_t anchor;
    };
    const Case cases[] = {
        {"click, shift-click", {{0, false, false}, {3, false, true}}, {0, 1, 2, 3}, 0},
        {"ctrl toggles", {{2, false, false}, {5, true, false}, {2, true, false}}, {5}, 5},
        {"shift range backwards", {{3, false, false}, {1, false, true}}, {1, 2, 3}, 3},
        {"shift without anchor", {{2, false, true}}, {2}, 2},
        {"ctrl+shift adds one", {{1, false, false}, {4, true, true}}, {1, 4}, 4},
        {"anchor stays for the next range", {{1, false, false}, {3, false, true}, {5, false, true}},
         {1, 2, 3, 4, 5}, 1},
        {"range from the ctrl anchor", {{1, false, false}, {3, true, false}, {5, false, true}}, {3, 4, 5}, 3},
        {"plain click replaces", {{2, false, false}, {4, false, false}}, {4}, 4},
        {"plain click on a selected photo keeps the others", {{1, false, false}, {3, true, false}, {3, false, false}},
         {1, 3}, 3},
        {"ctrl deselects, the anchor stays", {{1, false, false}, {1, true, false}}, {}, 1},
        {"ctrl on an unselected photo keeps the others", {{0, false, false}, {6, true, false}}, {0, 6}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip strip(8);
        // Click refreshes and releases too, so each press starts with no earlier press pending.
        for (const PressStep& p : c.presses) strip.Click(p.index, p.ctrl, p.shift);
        EXPECT_EQ(strip.Selected(), c.selected);
        EXPECT_EQ(strip.model.anchorIndex, c.anchor);
        strip.ExpectInStep();
    }
}

TEST(WorkspaceSelection, PressBesideThePhotosClearsAndStartsARubberBand) {
    Strip strip(5);
    // Gives the press something to clear, and an anchor at 3 that has to go back to -1, the value
    // for no anchor.
    strip.Select({1, 3});
    const PointerResult press = strip.model.Press(98, 50, false, false);  // between slots 0 and 1
    // The band needs the pointer even outside the strip, so capture is requested at the press. A
    // press on a photo waits for the drag to start.
    EXPECT_TRUE(press.capture);
    EXPECT_TRUE(strip.model.rubberBanding);
    EXPECT_FALSE(strip.model.pressPending);
    EXPECT_EQ(strip.Selected(), std::vector<size_t>{});
    EXPECT_EQ(strip.model.anchorIndex, -1);
    const ReleaseResult release = strip.Release();
    EXPECT_TRUE(release.pointer.releaseCapture);
    EXPECT_FALSE(release.order);
    EXPECT_FALSE(strip.model.rubberBanding);
}

// The drop side is chosen by the slot's middle, which itself counts as left: offset 45 of 90
// inserts before the photo, 46 after it. The press already records it, so a drag that starts has a
// valid drop place from the outset.
TEST(WorkspaceSelection, PressOnAPhotoSetsTheDropSide) {
    struct Case {
        int32_t fromLeft;
        bool insertBefore;
    };
    const Case cases[] = {{0, true}, {45, true}, {46, false}, {89, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromLeft);
        Strip strip(8);
        const auto [x, y] = strip.PointIn(2, c.fromLeft);
        const PointerResult press = strip.model.Press(x, y, false, false);
        EXPECT_FALSE(press.capture);
        EXPECT_TRUE(strip.model.pressPending);
        EXPECT_EQ(strip.model.dropIndex, 2);
        EXPECT_EQ(strip.model.insertBefore, c.insertBefore);
        EXPECT_EQ(strip.model.pressX, x);
        EXPECT_EQ(strip.model.pressY, y);
    }
}

// Only a missing anchor is set, to photo 0. One left by an earlier click stays, so a following
// Shift click still extends from there.
TEST(WorkspaceSelection, CtrlASelectsEveryPhotoAndSetsAMissingAnchor) {
    Strip strip(4);
    strip.model.SelectAll();
    EXPECT_EQ(strip.Selected(), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(strip.model.anchorIndex, 0);
    Strip anchored(4);
    anchored.Click(2);
    anchored.model.SelectAll();
    EXPECT_EQ(anchored.Selected(), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(anchored.model.anchorIndex, 2);
}

// The sum of the absolute distances counts, not the straight line, and it has to exceed 25: 20 + 5
// does not start a drag, -13 and -13 do with 26.
TEST(WorkspaceDrag, StartsOnlyWhenTheTwoDistancesAddUpToMoreThan25) {
    struct Case {
        int32_t dx;
        int32_t dy;
        bool drag;
    };
    const Case cases[] = {
        {20, 4, false}, {20, 6, true}, {25, 0, false}, {26, 0, true}, {0, -25, false},
        {0, -26, true}, {-12, -13, false}, {-13, -13, true}, {20, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        Strip strip(8);
        const auto [x, y] = strip.PointIn(2);
        strip.model.Press(x, y, false, false);
        const PointerResult move = strip.model.Move(x + c.dx, y + c.dy);
        EXPECT_EQ(strip.model.dragging, c.drag);
        EXPECT_EQ(move.capture, c.drag);
        // The pending press turns into the drag, so the two flags are not set together.
        EXPECT_EQ(strip.model.pressPending, !c.drag);
        const ReleaseResult release = strip.Release();
        EXPECT_EQ(release.pointer.releaseCapture, c.drag);
        // These moves all end inside slot 2, where they began. A drag still yields an order then,
        // so its presence tells that a drag ended, not that photos changed places.
        EXPECT_EQ(release.order.has_value(), c.drag);
        EXPECT_FALSE(strip.model.dragging);
        EXPECT_FALSE(strip.model.pressPending);
    }
}

// The selected photos are taken out and put back as one block. The insertion point is counted in
// the old list and then lowered by the selected photos before it. For 1 and 3 dropped on the left
// half of 5, it is 5 - 2 = 3 in the remaining 0 2 4 5, giving 0 2 4 1 3 5 with the block at 3 and
// 4.
TEST(WorkspaceDrag, MovesTheSelectedPhotosTogetherToTheInsertionPoint) {
    struct Case {
        const char* name;
        std::vector<size_t> selected;
        size_t target;
        int32_t fromLeft;  // where in the target slot the pointer is released
        std::vector<int> order;
        std::vector<size_t> selectedAfter;
    };
    // The target may itself be selected. Photos 1 and 2 dropped behind 1 give insertion point 2 -
    // 1 = 1 in 0 3 4 5, which restores the old order.
    const Case cases[] = {
        {"left half of 5", {1, 3}, 5, 10, {0, 2, 4, 1, 3, 5}, {3, 4}},
        {"right half of 5, the end", {1, 3}, 5, 80, {0, 2, 4, 5, 1, 3}, {4, 5}},
        {"left half of 0, the start", {1, 3}, 0, 10, {1, 3, 0, 2, 4, 5}, {0, 1}},
        {"right half of 0", {2}, 0, 80, {0, 2, 1, 3, 4, 5}, {1}},
        {"both ends into the middle", {0, 5}, 3, 10, {1, 2, 0, 5, 3, 4}, {2, 3}},
        {"onto itself", {4}, 4, 10, {0, 1, 2, 3, 4, 5}, {4}},
        {"behind itself", {1, 2}, 1, 80, {0, 1, 2, 3, 4, 5}, {1, 2}},
        {"last to the front", {5}, 0, 45, {5, 0, 1, 2, 3, 4}, {0}},
        {"first to the end", {0}, 5, 46, {1, 2, 3, 4, 5, 0}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip strip(6);
        strip.Select(c.selected);
        // Grabs the last selected photo, since a plain press on a selected photo keeps the others
        // selected.
        const ReleaseResult release = strip.Drag(c.selected.back(), c.target, c.fromLeft);
        ASSERT_TRUE(release.order);
        EXPECT_TRUE(release.pointer.releaseCapture);
        EXPECT_EQ(strip.Order(), c.order);
        EXPECT_EQ(strip.Selected(), c.selectedAfter);
        // After a reorder the old index could belong to another photo, so the anchor is dropped.
        EXPECT_EQ(strip.model.anchorIndex, -1);
        strip.ExpectInStep();
    }
}

TEST(WorkspaceDrag, MovesThePhotosSelectedBeforeAPendingShiftRange) {
    Strip strip(6);
    strip.Click(1);
    const auto [x, y] = strip.PointIn(3);
    strip.model.Press(x, y, false, true);  // Shift: photos 1 to 3 become selected
    strip.Refresh();
    EXPECT_EQ(strip.Selected(), (std::vector<size_t>{1, 2, 3}));
    // The indices to move were noted before the Shift range was applied, so the drag carries photo
    // 1 alone although three are highlighted.
    EXPECT_EQ(strip.model.selectedIndices, std::vector<uint32_t>{1});
    const auto [tx, ty] = strip.PointIn(5, 10);
    strip.model.Move(tx, ty);
    strip.Refresh();
    ASSERT_TRUE(strip.model.dragging);
    const ReleaseResult release = strip.Release();
    ASSERT_TRUE(release.order);
    // Dropped before photo 5, photo 1 goes to 5 - 1 = 4 in the remaining 0 2 3 4 5. The flags
    // follow what was moved, so the highlight of the Shift range is gone.
    EXPECT_EQ(strip.Order(), (std::vector<int>{0, 2, 3, 4, 1, 5}));
    EXPECT_EQ(strip.Selected(), std::vector<size_t>{4});
    strip.ExpectInStep();
}

// The marker is 5 wide and as tall as the thumbnail, with a gap of 2 to it. Left of a thumbnail at
// 336 it covers 329 to 334, right of one ending at 396 it covers 398 to 403. A full-width
// thumbnail pushes it outside the slot.
TEST(WorkspaceDrag, InsertionMarkerStandsBesideTheThumbnailUnderThePointer) {
    struct Case {
        int32_t fromLeft;
        PhotoSize photo;
        WorkspaceRect marker;
    };
    // Photo 3 of eight at position 0: slot 321..411, a 60 x 40 thumbnail at 336..396, y 30..70.
    const Case cases[] = {
        {10, {60, 40}, {329, 30, 334, 70}},  // 7 left of the thumbnail
        {80, {60, 40}, {398, 30, 403, 70}},  // 2 right of it
        {10, {4000, 3000}, {314, 16, 319, 83}},
        {80, {4000, 3000}, {413, 16, 418, 83}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromLeft);
        Strip strip(8, c.photo);
        strip.Click(0);
        const auto [px, py] = strip.PointIn(0);
        // The press already sets a drop place, so the marker has to depend on the drag having
        // started and not on the drop index.
        strip.model.Press(px, py, false, false);
        auto frame = strip.Refresh();
        ASSERT_TRUE(frame);
        for (const DrawnPhoto& p : frame->photos) EXPECT_FALSE(p.marker) << "no marker before the drag";
        const auto [tx, ty] = strip.PointIn(3, c.fromLeft);
        // One long move is enough: it passes the threshold and sets the drop place in the same
        // call.
        strip.model.Move(tx, ty);
        frame = strip.Refresh();
        ASSERT_TRUE(frame);
        size_t markers = 0;
        for (const DrawnPhoto& p : frame->photos) {
            if (!p.marker) continue;
            ++markers;
            EXPECT_EQ(p.index, 3u);
            EXPECT_EQ(p.markerRect, c.marker);
        }
        EXPECT_EQ(markers, 1u);
        strip.Release();
        frame = strip.Refresh();
        for (const DrawnPhoto& p : frame->photos) EXPECT_FALSE(p.marker) << "no marker after the release";
    }
}

// Leaving the slots does not cancel the drag; the release uses the last place that was over a
// photo.
TEST(WorkspaceDrag, AMoveOutsideEverySlotKeepsTheLastDropIndex) {
    Strip strip(6);
    strip.Click(0);
    strip.Drag(0, 3, 10);  // photo 0 now sits before photo 3
    EXPECT_EQ(strip.Order(), (std::vector<int>{1, 2, 0, 3, 4, 5}));
    const auto [px, py] = strip.PointIn(2);
    strip.model.Press(px, py, false, false);
    const auto [tx, ty] = strip.PointIn(4, 80);
    strip.model.Move(tx, ty);
    strip.model.Move(tx, 100);  // below the slots
    EXPECT_EQ(strip.model.dropIndex, 4);
    EXPECT_FALSE(strip.model.insertBefore);
    strip.Release();
    // Photo 0 stood at index 2 and goes behind index 4: 5 - 1 = 4 in the remaining 1 2 3 4 5.
    EXPECT_EQ(strip.Order(), (std::vector<int>{1, 2, 3, 4, 0, 5}));
    strip.ExpectInStep();
}

// Each edge band is 16 pixels wide: x below 16 scrolls left and x from 502 - 16 = 486 scrolls
// right. Positions beyond the strip count as well, because the pointer is captured during a drag.
TEST(WorkspaceDrag, ThePointerHeldNearAnEdgeScrollsTheStripThatWay) {
    Strip strip(10);  // range 500
    ASSERT_EQ(strip.model.scrollRange, 500);
    // Not dragging: no edge scroll.
    EXPECT_EQ(strip.model.EdgeScrollDirection(5), 0);
    const auto [px, py] = strip.PointIn(1);
    strip.model.Press(px, py, false, false);
    strip.model.Move(px + 30, py);
    ASSERT_TRUE(strip.model.dragging);
    const struct {
        int32_t x;
        int32_t direction;
    } bands[] = {{-40, -1}, {0, -1}, {15, -1}, {16, 0}, {250, 0}, {485, 0}, {486, 1}, {501, 1}, {600, 1}};
    for (const auto& b : bands) EXPECT_EQ(strip.model.EdgeScrollDirection(b.x), b.direction) << b.x;

    // Held at the right edge: 20 pixels a step up to the end of the range, the drop place
    // following the photo under the pointer.
    int32_t steps = 0;
    // EdgeScroll returns false once the position cannot go further, which ends the loop.
    while (strip.model.EdgeScroll(495, py)) {
        ++steps;
        EXPECT_EQ(strip.bar.pos, std::min(20 * steps, 500));
        EXPECT_EQ(strip.model.scrollPos, strip.bar.pos);
        // Stops the test if EdgeScroll keeps returning true; otherwise the loop would not end.
        ASSERT_LT(steps, 100);
    }
    // 500 / 20 steps cover the whole range.
    EXPECT_EQ(steps, 25);
    EXPECT_EQ(strip.bar.pos, 500);
    // At position 500 slot 9 spans 421 to 511, so x 495 is 74 from its left edge and falls in the
    // right half. The drop place changed although the pointer stood still, because the photos
    // moved under it.
    EXPECT_EQ(strip.model.dropIndex, 9);  // slot 9 reaches x 495 at the end
    EXPECT_FALSE(strip.model.insertBefore);
    EXPECT_FALSE(strip.model.EdgeScroll(300, py));  // away from the edges nothing moves
    EXPECT_EQ(strip.bar.pos, 500);
    EXPECT_TRUE(strip.model.EdgeScroll(3, py));     // the left edge goes back
    EXPECT_EQ(strip.bar.pos, 480);
    strip.Release();
    EXPECT_EQ(strip.model.EdgeScrollDirection(3), 0);  // the drag is over
    EXPECT_FALSE(strip.model.EdgeScroll(3, py));

    // A strip that fits never scrolls.
    Strip fits(4);
    // Four photos give a range of -100. The drag itself starts as usual, so it is the range that
    // stops the scrolling here.
    const auto [fx, fy] = fits.PointIn(1);
    fits.model.Press(fx, fy, false, false);
    fits.model.Move(fx + 30, fy);
    EXPECT_EQ(fits.model.EdgeScrollDirection(495), 0);
    EXPECT_FALSE(fits.model.EdgeScroll(495, fy));
}

// A thumbnail counts only if each of its edges lies inside the band, without touching. From (2,
// 95) to (81, 29) the band encloses 20..80 by 30..70 with one pixel to spare at the right and the
// top. The flags are worked out anew for each step, so a shrinking band gives photos up again.
TEST(WorkspaceRubberBand, SelectsThumbnailsStrictlyInsideAndDeselectsWhenItShrinks) {
    // Five 60 x 40 photos: thumbnails at x 20..80, 120..180, 220..280, ..., y 30..70.
    Strip strip(5);
    // y 95 is below the slots, which end at 90, so the press starts a band and not a drag.
    strip.model.Press(2, 95, false, false);
    strip.Refresh();
    struct Step {
        int32_t x;
        int32_t y;
        std::vector<size_t> selected;
        int32_t anchor;
    };
    // The anchor is the last photo inside the band and goes back with it when the band shrinks; an
    // empty band does not reset it to -1.
    const Step steps[] = {
        {81, 29, {0}, 0},
        {80, 29, {}, 0},           // touching the right edge is not inside
        {81, 30, {}, 0},           // touching the top edge is not inside
        {181, 29, {0, 1}, 1},
        {281, 10, {0, 1, 2}, 2},   // growing
        {181, 10, {0, 1}, 1},      // shrinking past photo 2
        {150, 10, {0}, 0},         // past photo 1
        {60, 10, {}, 0},           // nothing inside: the anchor is left where it was
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
        strip.model.Move(s.x, s.y);
        const auto frame = strip.Refresh();
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->rubberBand);
        EXPECT_EQ(frame->rubberRect, (WorkspaceRect{2, std::min(95, s.y), s.x, std::max(95, s.y)}));
        EXPECT_EQ(strip.Selected(), s.selected);
        EXPECT_EQ(strip.model.anchorIndex, s.anchor);
        // The frame carries its own copy of each flag for drawing, which has to agree with the
        // model after the same move.
        for (const DrawnPhoto& p : frame->photos) EXPECT_EQ(p.selected, strip.model.selection[p.index] != 0);
    }
    strip.Release();
    const auto frame = strip.Refresh();
    EXPECT_FALSE(frame->rubberBand);
}

// The stored start point is right of the pointer here, so the edges have to be swapped before the
// band is drawn or compared with the thumbnails. Unswapped, nothing could lie inside 499..300.
TEST(WorkspaceRubberBand, BandDrawnLeftwardsIsNormalised) {
    Strip strip(5);
    strip.model.Press(499, 5, false, false);
    strip.model.Move(300, 95);
    const auto frame = strip.Refresh();
    EXPECT_EQ(frame->rubberRect, (WorkspaceRect{300, 5, 499, 95}));
    EXPECT_EQ(strip.Selected(), (std::vector<size_t>{3, 4}));
}

// Together with the band from the lower left, this covers touching on all four edges. The last
// step repeats the first to show that a photo lost by one pixel is selected again.
TEST(WorkspaceRubberBand, ABandFromTheTopRightCountsTouchingItsLeftOrBottomEdgeAsOutside) {
    // Photos 3 and 4: thumbnails at x 320..380 and 420..480, y 30..70.
    Strip strip(5);
    strip.model.Press(499, 5, false, false);
    struct Step {
        int32_t x;
        int32_t y;
        std::vector<size_t> selected;
    };
    const Step steps[] = {
        {319, 71, {3, 4}},
        {320, 71, {4}},  // the band's left edge on photo 3's left edge
        {319, 70, {}},   // the band's bottom edge on both bottom edges
        {319, 71, {3, 4}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
        strip.model.Move(s.x, s.y);
        ASSERT_TRUE(strip.Refresh());
        EXPECT_EQ(strip.Selected(), s.selected);
    }
}

// The strip spans x 0 to 501. For each move outside, the position changes by 20 and the band's
// start by 20 the other way, so the start stays on the same spot between the photos: at position
// 20 it has gone from 5 to -15.
TEST(WorkspaceRubberBand, ScrollsTwentyPixelsPerMoveOutsideTheStrip) {
    Strip strip(8);
    strip.model.Press(5, 95, false, false);  // left of slot 0, which starts at 21
    strip.Refresh();
    struct Step {
        int32_t x;
        int32_t pos;
        int32_t anchorX;
    };
    const Step steps[] = {
        {501, 0, 5},     // still inside
        {502, 20, -15},  // right of the strip
        {600, 40, -35},
        {400, 40, -35},  // back inside: no scrolling
        {-1, 20, -15},   // left of the strip
        {-50, 0, -15},   // reached 0: the anchor stays
        {-50, 0, -15},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        strip.model.Move(s.x, 50);
        strip.Refresh();
        EXPECT_EQ(strip.bar.pos, s.pos);
        EXPECT_EQ(strip.model.scrollPos, s.pos);
        EXPECT_EQ(strip.model.rubberAnchorX, s.anchorX);
    }
    // To the right end: the anchor follows while the bar is below its range.
    for (int k = 0; k < 20; ++k) {
        strip.model.Move(700, 50);
        strip.Refresh();
    }
    EXPECT_EQ(strip.bar.pos, 300);
    // Fifteen of the twenty moves take the bar from 0 to 300. The one that reaches the end leaves
    // the start in place, as do the five after it, so 14 shifts remain.
    EXPECT_EQ(strip.model.rubberAnchorX, -15 - 14 * 20);
    strip.Release();
}

// Five photos give a range of 0. Both sides are tried, and neither the bar nor the band's start
// may move.
TEST(WorkspaceRubberBand, DoesNotScrollAStripThatFits) {
    Strip strip(5);
    strip.model.Press(2, 95, false, false);
    strip.model.Move(700, 50);
    strip.model.Move(-70, 50);
    strip.Refresh();
    EXPECT_EQ(strip.bar.pos, 0);
    EXPECT_EQ(strip.model.rubberAnchorX, 2);
}

TEST(WorkspaceRubberBand, PhotosOutsideTheDrawnRangeKeepTheirFlags) {
    Strip strip(8);
    strip.model.Press(5, 95, false, false);
    strip.model.SelectAll();  // Ctrl+A while the band runs
    // The band covers x 5 to 200. With the bar shown, photos 0 and 1 have thumbnails at 36..96 and
    // 136..196, while photo 2 starts at 236.
    strip.model.Move(200, 5);
    strip.Refresh();
    // Drawn are 0..5: 0 and 1 lie inside the band, 2..5 do not; 6 and 7 are not drawn.
    EXPECT_EQ(strip.Selected(), (std::vector<size_t>{0, 1, 6, 7}));
    strip.Release();

    // Scrolled past the photos the band selected, the band no longer decides their flags.
    Strip scrolled(8);
    scrolled.model.Press(5, 95, false, false);
    scrolled.model.Move(250, 5);
    scrolled.Refresh();
    EXPECT_EQ(scrolled.Selected(), (std::vector<size_t>{0, 1}));
    for (int k = 0; k < 10; ++k) {
        scrolled.model.Move(600, 5);
        scrolled.Refresh();
    }
    EXPECT_EQ(scrolled.bar.pos, 200);
    // At position 200 the drawn photos are 2 to 7, with 2 and 3 now at 36..96 and 136..196. They
    // join the selection and 4 to 7 lose theirs, while 0 and 1 are out of view and keep the flags
    // they had.
    scrolled.model.Move(250, 5);
    scrolled.Refresh();
    EXPECT_EQ(scrolled.model.FirstDrawn(), 2u);
    EXPECT_EQ(scrolled.Selected(), (std::vector<size_t>{0, 1, 2, 3}));
}

TEST(WorkspaceRemove, CtrlAThenDeleteEmptiesTheStrip) {
    Strip strip(8);
    // Scrolls to the end first, so that the delete has a position to bring back from 300 to 0.
    strip.model.Scroll(static_cast<int32_t>(ScrollCode::Right), 0);
    strip.Refresh();
    ASSERT_EQ(strip.bar.pos, 300);
    strip.model.SelectAll();
    strip.Delete();
    EXPECT_TRUE(strip.photos.empty());
    strip.ExpectInStep();
    EXPECT_FALSE(strip.bar.shown);
    EXPECT_EQ(strip.bar.pos, 0);
    EXPECT_EQ(strip.model.scrollPos, 0);
    EXPECT_EQ(strip.model.anchorIndex, -1);
    const auto frame = strip.Refresh();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->photos.empty());
}

// One photo fewer lowers the range from 300 to 200, so position 300 becomes 200 but 100 stays.
// With five left the range is 0, the bar is hidden and the first slot returns from 21 to 5. A
// delete with nothing selected changes nothing.
TEST(WorkspaceRemove, ClampsTheScrollPositionToTheNewRange) {
    struct Case {
        int32_t pos;
        std::vector<size_t> removed;
        std::vector<int> order;
        int32_t posAfter;
        int32_t rangeAfter;
        bool shown;
        int32_t firstLeft;
    };
    const Case cases[] = {
        {300, {1, 4, 7}, {0, 2, 3, 5, 6}, 0, 0, false, 5},
        {300, {0, 1, 2}, {3, 4, 5, 6, 7}, 0, 0, false, 5},
        {300, {6}, {0, 1, 2, 3, 4, 5, 7}, 200, 200, true, 21},
        {100, {6}, {0, 1, 2, 3, 4, 5, 7}, 100, 200, true, 21},
        {200, {}, {0, 1, 2, 3, 4, 5, 6, 7}, 200, 300, true, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        Strip strip(8);
        strip.model.Scroll(static_cast<int32_t>(ScrollCode::ThumbTrack), c.pos);
        strip.Refresh();
        // At position 300 photo 0 lies at x -279 to -189, so some of these clicks land left of the
        // visible strip and still have to hit their photo.
        if (!c.removed.empty()) strip.Select(c.removed);
        strip.Delete();
        EXPECT_EQ(strip.Order(), c.order);
        EXPECT_EQ(strip.bar.pos, c.posAfter);
        EXPECT_EQ(strip.model.scrollPos, c.posAfter);
        EXPECT_EQ(strip.model.scrollRange, c.rangeAfter);
        EXPECT_EQ(strip.bar.shown, c.shown);
        const auto frame = strip.Refresh();
        ASSERT_TRUE(frame);
        ASSERT_FALSE(frame->photos.empty());
        EXPECT_EQ(frame->photos[0].slot.left, c.firstLeft);
        strip.ExpectInStep();
    }
}

// Only the sign of the delta counts: 360 moves back one step of 100, and so does 1. The result
// tells whether the wheel was used, not whether the position changed, so it is true at either end
// but false for a delta of 0, a hidden window or a strip that fits.
TEST(WorkspaceScrolling, WheelMovesOneStepPerMessageWithinTheRange) {
    Strip strip(8);
    struct Step {
        int32_t delta;
        bool moved;
        int32_t pos;
    };
    const Step steps[] = {
        {-120, true, 100}, {-120, true, 200}, {-120, true, 300}, {-120, true, 300},
        {120, true, 200},  {-240, true, 300}, {0, false, 300},   {360, true, 200},
        {1, true, 100},    {120, true, 0},    {120, true, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.delta);
        EXPECT_EQ(strip.model.Wheel(s.delta, true), s.moved);
        strip.Refresh();
        EXPECT_EQ(strip.bar.pos, s.pos);
        EXPECT_EQ(strip.model.scrollPos, s.pos);
    }
    EXPECT_FALSE(strip.model.Wheel(-120, false));  // hidden window
    EXPECT_EQ(strip.bar.pos, 0);

    // Between the steps the position is limited to the range instead of being refused.
    strip.model.Scroll(static_cast<int32_t>(ScrollCode::ThumbTrack), 250);
    strip.Refresh();
    // From 250 a full step would be 350, which the bar ignores, so the model has to cut it to 300
    // first. Bar and model agree right after the call, with no Refresh between.
    EXPECT_TRUE(strip.model.Wheel(-120, true));
    EXPECT_EQ(strip.model.scrollPos, 300);
    EXPECT_EQ(strip.bar.pos, 300);
    strip.model.Scroll(static_cast<int32_t>(ScrollCode::ThumbTrack), 50);
    strip.Refresh();
    EXPECT_TRUE(strip.model.Wheel(120, true));
    EXPECT_EQ(strip.model.scrollPos, 0);
    EXPECT_EQ(strip.bar.pos, 0);

    Strip fits(5);
    EXPECT_FALSE(fits.model.Wheel(-120, true));
    EXPECT_EQ(fits.bar.pos, 0);
}

// Codes 0 and 2 go back by 100 and 1 and 3 forward by 100, cut to the range. Codes 4 and 5 take
// the given position, 6 and 7 go to the two ends, and 8 and -1 change nothing. The position
// argument matters for 4 and 5 only.
TEST(WorkspaceScrolling, EveryScrollCodeMovesThePosition) {
    struct Case {
        int32_t start;
        int32_t code;
        int32_t position;
        int32_t end;
    };
    const Case cases[] = {
        {0, 0, 0, 0},     {50, 0, 0, 0},      {200, 0, 0, 100},   {0, 2, 0, 0},
        {100, 2, 0, 0},   {250, 2, 0, 150},   {300, 1, 0, 300},   {250, 1, 0, 300},
        {100, 1, 0, 200}, {100, 3, 0, 200},   {290, 3, 0, 300},   {300, 3, 0, 300},
        {0, 4, 170, 170}, {0, 5, 230, 230},   {100, 5, 0, 0},     {100, 5, 400, 100},  // ignored by the bar
        {200, 6, 0, 0},   {100, 7, 0, 300},   {100, 8, 250, 100}, {100, -1, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " from " + std::to_string(c.start));
        Strip strip(8);
        // The start is set on the bar, past the model. The rows that change nothing still end with
        // scrollPos equal to it, so the model takes its position over from the bar.
        strip.bar.SetPos(c.start);
        strip.Refresh();
        strip.model.Scroll(c.code, c.position);
        strip.Refresh();
        EXPECT_EQ(strip.bar.pos, c.end);
        EXPECT_EQ(strip.model.scrollPos, c.end);
    }
}

// Locking is felt where a list would change: the release gives back the pointer but no order, and
// the delete returns nothing to remove. Clicks and the drag itself go on as usual.
TEST(WorkspaceLocked, WhileABuildRunsTheListsDoNotChangeButTheSelectionDoes) {
    Strip strip(6);
    strip.model.SetListsLocked(true);
    strip.Select({1, 3});
    EXPECT_EQ(strip.Selected(), (std::vector<size_t>{1, 3}));
    const ReleaseResult release = strip.Drag(3, 5, 10);
    EXPECT_FALSE(release.order);
    EXPECT_TRUE(release.pointer.releaseCapture);
    EXPECT_FALSE(strip.model.dragging);
    strip.Delete();
    EXPECT_EQ(strip.Order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    strip.ExpectInStep();

    strip.model.SetListsLocked(false);
    // Photos 1 and 3 are still selected after the refused drag and the refused delete, so the same
    // delete now takes exactly those two.
    strip.Delete();
    EXPECT_EQ(strip.Order(), (std::vector<int>{0, 2, 4, 5}));
    strip.ExpectInStep();
}

// The noted indices 1 and 2 mean other photos once the delete has run. Applied to the remaining 0
// 3 4 5 they would move 3 and 4, so the release must give no order, yet still release the pointer.
TEST(WorkspaceStaleState, DeleteDuringADragMovesNothingAtTheRelease) {
    Strip strip(6);
    strip.Select({1, 2});
    const auto [px, py] = strip.PointIn(2);
    strip.model.Press(px, py, false, false);
    strip.model.Move(px + 40, py);
    ASSERT_TRUE(strip.model.dragging);
    strip.Delete();  // the Delete key while the mouse is down
    EXPECT_EQ(strip.Order(), (std::vector<int>{0, 3, 4, 5}));
    const auto [tx, ty] = strip.PointIn(3, 80);
    // Gives the drag a valid drop place after the delete, so the missing order comes from there
    // being nothing left to move.
    strip.model.Move(tx, ty);
    strip.Refresh();
    const ReleaseResult release = strip.Release();
    EXPECT_FALSE(release.order);
    EXPECT_TRUE(release.pointer.releaseCapture);
    EXPECT_EQ(strip.Order(), (std::vector<int>{0, 3, 4, 5}));
    strip.ExpectInStep();
}

TEST(WorkspaceStaleState, AnAnchorPastTheEndIsForgottenBeforeAShiftRange) {
    // Removed by the workspace.
    Strip strip(6);
    strip.Click(5);
    strip.Delete();
    // The anchor was 5 and only five photos are left, so this Shift click has to act like one
    // without an anchor. Otherwise the range would run past the end of the flags.
    strip.Click(2, false, true);
    EXPECT_EQ(strip.Selected(), std::vector<size_t>{2});
    EXPECT_EQ(strip.model.anchorIndex, 2);
    strip.ExpectInStep();

    // Removed by the main window straight from the three lists.
    Strip other(6);
    other.Click(5);
    // All three lists shrink together before the Refresh, since the flags decide which indices it
    // asks sizes for.
    other.photos.pop_back();
    other.images.pop_back();
    other.model.selection.pop_back();
    other.Refresh();
    other.Click(1, false, true);
    EXPECT_EQ(other.Selected(), std::vector<size_t>{1});
    other.ExpectInStep();
}

// An order has to name each index once, so a short one, a repeated index and one past the end are
// refused. Removals have to be ascending, without repeats and inside the list. A refused call
// leaves the list as it was.
TEST(WorkspaceLists, OrdersAndRemovalsThatDoNotFitTheListAreRefused) {
    std::vector<std::string> list = {"a", "b", "c"};
    EXPECT_FALSE(ApplyOrder({0, 1}, list));
    EXPECT_FALSE(ApplyOrder({0, 1, 1}, list));
    EXPECT_FALSE(ApplyOrder({0, 1, 3}, list));
    EXPECT_FALSE(EraseIndices({3}, list));
    EXPECT_FALSE(EraseIndices({1, 1}, list));
    EXPECT_FALSE(EraseIndices({2, 0}, list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
    // The entry at each place is the old index of the element that goes there: {2, 0, 1} puts c
    // first, then a, then b. Read the other way round it would give b, c, a.
    EXPECT_TRUE(ApplyOrder({2, 0, 1}, list));
    EXPECT_EQ(list, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_TRUE(EraseIndices({0, 2}, list));
    EXPECT_EQ(list, (std::vector<std::string>{"a"}));
}

// Any mix of clicks, drags, bands, wheel, scroll codes, imports and deletes keeps the three
// lists the same length and each image beside its own entry, and every drag moves exactly the
// photos that were selected at its press to one place, in their old order.
TEST(WorkspaceLists, StayInStepThroughRandomUse) {
    // A fixed seed makes a failure repeatable with the same build. Some calls below take several
    // random arguments, and C++ leaves their order of evaluation to the compiler, so another
    // compiler may run another sequence.
    std::mt19937 rng(20240611);
    for (int run = 0; run < 40; ++run) {
        // Starts with 0 to 9 photos, so runs begin empty, fitting without a bar, and scrolling.
        Strip strip(rng() % 10);
        for (int step = 0; step < 60; ++step) {
            const size_t n = strip.photos.size();
            const uint32_t action = rng() % 9;
            if (action == 0) {
                // Sides can be 0, which brings photos with an empty thumbnail into the mix. The
                // import goes past the model's lock, so lists grow while locked too.
                strip.Import({static_cast<uint32_t>(rng() % 5000), static_cast<uint32_t>(rng() % 5000)});
                strip.Refresh();
            } else if (action == 1 && n > 0) {
                strip.Click(rng() % n, rng() % 2, rng() % 2);
            } else if (action == 2 && n > 0) {
                // The order is kept from before the drag, because the noted indices refer to that
                // list and the release rearranges it.
                const std::vector<int> before = strip.Order();
                const size_t from = rng() % n;
                const auto [px, py] = strip.PointIn(from);
                strip.model.Press(px, py, rng() % 2, rng() % 2);
                strip.Refresh();
                std::vector<int> movedIds;
                for (uint32_t index : strip.model.selectedIndices) movedIds.push_back(before[index]);
                const auto [tx, ty] = strip.PointIn(rng() % n, static_cast<int32_t>(rng() % 90));
                // 30 down passes the threshold by itself, so the drag starts even if the target is
                // the point that was pressed. The second move goes back to the middle of the
                // target slot.
                strip.model.Move(tx, ty + 30);
                strip.model.Move(tx, ty);
                strip.Refresh();
                // Read before the release, which ends the drag and clears the flag.
                const bool moves = strip.model.dragging && !strip.model.ListsLocked();
                const ReleaseResult release = strip.Release();
                if (moves) {
                    ASSERT_TRUE(release.order);
                    const std::vector<int> after = strip.Order();
                    std::vector<int> selectedIds;
                    for (size_t i : strip.Selected()) selectedIds.push_back(after[i]);
                    // Compares photo numbers in list order, so it checks both which photos moved
                    // and that they kept their order among themselves.
                    EXPECT_EQ(selectedIds, movedIds);
                    const std::vector<size_t> selected = strip.Selected();
                    if (!selected.empty()) {
                        // The block has no gaps: positions 3 to 5 give 5 - 3 + 1 = 3, the number
                        // selected. The selection can be empty, and then there is no front or back
                        // to read.
                        EXPECT_EQ(selected.back() - selected.front() + 1, selected.size());
                    }
                    std::vector<int> sortedBefore = before, sortedAfter = after;
                    std::sort(sortedBefore.begin(), sortedBefore.end());
                    std::sort(sortedAfter.begin(), sortedAfter.end());
                    // The same numbers in sorted form show that no photo was lost or doubled by
                    // the move.
                    EXPECT_EQ(sortedBefore, sortedAfter);
                }
            } else if (action == 3) {
                // y 95 is below the slots, so this starts a band at any x. The move then goes to x
                // -150 to 649, which also reaches the scrolling on both sides.
                strip.model.Press(static_cast<int32_t>(rng() % 502), 95, false, false);
                strip.model.Move(static_cast<int32_t>(rng() % 800) - 150, static_cast<int32_t>(rng() % 122));
                strip.Refresh();
                strip.Release();
            } else if (action == 4) {
                strip.model.Wheel(rng() % 2 ? 120 : -120, true);
                strip.Refresh();
            } else if (action == 5) {
                // Positions up to 1199 often lie beyond the range, which the bar has to ignore.
                strip.model.Scroll(static_cast<int32_t>(rng() % 9), static_cast<int32_t>(rng() % 1200));
                strip.Refresh();
            } else if (action == 6) {
                strip.model.SelectAll();
                strip.Refresh();
            } else if (action == 7) {
                strip.Delete();
            } else if (action == 8) {
                // Locks in about one case of three. The state holds until the next such action, so
                // drags and deletes in between run under it.
                strip.model.SetListsLocked(rng() % 3 == 0);
            }
            strip.ExpectInStep();
            EXPECT_GE(strip.bar.pos, 0);
            // The model's range is negative with fewer than five photos, while the bar then stands
            // at 0.
            EXPECT_LE(strip.bar.pos, std::max(strip.model.scrollRange, 0));
            // ExpectInStep cannot end the test by itself. Stopping here keeps later steps from
            // indexing lists that no longer match.
            if (testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace slide::builder
