// Zooms and stretches (effects 9, 13, 27, 28, 31, 32): the worked examples, and the effects
// compared byte for byte with a plain per-pixel version of each formula on random sizes and
// progress values.
//
// The scales and opacities are single-precision values; every size, quotient and blend that
// uses them is computed in double from the single value, in the plain versions as in the
// effects. Fixed cases where the single-precision arithmetic would land on the other side of a
// rounding or truncation pin that down.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "player/effects/row_blend.h"

namespace slide::test {
namespace {

constexpr int32_t kCornerZoomIn = 9;
constexpr int32_t kShrinkAway = 13;
constexpr int32_t kMagnifyAway = 27;
constexpr int32_t kSettleIn = 28;
constexpr int32_t kStretchWide = 31;
constexpr int32_t kStretchTall = 32;

uint8_t* MemPx(Frame& f, int32_t w, int32_t x, int32_t y) {
    return f.data() + (static_cast<size_t>(y) * w + x) * 3;
}

// ---- The plain formulas, one pixel at a time ------------------------------------------------

// trunc((1 - f) * a + f * b), in double from the single f.
uint8_t PlainBlend(uint8_t a, uint8_t b, float f) {
    const double weight = f;
    return static_cast<uint8_t>(static_cast<int>((1 - weight) * a + weight * b));
}

// trunc(n * k + 0.5) and trunc(j / k + 0.5), in double from the single k.
int32_t PlainSize(int32_t n, float k) {
    return static_cast<int32_t>(n * static_cast<double>(k) + 0.5);
}
int32_t PlainOffset(int32_t j, float k) {
    return static_cast<int32_t>(j / static_cast<double>(k) + 0.5);
}

Frame PlainCornerZoomIn(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t w = fx.width, h = fx.height;
    Frame out = oldF;
    const float k = static_cast<float>(fx.elapsed / fx.duration);
    const int32_t rows = std::min(PlainSize(h, k), h);
    const int32_t cols = std::min(PlainSize(w, k), w);
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            const int32_t sr = PlainOffset(i, k);
            const int32_t sc = PlainOffset(j, k);
            if (sr < 0 || sr >= h || sc < 0 || sc >= w) continue;
            const uint8_t* src = Px(newF, w, sc, h - 1 - sr);
            uint8_t* dst = MemPx(out, w, j, rows - 1 - i);
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return out;
}

Frame PlainShrinkAway(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t w = fx.width, h = fx.height;
    Frame out = newF;
    const double p = fx.elapsed / fx.duration;
    const float k = 1 - p > 0.01 ? static_cast<float>(1 - p) : static_cast<float>(0.01);
    const float o = static_cast<float>(1 - p);
    const int32_t rows = PlainSize(h, k);
    const int32_t cols = PlainSize(w, k);
    const int32_t top = (h - rows) / 2, left = (w - cols) / 2;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            const int32_t sr = PlainOffset(i, k);
            const int32_t sc = PlainOffset(j, k);
            if (sr < 0 || sr >= h || sc < 0 || sc >= w) continue;
            const int32_t y = h - 1 - (top + i), x = left + j;
            uint8_t* dst = MemPx(out, w, x, y);
            const uint8_t* nw = Px(newF, w, x, y);
            const uint8_t* od = Px(oldF, w, sc, h - 1 - sr);
            for (int c = 0; c < 3; ++c) dst[c] = PlainBlend(nw[c], od[c], o);
        }
    }
    return out;
}

// The three effects that show a whole-frame window of a scaled source: output (j, i from the
// top) shows source column cx + trunc(j / kx + 0.5) and row cy + trunc(i / ky + 0.5) from the
// top, blended as trunc((1 - f) * a + f * source) with `a` at the output position.
Frame PlainWindow(int32_t w, int32_t h, float kx, float ky, int32_t cx, int32_t cy, float f,
                  const Frame& background, const Frame& a, const Frame& source) {
    Frame out = background;
    const int32_t hk = PlainSize(h, ky);
    const int32_t wk = PlainSize(w, kx);
    for (int32_t i = 0; i < std::min(hk, h); ++i) {
        for (int32_t j = 0; j < std::min(wk, w); ++j) {
            const int32_t sc = cx + PlainOffset(j, kx);
            const int32_t sr = cy + PlainOffset(i, ky);
            if (sr < 0 || sr >= h || sc < 0 || sc >= w) continue;
            uint8_t* dst = MemPx(out, w, j, h - 1 - i);
            const uint8_t* pa = Px(a, w, j, h - 1 - i);
            const uint8_t* ps = Px(source, w, sc, h - 1 - sr);
            for (int c = 0; c < 3; ++c) dst[c] = PlainBlend(pa[c], ps[c], f);
        }
    }
    return out;
}

