#pragma once
// The rules of the skinned horizontal scroll bar: the thumb's size from the range, its place
// from the position, the parts' rectangles, and which scroll codes a press, a drag and a
// release send. The window forwards its mouse messages here and carries out what the model
// asks of it through ScrollBarHost, in the order asked.
//
// Geometry, W the client width: left arrow box (0, 0)-(16, 17), right arrow box
// (W - 16, 0)-(W, 17), thumb (thumbX, 0)-(thumbX + thumbWidth, 17) kept between the boxes.

#include <cstdint>

#include "builder/app/control_rect.h"

namespace slide::builder {

// The horizontal scroll codes the bar sends, with the platform's values.
constexpr int32_t kScrollLineLeft = 0;
constexpr int32_t kScrollLineRight = 1;
constexpr int32_t kScrollPageLeft = 2;
constexpr int32_t kScrollPageRight = 3;
constexpr int32_t kScrollThumbTrack = 5;

// What the scroll bar's window does for the model.
class ScrollBarHost {
public:
    virtual ~ScrollBarHost() = default;
    virtual void Repaint() = 0;  // compose the whole look and show it at once
    // Tells the parent synchronously; the parent may call SetPos on the model meanwhile.
    virtual void Send(int32_t code, int32_t pos) = 0;
    virtual void TakeFocus() = 0;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
};

class ScrollBarModel {
public:
    static constexpr int32_t kArrowWidth = 16;
    static constexpr int32_t kHeight = 17;
    static constexpr int32_t kThumbEndWidth = 10;
    static constexpr int32_t kMaxThumbSteps = 100;

    // The client width; a new width keeps the thumb's width and place until the next
    // SetRange / SetPos.
    void SetWidth(int32_t width) { width_ = width; }
    int32_t Width() const { return width_; }

    // n <= 0: nothing to scroll (range 0, the thumb keeps its width, false: no repaint).
    // Otherwise range = n and the thumb shrinks with the square root of n, down to 50 pixels
    // from n = 10000 on; true: repaint.
    bool SetRange(int32_t n);
    int32_t GetRange() const { return range_; }
    // Ignored (false) outside 0..range; with range 0 the position is 0. Otherwise the thumb
    // snaps to the position's place (true: repaint).
    bool SetPos(int32_t p);
    int32_t GetPos() const { return pos_; }

    int32_t ThumbX() const { return thumbX_; }
    int32_t ThumbWidth() const { return thumbWidth_; }
    bool Dragging() const { return dragging_; }

    // Places the thumb for the current position (range > 0 only).
    void SnapThumb();
    // Keeps the thumb between the arrow boxes, the left box winning when it cannot fit.
    void ClampThumb();

    ControlRect LeftArrowRect() const { return {0, 0, kArrowWidth, kHeight}; }
    ControlRect RightArrowRect() const { return {width_ - kArrowWidth, 0, width_, kHeight}; }
    ControlRect ThumbRect() const { return {thumbX_, 0, thumbX_ + thumbWidth_, kHeight}; }
    // The drawn parts; the track is drawn first from the left box to the right edge and the
    // right arrow over its end.
    ControlRect TrackRect() const { return {kArrowWidth, 0, width_, kHeight}; }
    ControlRect ThumbLeftEndRect() const { return {thumbX_, 0, thumbX_ + kThumbEndWidth, kHeight}; }
    ControlRect ThumbRightEndRect() const;
    ControlRect ThumbMiddleRect(int32_t clientHeight) const;

    // Arrows send their line code at the press; a press on the thumb starts a drag; a press
    // on the track sends nothing (its page code comes with the release).
    void Press(int32_t x, int32_t y, ScrollBarHost& host);
    // During a drag every move that gives a position within 0..range sends it (thumb track).
    void Move(int32_t x, ScrollBarHost& host);
    // A release over the track that does not end a drag pages toward the point.
    void Release(int32_t x, int32_t y, ScrollBarHost& host);

private:
    // Pixels per position step; 0 or less when the thumb has no room to travel.
    double Unit() const;

    int32_t width_ = 0;
    int32_t range_ = 0;
    int32_t pos_ = 0;
    int32_t thumbX_ = kArrowWidth;
    int32_t thumbWidth_ = 0;
    bool dragging_ = false;
    int32_t dragStartX_ = 0;
    int32_t dragStartThumbX_ = 0;
};

// The integer square root: the largest k with k * k <= n (0 for n <= 0).
int32_t IntegerSqrt(int32_t n);

}  // namespace slide::builder
