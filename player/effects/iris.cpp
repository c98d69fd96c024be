// Iris shapes: the new photo appears inside growing ellipses, a circle, boxes or a cross, each
// with a soft rim. No pixel moves: an output pixel is the old pixel, the new pixel or a blend of
// the two at the same position.
//
// The per-pixel rules are written once (EllipseRow, the box and cross conditions); the renderers
// never evaluate them pixel by pixel where the answer is the same for a whole run. For a fixed
// row every rule depends only on the horizontal distance t = |x - cx| and is monotone in t, so
// each row splits into a few runs of t: the run ends are found with the exact per-pixel rule
// (FirstTrue), whole runs are copied with memcpy, and only the soft rim is computed per pixel.
// The results are the bytes of the plain per-pixel rule.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "player/effects/blend_multiplier.h"
#include "player/effects/effects.h"
#include "player/effects/pixel_runs.h"
#include "player/effects/row_blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slide::effects {
namespace {

// The three frames of one step and the pixel geometry.
struct Canvas {
    const uint8_t* oldFrame;
    const uint8_t* newFrame;
    uint8_t* outFrame;
    int32_t width;
    int32_t height;
    int32_t bpp;
    int32_t bandBegin;  // the memory rows [bandBegin, bandEnd) this step writes
    int32_t bandEnd;

    size_t Offset(int32_t x, int32_t y) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
               static_cast<size_t>(bpp);
    }
    // Copies the pixels [x0, x1) of row y from src (whole pixels of bpp bytes).
    void Copy(const uint8_t* src, int32_t y, int32_t x0, int32_t x1) const {
        if (x1 <= x0) return;
        const size_t offset = Offset(x0, y);
        std::memcpy(outFrame + offset, src + offset, static_cast<size_t>(x1 - x0) * bpp);
    }
};

Canvas MakeCanvas(const TransitionEffect& fx, const uint8_t* oldFrame, const uint8_t* newFrame,
                  uint8_t* outFrame) {
    return Canvas{oldFrame, newFrame, outFrame, fx.GetWidth(), fx.GetHeight(), fx.bytesPerPixel,
                  fx.BandBegin(), fx.BandEnd()};
}

// Calls fn(x0, x1) for the columns [x0, x1) of [xlo, xend) whose distance |x - cx| lies in
// [t0, t1): one run right of the centre (with the centre column) and one left of it.
template <typename Fn>
void ForDistanceRun(int32_t cx, int32_t xlo, int32_t xend, int32_t t0, int32_t t1, Fn&& fn) {
    if (t1 <= t0) return;
    int32_t a = std::max(cx + t0, xlo);
    int32_t b = std::min(cx + t1, xend);
    if (a < b) fn(a, b);
    a = std::max(cx - t1 + 1, xlo);
    b = std::min(cx - std::max(t0, 1) + 1, xend);
    if (a < b) fn(a, b);
}

// The smallest t in [0, tmax + 1) for which the monotone predicate holds (false below, true from
// there on), or tmax + 1 when it holds nowhere. `guess` is an estimate of the answer; the exact
// predicate settles it, so a poor guess only costs time.
template <typename Pred>
int32_t FirstTrue(Pred&& holds, double guess, int32_t tmax) {
    int32_t t = 0;
    if (guess >= tmax + 1) {
        t = tmax + 1;
    } else if (guess > 0) {  // also false for NaN
        t = static_cast<int32_t>(guess);
    }
    while (t > 0 && holds(t - 1)) --t;
    while (t <= tmax && !holds(t)) ++t;
    return t;
}

// ---------------------------------------------------------------------------------------------
// Blending runs
//
// Every blend is BlendChannel's trunc(old x (1 - f) + new x f) in double; a weight held in single
// precision is widened before it meets the channel values.

inline void BlendPixelDouble(uint8_t* out, const uint8_t* o, const uint8_t* n, double f) {
    for (int c = 0; c < 3; ++c) out[c] = BlendChannel(o[c], n[c], f);
}

// How a run's per-pixel weight is formed from its column table and the row's own weight.
enum class Combine { kMin, kMax };

