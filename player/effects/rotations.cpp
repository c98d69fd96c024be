// Rotations: one photo turned over a whole-frame copy of the other. Every output pixel is
// mapped back into the moving photo through one rotation about the frame centre (inverse
// mapping, rounded to the nearest pixel); output pixels whose source falls outside the photo
// keep the background.
//
// Rows are counted from the top of the picture here: row r from the top is memory row
// H - 1 - r, for output and source rows alike.
//
// Single precision holds only cos and sin, the turned corner coordinates, the offsets L and M,
// the product cs * v and the spins' scale. Everything that combines them (the sums of the
// mapping, the divisions by the scale, the roundings and the blends) is computed in double
// from the single values.
//
// Per pixel the mapping is round(rowX + cs * u) and round(rowY - sn * u), where rowX and rowY
// hold the row's terms, computed once per row, and the column products once per call: the same
// double operations, in the same order, as the one-line formula. Along a row both turned
// coordinates are monotone, so the covered pixels of a row form one run, found by bisection;
// only its pixels are mapped. The spins' division by the scale only ever sees whole-pixel
// coordinates, so its results come from a table over the few coordinates that can land inside
// the photo. The turned photo is read along slanted lines, so the frame is drawn in tiles of a
// few rows by a few dozen columns: the source pixels one tile reads lie close together. Near no
// turn a row's sources come in long stretches of consecutive pixels of one source row; those
// are found from the row's line through the photo (StretchFinder below) and moved as blocks.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/effects/effects.h"
#include "player/effects/lanes.h"
#include "player/effects/row_blend.h"

#if defined(SLIDE_EFFECTS_WIDE_LANES)
#include <immintrin.h>
#endif

namespace slide::effects {

namespace {

// The turned coordinates of a run: xs[k] = round(x + cx[k]) and ys[k] = round(y - cy[k]) for k
// below n. The plain loop goes two lanes at a time (SSE2); processors with AVX take four. The
// additions and truncations in double give the same results in any lane width (and nothing is
// fused), so both find the same sources.
void TurnRunPlain(double x, double y, const double* cx, const double* cy, int32_t n, int32_t* xs,
                  int32_t* ys) {
    for (int32_t k = 0; k < n; ++k) {
        xs[k] = static_cast<int32_t>(x + cx[k] + 0.5);
        ys[k] = static_cast<int32_t>(y - cy[k] + 0.5);
    }
}

#if defined(SLIDE_EFFECTS_WIDE_LANES)
__attribute__((target("avx"))) void TurnRunFour(double x, double y, const double* cx,
                                                const double* cy, int32_t n, int32_t* xs,
                                                int32_t* ys) {
    const __m256d rowX = _mm256_set1_pd(x);
    const __m256d rowY = _mm256_set1_pd(y);
    const __m256d half = _mm256_set1_pd(0.5);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d sx = _mm256_add_pd(_mm256_add_pd(rowX, _mm256_loadu_pd(cx + k)), half);
        const __m256d sy = _mm256_add_pd(_mm256_sub_pd(rowY, _mm256_loadu_pd(cy + k)), half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + k), _mm256_cvttpd_epi32(sx));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + k), _mm256_cvttpd_epi32(sy));
    }
    TurnRunPlain(x, y, cx + k, cy + k, n - k, xs + k, ys + k);
}
#else
void TurnRunFour(double x, double y, const double* cx, const double* cy, int32_t n, int32_t* xs,
                 int32_t* ys) {
    TurnRunPlain(x, y, cx, cy, n, xs, ys);
}
#endif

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
    const double cs = r.cs;
    const double sn = r.sn;
    const int32_t a = (w - 1) / 2;
    const int32_t b = (h - 1) / 2;
    // The frame corners (+-a, +-b) turned, each coordinate held in single precision.
    const float x1 = static_cast<float>(a * cs - b * sn);
    const float x2 = static_cast<float>(a * cs + b * sn);
    const float y1 = static_cast<float>(b * cs + a * sn);
    const float y2 = static_cast<float>(b * cs - a * sn);
    r.bw = Round(2 * static_cast<double>(std::max(std::fabs(x1), std::fabs(x2))));
    r.bh = Round(2 * static_cast<double>(std::max(std::fabs(y1), std::fabs(y2))));
    r.l = static_cast<float>((w - 1) * 0.5 - (cs * (r.bw - 1) + sn * (r.bh - 1)) * 0.5);
    r.m = static_cast<float>(sn * (r.bw - 1) * 0.5 - cs * (r.bh - 1) * 0.5 + (h - 1) * 0.5);
    return r;
}