Frame PlainMagnifyAway(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t w = fx.width, h = fx.height;
    const double e = fx.elapsed, dur = fx.duration;
    const float d = dur * 0.5 >= e ? 1.0f : static_cast<float>(1 - (e - dur * 0.5) * 2 / dur);
    const float k = static_cast<float>(e / dur + 1);
    const int32_t hk = PlainSize(h, k);
    const int32_t wk = PlainSize(w, k);
    const int32_t cx = (w - (w * w) / wk - 1) / 2;
    const int32_t cy = (h - (h * h) / hk - 1) / 2;
    return PlainWindow(w, h, k, k, cx, cy, d, oldF, newF, oldF);
}

Frame PlainSettleIn(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t w = fx.width, h = fx.height;
    const double e = fx.elapsed, dur = fx.duration;
    const float c = dur * 0.5 > e ? static_cast<float>(e * 2 / dur) : 1.0f;
    const float k = static_cast<float>(2 - e / dur);
    const int32_t wk = PlainSize(w, k);
    const int32_t hk = PlainSize(h, k);
    const int32_t cy = (h - (h * h) / hk - 1) / 2;
    const int32_t cx = (w - (w * w) / wk - 1) / 2;
    return PlainWindow(w, h, k, k, cx, cy, c, oldF, oldF, newF);
}

Frame PlainStretchIn(const TransitionEffect& fx, int variant, const Frame& oldF,
                     const Frame& newF) {
    const int32_t w = fx.width, h = fx.height;
    const double e = fx.elapsed, dur = fx.duration;
    const float kx = variant == 0 ? static_cast<float>(2 - e / dur) : 1.0f;
    const float ky = variant == 0 ? 1.0f : static_cast<float>(2 - e / dur);
    const float opacity = e < dur * 0.5 ? static_cast<float>(e * 2 / dur) : 1.0f;
    const int32_t wk = PlainSize(w, kx);
    const int32_t hk = PlainSize(h, ky);
    const int32_t cx = variant == 0 ? (w - (w * w) / wk - 1) / 2 : 0;
    const int32_t cy = variant == 0 ? 0 : (h - (h * h) / hk - 1) / 2;
    return PlainWindow(w, h, kx, ky, cx, cy, opacity, oldF, oldF, newF);
}

Frame Plain(int32_t number, const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    switch (number) {
        case kCornerZoomIn: return PlainCornerZoomIn(fx, oldF, newF);
        case kShrinkAway: return PlainShrinkAway(fx, oldF, newF);
        case kMagnifyAway: return PlainMagnifyAway(fx, oldF, newF);
        case kSettleIn: return PlainSettleIn(fx, oldF, newF);
        case kStretchWide: return PlainStretchIn(fx, 0, oldF, newF);
        default: return PlainStretchIn(fx, 1, oldF, newF);
    }
}

// A frame whose pixels name their own place: blue = xScale * column, green = yScale * row
// from the top, red = `red`.
Frame CoordinateFrame(int32_t w, int32_t h, int xScale, int yScale, uint8_t red) {
    Frame f(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* px = MemPx(f, w, x, y);
            px[0] = static_cast<uint8_t>(xScale * x);
            px[1] = static_cast<uint8_t>(yScale * (h - 1 - y));
            px[2] = red;
        }
    }
    return f;
}

// ---- Worked examples --------------------------------------------------------------------------

struct WholeFrameCase {
    int32_t number;
    int32_t w, h;
    double p;
    bool showsNew;
};