template <Combine kCombine>
inline double CombineWeight(double column, double row) {
    if constexpr (kCombine == Combine::kMin) {
        return std::min(column, row);
    } else {
        return std::max(column, row);
    }
}

// A weight per column (single precision, as the rules form it), also prepared for the blends of
// 3-byte pixels. Only weights in [0, 1] are ever blended (a box's column term lies outside it
// beyond the box edge and deep inside the box), so only those are prepared.
class ColumnWeights {
public:
    explicit ColumnWeights(int32_t columns)
        : pixel_(static_cast<size_t>(std::max(columns, 0)), 0.0f), blend_(columns) {}
    void Set(int32_t column, float f) {
        pixel_[column] = f;
        if (f >= 0.0f && f <= 1.0f) blend_.Set(column, f);
    }
    float operator[](int32_t column) const { return pixel_[column]; }
    const ColumnBlend& Blend() const { return blend_; }

private:
    std::vector<float> pixel_;
    ColumnBlend blend_;
};

// Blends the pixels [x0, x1) of row y, pixel x with CombineWeight(column[x - columnBase], row):
// split into the stretches where the column's weight is the combined one and those where the
// row's is, each blended as a run.
template <Combine kCombine>
void BlendRunFloat(const Canvas& c, int32_t y, int32_t x0, int32_t x1, const ColumnWeights& column,
                   int32_t columnBase, float row) {
    if (x1 <= x0) return;
    if (c.bpp != 3) {
        for (int32_t x = x0; x < x1; ++x) {
            const size_t at = c.Offset(x, y);
            BlendPixelDouble(c.outFrame + at, c.oldFrame + at, c.newFrame + at,
                             CombineWeight<kCombine>(column[x - columnBase], row));
        }
        return;
    }
    const size_t base = c.Offset(columnBase, y);
    auto columnWins = [&](int32_t x) {
        const float f = column[x - columnBase];
        return static_cast<double>(f) == CombineWeight<kCombine>(f, row);
    };
    for (int32_t x = x0; x < x1;) {
        const bool fromColumn = columnWins(x);
        int32_t end = x + 1;
        while (end < x1 && columnWins(end) == fromColumn) ++end;
        if (fromColumn) {
            column.Blend().Blend(c.outFrame + base, c.oldFrame + base, c.newFrame + base,
                                 x - columnBase, end - columnBase);
        } else {
            const size_t at = c.Offset(x, y);
            BlendPixels(c.outFrame + at, c.oldFrame + at, c.newFrame + at, end - x, 3, row);
        }
        x = end;
    }
}

// Blends the pixels [x0, x1) of row y with one single-precision weight f.
void BlendRunConstant(const Canvas& c, int32_t y, int32_t x0, int32_t x1, float f) {
    if (x1 <= x0) return;
    const size_t offset = c.Offset(x0, y);
    BlendPixels(c.outFrame + offset, c.oldFrame + offset, c.newFrame + offset, x1 - x0, c.bpp, f);
}

// ---------------------------------------------------------------------------------------------
// The ellipse rule

// A quotient in which a zero divisor is settled the way the ellipse rule needs it: the centre
// itself (numerator 0) has distance 0, every other pixel lies infinitely far out.
inline double AxisQuotient(double distance, double semiAxis) {
    return distance == 0.0 ? 0.0 : distance / semiAxis;
}

// One ellipse: inner semi-axes (hx, hy) and outer semi-axes (ox, oy), the inner ones grown by the
// rim. Each caller rounds the values it holds in single precision.
struct EllipseAxes {
    double hx;
    double hy;
    double ox;
    double oy;
};

// The ellipse rule for the pixels of one row, as a function of t = |x - cx|.
class EllipseRow {
public:
    EllipseRow(const EllipseAxes& axes, int32_t dy) : axes_(axes) {
        const double qy = AxisQuotient(dy, axes.oy);
        outerY_ = static_cast<float>(qy * qy);
        innerY_ = static_cast<float>(AxisQuotient(dy, axes.hy));
    }
    // ro: the radius relative to the outer ellipse, single precision.
    float Outer(int32_t t) const {
        const double qx = AxisQuotient(t, axes_.ox);
        return static_cast<float>(std::sqrt(qx * qx + static_cast<double>(outerY_)));
    }
    // ri > 1: outside the inner ellipse.
    bool BeyondInner(int32_t t) const {
        const double ix = static_cast<float>(AxisQuotient(t, axes_.hx));
        const double iy = innerY_;
        return std::sqrt(ix * ix + iy * iy) > 1.0;
    }
    // The rim's blend weight: fully new at nine tenths of the outer radius, old at the outer edge.
    static double RimWeight(float ro) { return std::min((1.0 - ro) * 10.0, 1.0); }

