#pragma once
// The rules of the builder's thumbnail strip: where slots and thumbnails are, how far the strip
// scrolls, how clicks, Ctrl, Shift, the rubber band and Ctrl+A select photos, how a drag moves
// the selected photos and how the selected ones are removed. The window forwards its messages
// here and only draws what Refresh() lists.
//
// The model owns the `selection` flags, one per photo. The photo and image lists belong to the
// main window; every move or removal the model makes is handed back as a ListOrder or a list of
// indices, which ApplyOrder / EraseIndices apply to any std::vector, so all three lists stay in
// step.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "builder/app/control_rect.h"

namespace slide::builder {

// Client coordinates; right and bottom exclusive.
using WorkspaceRect = ControlRect;

struct PhotoSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Horizontal scroll codes, with the values of the platform's SB_LINELEFT .. SB_RIGHT.
enum class ScrollCode : int32_t {
    LineLeft = 0,
    LineRight = 1,
    PageLeft = 2,
    PageRight = 3,
    ThumbPosition = 4,
    ThumbTrack = 5,
    Left = 6,
    Right = 7,
};

// What the model needs of the strip's scroll bar. Positions run 0 .. range; the bar ignores a
// position outside that and keeps 0 while its range is 0.
class WorkspaceScrollBar {
public:
    virtual ~WorkspaceScrollBar() = default;
    virtual void SetRange(int32_t range) = 0;
    virtual int32_t GetRange() const = 0;  // the maximum position
    virtual void SetPos(int32_t pos) = 0;
    virtual int32_t GetPos() const = 0;
    virtual void Show(bool shown) = 0;
    virtual bool IsShown() const = 0;
};

// Element i of the reordered list is element order[i] of the old one.
using ListOrder = std::vector<size_t>;

// The size of a photo's thumbnail in a slot of slotWidth x slotHeight: scaled down with its
// proportions kept when it does not fit, never enlarged; 0 x 0 when any size is 0.
PhotoSize ThumbnailSize(PhotoSize photo, int32_t slotWidth, int32_t slotHeight);

// One photo of the drawn range, in drawing order.
struct DrawnPhoto {
    size_t index = 0;
    WorkspaceRect slot;
    WorkspaceRect thumbnail;
    bool selected = false;     // framed
    bool marker = false;       // the insertion marker is drawn beside this thumbnail
    WorkspaceRect markerRect;  // valid when marker
};

struct WorkspaceFrame {
    std::vector<DrawnPhoto> photos;
    bool rubberBand = false;  // fill rubberRect translucently
    WorkspaceRect rubberRect;
};

// What a mouse message asks of the window besides drawing.
struct PointerResult {
    bool capture = false;         // capture the mouse now
    bool releaseCapture = false;  // release the capture now
    bool refresh = false;         // redraw the strip
};

struct ReleaseResult {
    PointerResult pointer;
    std::optional<ListOrder> order;  // a drag moved photos: apply to the photo and image lists
};

class WorkspaceModel {
public:
    // The geometry of the strip.
    static constexpr int32_t cellWidth = 100;
    static constexpr int32_t cellHeight = 100;
    static constexpr int32_t gap = 5;
    static constexpr int32_t topMargin = 10;
    // Every slot moves this far right while the scroll bar has a range.
    static constexpr int32_t scrolledShift = 16;
    // Pixels per wheel message and per mouse move of the rubber band outside the strip.
    static constexpr int32_t wheelStep = 100;
    static constexpr int32_t rubberScrollStep = 20;
    // A press becomes a drag once the horizontal and vertical distances add up to more.
    static constexpr int32_t dragThreshold = 25;
    // While photos are dragged and the pointer is held within edgeScrollBand pixels of the
    // strip's left or right edge (or beyond it), the strip scrolls that way by edgeScrollStep
    // pixels every edgeScrollMs.
    static constexpr int32_t edgeScrollBand = 16;
    static constexpr int32_t edgeScrollStep = 20;
    static constexpr int32_t edgeScrollMs = 50;

    // The bar is null until the window has created it; without a bar or lists nothing is drawn.
    void AttachScrollBar(WorkspaceScrollBar* bar) { scrollBar_ = bar; }
    void AttachLists() { listsAttached_ = true; }
    void SetClientSize(int32_t width, int32_t height);
    // While set (a build runs), removal and a drag's release leave the lists alone.
    void SetListsLocked(bool locked) { listsLocked_ = locked; }
    bool ListsLocked() const { return listsLocked_; }