// Where the sources along one axis lie: the turned coordinates first..last (whole pixels)
// fall inside the photo, offsets[c - first] is the byte offset of that source column or row
// in the frame; every other coordinate falls outside.
struct AxisMap {
    int32_t first = 0;
    int32_t last = -1;
    std::vector<int32_t> offsets;
};

// An axis taken as it is: coordinate c in 0..size-1 is at byte offset base + c * step (columns:
// base 0, step 3; rows from the top, memory row h - 1 - c: base (h - 1) * stride, step -stride).
AxisMap DirectAxis(int32_t size, int32_t base, int32_t step) {
    AxisMap m;
    m.first = 0;
    m.last = size - 1;
    m.offsets.resize(static_cast<size_t>(size));
    for (int32_t c = 0; c < size; ++c) m.offsets[static_cast<size_t>(c)] = base + c * step;
    return m;
}

// The same axis seen through the scale s: coordinate c shows source trunc(c / s + 0.5), the
// quotient taken in double. Only coordinates between -1.5 s - 2 and size * s + 2 can land
// inside (c / s <= -1.5 truncates below 0, c / s >= size - 0.5 to size or more), and since the
// source never decreases with c the ones that do form one range. A scale of zero (or less)
// puts every source outside; nothing is divided by it.
AxisMap ScaledAxis(float s, int32_t size, int32_t base, int32_t step) {
    AxisMap m;
    if (!(s > 0.0f)) return m;
    const double scale = s;
    const int32_t lo = static_cast<int32_t>(std::floor(-1.5 * scale)) - 2;
    const int32_t hi = static_cast<int32_t>(std::ceil(size * scale)) + 2;
    for (int32_t c = lo; c <= hi; ++c) {
        const double t = c / scale + 0.5;
        if (!(t > -1.0 && t < size)) continue;
        if (m.offsets.empty()) m.first = c;
        m.last = c;
        m.offsets.push_back(base + static_cast<int32_t>(t) * step);
    }
    return m;
}

// Narrows [j0, j1) to the columns j with lo <= f(j) <= hi, for an f that never decreases
// (rising) or never increases with j: such columns form one run, found by bisection.
template <typename F>
void ClipRun(const F& f, bool rising, int32_t lo, int32_t hi, int32_t& j0, int32_t& j1) {
    const auto firstWhere = [](int32_t a, int32_t b, const auto& pred) {
        while (a < b) {
            const int32_t mid = a + (b - a) / 2;
            if (pred(mid)) {
                b = mid;
            } else {
                a = mid + 1;
            }
        }
        return a;
    };
    if (rising) {
        j0 = firstWhere(j0, j1, [&](int32_t j) { return f(j) >= lo; });
        j1 = firstWhere(j0, j1, [&](int32_t j) { return f(j) > hi; });
    } else {
        j0 = firstWhere(j0, j1, [&](int32_t j) { return f(j) <= hi; });
        j1 = firstWhere(j0, j1, [&](int32_t j) { return f(j) < lo; });
    }
}

// Rows and columns of one tile.
constexpr int32_t kTileRows = 4;
constexpr int32_t kTileColumns = 256;
// A blended run asks for the source pixels this many rows ahead, for one pixel in kAheadEvery
// (neighbouring pixels mostly share a cache line).
constexpr int32_t kAheadRows = 16;
constexpr int32_t kAheadEvery = 4;