    // Estimates of the distance where ro reaches `radius` and where ri reaches 1.
    double OuterReach(double radius) const {
        return axes_.ox * std::sqrt(std::max(0.0, radius * radius - outerY_));
    }
    double InnerReach() const {
        const double iy = innerY_;
        return axes_.hx * std::sqrt(std::max(0.0, 1.0 - iy * iy));
    }

    // Blends the pixels [x0, x1) of row y with their rim weights; cx is the centre column.
    void BlendRim(const Canvas& c, int32_t y, int32_t cx, int32_t x0, int32_t x1) const {
#if defined(__SSE2__)
        if (c.bpp == 3 && axes_.ox > 0.0) {
            BlendRim3(c, y, cx, x0, x1);
            return;
        }
#endif
        for (int32_t x = x0; x < x1; ++x) {
            const size_t at = c.Offset(x, y);
            const double f = RimWeight(Outer(std::abs(x - cx)));
            BlendPixelDouble(c.outFrame + at, c.oldFrame + at, c.newFrame + at, f);
        }
    }

private:
#if defined(__SSE2__)
    // The same for 3-byte pixels, two weights and sixteen bytes at a time: the weights are
    // computed with the same operations in the same order (division, square, sum, square root,
    // rounding to single) and the blend as BlendChannel(double), so every byte is the same.
    void BlendRim3(const Canvas& c, int32_t y, int32_t cx, int32_t x0, int32_t x1) const {
        constexpr int32_t kChunk = 256;
        double byteWeight[kChunk * 3 + 2];  // two past the end for an odd count
        const __m128d outer = _mm_set1_pd(axes_.ox);
        const __m128d vertical = _mm_set1_pd(static_cast<double>(outerY_));
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d ten = _mm_set1_pd(10.0);
        for (int32_t start = x0; start < x1; start += kChunk) {
            const int32_t count = std::min(kChunk, x1 - start);
            for (int32_t i = 0; i < count; i += 2) {
                const double t0 = std::abs(start + i - cx);
                const double t1 = std::abs(start + i + 1 - cx);  // past the run: computed, unused
                const __m128d qx = _mm_div_pd(_mm_set_pd(t1, t0), outer);
                const __m128d sum = _mm_add_pd(_mm_mul_pd(qx, qx), vertical);
                const __m128d ro = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sqrt_pd(sum)));
                // std::min(v, 1.0) and minpd(v, 1.0) agree for every non-NaN v.
                const __m128d f = _mm_min_pd(_mm_mul_pd(_mm_sub_pd(one, ro), ten), one);
                double* w = byteWeight + 3 * i;
                _mm_storel_pd(w + 0, f);
                _mm_storel_pd(w + 1, f);
                _mm_storel_pd(w + 2, f);
                _mm_storeh_pd(w + 3, f);
                _mm_storeh_pd(w + 4, f);
                _mm_storeh_pd(w + 5, f);
            }
            const size_t offset = c.Offset(start, y);
            BlendBytesWeighted(c.outFrame + offset, c.oldFrame + offset, c.newFrame + offset,
                             static_cast<size_t>(count) * 3, byteWeight);
        }
    }
#endif

    EllipseAxes axes_;
    float outerY_;  // the squared vertical term of ro, rounded to single
    float innerY_;  // the vertical quotient of ri, single
};

// The runs of one row of an ellipse in distances t = |x - cx|, 0 <= t <= tmax:
// new [0, rimStart), rim [rimStart, rimEnd), new [rimEnd, oldStart), old [oldStart, tmax].
struct EllipseRuns {
    int32_t rimStart;
    int32_t rimEnd;
    int32_t oldStart;
};

