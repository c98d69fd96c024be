// Slides and squeezes: output pixels are plain copies of source pixels from other positions,
// nothing is blended.
//
// The two slides move whole rows. The squeeze and the swinging door map every output pixel
// back to a source pixel through a scale factor and round the source coordinate to the nearest
// pixel; their rows are counted from the top of the picture (row r from the top is memory row
// H - 1 - r). A source index is used only when it lies inside the frame, and a zero scale puts
// every source out of range instead of dividing by it.

#include <cstring>
#include <vector>

#include "player/effects/effects.h"

namespace slide::effects {

namespace {

inline size_t RowBytes(const TransitionEffect& fx) {
    return static_cast<size_t>(fx.GetWidth()) * static_cast<size_t>(fx.bytesPerPixel);
}

inline const uint8_t* Row(const TransitionEffect& fx, const uint8_t* frame, int32_t y) {
    return frame + static_cast<size_t>(y) * RowBytes(fx);
}

inline uint8_t* Row(const TransitionEffect& fx, uint8_t* frame, int32_t y) {
    return frame + static_cast<size_t>(y) * RowBytes(fx);
}

// trunc(v) when it lies in [0, size): trunc(v) >= 0 exactly when v > -1. NaN and values too
// large for an integer are out of range, so the cast only ever sees small values.
inline bool TruncatedIndex(double v, int32_t size, int32_t* index) {
    if (!(v > -1.0 && v < static_cast<double>(size))) return false;
    *index = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// The new photo slides down from the top edge and pushes the old one out at the bottom.
void PushDown(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame) {
    const int32_t h = fx.GetHeight();
    const int32_t k = static_cast<int32_t>(h * (1.0 - fx.Progress()));  // rows still old
    const int32_t d = h - k;
    const size_t rowBytes = RowBytes(fx);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = y < k ? Row(fx, oldFrame, y + d) : Row(fx, newFrame, y - k);
        std::memcpy(Row(fx, outFrame, y), src, rowBytes);
    }
}

// The old photo slides up and out at the top edge, uncovering the new one in place.
void UncoverUp(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
               uint8_t* outFrame) {
    const int32_t h = fx.GetHeight();
    const int32_t f = static_cast<int32_t>(h * fx.Progress());
    const size_t rowBytes = RowBytes(fx);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = y > f ? Row(fx, oldFrame, y - f) : Row(fx, newFrame, y);
        std::memcpy(Row(fx, outFrame, y), src, rowBytes);
    }
}

// The old photo is squeezed into the top (1 - p) of the height, the new one stretched from
// nothing into the bottom p; columns stay where they are. Both source rows depend on the output
// row only, so each output row is one whole-row copy (or stays black).
void SqueezeUp(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
               uint8_t* outFrame) {
    const int32_t h = fx.GetHeight();
    const double p = fx.Progress();
    const float e = static_cast<float>(p);
    const float f = static_cast<float>(1.0 - p);
    const float hf = h * f;
    const size_t rowBytes = static_cast<size_t>(fx.GetWidth()) * 3;
    for (int32_t t = 0; t < h; ++t) {
        const float tf = static_cast<float>(t);
        int32_t source = 0;
        const uint8_t* src = nullptr;
        // Rounded source rows: the quotient in single precision, the + 0.5 in double.
        if (f != 0.0f && TruncatedIndex(static_cast<double>(tf / f) + 0.5, h, &source)) {
            src = Row(fx, oldFrame, h - 1 - source);
        } else if (e != 0.0f &&
                   TruncatedIndex(static_cast<double>((tf - hf) / e) + 0.5, h, &source)) {
            src = Row(fx, newFrame, h - 1 - source);
        }
        if (src != nullptr) std::memcpy(Row(fx, outFrame, h - 1 - t), src, rowBytes);
    }
}

// The new photo swings in from the left edge like a door hinged there: squeezed to p of the
// width, drawn as a trapezoid whose hinge side spans the full height and whose free side is
// shorter, its top edge along the top of the screen; the old photo stays around it.
//
// Column x shows new column l = round(x / p) and, in output row t from the top, new row
// m = round(t / s) with the column's vertical scale s = 1 - x (1 - p) / W. The column terms
// are computed once per call. Per pixel, t / s is first taken as t times the reciprocal of s,
// which differs from the quotient by far less than 1e-9; only when that product lies that close
// to a rounding boundary is the quotient itself computed, so every m is the quotient's.
void SwingIn(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
             uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    std::memcpy(outFrame, oldFrame, fx.FrameBytes());

    const float pf = static_cast<float>(fx.Progress());
    if (pf == 0.0f) return;  // no column of the new photo in range
    const float q = 1.0f - pf;

    // Columns x < covered map into the new photo: l grows with x.
    std::vector<int32_t> sourceColumn;
    std::vector<double> scale;
    std::vector<double> inverse;
    sourceColumn.reserve(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) {
        int32_t l = 0;
        if (!TruncatedIndex(x / static_cast<double>(pf) + 0.5, w, &l)) break;
        const double s = 1.0 - x * static_cast<double>(q) / w;
        sourceColumn.push_back(l * 3);
        scale.push_back(s);
        inverse.push_back(1.0 / s);
    }
    const int32_t covered = static_cast<int32_t>(sourceColumn.size());
    const double limit = h;
    constexpr double kMargin = 1e-6;

    for (int32_t t = 0; t < h; ++t) {
        uint8_t* out = Row(fx, outFrame, h - 1 - t);
        const double tt = t;
        const uint8_t* newTop = Row(fx, newFrame, h - 1);
        const size_t rowBytes = static_cast<size_t>(w) * 3;
        // s falls with x, so the rows m rise with x: the covered part of a row is a prefix.
        for (int32_t x = 0; x < covered; ++x) {
            double v = tt * inverse[x] + 0.5;
            if (!(v < limit + 1.0)) break;  // m >= H here and in every later column
            const double whole = static_cast<double>(static_cast<int32_t>(v));
            if (v - whole < kMargin || v - whole > 1.0 - kMargin) v = tt / scale[x] + 0.5;
            if (!(v < limit)) break;
            const int32_t m = static_cast<int32_t>(v);
            const uint8_t* src = newTop - static_cast<size_t>(m) * rowBytes + sourceColumn[x];
            uint8_t* dst = out + static_cast<size_t>(x) * 3;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
}

}  // namespace slide::effects