    size_t Count() const { return selection.size(); }

    WorkspaceRect SlotRect(size_t index) const;
    WorkspaceRect ThumbnailRect(size_t index, PhotoSize photo) const;
    // The drawn photos are [first, last).
    size_t FirstDrawn() const;
    size_t LastDrawn() const;

    // Recomputes visibleSlots and scrollRange, sets the bar's range and visibility and reads its
    // position back. False when there is no bar or no lists yet.
    bool UpdateScrollState();
    // Updates the scroll state, applies a running rubber band to the drawn photos and lists what
    // to draw; nothing when the update stopped. sizeOf gives a photo's full size by index.
    std::optional<WorkspaceFrame> Refresh(const std::function<PhotoSize(size_t)>& sizeOf);

    PointerResult Press(int32_t x, int32_t y, bool ctrl, bool shift);
    PointerResult Move(int32_t x, int32_t y);
    ReleaseResult Release();
    // True when the strip moved and must be redrawn.
    bool Wheel(int32_t delta, bool windowVisible);
    // While dragging with the bar's range above 0: -1 with x in the left edge band, +1 in the
    // right one, else 0.
    int32_t EdgeScrollDirection(int32_t x) const;
    // One step of the edge scroll for the pointer at (x, y); the drop place follows the
    // pointer over the moved strip. True when the strip moved and must be redrawn.
    bool EdgeScroll(int32_t x, int32_t y);
    void Scroll(int32_t code, int32_t position);
    void SelectAll();
    // Removes the selected flags and clamps the scroll position to the new range. Returns the
    // removed indices, ascending, for EraseIndices on the other lists; none while locked.
    std::vector<size_t> RemoveSelected();

    // One flag per photo, 1 = selected. The import appends 0 for each new photo.
    std::vector<uint32_t> selection;
    int32_t anchorIndex = -1;
    int32_t shiftEndIndex = 0;
    std::vector<uint32_t> selectedIndices;  // rebuilt at every press: the photos a drag moves
    int32_t dropIndex = 0;
    bool insertBefore = false;
    bool pressPending = false;
    int32_t pressX = 0;
    int32_t pressY = 0;
    bool dragging = false;
    bool rubberBanding = false;
    int32_t rubberAnchorX = 0;
    int32_t rubberAnchorY = 0;
    WorkspaceRect rubberRect;
    int32_t scrollPos = 0;
    int32_t visibleSlots = 0;
    int32_t scrollRange = 0;

private:
    void ClearSelection();
    void RebuildSelectedIndices();
    void ForgetStaleAnchor();
    void FollowDrag(int32_t x, int32_t y);
    WorkspaceRect MarkerRect(const WorkspaceRect& thumbnail) const;

    WorkspaceScrollBar* scrollBar_ = nullptr;
    bool listsAttached_ = false;
    bool listsLocked_ = false;
    int32_t clientWidth_ = 0;
    int32_t clientHeight_ = 0;
    size_t countAtPress_ = 0;  // a drag moves nothing when the list changed length under it
};

// Reorders `list` as a ListOrder says. False, leaving the list alone, when the order does not
// fit the list (another length, or not a permutation).
template <class T>
bool ApplyOrder(const ListOrder& order, std::vector<T>& list) {
    if (order.size() != list.size()) return false;
    std::vector<bool> seen(order.size(), false);
    for (size_t from : order) {
        if (from >= order.size() || seen[from]) return false;
        seen[from] = true;
    }
    std::vector<T> reordered;
    reordered.reserve(list.size());
    for (size_t from : order) reordered.push_back(std::move(list[from]));
    list = std::move(reordered);
    return true;
}

// Erases the elements at the given ascending indices. False, leaving the list alone, when an
// index is out of range or the indices are not strictly ascending.
template <class T>
bool EraseIndices(const std::vector<size_t>& ascending, std::vector<T>& list) {
    for (size_t k = 0; k < ascending.size(); ++k) {
        if (ascending[k] >= list.size() || (k > 0 && ascending[k] <= ascending[k - 1])) return false;
    }
    for (size_t k = ascending.size(); k-- > 0;) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(ascending[k]));
    }
    return true;
}

}  // namespace slide::builder