// Finds the runs with the exact rule. Within [ri > 1, ro < 1) the weight is exactly 1 up to
// ro > 0.9; for 3-byte pixels those blends give the new pixel's bytes, so that part joins the new
// run (with wider pixels a blend leaves the extra bytes unwritten and stays a blend).
EllipseRuns FindEllipseRuns(const EllipseRow& row, int32_t tmax, bool fullWeightIsNew) {
    EllipseRuns runs{0, 0, 0};
    const double reach = row.OuterReach(1.0);
    runs.oldStart = FirstTrue([&](int32_t t) { return row.Outer(t) > 1.0f; }, reach, tmax);
    if (runs.oldStart == 0) return runs;
    const int32_t onOuter = FirstTrue([&](int32_t t) { return row.Outer(t) >= 1.0f; }, reach, tmax);
    int32_t beyondInner = FirstTrue([&](int32_t t) { return row.BeyondInner(t); },
                                    row.InnerReach(), std::min(tmax, onOuter));
    if (fullWeightIsNew && beyondInner < onOuter) {
        const int32_t soft = FirstTrue(
            [&](int32_t t) { return EllipseRow::RimWeight(row.Outer(t)) < 1.0; },
            row.OuterReach(0.9), onOuter - 1);
        beyondInner = std::max(beyondInner, soft);
    }
    runs.rimStart = std::min(beyondInner, onOuter);
    runs.rimEnd = onOuter;
    return runs;
}

// Renders the columns [xlo, xend) of row y for an ellipse centred at column cx, given the runs.
void RenderEllipseRow(const Canvas& c, const EllipseRow& row, const EllipseRuns& runs, int32_t y,
                      int32_t cx, int32_t xlo, int32_t xend, int32_t tmax) {
    auto copyNew = [&](int32_t x0, int32_t x1) { c.Copy(c.newFrame, y, x0, x1); };
    auto copyOld = [&](int32_t x0, int32_t x1) { c.Copy(c.oldFrame, y, x0, x1); };
    ForDistanceRun(cx, xlo, xend, 0, runs.rimStart, copyNew);
    ForDistanceRun(cx, xlo, xend, runs.rimStart, runs.rimEnd,
                   [&](int32_t x0, int32_t x1) { row.BlendRim(c, y, cx, x0, x1); });
    ForDistanceRun(cx, xlo, xend, runs.rimEnd, runs.oldStart, copyNew);
    ForDistanceRun(cx, xlo, xend, runs.oldStart, tmax + 1, copyOld);
}

// Applies the ellipse rule to the rows [ylo, yend) and columns [xlo, xend) around (cx, cy).
void RenderEllipse(const Canvas& c, const EllipseAxes& axes, int32_t cx, int32_t cy, int32_t xlo,
                   int32_t xend, int32_t ylo, int32_t yend) {
    const int32_t tmax = std::max(cx - xlo, xend - 1 - cx);
    for (int32_t y = std::max(ylo, c.bandBegin); y < std::min(yend, c.bandEnd); ++y) {
        const EllipseRow row(axes, y - cy);
        const EllipseRuns runs = FindEllipseRuns(row, tmax, c.bpp == 3);
        RenderEllipseRow(c, row, runs, y, cx, xlo, xend, tmax);
    }
}

// ---------------------------------------------------------------------------------------------
// The box rule

// Renders the cells of a grid of boxes that all have half-extents (hx, hy) and rim e: `cells`
// lists each cell's centre and extent. The rim weight min(hx - dx, hy - dy) / e is the smaller
// of a column term and a row term, each rounded to single on its own (division by e > 0 and
// rounding keep the order), so the column terms are tabulated once per step.
struct BoxCell {
    int32_t cx, cy;       // centre
    int32_t xlo, xend;    // columns [xlo, xend)
    int32_t ylo, yend;    // rows [ylo, yend)
};

// Multipliers per column for the blends of 3-byte pixels (RowWeight in row_blend.h): column j
// blends as old + floor(2 (new - old) K_j / 2^16), one 16-bit multiplication per byte, the same
// bytes as the double blend wherever the weight has a multiplier.
class ColumnMultipliers {
public:
    explicit ColumnMultipliers(int32_t columns)
        : multiplier_(static_cast<size_t>(std::max(columns, 0)) * 3, 0) {}

