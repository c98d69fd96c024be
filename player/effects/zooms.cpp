// Zooms and stretches: one photo scaled (without rotation) over a whole-frame copy of the
// other. Every output pixel of the covered rectangle is found by inverse mapping: offset j
// inside the rectangle shows source offset trunc(j / k + 0.5) for the scale k of its axis.
//
// Rows are counted from the top of the picture here: row r from the top is memory row
// H - 1 - r.
//
// The scales and opacities are single precision; everything that combines them with sizes,
// offsets and channels (the sizes k * W + 0.5, the quotients j / k + 0.5, the blends) is
// computed in double from the single value.
//
// The source column of an output column depends on the column alone and the source row on
// the row alone, so both are computed once per call (columns) or once per row instead of once
// per pixel; the values are the same divisions in the same precision.

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/effects/effects.h"
#include "player/effects/row_blend.h"

namespace slide::effects {

namespace {

// Where the scaled photo lies and which part of the source it shows.
struct ScaledRectangle {
    int32_t top = 0;   // first output row, counted from the top
    int32_t left = 0;  // first output column
    int32_t rows = 0;
    int32_t cols = 0;
    float kx = 1.0f;  // horizontal scale
    float ky = 1.0f;  // vertical scale
    int32_t cx = 0;   // first source column
    int32_t cy = 0;   // first source row, counted from the top
};

// The source offset that output offset `j` of the rectangle shows at scale k.
inline int32_t ScaledOffset(int32_t j, float k) {
    return static_cast<int32_t>(j / static_cast<double>(k) + 0.5);
}

// trunc(size * k + 0.5): the number of rows or columns a scale k gives.
inline int32_t ScaledSize(int32_t size, float k) {
    return static_cast<int32_t>(size * static_cast<double>(k) + 0.5);
}

// The mean stretch of consecutive source pixels, in pixels, from which a row is copied stretch
// by stretch rather than pixel by pixel.
constexpr int32_t kStretchPixels = 8;

// Copies the pixels src + offsets[j] (j < count) to consecutive pixels of out. The first
// `wide` of them (fewer than count) move as four bytes: the byte after each lies in the source
// row and the next pixel of out overwrites it.
inline void GatherRun(uint8_t* out, const uint8_t* src, const int32_t* offsets, int32_t count,
                      int32_t wide) {
    int32_t j = 0;
    for (; j + 4 <= wide; j += 4) {
        uint32_t v0, v1, v2, v3;
        std::memcpy(&v0, src + offsets[j], 4);
        std::memcpy(&v1, src + offsets[j + 1], 4);
        std::memcpy(&v2, src + offsets[j + 2], 4);
        std::memcpy(&v3, src + offsets[j + 3], 4);
        std::memcpy(out, &v0, 4);
        std::memcpy(out + 3, &v1, 4);
        std::memcpy(out + 6, &v2, 4);
        std::memcpy(out + 9, &v3, 4);
        out += 12;
    }
    for (; j < wide; ++j) {
        std::memcpy(out, src + offsets[j], 4);
        out += 3;
    }
    for (; j < count; ++j) {
        const uint8_t* s = src + offsets[j];
        out[0] = s[0];
        out[1] = s[1];
        out[2] = s[2];
        out += 3;
    }
}

// Draws the band's rows of outFrame: the rectangle over `background`. With `position` ==
// nullptr each covered pixel is a copy of its source pixel; otherwise each channel becomes
// trunc(a * (1 - f) + s * f) (in double, from the single f), with a the pixel of `position` at
// the output position and s the source pixel. Pixels outside the rectangle, and those whose
// source lies outside the photo, are copies of `background`. Each output byte is written once:
// the background only where the rectangle leaves it showing.
void DrawScaled(const TransitionEffect& fx, const ScaledRectangle& r, const uint8_t* source,
                const uint8_t* position, float f, const uint8_t* background, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const size_t stride = static_cast<size_t>(w) * 3;
    const int32_t bandBegin = fx.BandBegin();
    const int32_t bandEnd = fx.BandEnd();
    // Copies the memory rows [first, end) of the background.
    const auto copyRows = [&](int32_t first, int32_t end) {
        if (end > first) {
            const size_t at = static_cast<size_t>(first) * stride;
            std::memcpy(outFrame + at, background + at, static_cast<size_t>(end - first) * stride);
        }
    };
    if (r.rows <= 0 || r.cols <= 0) {
        copyRows(bandBegin, bandEnd);
        return;
    }

    // A blend of weight 1 gives the source channel exactly (a * 0 + s * 1 == s).
    if (position != nullptr && f == 1.0f) position = nullptr;
    const RowWeight weight = position != nullptr ? PrepareRowWeight(f) : RowWeight{};

    // Source byte offsets of the covered columns. The source column never decreases with j,
    // so the columns whose source is inside the photo form one run [firstCol, firstCol + n).
    std::vector<int32_t> offsets;
    offsets.reserve(static_cast<size_t>(r.cols));
    int32_t firstCol = -1;
    for (int32_t j = 0; j < r.cols; ++j) {
        const int32_t sc = r.cx + ScaledOffset(j, r.kx);
        if (sc >= 0 && sc < w) {
            if (firstCol < 0) firstCol = j;
            offsets.push_back(sc * 3);
        } else if (firstCol >= 0) {
            break;
        }
    }
    if (firstCol < 0) {
        copyRows(bandBegin, bandEnd);
        return;
    }
    const int32_t count = static_cast<int32_t>(offsets.size());
    const size_t runBytes = static_cast<size_t>(count) * 3;
    const size_t colByte = static_cast<size_t>(r.left + firstCol) * 3;
    const size_t runEnd = colByte + runBytes;
    // Non-decreasing offsets that span exactly the run are consecutive source pixels.
    const bool consecutive = offsets.back() - offsets.front() == (count - 1) * 3;
    // Near scale 1 the covered columns show long stretches of consecutive source pixels (one
    // skipped or repeated in between): then each stretch moves as one block.
    std::vector<int32_t> stretchStarts;  // first column of each stretch, then count
    if (!consecutive) {
        stretchStarts.push_back(0);
        for (int32_t j = 1; j < count; ++j) {
            if (offsets[j] != offsets[j - 1] + 3) stretchStarts.push_back(j);
        }
        stretchStarts.push_back(count);
        if (static_cast<int64_t>(stretchStarts.size() - 1) * kStretchPixels > count) {
            stretchStarts.clear();
        }
    }
    // Every pixel but the last moves as four bytes, except in the top row of the photo (the
    // frame's last row), whose last pixel has no byte after it: there the pixels showing it
    // move as three bytes.
    const int32_t lastOffset = (w - 1) * 3;
    const int32_t wideInTopRow = static_cast<int32_t>(
        std::lower_bound(offsets.begin(), offsets.end() - 1, lastOffset) - offsets.begin());

    std::vector<uint8_t> gathered(position != nullptr ? runBytes : 0);
    const uint8_t* previousOut = nullptr;  // output run of the row before
    int32_t previousSr = -1;             // its source row, -1 if none
    // Rectangle rows i lie in memory rows H - 1 - (top + i); only the band's are drawn, and
    // the band's rows above and below the rectangle show the background.
    const int32_t firstRow = std::max(0, h - bandEnd - r.top);
    const int32_t endRow = std::min(r.rows, h - bandBegin - r.top);
    if (endRow <= firstRow) {
        copyRows(bandBegin, bandEnd);
        return;
    }
    copyRows(bandBegin, h - r.top - endRow);
    copyRows(h - r.top - firstRow, bandEnd);
    for (int32_t i = firstRow; i < endRow; ++i) {
        const int32_t sr = r.cy + ScaledOffset(i, r.ky);
        const int32_t memoryRow = h - 1 - (r.top + i);
        if (sr < 0 || sr >= h) {
            copyRows(memoryRow, memoryRow + 1);
            previousSr = -1;
            continue;
        }
        const size_t rowStart = static_cast<size_t>(memoryRow) * stride;
        std::memcpy(outFrame + rowStart, background + rowStart, colByte);
        std::memcpy(outFrame + rowStart + runEnd, background + rowStart + runEnd, stride - runEnd);
        const size_t outRow = rowStart + colByte;
        if (position != nullptr && f == 0.0f) {
            // A blend of weight 0 gives the position channel exactly (a * 1 + s * 0 == a).
            std::memcpy(outFrame + outRow, position + outRow, runBytes);
            continue;
        }
        if (sr != previousSr) {  // an enlarged photo repeats source rows: gather each once
            const uint8_t* srcRow = source + static_cast<size_t>(h - 1 - sr) * stride;
            uint8_t* target = position == nullptr ? outFrame + outRow : gathered.data();
            if (consecutive) {
                std::memcpy(target, srcRow + offsets.front(), runBytes);
            } else if (!stretchStarts.empty()) {
                for (size_t k = 0; k + 1 < stretchStarts.size(); ++k) {
                    const int32_t j = stretchStarts[k];
                    std::memcpy(target + static_cast<size_t>(j) * 3, srcRow + offsets[j],
                                static_cast<size_t>(stretchStarts[k + 1] - j) * 3);
                }
            } else {
                GatherRun(target, srcRow, offsets.data(), count,
                          sr == 0 ? wideInTopRow : count - 1);
            }
        } else if (position == nullptr) {
            std::memcpy(outFrame + outRow, previousOut, runBytes);
        }
        if (position != nullptr) {
            BlendBytes(outFrame + outRow, position + outRow, gathered.data(), weight, runBytes);
        }
        previousSr = sr;
        previousOut = outFrame + outRow;
    }
}

// First source column (or row) of a photo of `size` enlarged to `scaled`: the visible part is
// centred.
inline int32_t CentredStart(int32_t size, int32_t scaled) {
    const int64_t shown = static_cast<int64_t>(size) * size / scaled;
    return static_cast<int32_t>((size - shown - 1) / 2);
}

// The photo enlarged by kx and ky (each at least 1) about the centre of the frame, cropped to
// the frame. At scale 1 an axis starts at 0, which is what CentredStart gives there.
ScaledRectangle CentredEnlargement(int32_t w, int32_t h, float kx, float ky) {
    const int32_t wk = ScaledSize(w, kx);
    const int32_t hk = ScaledSize(h, ky);
    ScaledRectangle r;
    r.rows = std::min(hk, h);
    r.cols = std::min(wk, w);
    r.kx = kx;
    r.ky = ky;
    if (kx != 1.0f) r.cx = CentredStart(w, wk);
    if (ky != 1.0f) r.cy = CentredStart(h, hk);
    return r;
}

}  // namespace

// Effect 9: the new photo at scale p grows out of the bottom-left corner.
void CornerZoomIn(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                  const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const float k = static_cast<float>(fx.Progress());
    ScaledRectangle r;
    r.rows = std::min(ScaledSize(h, k), h);
    r.cols = std::min(ScaledSize(w, k), w);
    if (r.rows <= 0 || r.cols <= 0) {  // scale 0: nothing covered, nothing divided
        fx.CopyBand(outFrame, oldFrame);
        return;
    }
    r.top = h - r.rows;  // the rectangle sits on the bottom edge
    r.kx = k;
    r.ky = k;
    DrawScaled(fx, r, newFrame, nullptr, 0.0f, oldFrame, outFrame);
}

// Effect 13: the old photo shrinks toward the centre while it fades out.
void ShrinkAway(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const double p = fx.Progress();
    const float k = (1.0 - p > 0.01) ? static_cast<float>(1.0 - p) : 0.01f;
    const float opacity = static_cast<float>(1.0 - p);
    ScaledRectangle r;
    r.rows = ScaledSize(h, k);
    r.cols = ScaledSize(w, k);
    r.top = (h - r.rows) / 2;
    r.left = (w - r.cols) / 2;
    r.kx = k;
    r.ky = k;
    DrawScaled(fx, r, oldFrame, newFrame, opacity, newFrame, outFrame);
}

// Effect 27: the old photo grows to twice its size about its centre, opaque for the first
// half, fading out during the second half.
void MagnifyAway(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const double elapsed = fx.elapsed;
    const double duration = fx.duration;
    const float opacity =
        duration * 0.5 >= elapsed
            ? 1.0f
            : static_cast<float>(1.0 - (elapsed - duration * 0.5) * 2 / duration);
    const float k = static_cast<float>(fx.Progress() + 1.0);
    const ScaledRectangle r = CentredEnlargement(w, h, k, k);
    DrawScaled(fx, r, oldFrame, newFrame, opacity, oldFrame, outFrame);
}

// Effect 28: the new photo, enlarged twice, fades in during the first half and shrinks back
// to its normal size by the end.
void SettleIn(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const double elapsed = fx.elapsed;
    const double duration = fx.duration;
    const float opacity =
        duration * 0.5 > elapsed ? static_cast<float>(elapsed * 2 / duration) : 1.0f;
    const float k = static_cast<float>(2.0 - fx.Progress());
    const ScaledRectangle r = CentredEnlargement(w, h, k, k);
    DrawScaled(fx, r, newFrame, oldFrame, opacity, oldFrame, outFrame);
}

// Effects 31 (variant 0, horizontal) and 32 (variant 1, vertical): the new photo, stretched to
// twice its width or height, fades in during the first half and relaxes to its normal shape.
void StretchIn(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
               const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const double elapsed = fx.elapsed;
    const double duration = fx.duration;
    const float stretch = static_cast<float>(2.0 - fx.Progress());
    const float kx = variant == 0 ? stretch : 1.0f;
    const float ky = variant == 0 ? 1.0f : stretch;
    const float opacity =
        elapsed < duration * 0.5 ? static_cast<float>(elapsed * 2 / duration) : 1.0f;
    const ScaledRectangle r = CentredEnlargement(w, h, kx, ky);
    DrawScaled(fx, r, newFrame, oldFrame, opacity, oldFrame, outFrame);
}

}  // namespace slide::effects
