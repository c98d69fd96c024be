/*
 * Turns mouse, wheel and scroll bar events into selection flags, a scroll position and a new photo
 * order for a one-row strip of thumbnails, and lists what to draw. Press starts either a pending
 * drag or a rubber band, Move carries it on and Release ends it. These steps share the selection
 * vector, whose length is also the photo count. While a band is pulled, Move only stores its
 * rectangle and the next Refresh turns it into flags. Slot positions depend on scrollPos, so it
 * has to agree with the bar before anything is hit-tested or drawn.
 */
#include "builder/app/workspace_model.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace slide::builder {

// The side that is tighter against the slot takes the slot's full length and the other follows
// from the photo's proportions. A 4000 x 3000 photo in a 90 x 80 slot has ratio 1.33 against
// 1.125, so the width becomes 90 and the height 3000 * 90 / 4000 = 67.
PhotoSize ThumbnailSize(PhotoSize photo, int32_t slotWidth, int32_t slotHeight) {
    if (photo.width == 0 || photo.height == 0 || slotWidth <= 0 || slotHeight <= 0) return {};
    const auto sw = static_cast<uint32_t>(slotWidth);
    const auto sh = static_cast<uint32_t>(slotHeight);
    if (photo.width <= sw && photo.height <= sh) return photo;  // small photos are not enlarged
    const double photoRatio = static_cast<double>(photo.width) / photo.height;
    const double slotRatio = static_cast<double>(sw) / sh;
    if (photoRatio > slotRatio) {
        // The product of two 32-bit sizes needs 64 bits. The division rounds down, so the computed
        // side never exceeds the slot.
        return {sw, static_cast<uint32_t>(uint64_t{photo.height} * sw / photo.width)};
    }
    return {static_cast<uint32_t>(uint64_t{photo.width} * sh / photo.height), sh};
}

void WorkspaceModel::SetClientSize(int32_t width, int32_t height) {
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
}

// Works in 64 bits so that a large index does not overflow before the final narrowing. With a
// scrolling bar, scrollPos 120 and index 2, the offset is 16 - 120 = -104, which puts the slot
// from x = 101 to x = 191. Each slot is 90 wide, which leaves 10 pixels between neighbours.
WorkspaceRect WorkspaceModel::SlotRect(size_t index) const {
    const int64_t shift = scrollBar_ && scrollBar_->GetRange() > 0 ? scrolledShift : 0;
    const int64_t i = static_cast<int64_t>(index);
    const int64_t offset = shift - scrollPos;
    return {static_cast<int32_t>(cellWidth * i + gap + offset), topMargin,
            static_cast<int32_t>(cellWidth * (i + 1) - gap + offset), cellHeight - topMargin};
}

// Centres the thumbnail in its slot. A 90 x 67 thumbnail in slot 0 of an unscrolled strip covers x
// 5 to 95 and y 16 to 83. A photo of unknown size (0 x 0) gives an empty rectangle at the slot's
// centre.
WorkspaceRect WorkspaceModel::ThumbnailRect(size_t index, PhotoSize photo) const {
    const WorkspaceRect slot = SlotRect(index);
    const PhotoSize size = ThumbnailSize(photo, slot.Width(), slot.Height());
    const auto w = static_cast<int32_t>(size.width);
    const auto h = static_cast<int32_t>(size.height);
    const int32_t x = slot.left + (slot.Width() - w) / 2;
    const int32_t y = slot.top + (slot.Height() - h) / 2;
    return {x, y, x + w, y + h};
}

size_t WorkspaceModel::FirstDrawn() const {
    // A negative position would turn into a huge index in the cast, so it counts as 0. Position
    // 250 gives index 2.
    return static_cast<size_t>(std::max(scrollPos, 0) / cellWidth);
}