// Copies `count` bytes in 16-byte moves and one last (overlapping) move: a copied run is a few
// hundred bytes at most, where the compiler's inlined block move would start up slowly. Fewer
// than 16 bytes move as two overlapping moves of 8, 4, 2 or 1 bytes.
inline void CopyRun(uint8_t* out, const uint8_t* in, size_t count) {
    if (count < 16) {
        const auto twoMoves = [&](auto word) {
            decltype(word) head, tail;
            std::memcpy(&head, in, sizeof head);
            std::memcpy(&tail, in + count - sizeof tail, sizeof tail);
            std::memcpy(out, &head, sizeof head);
            std::memcpy(out + count - sizeof tail, &tail, sizeof tail);
        };
        if (count >= 8) {
            twoMoves(uint64_t{});
        } else if (count >= 4) {
            twoMoves(uint32_t{});
        } else if (count >= 2) {
            twoMoves(uint16_t{});
        } else if (count == 1) {
            out[0] = in[0];
        }
        return;
    }
    size_t i = 0;
    for (; i + 16 <= count; i += 16) std::memcpy(out + i, in + i, 16);
    if (i < count) std::memcpy(out + count - 16, in + count - 16, 16);
}

// Stretches of a small turn. Near no turn (cs > 0, |sn| small) the sources along a row come in
// stretches of consecutive pixels of one source row, several pixels long; a stretch is found
// from the row's line through the photo and moved as one block, instead of mapping its pixels
// one by one. Exactly the formula's pixels, for this reason:
//
// Write X(j) = x + cs u + 0.5 and Y(j) = y - sn u + 0.5 as exact reals (u = j + uShift; cs u
// and sn u are exact in double). The formula takes trunc of the same sums rounded twice in
// double, which lie within 2^-52 (|X| + 1) of X(j) and Y(j): far below the margin m for any
// coordinate inside a frame. From a stretch's first column a on, X(a + d) - d = X(a) -
// (1 - cs) d falls and Y(a + d) = Y(a) - sn d moves one way. So if the formula's own sums at a
// lie inside the cells [k + m, k + 1 - m] and [q + m, q + 1 - m] (k = xr(a), q = yr(a), both
// whole and not negative), and after d more columns the fractions, moved by (1 - cs) d and
// sn d, still lie 2m inside (the products are exact to far better than m), then at every
// column between the rounded sums lie strictly inside those cells: xr(a + d) = k + d and
// yr(a + d) = q, consecutive columns of one row, which are consecutive source pixels where the
// column offsets step by one pixel. The length tried comes from the fractions and the rates;
// when a sum lies within the margin of a whole number the stretch is one pixel long, that
// pixel mapped by the formula.
constexpr double kStretchMargin = 0x1p-20;
// Stretches are looked for when a row's source row changes at most every ten pixels; shorter
// stretches take longer to find than their pixels take to map one by one.
constexpr float kStretchSine = 0.1f;
// Stretches up to this long (30 bytes) move as two 16-byte moves.
constexpr int32_t kShortStretch = 10;

struct StretchFinder {
    const double* cx;             // cs * u by output column
    const double* cy;             // sn * u by output column
    const int32_t* columnOffsets; // by turned column, from columns.first
    const int32_t* rowOffsets;    // by turned row, from rows.first
    const int32_t* columnSteps;   // by turned column: how many columns from it on step by one pixel
    double slip;                  // 1 - cs: how fast X - j falls
    double sine;                  // sn: how fast Y falls
    double slipRate;              // 1 / (1 - cs), 0 when cs is 1
    double rowRate;               // 1 / |sn|, 0 when sn is 0