TEST(Zooms, StartAndEndShowOnePhotoWhole) {
    std::vector<WholeFrameCase> cases;
    for (int32_t number : {kCornerZoomIn, kShrinkAway, kMagnifyAway, kSettleIn, kStretchWide,
                           kStretchTall}) {
        for (auto [w, h] : {std::pair{80, 60}, std::pair{37, 23}, std::pair{1, 1}}) {
            cases.push_back({number, w, h, 0.0, false});
            cases.push_back({number, w, h, 1.0, true});
        }
    }
    for (const auto& c : cases) {
        const Frame oldF = RandomFrame(c.w, c.h, 21);
        const Frame newF = RandomFrame(c.w, c.h, 22);
        const Frame out = Render(c.number, c.w, c.h, c.p * 1.5, oldF, newF, 1.5);
        EXPECT_TRUE(SameFrame(c.showsNew ? newF : oldF, out, c.w))
            << "effect " << c.number << " on " << c.w << " x " << c.h << " at p = " << c.p;
    }
}

// The rectangle a solid-colour step covers: pixels that differ from the background.
struct Covered {
    int count = 0;
    int32_t minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;  // memory coordinates
};

Covered CoveredBy(const Frame& out, const Frame& background, int32_t w) {
    Covered c;
    for (size_t i = 0; i < out.size(); i += 3) {
        if (out[i] == background[i] && out[i + 1] == background[i + 1] &&
            out[i + 2] == background[i + 2]) {
            continue;
        }
        const int32_t x = static_cast<int32_t>(i / 3 % w), y = static_cast<int32_t>(i / 3 / w);
        ++c.count;
        c.minX = std::min(c.minX, x);
        c.maxX = std::max(c.maxX, x);
        c.minY = std::min(c.minY, y);
        c.maxY = std::max(c.maxY, y);
    }
    return c;
}

TEST(Zooms, CoveredRectanglesOnAn80By60Frame) {
    struct Case {
        int32_t number;
        double p;
        int32_t minX, maxX, minY, maxY;  // memory coordinates: row 0 is the bottom
    };
    const Case cases[] = {
        {kCornerZoomIn, 0.5, 0, 39, 0, 29},  // bottom-left quarter
        {kCornerZoomIn, 0.1, 0, 7, 0, 5},    // 8 x 6
        {kShrinkAway, 0.5, 20, 59, 15, 44},  // centred 40 x 30
    };
    const int32_t w = 80, h = 60;
    const Frame oldF = SolidFrame(w, h, 200, 51, 0);
    const Frame newF = SolidFrame(w, h, 10, 100, 250);
    for (const auto& c : cases) {
        const Frame& background = c.number == kCornerZoomIn ? oldF : newF;
        const Frame out = Render(c.number, w, h, c.p * 1.5, oldF, newF, 1.5);
        const Covered got = CoveredBy(out, background, w);
        EXPECT_EQ(got.count, (c.maxX - c.minX + 1) * (c.maxY - c.minY + 1)) << c.number;
        EXPECT_EQ(got.minX, c.minX) << c.number;
        EXPECT_EQ(got.maxX, c.maxX) << c.number;
        EXPECT_EQ(got.minY, c.minY) << c.number;
        EXPECT_EQ(got.maxY, c.maxY) << c.number;
        if (c.number == kShrinkAway) {  // every covered pixel half old, half new
            const uint8_t* px = Px(out, w, 40, 30);
            EXPECT_EQ(px[0], (200 + 10) / 2);
            EXPECT_EQ(px[1], (51 + 100) / 2);
            EXPECT_EQ(px[2], (0 + 250) / 2);
        }
    }
}

TEST(Zooms, CornerZoomInHalfWayShowsTheNewPhotoAtHalfSizeUpright) {
    const int32_t w = 80, h = 60;
    const Frame oldF = SolidFrame(w, h, 0, 0, 0);
    const Frame newF = RandomFrame(w, h, 5);
    const Frame out = Render(kCornerZoomIn, w, h, 0.75, oldF, newF, 1.5);
    // Every second column and row of the photo, its top row at the top of the quarter.
    for (int32_t y = 0; y < h / 2; ++y) {
        for (int32_t x = 0; x < w / 2; ++x) {
            const uint8_t* got = Px(out, w, x, y);
            const uint8_t* want = Px(newF, w, 2 * x, 2 * y + 1);
            ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                << x << ", " << y;
        }
    }
}