size_t WorkspaceModel::LastDrawn() const {
    const size_t first = FirstDrawn();
    // With the start past the last photo the range is empty; without this check Count() - first
    // would wrap around.
    if (first >= Count()) return first;
    return first + std::min(static_cast<size_t>(std::max(visibleSlots, 0)), Count() - first);
}

bool WorkspaceModel::UpdateScrollState() {
    if (!scrollBar_ || !listsAttached_) return false;
    const int32_t wholeSlots = clientWidth_ / cellWidth;
    // One slot more than fits whole, for the photo cut off at the right edge. A client width of
    // 350 gives 3 whole slots and 4 visible ones; with 10 photos the range is 100 * (10 - 3) =
    // 700.
    visibleSlots = wholeSlots + 1;
    const int64_t range = int64_t{cellWidth} * (static_cast<int64_t>(Count()) - wholeSlots);
    // The stored range may be zero or negative when the photos do not fill the strip; only the bar
    // is given 0 in that case.
    scrollRange = static_cast<int32_t>(std::clamp<int64_t>(range, INT32_MIN, INT32_MAX));
    if (scrollRange > 0) {
        scrollBar_->SetRange(scrollRange);
        if (!scrollBar_->IsShown()) scrollBar_->Show(true);
    } else {
        scrollBar_->SetRange(0);
        scrollBar_->SetPos(0);
        scrollBar_->Show(false);
    }
    // The bar holds the position and scrollPos is a copy. Reading it back last takes in the reset
    // to 0 above and whatever moved the bar since the last refresh.
    scrollPos = scrollBar_->GetPos();
    return true;
}

// The marker is gap (5) pixels wide and stands 2 pixels clear of the thumbnail: from left - 7 to
// left - 2 before it, from right + 2 to right + 7 after it.
WorkspaceRect WorkspaceModel::MarkerRect(const WorkspaceRect& thumbnail) const {
    const int32_t x = insertBefore ? thumbnail.left - (3 * gap) / 2 : thumbnail.right + gap / 2;
    return {x, thumbnail.top, x + gap, thumbnail.bottom};
}

std::optional<WorkspaceFrame> WorkspaceModel::Refresh(const std::function<PhotoSize(size_t)>& sizeOf) {
    // Has to come first, because FirstDrawn and LastDrawn read the scrollPos and visibleSlots it
    // sets.
    if (!UpdateScrollState()) return std::nullopt;
    WorkspaceFrame frame;
    const size_t last = LastDrawn();
    for (size_t i = FirstDrawn(); i < last; ++i) {
        DrawnPhoto photo;
        photo.index = i;
        photo.slot = SlotRect(i);
        photo.thumbnail = ThumbnailRect(i, sizeOf ? sizeOf(i) : PhotoSize{});
        if (dragging && static_cast<int64_t>(i) == dropIndex) {
            photo.marker = true;
            photo.markerRect = MarkerRect(photo.thumbnail);
        }
        // Only drawn photos are tested against the band, so photos that have scrolled out of the
        // drawn range keep the flag they had.
        if (rubberBanding) {
            const WorkspaceRect& t = photo.thumbnail;
            const WorkspaceRect& r = rubberRect;
            // All four comparisons are strict: a thumbnail that merely touches the band's edge is
            // not selected.
            const bool inside = r.left < t.left && t.right < r.right && r.top < t.top && t.bottom < r.bottom;
            selection[i] = inside ? 1 : 0;
            // The last enclosed photo in drawing order becomes the start of a later Shift range.
            if (inside) anchorIndex = static_cast<int32_t>(i);
        }
        photo.selected = selection[i] != 0;
        frame.photos.push_back(photo);
    }
    frame.rubberBand = rubberBanding;
    frame.rubberRect = rubberRect;
    return frame;
}

// Dropping the anchor too means that the next Shift press selects just its own photo and makes it
// the new anchor.
void WorkspaceModel::ClearSelection() {
    std::fill(selection.begin(), selection.end(), 0u);
    anchorIndex = -1;
}