    // The multiplier of weight f, if it has one (weight 0 has K = 0: the old pixel).
    static bool Find(float f, int16_t* k) {
        *k = 0;
        if (f == 0.0f) return true;
        const RowWeight w = MultiplierRowWeight(f);
        *k = w.multiplier;
        return w.hasMultiplier;
    }
    void Set(int32_t column, int16_t k) {
        for (int32_t i = 0; i < 3; ++i) multiplier_[static_cast<size_t>(column) * 3 + i] = k;
    }

    // Blends the columns [x0, x1), all set; the row pointers point at column 0 of this table.
    void Blend(uint8_t* outRow, const uint8_t* oldRow, const uint8_t* newRow, int32_t x0,
               int32_t x1) const {
        if (x1 <= x0) return;
        const size_t start = static_cast<size_t>(x0) * 3, count = static_cast<size_t>(x1 - x0) * 3;
        uint8_t* out = outRow + start;
        const uint8_t* a = oldRow + start;
        const uint8_t* b = newRow + start;
        const int16_t* k = multiplier_.data() + start;
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= count; i += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i kLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i));
            const __m128i kHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i + 8));
            const __m128i aLow = _mm_unpacklo_epi8(va, zero);
            const __m128i aHigh = _mm_unpackhi_epi8(va, zero);
            const __m128i dLow = _mm_sub_epi16(_mm_unpacklo_epi8(vb, zero), aLow);
            const __m128i dHigh = _mm_sub_epi16(_mm_unpackhi_epi8(vb, zero), aHigh);
            const __m128i rLow = _mm_add_epi16(aLow, _mm_mulhi_epi16(_mm_add_epi16(dLow, dLow), kLow));
            const __m128i rHigh =
                _mm_add_epi16(aHigh, _mm_mulhi_epi16(_mm_add_epi16(dHigh, dHigh), kHigh));
            // Every result lies between its old and new byte, so the saturating pack keeps it.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(rLow, rHigh));
        }
#endif
        for (; i < count; ++i) {
            out[i] = static_cast<uint8_t>(a[i] + ((2 * (b[i] - a[i]) * k[i]) >> 16));
        }
    }

private:
    std::vector<int16_t> multiplier_;  // per byte
};