TEST(Zooms, ShrinkAwayHalfWayShowsTheOldPhotoAtHalfSize) {
    // Over a black new photo the half-and-half blend halves the coordinate channels again.
    const int32_t w = 80, h = 60;
    const Frame oldF = CoordinateFrame(w, h, 2, 2, 254);
    const Frame newF = SolidFrame(w, h, 0, 0, 0);
    const Frame out = Render(kShrinkAway, w, h, 0.75, oldF, newF, 1.5);
    for (int32_t i = 0; i < 30; ++i) {
        for (int32_t j = 0; j < 40; ++j) {
            const uint8_t* px = Px(out, w, 20 + j, h - 1 - (15 + i));
            ASSERT_EQ(px[2], 127);
            EXPECT_EQ(px[0], 2 * j) << j << ", " << i;
            EXPECT_EQ(px[1], 2 * i) << j << ", " << i;
        }
    }
}

// Enlargements about the centre: output (j, i from the top) shows the source pixel near
// centre + (offset - centre) / k on each axis, with the given opacity. The visible window
// starts at whole pixels and each source offset is rounded, so the pixel found may lie up to
// about one and a half pixels from the exact centred position.
struct EnlargeCase {
    std::string name;
    int32_t number;
    double p;
    double kx, ky;
    bool sourceIsOld;
    bool halfOpacity;
};

TEST(Zooms, EnlargedAboutTheCentre) {
    const EnlargeCase cases[] = {
        {"MagnifyAway at 0.5: 1.5 times, opaque", kMagnifyAway, 0.5, 1.5, 1.5, true, false},
        {"SettleIn at 0.25: 1.75 times, half opacity", kSettleIn, 0.25, 1.75, 1.75, false, true},
        {"StretchIn wide at 0.5: 1.5 times the width, opaque", kStretchWide, 0.5, 1.5, 1.0,
         false, false},
        {"StretchIn tall at 0.5: 1.5 times the height, opaque", kStretchTall, 0.5, 1.0, 1.5,
         false, false},
    };
    const int32_t w = 80, h = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At half opacity over black the coordinates were doubled to come back whole.
        const int scale = c.halfOpacity ? 2 : 1;
        const Frame coded = CoordinateFrame(w, h, scale, scale, 250);
        const Frame black = SolidFrame(w, h, 0, 0, 0);
        const Frame& oldF = c.sourceIsOld ? coded : black;
        const Frame& newF = c.sourceIsOld ? black : coded;
        const Frame out = Render(c.number, w, h, c.p * 1.5, oldF, newF, 1.5);
        for (int32_t i = 0; i < h; ++i) {
            for (int32_t j = 0; j < w; ++j) {
                const uint8_t* px = Px(out, w, j, h - 1 - i);
                ASSERT_EQ(px[2], c.halfOpacity ? 125 : 250) << j << ", " << i;
                const double sx = (w - 1) / 2.0 + (j - (w - 1) / 2.0) / c.kx;
                const double sy = (h - 1) / 2.0 + (i - (h - 1) / 2.0) / c.ky;
                EXPECT_NEAR(px[0], sx, 1.5) << j << ", " << i;
                EXPECT_NEAR(px[1], sy, 1.5) << j << ", " << i;
            }
        }
    }
}

TEST(Zooms, StepsDoNotDependOnWhatTheOutputHeld) {
    // The render loop clears the output first, but every pixel is written from the photos: a
    // second step over a dirty output (or over its own result) gives the same bytes.
    const int32_t w = 45, h = 31;
    const Frame oldF = RandomFrame(w, h, 31);
    const Frame newF = RandomFrame(w, h, 32);
    for (int32_t number : {kCornerZoomIn, kShrinkAway, kMagnifyAway, kSettleIn, kStretchWide,
                           kStretchTall}) {
        for (double p : {0.0, 0.07, 0.5, 0.93, 1.0}) {
            const Frame clean = Render(number, w, h, p * 1.5, oldF, newF, 1.5);
            Frame dirty(clean.size(), 0xA5);
            const TransitionEffect fx = MakeStep(number, w, h, p * 1.5, 1.5);
            fx.RenderStep(oldF.data(), newF.data(), dirty.data());
            EXPECT_TRUE(SameFrame(clean, dirty, w)) << "effect " << number << " at p = " << p;
            fx.RenderStep(oldF.data(), newF.data(), dirty.data());
            EXPECT_TRUE(SameFrame(clean, dirty, w)) << "effect " << number << " at p = " << p;
        }
    }
}