// The indices come out ascending, which is why dragged photos keep their order among themselves.
void WorkspaceModel::RebuildSelectedIndices() {
    selectedIndices.clear();
    for (size_t i = 0; i < selection.size(); ++i) {
        if (selection[i] != 0) selectedIndices.push_back(static_cast<uint32_t>(i));
    }
}

// After photos were removed the anchor may name an index past the end; a Shift range from it
// would write flags that do not exist.
void WorkspaceModel::ForgetStaleAnchor() {
    if (anchorIndex >= 0 && static_cast<size_t>(anchorIndex) >= Count()) anchorIndex = -1;
}

// Hit-tests whole slots, not thumbnails, so the empty area around a small photo also counts as the
// photo. A press on a photo prepares a drag; a press anywhere else drops the selection, even with
// Ctrl or Shift, and starts a rubber band.
PointerResult WorkspaceModel::Press(int32_t x, int32_t y, bool ctrl, bool shift) {
    PointerResult result;
    if (!listsAttached_) return result;
    ForgetStaleAnchor();
    // Release compares this with the count at that time to see whether the indices noted here
    // still fit.
    countAtPress_ = Count();
    bool onPhoto = false;
    bool rangePending = false;
    for (size_t i = 0; i < Count(); ++i) {
        const WorkspaceRect slot = SlotRect(i);
        if (!slot.Contains(x, y)) continue;
        onPhoto = true;
        const auto index = static_cast<int32_t>(i);
        dropIndex = index;
        insertBefore = x <= slot.left + slot.Width() / 2;
        // A plain press on a photo that is already selected keeps the others selected, so that the
        // whole group can be dragged.
        if (selection[i] == 0 && !ctrl && !shift) ClearSelection();
        if (shift) {
            // Ctrl+Shift, or Shift without an anchor, adds this one photo instead of a range.
            if (ctrl || anchorIndex == -1) {
                selection[i] = 1;
                anchorIndex = index;
            } else {
                shiftEndIndex = index;
                rangePending = true;
            }
        } else {
            // Ctrl toggles the flag. Switching a photo off leaves the anchor where it was.
            selection[i] = ctrl ? (selection[i] != 0 ? 0 : 1) : 1;
            if (selection[i] != 0) anchorIndex = index;
        }
        pressPending = true;
        pressX = x;
        pressY = y;
        break;  // slots do not overlap
    }
    // Taken before a pending Shift range is applied: a drag that starts with this press moves
    // the photos that were selected before it.
    RebuildSelectedIndices();
    if (!onPhoto) {
        ClearSelection();
        rubberBanding = true;
        rubberAnchorX = x;
        rubberAnchorY = y;
        result.capture = true;
    }
    // The range replaces the old selection and runs either way: anchor 5 and a press on 2 select 2
    // to 5. The anchor stays, so a further Shift press measures from the same photo.
    // ForgetStaleAnchor has already made sure that it lies within the flags.
    if (rangePending) {
        std::fill(selection.begin(), selection.end(), 0u);
        const int32_t from = std::min(anchorIndex, shiftEndIndex);
        const int32_t to = std::max(anchorIndex, shiftEndIndex);
        for (int32_t i = from; i <= to; ++i) selection[static_cast<size_t>(i)] = 1;
    }
    // The band of an earlier gesture must not take part in the refresh asked for here; an empty
    // rectangle encloses no photo.
    rubberRect = {};
    result.refresh = true;
    return result;
}

