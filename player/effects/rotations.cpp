// Rotations: one photo turned over a whole-frame copy of the other. Every output pixel is
// mapped back into the moving photo through one rotation about the frame centre (inverse
// mapping, rounded to the nearest pixel); output pixels whose source falls outside the photo
// keep the background.
//
// Rows are counted from the top of the picture here: row r from the top is memory row
// H - 1 - r, for output and source rows alike.
//
// Per pixel the mapping is round(rowX + cs * u) and round(rowY - sn * u), where rowX and rowY
// hold the row's terms. Those are computed once per row and the column products once per call;
// each is the same single-precision operation as in the one-line formula, so every sum sees the
// same operands. The spins' division by the scale only ever sees whole-pixel coordinates, so its
// results come from a table over the few coordinates that can land inside the photo.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/effects/effects.h"
#include "player/effects/row_blend.h"

namespace slide::effects {

namespace {

// The rotation by a whole number of degrees and the extents of the turned frame.
struct Rotation {
    float cs = 1.0f;
    float sn = 0.0f;
    int32_t bw = 0;  // width of the turned frame rectangle
    int32_t bh = 0;  // height of the turned frame rectangle
    float l = 0.0f;  // horizontal offset of the mapping
    float m = 0.0f;  // vertical offset of the mapping
};

inline int32_t Round(double value) { return static_cast<int32_t>(value + 0.5); }

Rotation MakeRotation(int32_t degrees, int32_t w, int32_t h) {
    Rotation r;
    // Pi to eight digits, as the effects have always used it.
    const double radians = degrees * 3.1415926 * (1.0 / 180);
    r.cs = static_cast<float>(std::cos(radians));
    r.sn = static_cast<float>(std::sin(radians));
    const int32_t a = (w - 1) / 2;
    const int32_t b = (h - 1) / 2;
    const float acs = a * r.cs;
    const float bsn = b * r.sn;
    const float bcs = b * r.cs;
    const float asn = a * r.sn;
    r.bw = Round(2 * std::max(std::fabs(acs - bsn), std::fabs(acs + bsn)));
    r.bh = Round(2 * std::max(std::fabs(bcs + asn), std::fabs(bcs - asn)));
    r.l = static_cast<float>((w - 1) * 0.5 - (r.cs * (r.bw - 1) + r.sn * (r.bh - 1)) * 0.5);
    r.m = static_cast<float>(r.sn * (r.bw - 1) * 0.5 - r.cs * (r.bh - 1) * 0.5 + (h - 1) * 0.5);
    return r;
}

// The turned coordinates of one output row: for column j, xr = RoundF(x + colX[j]) and
// yr = RoundF(y - colY[j]).
struct RowTerms {
    float x;
    float y;
};

inline RowTerms MakeRowTerms(const Rotation& r, int32_t v) {
    const float cv = r.cs * v;
    return {r.l + r.sn * v, r.m + cv};
}

// trunc(t + 0.5) for a single-precision t, the sum taken in double precision where it is
// exact (in single precision 0.5 - 2^-25 + 0.5 would round up to 1).
inline int32_t RoundF(float t) { return static_cast<int32_t>(static_cast<double>(t) + 0.5); }

// Column products cs * u and sn * u for u = j + shift, j = 0 .. w - 1.
void MakeColumnTerms(const Rotation& r, int32_t w, int32_t shift, std::vector<float>& colX,
                     std::vector<float>& colY) {
    colX.resize(static_cast<size_t>(w));
    colY.resize(static_cast<size_t>(w));
    for (int32_t j = 0; j < w; ++j) {
        const int32_t u = j + shift;
        colX[static_cast<size_t>(j)] = r.cs * u;
        colY[static_cast<size_t>(j)] = r.sn * u;
    }
}

// round(c / s) for whole coordinates c, as an index into [0, size), or -1 where it falls
// outside. Coordinates below `lo` or above `hi` are outside for certain: c < -1.5 s - 2 gives
// c / s < -1.5 and c > size s + 2 gives c / s > size, and rounding keeps both sides. A scale of
// zero (or less) makes every coordinate fall outside; nothing is divided by it.
class ScaleTable {
public:
    ScaleTable(float s, int32_t size) {
        if (!(s > 0.0f)) return;
        lo_ = static_cast<int32_t>(std::floor(-1.5 * s)) - 2;
        hi_ = static_cast<int32_t>(std::ceil(static_cast<double>(size) * s)) + 2;
        values_.resize(static_cast<size_t>(hi_ - lo_ + 1));
        for (int32_t c = lo_; c <= hi_; ++c) {
            const double t = c / s + 0.5;
            values_[static_cast<size_t>(c - lo_)] =
                (t > -1.0 && t < size) ? static_cast<int32_t>(t) : -1;
        }
    }
    int32_t At(int32_t c) const {
        if (c < lo_ || c > hi_) return -1;
        return values_[static_cast<size_t>(c - lo_)];
    }

private:
    int32_t lo_ = 0;
    int32_t hi_ = -1;
    std::vector<int32_t> values_;
};

// The spins: `source` reduced to scale s toward the top-left corner and turned by `degrees`,
// blended with opacity s over a whole-frame copy of `background`:
// each channel trunc((1 - s) * background + s * source).
void Spin(const TransitionEffect& fx, int32_t degrees, float s, const uint8_t* background,
          const uint8_t* source, uint8_t* outFrame) {
    std::memcpy(outFrame, background, fx.FrameBytes());
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const size_t stride = static_cast<size_t>(w) * 3;
    if (!(s > 0.0f)) return;  // a zero scale puts every source out of range
    const Rotation r = MakeRotation(degrees, w, h);
    const ScaleTable columns(s, w);
    const ScaleTable rows(s, h);
    std::vector<float> colX, colY;
    MakeColumnTerms(r, w, (r.bw - w) / 2, colX, colY);
    const int32_t vShift = (r.bh - h) / 2;
    for (int32_t i = 0; i < h; ++i) {
        const RowTerms t = MakeRowTerms(r, i + vShift);
        uint8_t* out = outFrame + static_cast<size_t>(h - 1 - i) * stride;
        for (int32_t j = 0; j < w; ++j) {
            const int32_t xs = columns.At(RoundF(t.x + colX[static_cast<size_t>(j)]));
            if (xs < 0) continue;
            const int32_t ys = rows.At(RoundF(t.y - colY[static_cast<size_t>(j)]));
            if (ys < 0) continue;
            const uint8_t* src = source + static_cast<size_t>(h - 1 - ys) * stride +
                                 static_cast<size_t>(xs) * 3;
            uint8_t* o = out + static_cast<size_t>(j) * 3;
            BlendPixel(o, o, src, s);
        }
    }
}

}  // namespace

// Effect 14: the old photo turns a quarter turn clockwise while it slides off toward the top
// right, uncovering the new photo.
void TurnAway(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame) {
    std::memcpy(outFrame, newFrame, fx.FrameBytes());
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const size_t stride = static_cast<size_t>(w) * 3;
    const int32_t degrees = static_cast<int32_t>(fx.elapsed * 90 / fx.duration);
    const Rotation r = MakeRotation(degrees, w, h);

    // The turned photo moves right by sn (W + H) / 2 and up by sqrt(Nt^2 - O^2) - H / 2, with
    // Nt half the frame diagonal and O the distance of W / 2 from the horizontal shift.
    const double lx = r.sn * (w + h) * 0.5;
    const float lxSingle = static_cast<float>(lx);
    const int32_t halfDiagonal =
        static_cast<int32_t>(std::sqrt(static_cast<double>((h / 2) * (h / 2) + (w / 2) * (w / 2))));
    const int32_t o = std::abs(static_cast<int32_t>(w / 2 - lxSingle));
    // o never exceeds max(W / 2, H / 2), so the difference is not negative.
    const int32_t d = std::max(halfDiagonal * halfDiagonal - o * o, 0);
    const int32_t shiftUp = static_cast<int32_t>(std::sqrt(static_cast<double>(d))) - h / 2;

    std::vector<float> colX, colY;
    MakeColumnTerms(r, w, (r.bw - w) / 2 - static_cast<int32_t>(lx), colX, colY);
    const int32_t vShift = (r.bh - h) / 2 + shiftUp;
    for (int32_t i = 0; i < h; ++i) {
        const RowTerms t = MakeRowTerms(r, i + vShift);
        uint8_t* out = outFrame + static_cast<size_t>(h - 1 - i) * stride;
        for (int32_t j = 0; j < w; ++j) {
            const int32_t xs = RoundF(t.x + colX[static_cast<size_t>(j)]);
            const int32_t ys = RoundF(t.y - colY[static_cast<size_t>(j)]);
            if (xs < 0 || xs >= w || ys < 0 || ys >= h) continue;
            const uint8_t* src = oldFrame + static_cast<size_t>(h - 1 - ys) * stride +
                                 static_cast<size_t>(xs) * 3;
            uint8_t* dst = out + static_cast<size_t>(j) * 3;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
}

// Effect 15: the old photo spins one full turn clockwise while it shrinks toward the top-left
// corner and fades out over the new photo.
void SpinAway(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame) {
    const int32_t degrees = static_cast<int32_t>(fx.elapsed * 360 / fx.duration);
    const float s = static_cast<float>(1.0 - fx.Progress());
    Spin(fx, degrees, s, newFrame, oldFrame, outFrame);
}

// Effect 16: the new photo spins one full turn while it grows from the top-left corner and
// fades in over the old photo.
void SpinIn(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
            uint8_t* outFrame) {
    const int32_t degrees = static_cast<int32_t>(fx.elapsed * 360 / fx.duration);
    const float s = static_cast<float>(fx.Progress());
    Spin(fx, degrees, s, oldFrame, newFrame, outFrame);
}

}  // namespace slide::effects