// ---- Where single-precision arithmetic would round the other way ----------------------------

// Output pixel (column, row from the top) of a step at progress p (duration 1) and the source
// pixel it must show. In every case the exact size or quotient lies just below a rounding
// point, so computing it in single precision would pick the next column or row (listed too).
struct SourceCase {
    const char* what;
    int32_t number;
    int32_t w, h;
    double p;
    int32_t column, row;
    int32_t sourceColumn, sourceRow;
    int32_t singleColumn, singleRow;
};

TEST(Zooms, SizesAndQuotientsAreComputedInDouble) {
    const SourceCase cases[] = {
        {"CornerZoomIn: 102 / k = 137.4999986", kCornerZoomIn, 610, 100, 0.74181817372533998,
         102, 26, 137, 0, 138, 0},
        {"ShrinkAway: offset 504 / k just below 518.5", kShrinkAway, 597, 100,
         0.027965237398171007, 512, 1, 518, 0, 519, 0},
        {"MagnifyAway: 379 k = 423.4999955 puts the window one column further left", kMagnifyAway,
         379, 100, 0.11741428103451812, 0, 0, 19, 5, 20, 5},
        {"SettleIn: 188 / k just below 145.5", kSettleIn, 626, 100, 0.707903686201521, 188, 0,
         215, 11, 216, 11},
        {"StretchIn wide: 135 / k just below 101.5", kStretchWide, 618, 100, 0.66995071700085673,
         135, 0, 177, 0, 178, 0},
        {"StretchIn tall: 135 / k just below 101.5", kStretchTall, 100, 618, 0.66995071700085673,
         0, 135, 0, 177, 0, 178},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Frame oldF = RandomFrame(c.w, c.h, 41);
        const Frame newF = RandomFrame(c.w, c.h, 42);
        const Frame out = Render(c.number, c.w, c.h, c.p, oldF, newF, 1.0);
        // The moving photo, the photo it is blended with and its opacity at this step.
        const bool oldMoves = c.number == kShrinkAway || c.number == kMagnifyAway;
        const Frame& source = oldMoves ? oldF : newF;
        const Frame& under = oldMoves ? newF : oldF;
        float opacity = 1.0f;
        if (c.number == kShrinkAway) opacity = static_cast<float>(1 - c.p);
        if (c.number == kMagnifyAway && c.p > 0.5) {
            opacity = static_cast<float>(1 - (c.p - 0.5) * 2);
        }
        if ((c.number == kSettleIn || c.number == kStretchWide || c.number == kStretchTall) &&
            c.p < 0.5) {
            opacity = static_cast<float>(c.p * 2);
        }
        const auto expected = [&](int32_t sc, int32_t sr) {
            std::vector<int> px(3);
            const uint8_t* a = Px(under, c.w, c.column, c.h - 1 - c.row);
            const uint8_t* s = Px(source, c.w, sc, c.h - 1 - sr);
            for (int k = 0; k < 3; ++k) {
                px[k] = c.number == kCornerZoomIn ? s[k] : PlainBlend(a[k], s[k], opacity);
            }
            return px;
        };
        const std::vector<int> want = expected(c.sourceColumn, c.sourceRow);
        ASSERT_NE(want, expected(c.singleColumn, c.singleRow)) << "the case must tell them apart";
        const uint8_t* got = Px(out, c.w, c.column, c.h - 1 - c.row);
        EXPECT_EQ((std::vector<int>{got[0], got[1], got[2]}), want);
        const TransitionEffect fx = MakeStep(c.number, c.w, c.h, c.p, 1.0);
        EXPECT_TRUE(SameFrame(Plain(c.number, fx, oldF, newF), out, c.w));
    }
}