PointerResult WorkspaceModel::Move(int32_t x, int32_t y) {
    PointerResult result;
    // Moves of 15 and 10 pixels add up to 25 and are still a click; 15 and 11 start the drag. The
    // same call then goes on to FollowDrag, so the drop place is current from the first drag
    // message.
    if (pressPending && std::abs(int64_t{y} - pressY) + std::abs(int64_t{x} - pressX) > dragThreshold) {
        dragging = true;
        pressPending = false;
        result.capture = true;
    }
    if (rubberBanding) {
        // Outside the strip the band scrolls it by one step per mouse move; the anchor moves
        // with the photos while the bar has room to go.
        if (scrollBar_ && scrollRange > 0) {
            if (x >= clientWidth_) {
                scrollBar_->SetPos(std::min(scrollBar_->GetPos() + rubberScrollStep, scrollRange));
                if (scrollBar_->GetPos() < scrollRange) rubberAnchorX -= rubberScrollStep;
            }
            if (x < 0) {
                scrollBar_->SetPos(std::max(scrollBar_->GetPos() - rubberScrollStep, 0));
                if (scrollBar_->GetPos() > 0) rubberAnchorX += rubberScrollStep;
            }
        }
        // Ordering the corners lets the band be pulled in any direction from its anchor.
        rubberRect = {std::min(rubberAnchorX, x), std::min(rubberAnchorY, y), std::max(rubberAnchorX, x),
                      std::max(rubberAnchorY, y)};
        result.refresh = true;
    }
    if (dragging) {
        FollowDrag(x, y);
        result.refresh = true;
    }
    return result;
}

// Over a gap or outside the strip no slot matches and the last drop place stays, so Release still
// has a target there.
void WorkspaceModel::FollowDrag(int32_t x, int32_t y) {
    for (size_t i = 0; i < Count(); ++i) {
        const WorkspaceRect slot = SlotRect(i);
        if (!slot.Contains(x, y)) continue;
        dropIndex = static_cast<int32_t>(i);
        insertBefore = x <= slot.left + slot.Width() / 2;
        break;
    }
}

// In a strip 350 wide, x below 16 scrolls left and x from 334 on scrolls right. The left band is
// tested first and wins where a very narrow strip makes the two overlap.
int32_t WorkspaceModel::EdgeScrollDirection(int32_t x) const {
    if (!dragging || !scrollBar_ || scrollRange <= 0) return 0;
    if (x < edgeScrollBand) return -1;
    if (x >= clientWidth_ - edgeScrollBand) return 1;
    return 0;
}

bool WorkspaceModel::EdgeScroll(int32_t x, int32_t y) {
    const int32_t direction = EdgeScrollDirection(x);
    if (direction == 0) return false;
    const int32_t pos = scrollBar_->GetPos();
    const int32_t next = std::clamp(pos + direction * edgeScrollStep, 0, scrollRange);
    if (next == pos) return false;
    scrollBar_->SetPos(next);
    // SlotRect reads scrollPos, so it must be current before FollowDrag looks for the slot under
    // the pointer.
    scrollPos = scrollBar_->GetPos();
    FollowDrag(x, y);
    return true;
}

// Ends whichever gesture is running. The flags are rearranged here, while the order goes to the
// caller for the other lists. Example with 6 photos, 1 and 4 selected, dropped before 3: insertAt
// is 3, photo 1 lies before it so p is 2, the kept photos are 0, 2, 3, 5, and the order becomes 0,
// 2, 1, 4, 3, 5 with flags 2 and 3 set.
ReleaseResult WorkspaceModel::Release() {
    ReleaseResult result;
    if (dragging) {
        // A photo removed or imported during the drag makes the indices of the press stale.
        if (!listsLocked_ && Count() == countAtPress_) {
            const size_t n = Count();
            std::vector<bool> taken(n, false);
            std::vector<size_t> moved;
            for (uint32_t index : selectedIndices) {
                if (index < n && !taken[index]) {
                    taken[index] = true;
                    moved.push_back(index);
                }
            }
            // A position in the old list; the loop below turns it into one among the kept photos
            // by taking off each moved photo that stood before it.
            const int64_t insertAt = int64_t{dropIndex} + (insertBefore ? 0 : 1);
            int64_t p = insertAt;
            for (size_t index : moved) {
                if (static_cast<int64_t>(index) < insertAt) --p;
            }
            std::vector<size_t> kept;
            for (size_t i = 0; i < n; ++i) {
                if (!taken[i]) kept.push_back(i);
            }
            const auto at = static_cast<size_t>(std::clamp<int64_t>(p, 0, static_cast<int64_t>(kept.size())));
            ListOrder order(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(at));
            order.insert(order.end(), moved.begin(), moved.end());
            order.insert(order.end(), kept.begin() + static_cast<std::ptrdiff_t>(at), kept.end());
            // The anchor goes as well, since its index may now name another photo. The moved
            // photos stand together from position at on and are selected again.
            ClearSelection();
            for (size_t k = 0; k < moved.size(); ++k) selection[at + k] = 1;
            result.order = std::move(order);
        }
        dragging = false;
        result.pointer.releaseCapture = true;
    }
    pressPending = false;
    if (rubberBanding) {
        rubberBanding = false;
        result.pointer.releaseCapture = true;
    }
    result.pointer.refresh = true;
    return result;
}