    // The stretch that starts at column j of the row with terms x and y, at most `most` pixels
    // long: its length, and the byte offset of its first source pixel in *offset.
    int32_t Find(double x, double y, int32_t j, int32_t most, int32_t* offset) const {
        const double xa = x + cx[j] + 0.5;
        const double ya = y - cy[j] + 0.5;
        const int32_t k = static_cast<int32_t>(xa);
        const int32_t q = static_cast<int32_t>(ya);
        *offset = rowOffsets[q] + columnOffsets[k];
        const double fx = xa - k;
        const double fy = ya - q;
        constexpr double m = kStretchMargin;
        // How far the fractions may move: down to 2m for X, to 2m or 1 - 2m for Y.
        double room = most - 1;
        if (slipRate > 0.0) room = std::min(room, (fx - 2 * m) * slipRate);
        if (rowRate > 0.0) room = std::min(room, (sine > 0.0 ? fy - 2 * m : 1.0 - 2 * m - fy) * rowRate);
        const int32_t extra = std::min(static_cast<int32_t>(std::max(room, 0.0)), columnSteps[k] - 1);
        const double fxe = fx - slip * extra;
        const double fye = fy - sine * extra;
        const bool sure = (fx >= m) & (fx <= 1.0 - m) & (fy >= m) & (fy <= 1.0 - m) &
                          (fxe >= 2 * m) & (fye >= 2 * m) & (fye <= 1.0 - 2 * m);
        return sure ? extra + 1 : 1;
    }
};

// For each turned column c of `columns`, how many columns from c on have offsets one pixel
// apart (c itself included), indexed from columns.first.
std::vector<int32_t> ColumnSteps(const AxisMap& columns) {
    const size_t count = columns.offsets.size();
    std::vector<int32_t> steps(count, 1);
    for (size_t c = count - 1; c-- > 0;) {
        if (columns.offsets[c + 1] == columns.offsets[c] + 3) steps[c] = steps[c + 1] + 1;
    }
    return steps;
}

// Copies the 3-byte source pixel at `offset` to `out`: when `wide`, as four bytes that start
// `lead` bytes (0 or 1) before the pixel, the extra byte landing where the caller writes again.
inline void GatherOne(uint8_t* out, const uint8_t* source, int32_t offset, bool wide, int lead) {
    const uint8_t* px = source + offset;
    if (wide) {
        uint32_t value;
        std::memcpy(&value, px - lead, 4);
        std::memcpy(out - lead, &value, 4);
    } else {
        out[0] = px[0];
        out[1] = px[1];
        out[2] = px[2];
    }
}

// Fills buffers[t] with the sources of columns from[t]..stop[t] - 1 of the tile's rows t, with
// row terms rowX[t] and rowY[t], stretch by stretch; when kAsk, asks for the source `ahead`
// bytes past each stretch.
template <bool kAsk>
void WalkStretches(const StretchFinder f, const double* rowX, const double* rowY,
                   const int32_t* from, const int32_t* stop, int32_t tileRows,
                   uint8_t (*buffers)[kTileColumns * 3 + 32], const uint8_t* source,
                   int32_t lastWholeMove, intptr_t ahead) {
    int32_t next[kTileRows];
    for (int32_t t = 0; t < tileRows; ++t) next[t] = from[t];
    for (bool more = true; more;) {
        more = false;
        for (int32_t t = 0; t < tileRows; ++t) {
            const int32_t j = next[t];
            if (j >= stop[t]) continue;
            int32_t offset;
            const int32_t length = f.Find(rowX[t], rowY[t], j, stop[t] - j, &offset);
            if (kAsk) {
                // Only a hint, which never faults: the address is reckoned as a number.
                __builtin_prefetch(reinterpret_cast<const void*>(
                    reinterpret_cast<uintptr_t>(source) + static_cast<uintptr_t>(offset + ahead)));
            }
            uint8_t* const to = buffers[t] + 3 * (j - from[t]);
            const uint8_t* const in = source + offset;
            if (length <= kShortStretch && offset <= lastWholeMove) {
                std::memcpy(to, in, 16);
                std::memcpy(to + 16, in + 16, 16);
            } else {
                CopyRun(to, in, static_cast<size_t>(length) * 3);
            }
            next[t] = j + length;
            more |= j + length < stop[t];
        }
    }
}