TEST(Zooms, EqualPhotosBlendToThemselves) {
    // Blended in double, a channel mixed with an equal one comes back unchanged; in single
    // precision these opacities would turn 49 into 48.
    const struct {
        int32_t number;
        double p;
    } cases[] = {
        {kShrinkAway, 0.80423624523883816}, {kShrinkAway, 0.9163453718085519},
        {kMagnifyAway, 0.92984715959379},   {kSettleIn, 0.140426027906062},
        {kStretchWide, 0.08001153389531451}, {kStretchTall, 0.066763442422557},
    };
    const int32_t w = 80, h = 60;
    const Frame solid = SolidFrame(w, h, 49, 49, 49);
    for (const auto& c : cases) {
        EXPECT_TRUE(SameFrame(solid, Render(c.number, w, h, c.p, solid, solid, 1.0), w))
            << "effect " << c.number << " at p = " << c.p;
    }
}

TEST(Zooms, RowBlendGivesTheDoubleBlendOfEveryChannelPair) {
    // Every pair of channel values, at weights of every size, over a length that leaves a tail
    // after the sixteen-byte blocks; once into a separate row and once over the second input.
    std::vector<uint8_t> a(65536 + 7), b(a.size());
    for (size_t k = 0; k < a.size(); ++k) {
        a[k] = static_cast<uint8_t>(k);
        b[k] = static_cast<uint8_t>(k >> 8);
    }
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<double> exponent(-24.0, 0.0);
    std::vector<float> weights = {0.0f,     1.0f,          0.5f,         0.25f,       1e-7f,
                                  1e-30f,   0.99999994f,   0x1p-21f,     0x1.fffffep-22f,
                                  1.0f / 3, 0x1.fffffep-1f, static_cast<float>(1 - 0.80423624523883816)};
    for (int k = 0; k < 60; ++k) weights.push_back(unit(rng));
    for (int k = 0; k < 60; ++k) weights.push_back(static_cast<float>(std::exp2(exponent(rng))));
    for (float f : weights) {
        std::vector<uint8_t> out(a.size()), over = b;
        effects::BlendBytes(out.data(), a.data(), b.data(), f, a.size());
        effects::BlendBytes(over.data(), a.data(), over.data(), f, a.size());
        for (size_t k = 0; k < a.size(); ++k) {
            const double weight = f;
            const int want = static_cast<int>(a[k] * (1 - weight) + b[k] * weight);
            ASSERT_EQ(out[k], want) << "weight " << f << ", " << int(a[k]) << " and " << int(b[k]);
            ASSERT_EQ(over[k], want) << "weight " << f << ", " << int(a[k]) << " and " << int(b[k]);
        }
    }
}

// ---- Against the plain formulas ---------------------------------------------------------------

struct Size {
    int32_t w, h;
};

void CompareWithPlain(int32_t number, const std::vector<Size>& sizes,
                      const std::vector<double>& progress, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> durations(0.3, 4.0);
    for (const Size& size : sizes) {
        const Frame oldF = RandomFrame(size.w, size.h, rng());
        const Frame newF = RandomFrame(size.w, size.h, rng());
        for (double p : progress) {
            const double duration = durations(rng);
            const double elapsed = p * duration > duration ? duration : p * duration;
            const TransitionEffect fx = MakeStep(number, size.w, size.h, elapsed, duration);
            const Frame out = Render(number, size.w, size.h, elapsed, oldF, newF, duration);
            ASSERT_TRUE(SameFrame(Plain(number, fx, oldF, newF), out, size.w))
                << "effect " << number << " on " << size.w << " x " << size.h
                << " at elapsed " << elapsed << " of " << duration;
        }
    }
}

class ZoomsMatchPlainFormula : public ::testing::TestWithParam<int32_t> {};

TEST_P(ZoomsMatchPlainFormula, OnRandomSmallFrames) {
    std::mt19937 rng(600 + GetParam());
    std::vector<Size> sizes = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {80, 60}, {81, 61}, {7, 40}};
    for (int k = 0; k < 60; ++k) {
        sizes.push_back({static_cast<int32_t>(rng() % 130) + 1, static_cast<int32_t>(rng() % 97) + 1});
    }
    std::uniform_real_distribution<double> p(0.0, 1.0);
    // 0.99 and 0.995 straddle the point where ShrinkAway's scale stops at 0.01.
    std::vector<double> progress = {0.0, 1.0, 0.5, 0.25, 1e-7, 1.0 - 1e-7, 0.99, 0.995};
    for (int k = 0; k < 12; ++k) progress.push_back(p(rng));
    CompareWithPlain(GetParam(), sizes, progress, 700 + GetParam());
}

