/*
 * Turns a range and a position into the thumb's width and place, and mouse messages into scroll
 * codes. SetRange fixes the width and SetPos the place; a drag goes the other way, from the
 * thumb's place to a position, which SetPos then snaps to. Set the width before the range, and the
 * range before the position, because each is computed from the one before.
 */
#include "builder/app/scroll_bar_model.h"

namespace slide::builder {

int32_t IntegerSqrt(int32_t n) {
    if (n <= 0) return 0;
    // Newton's iteration from above stays exact in integers.
    int64_t k = n;
    // The guess starts at or above the root and falls until it stops shrinking: for 10 it goes 10,
    // 5, 3 and stays at 3. The 64-bit type keeps k + 1 from overflowing at the largest n.
    int64_t next = (k + 1) / 2;
    while (next < k) {
        k = next;
        next = (k + n / k) / 2;
    }
    return static_cast<int32_t>(k);
}

bool ScrollBarModel::SetRange(int32_t n) {
    if (n <= 0) {
        range_ = 0;
        return false;
    }
    range_ = n;
    int32_t k = IntegerSqrt(n);
    if (k > kMaxThumbSteps) k = kMaxThumbSteps;
    // At a width of 282, a range of 100 gives k = 10 and a thumb of 250 - 200 * 10 / 100 = 230
    // pixels. The thumb's place is left alone until it is next snapped.
    thumbWidth_ = (width_ - 32) - (width_ - 82) * k / 100;
    return true;
}

bool ScrollBarModel::SetPos(int32_t p) {
    if (range_ <= 0) {
        pos_ = 0;
        return false;
    }
    if (p < 0 || p > range_) return false;
    pos_ = p;
    SnapThumb();
    return true;
}

double ScrollBarModel::Unit() const {
    return static_cast<double>(width_ - thumbWidth_ - 32) / static_cast<double>(range_);
}

void ScrollBarModel::SnapThumb() {
    if (range_ <= 0) return;
    thumbX_ = static_cast<int32_t>(Unit() * pos_) + kArrowWidth;
    ClampThumb();
}

void ScrollBarModel::ClampThumb() {
    if (thumbX_ + thumbWidth_ > width_ - kArrowWidth) thumbX_ = width_ - kArrowWidth - thumbWidth_;
    if (thumbX_ < kArrowWidth) thumbX_ = kArrowWidth;
}

ControlRect ScrollBarModel::ThumbRightEndRect() const {
    const int32_t right = thumbX_ + thumbWidth_;
    return {right - kThumbEndWidth, 0, right, kHeight};
}

ControlRect ScrollBarModel::ThumbMiddleRect(int32_t clientHeight) const {
    return {thumbX_ + kThumbEndWidth, 0, thumbX_ + thumbWidth_ - kThumbEndWidth, clientHeight};
}

void ScrollBarModel::Press(int32_t x, int32_t y, ScrollBarHost& host) {
    host.TakeFocus();
    if (ThumbRect().Contains(x, y)) {
        host.CaptureMouse();
        dragging_ = true;
        dragStartX_ = x;
        dragStartThumbX_ = thumbX_;
    }
    if (RightArrowRect().Contains(x, y)) host.Send(kScrollLineRight, 0);
    if (LeftArrowRect().Contains(x, y)) host.Send(kScrollLineLeft, 0);
}

void ScrollBarModel::Move(int32_t x, ScrollBarHost& host) {
    if (!dragging_ || range_ <= 0) return;
    // Measured from where the drag began and not from the last move, so snapping and clamping
    // along the way add up to no drift.
    thumbX_ = dragStartThumbX_ + (x - dragStartX_);
    ClampThumb();
    const double unit = Unit();
    // A thumb that fills the track cannot travel, and no position follows from where it is.
    if (!(unit > 0.0)) return;
    const double p = static_cast<double>(thumbX_ - kArrowWidth) / unit;
    // Truncated toward zero, p must land within 0..range.
    if (!(p > -1.0 && p < static_cast<double>(range_) + 1.0)) return;
    const int32_t pos = static_cast<int32_t>(p);
    // SetPos moves the thumb from under the pointer to the exact place of the whole position. Send
    // may change the position again, hence the second repaint after it.
    if (SetPos(pos)) host.Repaint();
    host.Send(kScrollThumbTrack, pos);
    host.Repaint();
}

void ScrollBarModel::Release(int32_t x, int32_t y, ScrollBarHost& host) {
    // Snapping comes first, so the hit tests below see the thumb where it finally rests. The drag
    // flag is cleared only after the page test, or the end of a drag off the thumb would also send
    // a page code.
    SnapThumb();
    if (range_ > 0) host.Repaint();
    const bool onPart = LeftArrowRect().Contains(x, y) || RightArrowRect().Contains(x, y) ||
                        ThumbRect().Contains(x, y);
    if (!onPart && !dragging_) host.Send(x > thumbX_ ? kScrollPageRight : kScrollPageLeft, 0);
    if (dragging_) {
        host.ReleaseMouse();
        dragging_ = false;
    }
    host.Repaint();
}

}  // namespace slide::builder