// Only the sign of delta counts: a positive one moves a full step left, a negative one a full step
// right, however large it is.
bool WorkspaceModel::Wheel(int32_t delta, bool windowVisible) {
    if (delta == 0 || !windowVisible || !scrollBar_ || scrollBar_->GetRange() <= 0) return false;
    const int32_t step = delta > 0 ? wheelStep : -wheelStep;
    const int32_t pos = std::clamp(scrollBar_->GetPos() - step, 0, scrollBar_->GetRange());
    scrollBar_->SetPos(pos);
    scrollPos = pos;
    return true;
}

// Line and page codes both move by one cell, and position is read for the thumb codes only. An
// unlisted code leaves the strip where it is.
void WorkspaceModel::Scroll(int32_t code, int32_t position) {
    if (!scrollBar_) return;
    const int32_t pos = scrollBar_->GetPos();
    const int32_t max = scrollBar_->GetRange();
    int32_t next = pos;
    switch (static_cast<ScrollCode>(code)) {
    case ScrollCode::LineLeft:
    case ScrollCode::PageLeft:
        if (pos > 0) next = std::max(pos - cellWidth, 0);
        break;
    case ScrollCode::LineRight:
    case ScrollCode::PageRight:
        if (pos < max) next = std::min(pos + cellWidth, max);
        break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
        next = position;
        break;
    case ScrollCode::Left:
        next = 0;
        break;
    case ScrollCode::Right:
        next = max;
        break;
    default:
        break;
    }
    scrollBar_->SetPos(next);
    scrollPos = next;
}

void WorkspaceModel::SelectAll() {
    std::fill(selection.begin(), selection.end(), 1u);
    // An existing anchor is kept. On an empty strip the 0 set here names no photo, and the next
    // Press drops it.
    if (anchorIndex == -1) anchorIndex = 0;
}

std::vector<size_t> WorkspaceModel::RemoveSelected() {
    if (listsLocked_) return {};
    std::vector<size_t> removed;
    for (size_t i = 0; i < selection.size(); ++i) {
        if (selection[i] != 0) removed.push_back(i);
    }
    // The flags shrink here at once, so the caller has to erase the returned indices from its own
    // lists for the numbering to agree again.
    EraseIndices(removed, selection);
    ForgetStaleAnchor();
    if (scrollBar_) {
        // Ten photos in a width of 350 at position 700, less four, leave a range of 300, and the
        // strip moves back to 300. The position is read back afterwards because scrollRange can be
        // negative, a position the bar ignores.
        const int32_t remembered = scrollBar_->GetPos();
        if (UpdateScrollState() && scrollRange < remembered) {
            scrollBar_->SetPos(scrollRange);
            scrollPos = scrollBar_->GetPos();
        }
    }
    return removed;
}

}  // namespace slide::builder
