// Slides and squeezes: output pixels are plain copies of source pixels from other positions,
// nothing is blended.
//
// The two slides move whole rows. The squeeze and the swinging door map every output pixel
// back to a source pixel through a scale factor and round the source coordinate to the nearest
// pixel; their rows are counted from the top of the picture (row r from the top is memory row
// H - 1 - r). A source index is used only when it lies inside the frame, and a zero scale puts
// every source out of range instead of dividing by it.

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A hint to fetch the cache line at p ahead of its use; no effect on any result.
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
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
    for (int32_t y = fx.BandBegin(); y < fx.BandEnd(); ++y) {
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
    for (int32_t y = fx.BandBegin(); y < fx.BandEnd(); ++y) {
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
    // The two scales and the row number t are held in single precision; everything that
    // combines them (products, differences, quotients, the + 0.5) is double.
    const float e = static_cast<float>(p);
    const float f = static_cast<float>(1.0 - p);
    const double oldScale = f;
    const double newScale = e;
    const double hf = h * oldScale;
    const size_t rowBytes = static_cast<size_t>(fx.GetWidth()) * 3;
    for (int32_t t = h - fx.BandEnd(); t < h - fx.BandBegin(); ++t) {
        const double tf = static_cast<float>(t);
        int32_t source = 0;
        const uint8_t* src = nullptr;
        if (f != 0.0f && TruncatedIndex(t / oldScale + 0.5, h, &source)) {
            src = Row(fx, oldFrame, h - 1 - source);
        } else if (e != 0.0f && TruncatedIndex((tf - hf) / newScale + 0.5, h, &source)) {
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
// are computed once per call. Per row, t / s is first taken as t times the reciprocal of s for
// all columns at once; that product differs from the quotient by far less than 1e-6, so only
// where it lies that close to a rounding boundary is the quotient itself computed, and every m
// is the quotient's. The same pass turns each m into the byte offset of the source pixel. Rows
// whose door takes few source rows (long runs of one m) find the ends of the runs instead, with
// the same exact m on either side of each end. Around the door the old photo is copied row by
// row, which leaves the same bytes as copying it whole first.
void SwingIn(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
             uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    const float pf = static_cast<float>(fx.Progress());
    if (pf == 0.0f) {  // no column of the new photo in range
        const size_t at = static_cast<size_t>(fx.BandBegin()) * rowBytes;
        std::memcpy(outFrame + at, oldFrame + at,
                    static_cast<size_t>(fx.BandEnd() - fx.BandBegin()) * rowBytes);
        return;
    }
    const float q = 1.0f - pf;

    // Columns x < covered map into the new photo: l grows with x. The byte offset of column l
    // is kept as a double too, for the offset arithmetic below (exact: far below 2^53).
    std::vector<int32_t> sourceColumn;
    std::vector<double> columnOffset;
    std::vector<double> scale;
    std::vector<double> inverse;
    sourceColumn.reserve(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) {
        int32_t l = 0;
        if (!TruncatedIndex(x / static_cast<double>(pf) + 0.5, w, &l)) break;
        const double s = 1.0 - x * static_cast<double>(q) / w;
        sourceColumn.push_back(l * 3);
        columnOffset.push_back(l * 3.0);
        scale.push_back(s);
        inverse.push_back(1.0 / s);
    }
    const int32_t covered = static_cast<int32_t>(sourceColumn.size());
    // Per row: the source row m of each column (scratch of the all-column pass), and the offset
    // of its pixel from the start of the new photo's top row, column l * 3 - m * rowBytes.
    std::vector<int32_t> sourceRow(static_cast<size_t>(covered));
    constexpr double kMargin = 1e-6;
    // Rows whose runs of one source row are this many columns long on average go run by run
    // (finding a run's end costs about as much as that many columns of the all-column pass).
    constexpr double kColumnsPerRun = 24;
    constexpr int32_t kBlockRows = 16;
    constexpr int32_t kStripColumns = 64;
    // Rounded rows at or beyond H + 1 are out of range anyway; capping them there keeps the
    // conversion defined and the cap (fraction 1/2) clear of the margin test.
    const double cap = h + 1.5;
    const double strideValue = static_cast<double>(rowBytes);
    const uint8_t* newTop = Row(fx, newFrame, h - 1);
    const uint8_t* lastWord = newFrame + fx.FrameBytes() - 3;  // a word from here would overrun

    // The lambdas below take copies of these pointers and values, which the compiler keeps in
    // registers (the byte stores of the gathers could otherwise alias anything they read
    // through a reference).
    const int32_t* column = sourceColumn.data();
    const double* inv = inverse.data();
    const double* scaleOf = scale.data();
    const double* lBytes = columnOffset.data();
    // The source row of column x in output row t, exactly as the quotient gives it.
    auto sourceRowAt = [=](double tt, int32_t x) {
        double v = tt * inv[x] + 0.5;
        v = v < cap ? v : cap;
        const int32_t m = static_cast<int32_t>(v);
        const double fraction = v - m;
        if (fraction < kMargin || fraction > 1.0 - kMargin) {
            return static_cast<int32_t>(std::min(tt / scaleOf[x] + 0.5, cap));
        }
        return m;
    };
    // Where s falls to t / (k - 1/2), so that t / s + 1/2 reaches k: x = (1 - t / (k - 1/2)) W /
    // (1 - p), estimated through the reciprocals of k - 1/2.
    const double columnsPerScale = w / static_cast<double>(q);
    std::vector<double> reciprocals(static_cast<size_t>(h) + 2);
    for (int32_t k = 1; k < h + 2; ++k) reciprocals[k] = 1.0 / (k - 0.5);
    const double* reciprocal = reciprocals.data();
    // Fills the source offsets of row t run by run and returns the door's end (the first column
    // out of range). The source row reaches k at the first column b with m(b) >= k: each b is
    // estimated on its own and then settled with the exact source rows on either side, and the
    // columns up to it take row k - 1.
    auto runOffsets = [=](double tt, int32_t* offsets) {
        const int32_t first = sourceRowAt(tt, 0);
        const int32_t last = std::min(sourceRowAt(tt, covered - 1), h);
        int32_t x = 0;
        for (int32_t k = first + 1; k <= last; ++k) {
            const double estimate = (1.0 - tt * reciprocal[k]) * columnsPerScale;
            int32_t b = covered;
            if (estimate < covered) b = estimate > x ? static_cast<int32_t>(estimate) : x;
            while (b > x && sourceRowAt(tt, b - 1) >= k) --b;
            while (b < covered && sourceRowAt(tt, b) < k) ++b;
            const int32_t rowOffset = (k - 1) * static_cast<int32_t>(rowBytes);
            for (int32_t i = x; i < b; ++i) offsets[i] = column[i] - rowOffset;
            x = b;
        }
        if (last < h) {
            const int32_t rowOffset = last * static_cast<int32_t>(rowBytes);
            for (int32_t i = x; i < covered; ++i) offsets[i] = column[i] - rowOffset;
            x = covered;
        }
        return x;
    };

    // Fills the source rows and offsets of row t for all columns at once and returns the door's
    // end. v = t / s + 1/2 is taken as the product, capped; m = trunc(v) is the quotient's unless
    // the fraction of v lies within the margin of 0 or 1 (v >= 1/2, so trunc is floor and the
    // fraction v - m is exact).
    auto columnOffsets = [=](double tt, int32_t* rows, int32_t* offsets) {
        bool nearBoundary = false;
        int32_t x = 0;
#if defined(__SSE2__)
        {
            const __m128d vt = _mm_set1_pd(tt);
            const __m128d vhalf = _mm_set1_pd(0.5);
            const __m128d vcap = _mm_set1_pd(cap);
            const __m128d vlow = _mm_set1_pd(kMargin);
            const __m128d vhigh = _mm_set1_pd(1.0 - kMargin);
            const __m128d vstride = _mm_set1_pd(strideValue);
            __m128d near = _mm_setzero_pd();
            for (; x + 2 <= covered; x += 2) {
                const __m128d v =
                    _mm_min_pd(_mm_add_pd(_mm_mul_pd(vt, _mm_loadu_pd(inv + x)), vhalf), vcap);
                const __m128i m = _mm_cvttpd_epi32(v);
                const __m128d md = _mm_cvtepi32_pd(m);
                const __m128d fraction = _mm_sub_pd(v, md);
                near = _mm_or_pd(near, _mm_or_pd(_mm_cmplt_pd(fraction, vlow),
                                                 _mm_cmpgt_pd(fraction, vhigh)));
                const __m128d offset = _mm_sub_pd(_mm_loadu_pd(lBytes + x), _mm_mul_pd(md, vstride));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(rows + x), m);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(offsets + x), _mm_cvttpd_epi32(offset));
            }
            nearBoundary = _mm_movemask_pd(near) != 0;
        }
#endif
        for (; x < covered; ++x) {
            double v = tt * inv[x] + 0.5;
            v = v < cap ? v : cap;
            const int32_t m = static_cast<int32_t>(v);
            const double fraction = v - m;
            nearBoundary = nearBoundary || fraction < kMargin || fraction > 1.0 - kMargin;
            rows[x] = m;
            offsets[x] = static_cast<int32_t>(lBytes[x] - m * strideValue);
        }
        if (nearBoundary) {
            for (x = 0; x < covered; ++x) {
                double v = tt * inv[x] + 0.5;
                v = v < cap ? v : cap;
                const double fraction = v - static_cast<int32_t>(v);
                if (fraction < kMargin || fraction > 1.0 - kMargin) {
                    rows[x] = static_cast<int32_t>(std::min(tt / scaleOf[x] + 0.5, cap));
                    offsets[x] = column[x] - rows[x] * static_cast<int32_t>(rowBytes);
                }
            }
        }
        // s falls with x, so the rows m rise with x: the covered part of a row is a prefix.
        return static_cast<int32_t>(std::lower_bound(rows, rows + covered, h) - rows);
    };

    // Copies the door's columns [x0, stop) of row t, stop short of the door's last pixel. Each
    // pixel moves as one 4-byte word whose last byte the next pixel overwrites. Only the top row
    // (m = 0 needs t = 0) can read the frame's last pixel, where a word would overrun: there
    // every source is checked.
    auto gather = [=](int32_t t, const int32_t* offsets, int32_t x0, int32_t stop) {
        uint8_t* dst = outFrame + static_cast<size_t>(h - 1 - t) * rowBytes + static_cast<size_t>(x0) * 3;
        int32_t x = x0;
        if (t == 0) {
            for (; x < stop; ++x, dst += 3) {
                const uint8_t* src = newTop + offsets[x];
                if (src < lastWord) {
                    std::memcpy(dst, src, 4);
                } else {
                    std::memcpy(dst, src, 3);
                }
            }
        } else {
            for (; x < stop; ++x, dst += 3) std::memcpy(dst, newTop + offsets[x], 4);
        }
    };
    // The door's last pixel as 3 bytes, then the old photo around the door.
    auto finish = [=](int32_t t, const int32_t* offsets, int32_t end) {
        const size_t rowStart = static_cast<size_t>(h - 1 - t) * rowBytes;
        uint8_t* out = outFrame + rowStart;
        if (end > 0) std::memcpy(out + static_cast<size_t>(end - 1) * 3, newTop + offsets[end - 1], 3);
        const size_t doorBytes = static_cast<size_t>(end) * 3;
        std::memcpy(out + doorBytes, oldFrame + rowStart + doorBytes, rowBytes - doorBytes);
    };
    // The rows go in blocks: the source offsets of a block's rows first, each row asking for
    // the lines its door reads (a few bytes each from many rows of the new photo, an order the
    // processor's own prefetching does not foresee), then the door strip by strip over all of
    // them, so that the new photo is read a few lines at a time from each of a few neighbouring
    // rows. Rows with few runs for their columns (t (1 / s - 1) source rows over the door) go
    // run by run; the others compute every column's source row at once.
    const int32_t tBegin = h - fx.BandEnd(), tEnd = h - fx.BandBegin();
    std::vector<int32_t> blockOffsets(static_cast<size_t>(kBlockRows) * static_cast<size_t>(covered));
    int32_t blockEnd[kBlockRows];
    for (int32_t t0 = tBegin; t0 < tEnd; t0 += kBlockRows) {
        const int32_t count = std::min(kBlockRows, tEnd - t0);
        int32_t widest = 0;
        for (int32_t r = 0; r < count; ++r) {
            const int32_t t = t0 + r;
            int32_t* offsets = blockOffsets.data() + static_cast<size_t>(r) * covered;
            if (t * (inv[covered - 1] - 1.0) * kColumnsPerRun < covered) {
                blockEnd[r] = runOffsets(t, offsets);
            } else {
                blockEnd[r] = columnOffsets(t, sourceRow.data(), offsets);
            }
            for (int32_t x = 0; x < blockEnd[r]; x += 8) Prefetch(newTop + offsets[x]);
            widest = std::max(widest, blockEnd[r]);
        }
        for (int32_t x0 = 0; x0 < widest; x0 += kStripColumns) {
            for (int32_t r = 0; r < count; ++r) {
                gather(t0 + r, blockOffsets.data() + static_cast<size_t>(r) * covered, x0,
                       std::min(x0 + kStripColumns, blockEnd[r] - 1));
            }
        }
        for (int32_t r = 0; r < count; ++r) {
            finish(t0 + r, blockOffsets.data() + static_cast<size_t>(r) * covered, blockEnd[r]);
        }
    }
}

}  // namespace slide::effects