TEST_P(ZoomsMatchPlainFormula, OnScreenSizes) {
    // 1366 x 3 is not a multiple of 4; 1920 x 1080 is the common full-screen size.
    CompareWithPlain(GetParam(), {{1920, 1080}, {1366, 768}, {160, 120}},
                     {0.0, 0.013, 0.37, 0.5, 0.81, 1.0}, 800 + GetParam());
}

TEST_P(ZoomsMatchPlainFormula, BandByBandOnRandomFrames) {
    // A band draws the background itself where the photo leaves it showing: cut at random rows
    // (so that the edges of the photo fall inside, above and below bands), each band rendered
    // into a frame of sentinels must hold the plain formula's rows and leave every other row.
    std::mt19937 rng(900 + GetParam());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 40; ++k) {
        const int32_t w = static_cast<int32_t>(rng() % 90) + 1;
        const int32_t h = static_cast<int32_t>(rng() % 70) + 1;
        const Frame oldF = RandomFrame(w, h, rng());
        const Frame newF = RandomFrame(w, h, rng());
        const double p = k == 0 ? 0.0 : k == 1 ? 1.0 : unit(rng);
        const TransitionEffect fx = MakeStep(GetParam(), w, h, p * 1.5, 1.5);
        const Frame want = Plain(GetParam(), fx, oldF, newF);
        const size_t rowBytes = static_cast<size_t>(w) * 3;
        for (int32_t row = 0; row < h;) {
            const int32_t end = std::min(h, row + static_cast<int32_t>(rng() % 12) + 1);
            Frame out(oldF.size(), 0xA5);
            fx.RenderRows(oldF.data(), newF.data(), out.data(), row, end);
            for (size_t i = 0; i < out.size(); ++i) {
                const int32_t y = static_cast<int32_t>(i / rowBytes);
                const int expected = y >= row && y < end ? want[i] : 0xA5;
                ASSERT_EQ(expected, out[i])
                    << w << " x " << h << " at p = " << p << ", band [" << row << ", " << end
                    << "), pixel (" << i / 3 % w << ", " << y << ")";
            }
            row = end;
        }
    }
}

TEST_P(ZoomsMatchPlainFormula, NearScaleOneOnWideFrames) {
    // Near scale 1 a row shows long stretches of consecutive source columns with one skipped or
    // repeated between them; how long depends on the width and the distance from scale 1. Wide
    // frames of odd widths, at progress values from a hair to a quarter away from the end where
    // the scale is 1 (the end for CornerZoomIn, SettleIn and StretchIn, the start for the rest).
    std::mt19937 rng(1000 + GetParam());
    std::uniform_real_distribution<double> exponent(-4.5, -0.6);
    const bool scaleOneAtEnd = GetParam() == kCornerZoomIn || GetParam() == kSettleIn ||
                               GetParam() == kStretchWide || GetParam() == kStretchTall;
    std::vector<Size> sizes;
    for (int k = 0; k < 6; ++k) {
        const int32_t w = 2 * static_cast<int32_t>(rng() % 400) + 201;
        const int32_t h = static_cast<int32_t>(rng() % 9) + 2;
        sizes.push_back(GetParam() == kStretchTall ? Size{h, w} : Size{w, h});
    }
    std::vector<double> progress;
    for (int k = 0; k < 10; ++k) {
        const double away = std::pow(10.0, exponent(rng));
        progress.push_back(scaleOneAtEnd ? 1.0 - away : away);
    }
    CompareWithPlain(GetParam(), sizes, progress, 1100 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, ZoomsMatchPlainFormula,
                         ::testing::Values(kCornerZoomIn, kShrinkAway, kMagnifyAway, kSettleIn,
                                           kStretchWide, kStretchTall),
                         [](const auto& info) {
                             switch (info.param) {
                                 case kCornerZoomIn: return std::string("CornerZoomIn");
                                 case kShrinkAway: return std::string("ShrinkAway");
                                 case kMagnifyAway: return std::string("MagnifyAway");
                                 case kSettleIn: return std::string("SettleIn");
                                 case kStretchWide: return std::string("StretchInWide");
                                 default: return std::string("StretchInTall");
                             }
                         });

}  // namespace
}  // namespace slide::test
