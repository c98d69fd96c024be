// Wipes and bands: the new photo replaces the old one in place behind one or more moving
// edges. Every output pixel comes from the same position of the two photos, as a copy or as a
// blend, and every pixel of outFrame is written.
//
// The weight of a pixel depends on its row only (SoftWipe up/down, BarnDoor rows,
// HorizontalBlinds), on its column only (SoftWipe left/right, BarnDoor columns,
// VerticalBlinds) or on both (DiagonalWipe). Row weights blend whole rows; column weights are
// gathered once into runs of equal kind, and each row then copies or blends those runs.

#include <algorithm>
#include <vector>

#include "player/effects/effects.h"
#include "player/effects/pixel_runs.h"

namespace slide::effects {

namespace {

// How a pixel that does not blend is written: "blend" moves the three colour bytes (a blend
// with weight 0 or 1), "copy" moves the whole pixel of bytesPerPixel bytes.
enum class SolidPixels { kBlend, kCopy };

// Renders a frame whose weight is a function of the column: weights[x] for every column.
void RenderColumnWeights(const TransitionEffect& fx, const std::vector<float>& weights,
                         SolidPixels solid, const uint8_t* oldFrame, const uint8_t* newFrame,
                         uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t bpp = fx.bytesPerPixel;

    // Runs of columns: all old, all new, or blended with per-column weights.
    enum class Kind { kOld, kNew, kBlend };
    struct Run {
        Kind kind;
        int32_t start;
        int32_t count;
    };
    auto kindOf = [](float f) { return f == 0.0f ? Kind::kOld : f == 1.0f ? Kind::kNew : Kind::kBlend; };
    std::vector<Run> runs;
    for (int32_t x = 0; x < w; ++x) {
        const Kind kind = kindOf(weights[x]);
        if (!runs.empty() && runs.back().kind == kind) {
            ++runs.back().count;
        } else {
            runs.push_back({kind, x, 1});
        }
    }
    // The weights of the blended columns of 3-byte pixels, prepared once for every row.
    ColumnBlend columnBlend(bpp == 3 ? w : 0);
    if (bpp == 3) {
        for (const Run& run : runs) {
            if (run.kind != Kind::kBlend) continue;
            for (int32_t x = run.start; x < run.start + run.count; ++x) columnBlend.Set(x, weights[x]);
        }
    }

    for (int32_t y = fx.BandBegin(); y < fx.BandEnd(); ++y) {
        const uint8_t* oldRow = fx.PixelAt(oldFrame, 0, y);
        const uint8_t* newRow = fx.PixelAt(newFrame, 0, y);
        uint8_t* outRow = fx.PixelAt(outFrame, 0, y);
        for (const Run& run : runs) {
            const size_t at = static_cast<size_t>(run.start) * bpp;
            switch (run.kind) {
                case Kind::kOld:
                case Kind::kNew: {
                    const uint8_t* src = (run.kind == Kind::kOld ? oldRow : newRow) + at;
                    if (solid == SolidPixels::kCopy) {
                        CopyPixels(outRow + at, src, run.count, bpp);
                    } else {
                        BlendPixels(outRow + at, oldRow + at, newRow + at, run.count, bpp,
                                    run.kind == Kind::kOld ? 0.0f : 1.0f);
                    }
                    break;
                }
                case Kind::kBlend:
                    if (bpp == 3) {
                        columnBlend.Blend(outRow, oldRow, newRow, run.start, run.start + run.count);
                    } else {
                        for (int32_t x = run.start; x < run.start + run.count; ++x) {
                            const size_t p = static_cast<size_t>(x) * bpp;
                            BlendPixel(outRow + p, oldRow + p, newRow + p, weights[x]);
                        }
                    }
                    break;
            }
        }
    }
}

// Renders a frame whose weight is a function of the row: weights[y] for every row.
void RenderRowWeights(const TransitionEffect& fx, const std::vector<float>& weights,
                      const uint8_t* oldFrame, const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    for (int32_t y = fx.BandBegin(); y < fx.BandEnd(); ++y) {
        BlendPixels(fx.PixelAt(outFrame, 0, y), fx.PixelAt(oldFrame, 0, y),
                    fx.PixelAt(newFrame, 0, y), w, fx.bytesPerPixel, weights[y]);
    }
}

}  // namespace

// A straight edge with a soft ramp of a = W / 15 rows or columns ahead of the new photo.
// Direction 0 rises from the bottom, 1 descends from the top, 2 enters from the left, 3 from
// the right. The edge position c counts whole rows (columns) covered: trunc(H x elapsed /
// duration), measured from the bottom (left) edge for directions 0 and 2 and from the top
// (right) edge for 1 and 3. The ramp lies on the rows (columns) just past c on the old side;
// with a = 0 (width below 15) the edge is hard.
void SoftWipe(const TransitionEffect& fx, int direction, const uint8_t* oldFrame,
              const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const int32_t a = w / 15;  // the ramp thickness comes from the width in every direction
    const bool byRows = direction == 0 || direction == 1;
    const bool fromStart = direction == 0 || direction == 2;  // bottom or left edge
    const int32_t extent = byRows ? h : w;
    const int32_t covered = static_cast<int32_t>(extent * fx.elapsed / fx.duration);
    const int32_t c = fromStart ? covered : extent - covered;

    std::vector<float> weights(static_cast<size_t>(extent));
    for (int32_t k = 0; k < extent; ++k) {
        float f;
        if (fromStart) {
            if (k > c) {
                f = 0.0f;
            } else if (k > c - a) {
                f = static_cast<float>(static_cast<double>(c - k) / a);
            } else {
                f = 1.0f;
            }
        } else {
            if (k > c) {
                f = 1.0f;
            } else if (k > c - a) {
                f = static_cast<float>(1.0 - static_cast<double>(c - k) / a);
            } else {
                f = 0.0f;
            }
        }
        weights[k] = f;
    }
    if (byRows) {
        RenderRowWeights(fx, weights, oldFrame, newFrame, outFrame);
    } else {
        RenderColumnWeights(fx, weights, SolidPixels::kBlend, oldFrame, newFrame, outFrame);
    }
}

// Bands of 30 rows counted from the bottom row; each fills from its lowest row upward. Row y
// is new once elapsed x 30 / duration exceeds y mod 30 (so every band's first row turns new as
// soon as elapsed > 0).
void HorizontalBlinds(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                      const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const double reach = fx.elapsed * 30 / fx.duration;
    for (int32_t y = fx.BandBegin(); y < fx.BandEnd(); ++y) {
        const uint8_t* src = reach > (y % 30) ? newFrame : oldFrame;
        CopyPixels(fx.PixelAt(outFrame, 0, y), fx.PixelAt(src, 0, y), w, fx.bytesPerPixel);
    }
}

// Bands of 30 columns counted from the left edge; each fills from its leftmost column.
void VerticalBlinds(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                    const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const double reach = fx.elapsed * 30 / fx.duration;
    std::vector<float> weights(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) weights[x] = (x % 30) < reach ? 1.0f : 0.0f;
    RenderColumnWeights(fx, weights, SolidPixels::kCopy, oldFrame, newFrame, outFrame);
}

// A diagonal edge parallel to the line from the top-left to the bottom-right corner, with a
// ramp of l = W / 30 rows on the old side. Variant 0 grows from the bottom-left corner,
// variant 1 from the top-right corner. For column x the edge lies at row
// o = g - (x H) / W (variant 0) or g - ((W - x) H) / W (variant 1), g = trunc(2 H p') with p'
// the progress in single precision; the row coordinate r is y (variant 0) or H - y (variant 1).
// r < o is new, o <= r <= o + l blends with f = 1 - (r - o) / l, farther is old.
//
// Along a row, r - o grows with x in variant 0 and shrinks with x in variant 1, so each row is
// one run of new pixels, one run of ramp pixels and one run of old pixels, found by binary
// search over the per-column edge rows.
void DiagonalWipe(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
                  const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const int32_t bpp = fx.bytesPerPixel;
    const float progress = static_cast<float>(fx.Progress());
    const int32_t g = static_cast<int32_t>(2.0 * h * static_cast<double>(progress));
    const int32_t l = w / 30;

    // Edge row per column, and the ramp weight per distance d = r - o in 0..l. With l = 0
    // (width below 30) the ramp is the edge row itself, at weight 1 as every ramp starts.
    std::vector<int64_t> edge(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) {
        const int64_t span = variant == 0 ? x : static_cast<int64_t>(w) - x;
        edge[x] = g - span * h / w;
    }
    std::vector<float> rampWeight(static_cast<size_t>(l) + 1);
    rampWeight[0] = 1.0f;
    for (int32_t d = 1; d <= l; ++d) {
        rampWeight[d] = static_cast<float>(1.0 - static_cast<double>(d) / l);
    }

    for (int32_t y = fx.BandBegin(); y < fx.BandEnd(); ++y) {
        const int64_t r = variant == 0 ? y : h - y;
        const uint8_t* oldRow = fx.PixelAt(oldFrame, 0, y);
        const uint8_t* newRow = fx.PixelAt(newFrame, 0, y);
        uint8_t* outRow = fx.PixelAt(outFrame, 0, y);
        // Pixel classes along the row: new (r < o), ramp (o <= r <= o + l), old (r > o + l).
        auto isNew = [&](int64_t o) { return r < o; };
        auto isOld = [&](int64_t o) { return r > o + l; };
        int32_t newStart, newEnd, oldStart, oldEnd;  // [start, end) column ranges
        if (variant == 0) {
            // edge falls with x: new on the left, old on the right
            newStart = 0;
            newEnd = static_cast<int32_t>(
                std::partition_point(edge.begin(), edge.end(), isNew) - edge.begin());
            oldStart = static_cast<int32_t>(
                std::partition_point(edge.begin(), edge.end(),
                                     [&](int64_t o) { return !isOld(o); }) -
                edge.begin());
            oldEnd = w;
        } else {
            // edge rises with x: old on the left, new on the right
            oldStart = 0;
            oldEnd = static_cast<int32_t>(
                std::partition_point(edge.begin(), edge.end(), isOld) - edge.begin());
            newStart = static_cast<int32_t>(
                std::partition_point(edge.begin(), edge.end(),
                                     [&](int64_t o) { return !isNew(o); }) -
                edge.begin());
            newEnd = w;
        }
        CopyPixels(outRow + static_cast<size_t>(newStart) * bpp,
                   newRow + static_cast<size_t>(newStart) * bpp, newEnd - newStart, bpp);
        CopyPixels(outRow + static_cast<size_t>(oldStart) * bpp,
                   oldRow + static_cast<size_t>(oldStart) * bpp, oldEnd - oldStart, bpp);
        const int32_t rampStart = variant == 0 ? newEnd : oldEnd;
        const int32_t rampEnd = variant == 0 ? oldStart : newStart;
        for (int32_t x = rampStart; x < rampEnd; ++x) {
            const size_t p = static_cast<size_t>(x) * bpp;
            BlendPixel(outRow + p, oldRow + p, newRow + p, rampWeight[r - edge[x]]);
        }
    }
}

// The new photo closes in from two opposite edges in whole bands of b = W / 30, each side led
// by a stepped ramp of three bands (weights 0.75, 0.5, 0.25). Variant 0 works on columns from
// the left and right edges, variant 1 on rows from the bottom and top edges; b and the band
// count c come from the width in both. The left (bottom) rule holds up to and including the
// middle S / 2, the right (top) rule from S / 2 on.
void BarnDoor(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
              const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    // Bands need a width of 30 or more; narrower frames close in bands of one pixel.
    const int32_t b = std::max(w / 30, 1);
    const int32_t c = static_cast<int32_t>(w * fx.elapsed * 0.5 / fx.duration) / b;
    const int32_t covered = c * b;   // f0: pixels covered from each edge
    const int32_t reach = (c + 4) * b;  // n: the far side of the ramp
    const int32_t size = variant == 0 ? w : h;

    std::vector<float> weights(static_cast<size_t>(size));
    for (int32_t s = 0; s < size; ++s) {
        double f;
        if (covered < s && s < reach && s <= size / 2) {
            f = 1 - (s / b - c) * 0.25;
        } else if (s <= covered) {
            f = 1;
        } else if (size - reach < s && s < size - covered && s >= size / 2) {
            f = 1 - ((size - s) / b - c) * 0.25;
        } else {
            f = s >= size - covered ? 1 : 0;
        }
        weights[s] = static_cast<float>(f);
    }
    if (variant == 0) {
        RenderColumnWeights(fx, weights, SolidPixels::kBlend, oldFrame, newFrame, outFrame);
    } else {
        RenderRowWeights(fx, weights, oldFrame, newFrame, outFrame);
    }
}

}  // namespace slide::effects