// Maps every output pixel (column j, row i from the top) of the band through the rotation with
// u = j + uShift and v = i + vShift. In each row the run of columns whose sources lie inside
// the photo shows those source pixels, blended over `background` with opacity s (s = 1: the
// source pixels themselves); every other pixel of the row is the background's. That is what a
// whole-frame copy of the background, the source pixels copied over it and the run blended
// with the background leave, but the background is copied only around the runs, and a blended
// run's source pixels are gathered into a small buffer and blended from there, so that each
// output byte is written once.
//
// The turned coordinate xr = round(rowX + cs u) never decreases along a row when cs >= 0 and
// never increases when cs < 0 (cs u is exact in double and monotone in u, and adding a fixed
// term, adding 0.5 and truncating all keep the order); likewise yr = round(rowY - sn u). So
// the columns whose xr and yr both lie in the photo's ranges form a single run.
void DrawTurned(const TransitionEffect& fx, const Rotation& r, int32_t uShift, int32_t vShift,
                const AxisMap& columns, const AxisMap& rows, const uint8_t* source,
                const uint8_t* background, float s, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const size_t stride = static_cast<size_t>(w) * 3;
    if (columns.first > columns.last || rows.first > rows.last) {
        fx.CopyBand(outFrame, background);
        return;
    }
    const bool blend = s != 1.0f;
    const bool fourLanes = UseFourLanes();
    const RowWeight weight = PrepareRowWeight(s);
    // Between three quarters of a turn and a full one (sn < 0 < cs) the sources along a row lie
    // on rows ever closer to the frame's start in memory; gathered from the run's far end, they
    // are read at rising addresses, which takes about a third less time for a 1080p SpinIn step
    // at p = 0.98. The order does not change what is gathered.
    const bool backward = r.sn < 0.0f && r.cs > 0.0f;
    const double cs = r.cs;
    const double sn = r.sn;
    std::vector<double> colX(static_cast<size_t>(w)), colY(static_cast<size_t>(w));
    for (int32_t j = 0; j < w; ++j) {
        const int32_t u = j + uShift;
        colX[static_cast<size_t>(j)] = cs * u;
        colY[static_cast<size_t>(j)] = sn * u;
    }
    const double* cx = colX.data();
    const double* cy = colY.data();
    const int32_t* columnOffsets = columns.offsets.data() - columns.first;
    const int32_t* rowOffsets = rows.offsets.data() - rows.first;
    // A four-byte move may read the byte after a source pixel unless it is the frame's last.
    const int32_t wideLimit = static_cast<int32_t>(fx.FrameBytes()) - 4;
    // A blended run asks for the source pixels that the row kAheadRows further down will read
    // (as far as the turn and the scale move them), so that they arrive long before they are
    // needed: the turned photo is read along slanted lines, which the processor does not foresee.
    // Only a hint, which never faults (past the frame's edges too): the address is reckoned as
    // a number.
    const double aheadRows = std::min(kAheadRows / (s > 0.0f ? static_cast<double>(s) : 1.0),
                                      static_cast<double>(h));
    const intptr_t ahead = static_cast<intptr_t>(3 * std::llround(r.sn * aheadRows) -
                                                 static_cast<int64_t>(stride) * std::llround(r.cs * aheadRows));
    const uintptr_t sourceAt = reinterpret_cast<uintptr_t>(source);
    const auto askAhead = [&](int32_t offset) {
        __builtin_prefetch(reinterpret_cast<const void*>(
            sourceAt + static_cast<uintptr_t>(static_cast<intptr_t>(offset) + ahead)));
    };
    const bool byStretches = r.cs > 0.0f && std::fabs(r.sn) <= kStretchSine;
    // A short stretch's two 16-byte moves stay inside the source frame from here down.
    const int32_t lastWholeMove = static_cast<int32_t>(fx.FrameBytes()) - 32;
    const std::vector<int32_t> columnSteps = byStretches ? ColumnSteps(columns) : std::vector<int32_t>();
    StretchFinder stretches{};
    if (byStretches) {
        stretches = {cx, cy, columnOffsets, rowOffsets, columnSteps.data() - columns.first,
                     1.0 - cs, sn, r.cs < 1.0f ? 1.0 / (1.0 - cs) : 0.0,
                     r.sn != 0.0f ? 1.0 / std::fabs(sn) : 0.0};
    }

    double rowX[kTileRows], rowY[kTileRows];
    int32_t runStart[kTileRows], runEnd[kTileRows];
    int32_t xs[kTileColumns], ys[kTileColumns], offsets[kTileColumns];
    uint8_t gatheredBytes[kTileColumns * 3 + 2];
    uint8_t* const gathered = gatheredBytes + 1;
    // A tile of a small turn, stretch by stretch into one buffer per row, then blended into the
    // output or copied there. The tile's rows take turns, one stretch each: where a stretch
    // ends depends on where it starts, so the stretches of one row follow one another, while
    // those of different rows proceed side by side. A stretch of up to kShortStretch pixels
    // moves as two 16-byte moves whatever its length (the same moves for every stretch, none of
    // them mispredicted); the bytes past its end are overwritten by the stretches after it or
    // lie past the row's part of the tile, in the buffer's spare bytes.
    uint8_t stretchBytes[kTileRows][kTileColumns * 3 + 32];
    const auto DrawStretches = [&](int32_t c0, int32_t i0, int32_t tileRows) {
        int32_t from[kTileRows], stop[kTileRows];
        for (int32_t t = 0; t < tileRows; ++t) {
            from[t] = std::max(runStart[t], c0);
            stop[t] = std::min(runEnd[t], c0 + kTileColumns);
        }
        if (blend) {
            WalkStretches<true>(stretches, rowX, rowY, from, stop, tileRows, stretchBytes, source,
                                lastWholeMove, static_cast<intptr_t>(ahead));
        } else {
            WalkStretches<false>(stretches, rowX, rowY, from, stop, tileRows, stretchBytes, source,
                                 lastWholeMove, 0);
        }
        for (int32_t t = 0; t < tileRows; ++t) {
            if (from[t] >= stop[t]) continue;
            const size_t at = static_cast<size_t>(h - 1 - (i0 + t)) * stride +
                              static_cast<size_t>(from[t]) * 3;
            const size_t count = static_cast<size_t>(stop[t] - from[t]) * 3;
            if (blend) {
                BlendBytes(outFrame + at, background + at, stretchBytes[t], weight, count);
            } else {
                CopyRun(outFrame + at, stretchBytes[t], count);
            }
        }
    };
    // Rows from the top i = H - 1 - y for the band's memory rows y.
    const int32_t firstRow = h - fx.BandEnd();
    const int32_t endRow = h - fx.BandBegin();
    for (int32_t i0 = firstRow; i0 < endRow; i0 += kTileRows) {
        const int32_t tileRows = std::min(kTileRows, endRow - i0);
        int32_t bandStart = w, bandEnd = 0;
        for (int32_t t = 0; t < tileRows; ++t) {
            const int32_t v = i0 + t + vShift;
            const float cv = static_cast<float>(cs * v);  // cs * v rounded to single
            const double x = r.l + sn * v;
            const double y = r.m + static_cast<double>(cv);
            const auto turnedX = [&](int32_t j) { return static_cast<int32_t>(x + cx[j] + 0.5); };
            const auto turnedY = [&](int32_t j) { return static_cast<int32_t>(y - cy[j] + 0.5); };
            int32_t j0 = 0, j1 = w;
            ClipRun(turnedX, r.cs >= 0.0f, columns.first, columns.last, j0, j1);
            ClipRun(turnedY, r.sn <= 0.0f, rows.first, rows.last, j0, j1);
            rowX[t] = x;
            rowY[t] = y;
            runStart[t] = j0;
            runEnd[t] = j1;
            // The background around the run.
            const size_t rowAt = static_cast<size_t>(h - 1 - (i0 + t)) * stride;
            const size_t runAt = static_cast<size_t>(j0 < j1 ? j0 : w) * 3;
            const size_t afterAt = static_cast<size_t>(j0 < j1 ? j1 : w) * 3;
            std::memcpy(outFrame + rowAt, background + rowAt, runAt);
            std::memcpy(outFrame + rowAt + afterAt, background + rowAt + afterAt, stride - afterAt);
            if (j0 < j1) {
                bandStart = std::min(bandStart, j0);
                bandEnd = std::max(bandEnd, j1);
            }
        }
        for (int32_t c0 = bandStart; c0 < bandEnd; c0 += kTileColumns) {
            if (byStretches) {
                DrawStretches(c0, i0, tileRows);
                continue;
            }
            for (int32_t t = 0; t < tileRows; ++t) {
                const int32_t j0 = std::max(runStart[t], c0);
                const int32_t j1 = std::min(runEnd[t], c0 + kTileColumns);
                if (j0 >= j1) continue;
                const double x = rowX[t];
                const double y = rowY[t];
                const int32_t n = j1 - j0;
                const size_t at = static_cast<size_t>(h - 1 - (i0 + t)) * stride +
                                  static_cast<size_t>(j0) * 3;
                const double* cxj = cx + j0;
                const double* cyj = cy + j0;
                if (fourLanes) {
                    TurnRunFour(x, y, cxj, cyj, n, xs, ys);
                } else {
                    TurnRunPlain(x, y, cxj, cyj, n, xs, ys);
                }
                // Along the run xs and ys are monotone, and so are the column and row offsets they
                // look up: the run's offsets lie between the sums of those at its two ends.
                const int32_t columnFirst = columnOffsets[xs[0]];
                const int32_t columnLast = columnOffsets[xs[n - 1]];
                const int32_t rowFirst = rowOffsets[ys[0]];
                const int32_t rowLast = rowOffsets[ys[n - 1]];
                const bool endsBeforeLastByte =
                    std::max(columnFirst, columnLast) + std::max(rowFirst, rowLast) <= wideLimit;
                const auto offsetAt = [&](int32_t k) {
                    return rowOffsets[ys[k]] + columnOffsets[xs[k]];
                };
                if (blend) {
                    // The source pixels side by side in a buffer of their own (each offset found
                    // as its pixel moves), then blended with the background straight into the
                    // output. They move four bytes wide (the buffer has a byte to spare at either
                    // end): forward with the byte after each pixel, backward with the byte before
                    // it, which the next pixel moved overwrites.
                    // When the bounds keep every move inside the frame, the pixels move four at
                    // a time without a check each.
                    if (!backward) {
                        int32_t k = 0;
                        if (endsBeforeLastByte) {
                            static_assert(kAheadEvery == 4, "one ask for every four pixels");
                            for (; k + 4 <= n; k += 4) {
                                const int32_t o0 = offsetAt(k), o1 = offsetAt(k + 1);
                                const int32_t o2 = offsetAt(k + 2), o3 = offsetAt(k + 3);
                                askAhead(o0);
                                GatherOne(gathered + 3 * k, source, o0, true, 0);
                                GatherOne(gathered + 3 * k + 3, source, o1, true, 0);
                                GatherOne(gathered + 3 * k + 6, source, o2, true, 0);
                                GatherOne(gathered + 3 * k + 9, source, o3, true, 0);
                            }
                        }
                        for (; k < n; ++k) {
                            const int32_t o = offsetAt(k);
                            if (k % kAheadEvery == 0) askAhead(o);
                            GatherOne(gathered + 3 * k, source, o, o <= wideLimit, 0);
                        }
                    } else {
                        int32_t k = n - 1;
                        if (std::min(columnFirst, columnLast) + std::min(rowFirst, rowLast) >= 1) {
                            for (; k >= 3; k -= 4) {
                                const int32_t o0 = offsetAt(k), o1 = offsetAt(k - 1);
                                const int32_t o2 = offsetAt(k - 2), o3 = offsetAt(k - 3);
                                askAhead(o3);
                                GatherOne(gathered + 3 * k, source, o0, true, 1);
                                GatherOne(gathered + 3 * k - 3, source, o1, true, 1);
                                GatherOne(gathered + 3 * k - 6, source, o2, true, 1);
                                GatherOne(gathered + 3 * k - 9, source, o3, true, 1);
                            }
                        }
                        for (; k >= 0; --k) {
                            const int32_t o = offsetAt(k);
                            if (k % kAheadEvery == 0) askAhead(o);
                            GatherOne(gathered + 3 * k, source, o, o >= 1, 1);
                        }
                    }
                    BlendBytes(outFrame + at, background + at, gathered, weight, static_cast<size_t>(n) * 3);
                    continue;
                }
                // Each source pixel asked for from memory as soon as its offset is known: asked for
                // ahead, the pixels of a stretch arrive together instead of one after the other.
                for (int32_t k = 0; k < n; ++k) {
                    offsets[k] = rowOffsets[ys[k]] + columnOffsets[xs[k]];
                    __builtin_prefetch(source + offsets[k]);
                }
                // Every pixel but the row run's last is followed by one this loop writes later,
                // so it may be written four bytes wide, reading the byte after its source pixel
                // unless that is the frame's last.
                uint8_t* const first = outFrame + at;
                const int32_t wide = j1 < runEnd[t] ? n : n - 1;
                int32_t k = 0;
                if (endsBeforeLastByte) {
                    for (; k < wide; ++k) GatherOne(first + 3 * k, source, offsets[k], true, 0);
                }
                for (; k < n; ++k) {
                    GatherOne(first + 3 * k, source, offsets[k], k < wide && offsets[k] <= wideLimit, 0);
                }
            }
        }
    }
}