void RenderBoxes(const Canvas& c, float hxSingle, float hySingle, int32_t e,
                 const std::vector<BoxCell>& cells) {
    if (cells.empty()) return;
    const double hx = hxSingle;
    const double hy = hySingle;
    // All cells have the same extent about their centres, so one column table serves them all.
    const BoxCell& first = cells.front();
    const int32_t span = first.xend - first.xlo;
    const int32_t tmax = std::max(first.cx - first.xlo, first.xend - 1 - first.cx);
    ColumnWeights columnWeight(span);
    if (e > 0) {
        for (int32_t j = 0; j < span; ++j) {
            const int32_t t = std::abs(first.xlo + j - first.cx);
            columnWeight.Set(j, static_cast<float>((hx - t) / e));
        }
    }
    // Columns beyond the box (t > hx) and inside the rim band (t > hx - e).
    const int32_t beyond = FirstTrue([&](int32_t t) { return t > hx; }, hx, tmax);
    const int32_t band = FirstTrue([&](int32_t t) { return t > hx - e; }, hx - e, tmax);

    // With 3-byte pixels the blends go through multipliers: the column terms of the distances
    // [multipliersFrom, beyond), where each has one, and each rim row's own weight. Only those
    // column terms below 1 are tried; the row term, when it is larger than 1, never blends.
    const bool useMultipliers = c.bpp == 3 && e > 0;
    ColumnMultipliers columnMultiplier(useMultipliers ? span : 0);
    int32_t multipliersFrom = beyond;
    if (useMultipliers) {
        for (int32_t t = beyond - 1; t >= 0; --t) {
            const float f = static_cast<float>((hx - t) / e);
            if (!(f >= 0.0f && f < 1.0f)) break;
            int16_t k = 0;
            if (!ColumnMultipliers::Find(f, &k)) break;
            const int32_t right = first.cx + t - first.xlo, left = first.cx - t - first.xlo;
            if (right < span) columnMultiplier.Set(right, k);
            if (left >= 0) columnMultiplier.Set(left, k);
            multipliersFrom = t;
        }
    }
    std::vector<RowWeight> rowMultiplier;
    std::vector<bool> rowMultiplierReady;
    if (useMultipliers) {
        const size_t rows = static_cast<size_t>(std::max(0.0, std::floor(hy))) + 1;
        rowMultiplier.resize(rows);
        rowMultiplierReady.assign(rows, false);
    }

    for (const BoxCell& cell : cells) {
        for (int32_t y = std::max(cell.ylo, c.bandBegin); y < std::min(cell.yend, c.bandEnd); ++y) {
            const int32_t dy = std::abs(y - cell.cy);
            if (dy > hy) {
                c.Copy(c.oldFrame, y, cell.xlo, cell.xend);
                continue;
            }
            const bool rowInRim = dy > hy - e;
            const float rowWeight = e > 0 ? static_cast<float>((hy - dy) / e) : 0.0f;
            const int32_t rimStart = rowInRim ? 0 : band;
            ForDistanceRun(cell.cx, cell.xlo, cell.xend, 0, rimStart,
                           [&](int32_t x0, int32_t x1) { c.Copy(c.newFrame, y, x0, x1); });
            // In rim rows, near the centre column the row term is the smaller: one weight for the
            // whole run there.
            int32_t rowWins = rimStart;
            if (rowInRim) {
                auto columnTermSmaller = [&](int32_t t) {
                    return static_cast<float>((hx - t) / e) < rowWeight;
                };
                rowWins = std::min(beyond, FirstTrue(columnTermSmaller, hx - (hy - dy), tmax));
            }
            if (useMultipliers) {
                if (rowWins > rimStart && !rowMultiplierReady[dy]) {
                    rowMultiplier[dy] = MultiplierRowWeight(rowWeight);
                    rowMultiplierReady[dy] = true;
                }
                ForDistanceRun(cell.cx, cell.xlo, cell.xend, rimStart, rowWins,
                               [&](int32_t x0, int32_t x1) {
                                   const size_t at = c.Offset(x0, y);
                                   BlendBytes(c.outFrame + at, c.oldFrame + at, c.newFrame + at,
                                              rowMultiplier[dy], static_cast<size_t>(x1 - x0) * 3);
                               });
                // From rowWins on the column term is the smaller (below the row term in rim
                // rows, below 1 elsewhere, where the row term is at least 1).
                const int32_t split = std::max(rowWins, multipliersFrom);
                ForDistanceRun(cell.cx, cell.xlo, cell.xend, rowWins, split,
                               [&](int32_t x0, int32_t x1) {
                                   BlendRunFloat<Combine::kMin>(c, y, x0, x1, columnWeight,
                                                                cell.xlo, rowWeight);
                               });
                const size_t base = c.Offset(cell.xlo, y);
                ForDistanceRun(cell.cx, cell.xlo, cell.xend, split, beyond,
                               [&](int32_t x0, int32_t x1) {
                                   columnMultiplier.Blend(c.outFrame + base, c.oldFrame + base,
                                                          c.newFrame + base, x0 - cell.xlo,
                                                          x1 - cell.xlo);
                               });
            } else {
                ForDistanceRun(cell.cx, cell.xlo, cell.xend, rimStart, rowWins,
                               [&](int32_t x0, int32_t x1) { BlendRunConstant(c, y, x0, x1, rowWeight); });
                ForDistanceRun(cell.cx, cell.xlo, cell.xend, rowWins, beyond,
                               [&](int32_t x0, int32_t x1) {
                                   BlendRunFloat<Combine::kMin>(c, y, x0, x1, columnWeight,
                                                                cell.xlo, rowWeight);
                               });
            }
            ForDistanceRun(cell.cx, cell.xlo, cell.xend, beyond, tmax + 1,
                           [&](int32_t x0, int32_t x1) { c.Copy(c.oldFrame, y, x0, x1); });
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Effects

void EllipseIris(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame) {
    const Canvas c = MakeCanvas(fx, oldFrame, newFrame, outFrame);
    const int32_t w = c.width, h = c.height, e = w / 30;
    const int32_t a = w / 2, b = h / 2;
    const double p = fx.Progress();
    if (a == 0) {
        // A frame one column wide has no half-width to scale by: it shows the new photo as soon
        // as the transition has begun.
        if (p != 0.0) fx.CopyBand(outFrame, newFrame);
        return;
    }
    const int32_t radius = static_cast<int32_t>(std::sqrt(static_cast<double>(a) * a +
                                                           static_cast<double>(b) * b));
    const float g = static_cast<float>((a + (radius + b - a) / 2) * p / a);
    if (g == 0.0f) return;  // nothing yet: the step shows the prepared black frame
    EllipseAxes axes;
    axes.hx = static_cast<float>(static_cast<double>(g) * (w / 2));
    axes.hy = static_cast<double>(g) * (h / 2);
    axes.ox = axes.hx + e;
    axes.oy = axes.hy + e;
    RenderEllipse(c, axes, w / 2, h / 2, 0, w, 0, h);
}

void NineEllipses(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                  const uint8_t* newFrame, uint8_t* outFrame) {
    const Canvas c = MakeCanvas(fx, oldFrame, newFrame, outFrame);
    const int32_t w = c.width, h = c.height, e = w / 30;
    const int32_t a = w / 6, cellHalf = (h / 3) / 2;
    if (a == 0 || h / 6 == 0) return;  // the cells are empty
    const int32_t radius = static_cast<int32_t>(
        std::sqrt(static_cast<double>(a) * a + static_cast<double>(cellHalf) * cellHalf));
    const float g = static_cast<float>((a + (radius + cellHalf - a) / 4) * fx.Progress() / a);
    EllipseAxes axes;
    axes.hx = static_cast<float>(static_cast<double>(a) * g);
    axes.hy = static_cast<double>(g) * cellHalf;
    axes.ox = axes.hx + e;
    axes.oy = axes.hy + e;
    // The cells of one band of three share their rows and their extent about the centre, so each
    // row's runs are found once for the three.
    const int32_t tmax = w / 6;
    for (int32_t band = 0; band < 3; ++band) {
        const int32_t cy = (band * h) / 3 + h / 6;
        for (int32_t y = std::max(cy - h / 6, c.bandBegin); y < std::min(cy + h / 6, c.bandEnd); ++y) {
            const EllipseRow row(axes, y - cy);
            const EllipseRuns runs = FindEllipseRuns(row, tmax, c.bpp == 3);
            for (int32_t column = 0; column < 3; ++column) {
                const int32_t cx = (w * column) / 3 + w / 6;
                RenderEllipseRow(c, row, runs, y, cx, cx - w / 6, cx + w / 6, tmax);
            }
        }
    }
}

void CircleIris(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                const uint8_t* newFrame, uint8_t* outFrame) {
    const double p = fx.Progress();
    if (p == 0.0) return;  // nothing yet: the step shows the prepared black frame
    const Canvas c = MakeCanvas(fx, oldFrame, newFrame, outFrame);
    const int32_t w = c.width, h = c.height, e = w / 30;
    const int32_t radius = static_cast<int32_t>(std::sqrt(
        static_cast<double>(h / 2) * (h / 2) + static_cast<double>(w / 2) * (w / 2)));
    const float progress = static_cast<float>(p);
    const float inner = static_cast<float>(radius * static_cast<double>(progress));
    const float outer = static_cast<float>(static_cast<double>(inner) + e);
    const EllipseAxes axes{inner, inner, outer, outer};
    RenderEllipse(c, axes, w / 2, h / 2, 0, w, 0, h);
}

void BoxIris(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
             uint8_t* outFrame) {
    const Canvas c = MakeCanvas(fx, oldFrame, newFrame, outFrame);
    const int32_t w = c.width, h = c.height;
    const float hx = static_cast<float>(w * fx.elapsed * 0.5 / fx.duration);
    const float hy = static_cast<float>(h * fx.elapsed * 0.5 / fx.duration);
    const std::vector<BoxCell> cells{{w / 2, h / 2, 0, w, 0, h}};
    RenderBoxes(c, hx, hy, w / 30, cells);
}

void TwentyFiveBoxes(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                     const uint8_t* newFrame, uint8_t* outFrame) {
    const Canvas c = MakeCanvas(fx, oldFrame, newFrame, outFrame);
    const int32_t w = c.width, h = c.height;
    if (w / 10 == 0 || h / 10 == 0) return;  // the cells are empty
    const float hx = static_cast<float>(w * fx.elapsed * 0.1 / fx.duration);
    const float hy = static_cast<float>(h * fx.elapsed * 0.1 / fx.duration);
    std::vector<BoxCell> cells;
    cells.reserve(25);
    for (int32_t k = 0; k < 25; ++k) {
        const int32_t cy = ((k / 5) * h) / 5 + h / 10;
        const int32_t cx = (w * (k % 5)) / 5 + w / 10;
        cells.push_back({cx, cy, cx - w / 10, cx + w / 10, cy - h / 10, cy + h / 10});
    }
    RenderBoxes(c, hx, hy, w / 30, cells);
}

void CrossReveal(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame) {
    const Canvas c = MakeCanvas(fx, oldFrame, newFrame, outFrame);
    const int32_t w = c.width, h = c.height, e = w / 30;
    const double p = static_cast<float>(fx.Progress());
    const int32_t grownX = static_cast<int32_t>(w * p * 0.5);
    const int32_t grownY = static_cast<int32_t>(h * p * 0.5);
    const bool growing = variant == 0;
    const int32_t bx = growing ? grownX : w / 2 - grownX;
    const int32_t by = growing ? grownY : h / 2 - grownY;
    const uint8_t* inside = growing ? newFrame : oldFrame;
    const uint8_t* outside = growing ? oldFrame : newFrame;

    // Rim weight by the distance d (1..e) from the cross: growing, 1 - d / e; shrinking, d / e.
    std::vector<float> weightByDistance(static_cast<size_t>(e) + 1, 0.0f);
    for (int32_t d = 1; d <= e; ++d) {
        weightByDistance[d] = growing ? static_cast<float>(1.0 - static_cast<double>(d) / e)
                                      : static_cast<float>(static_cast<double>(d) / e);
    }
    // In the rim d is the smaller of the distances u (columns) and v (rows), the other one being
    // at most e. The weight falls with d when growing and rises when shrinking, so the weight of
    // min(u, v) is the larger (growing) or smaller (shrinking) of the two weights; a distance
    // beyond e counts as e, which never wins.
    const int32_t cx = w / 2, cy = h / 2;
    ColumnWeights columnWeight(w);
    if (e > 0) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t u = std::abs(x - cx) - bx;
            columnWeight.Set(x, weightByDistance[std::clamp(u, 1, e)]);
        }
    }
    const int32_t tmax = std::max(cx, w - 1 - cx);
    for (int32_t y = c.bandBegin; y < c.bandEnd; ++y) {
        const int32_t dy = std::abs(y - cy);
        if (dy <= by) {
            c.Copy(inside, y, 0, w);
            continue;
        }
        const int32_t v = dy - by;
        const float rowWeight = e > 0 ? weightByDistance[std::min(v, e)] : 0.0f;
        const int32_t rimEnd = v > e ? bx + e + 1 : tmax + 1;
        ForDistanceRun(cx, 0, w, 0, bx + 1, [&](int32_t x0, int32_t x1) { c.Copy(inside, y, x0, x1); });
        ForDistanceRun(cx, 0, w, bx + 1, rimEnd, [&](int32_t x0, int32_t x1) {
            if (growing) {
                BlendRunFloat<Combine::kMax>(c, y, x0, x1, columnWeight, 0, rowWeight);
            } else {
                BlendRunFloat<Combine::kMin>(c, y, x0, x1, columnWeight, 0, rowWeight);
            }
        });
        ForDistanceRun(cx, 0, w, rimEnd, tmax + 1, [&](int32_t x0, int32_t x1) { c.Copy(outside, y, x0, x1); });
    }
}

}  // namespace slide::effects
