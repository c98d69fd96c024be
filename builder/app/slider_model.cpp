/*
 * Converts between a slider position and pixels, and runs the press, drag and hover states. A
 * press or a drag sets the position from the mouse; the split point and the thumb are computed
 * afresh from it whenever asked for, so no stored geometry can go stale.
 */
#include "builder/app/slider_model.h"

#include <algorithm>
#include <limits>

namespace slide::builder {
namespace {

int32_t ToInt(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Truncation toward zero of a value that may lie far outside int (a stored pos is unchecked).
int32_t Truncate(double value) {
    // Converting a double outside the int range is undefined, so both ends are cut off first. The
    // negated comparisons also catch NaN, which ends up as the minimum.
    if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (!(value < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t SliderModel::SplitPoint() const {
    if (max_ < 1) return 0;
    return ToInt(int64_t{pos_} * width_ / max_);
}

ControlRect SliderModel::ThumbRect() const {
    // A maximum below 1 breaks the owner's promise; keep the thumb at the left end instead
    // of dividing by it.
    const double r = max_ >= 1 ? static_cast<double>(pos_) / static_cast<double>(max_) : 0.0;
    // At a width of 213, position 25 of 100 puts the thumb at 200 * 0.25 = 50, so it covers 50 to
    // 63.
    const double x = static_cast<double>(width_ - kThumbWidth) * r;
    return {Truncate(x), 0, Truncate(x + kThumbWidth), kThumbHeight};
}

int32_t SliderModel::PositionAt(int32_t x) const {
    if (width_ < 1) return 0;
    // The scale is the full width, as in SplitPoint, not the thumb's shorter travel: at a width of
    // 213 and a maximum of 100, x = 50 gives 5000 / 213 = 23.
    return ToInt(int64_t{max_} * x / width_);
}

void SliderModel::Press(int32_t x, int32_t y, SliderHost& host) {
    if (ThumbRect().Contains(x, y)) {
        host.CaptureMouse();
        dragging_ = true;
    }
    pos_ = PositionAt(x);
    host.Repaint();
    host.PostPosition(pos_);
}

void SliderModel::Move(int32_t x, int32_t y, SliderHost& host) {
    // `hover_` stays set until MouseLeft, so one leave notification is requested per visit.
    // Release clears `thumbHover_` alone, and the hover look then stays off until the pointer has
    // left and come back.
    if (!hover_ && ThumbRect().Contains(x, y)) {
        host.RequestMouseLeave();
        hover_ = true;
        thumbHover_ = true;
        host.Repaint();
    }
    if (dragging_) {
        pos_ = PositionAt(x < 0 ? 0 : (x > width_ ? width_ : x));
        host.Repaint();
    }
}

void SliderModel::Release(SliderHost& host) {
    thumbHover_ = false;
    if (dragging_) {
        host.PostPosition(pos_);
        host.ReleaseMouse();
        dragging_ = false;
    }
    host.Repaint();
}

void SliderModel::MouseLeft(SliderHost& host) {
    thumbHover_ = false;
    hover_ = false;
    host.Repaint();
}

}  // namespace slide::builder