// The spins: `source` reduced to scale s toward the top-left corner and turned by `degrees`,
// blended with opacity s over `background`: each channel trunc((1 - s) * background +
// s * source), in double from the single s.
void Spin(const TransitionEffect& fx, int32_t degrees, float s, const uint8_t* background,
          const uint8_t* source, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const int32_t stride = w * 3;
    const Rotation r = MakeRotation(degrees, w, h);
    const AxisMap columns = ScaledAxis(s, w, 0, 3);
    const AxisMap rows = ScaledAxis(s, h, (h - 1) * stride, -stride);
    DrawTurned(fx, r, (r.bw - w) / 2, (r.bh - h) / 2, columns, rows, source, background, s,
               outFrame);
}

}  // namespace

// Effect 14: the old photo turns a quarter turn clockwise while it slides off toward the top
// right, uncovering the new photo.
void TurnAway(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const int32_t degrees = static_cast<int32_t>(fx.elapsed * 90 / fx.duration);
    const Rotation r = MakeRotation(degrees, w, h);

    // The turned photo moves right by sn (W + H) / 2 and up by sqrt(Nt^2 - O^2) - H / 2, with
    // Nt half the frame diagonal and O the distance of W / 2 from the horizontal shift.
    const double lx = static_cast<double>(r.sn) * (w + h) * 0.5;
    const float lxSingle = static_cast<float>(lx);
    const int32_t halfDiagonal =
        static_cast<int32_t>(std::sqrt(static_cast<double>((h / 2) * (h / 2) + (w / 2) * (w / 2))));
    const int32_t o = std::abs(static_cast<int32_t>(w / 2 - static_cast<double>(lxSingle)));
    // On frames much narrower than tall (1 x 9, 3 x 5) o can pass the half diagonal near the
    // end of the turn; the square root of the negative difference is taken as 0.
    const int32_t d = std::max(halfDiagonal * halfDiagonal - o * o, 0);
    const int32_t shiftUp = static_cast<int32_t>(std::sqrt(static_cast<double>(d))) - h / 2;

    const int32_t stride = w * 3;
    DrawTurned(fx, r, (r.bw - w) / 2 - static_cast<int32_t>(lx), (r.bh - h) / 2 + shiftUp,
               DirectAxis(w, 0, 3), DirectAxis(h, (h - 1) * stride, -stride), oldFrame, newFrame,
               1.0f, outFrame);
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
