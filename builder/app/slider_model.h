#pragma once
// The rules of the play-time slider: where the track splits and the thumb sits for a position,
// which position a mouse x stands for, and what a press, a move, a release and the pointer's
// leaving do. The window forwards its mouse messages here and carries out what the model asks
// of it through SliderHost, in the order asked.

#include <cstdint>

#include "builder/app/control_rect.h"

namespace slide::builder {

// What the slider's window does for the model.
class SliderHost {
public:
    virtual ~SliderHost() = default;
    virtual void Repaint() = 0;                 // compose the whole look and show it at once
    virtual void PostPosition(int32_t pos) = 0; // tell the parent, queued (never synchronous)
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual void RequestMouseLeave() = 0;       // a leave notification when the pointer goes
};

class SliderModel {
public:
    static constexpr int32_t kThumbWidth = 13;
    static constexpr int32_t kThumbHeight = 12;
    static constexpr int32_t kTrackHeight = 13;

    // The client width W; the owner keeps it at least 1.
    void SetWidth(int32_t width) { width_ = width; }
    int32_t Width() const { return width_; }
    // The maximum position; the owner keeps it at least 1. Neither pos nor the look changes.
    void SetRangeMax(int32_t max) { max_ = max; }
    int32_t RangeMax() const { return max_; }
    // Stored as given, without a range check: a position beyond max draws its thumb beyond
    // the right edge, where the window clips it.
    void SetPos(int32_t pos) { pos_ = pos; }
    int32_t GetPos() const { return pos_; }
    bool Dragging() const { return dragging_; }
    bool Hover() const { return hover_; }
    // The thumb shows its hover bitmap.
    bool ThumbHover() const { return thumbHover_; }

    // pos * W / max, truncated; 0 when max < 1.
    int32_t SplitPoint() const;
    ControlRect TrackLeftRect() const { return {0, 0, SplitPoint(), kTrackHeight}; }
    ControlRect TrackRightRect() const { return {SplitPoint(), 0, width_, kTrackHeight}; }
    // The thumb travels over W - 13 pixels: x = (W - 13) * pos / max in floating point.
    ControlRect ThumbRect() const;
    // max * x / W, truncated toward zero.
    int32_t PositionAt(int32_t x) const;

    // A press jumps to the point and reports it at once; a press on the thumb also starts a
    // drag.
    void Press(int32_t x, int32_t y, SliderHost& host);
    // Hover starts when the pointer comes onto the thumb; a drag follows x, clamped to the
    // track, and reports nothing until the release.
    void Move(int32_t x, int32_t y, SliderHost& host);
    // Ends a drag with one report of the final position.
    void Release(SliderHost& host);
    void MouseLeft(SliderHost& host);

private:
    int32_t width_ = 1;
    int32_t max_ = 100;
    int32_t pos_ = 0;
    bool dragging_ = false;
    bool hover_ = false;
    bool thumbHover_ = false;
};

}  // namespace slide::builder
