// Zooms and stretches (effects 9, 13, 27, 28, 31, 32): the worked examples, and the effects
// compared byte for byte with a plain per-pixel version of each formula on random sizes and
// progress values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "effect_test_util.h"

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

uint8_t PlainBlend(uint8_t a, uint8_t b, float f) {  // trunc((1 - f) * a + f * b)
    return static_cast<uint8_t>(static_cast<int>((1 - f) * a + f * b));
}

Frame PlainCornerZoomIn(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t w = fx.width, h = fx.height;
    Frame out = oldF;
    const float k = static_cast<float>(fx.elapsed / fx.duration);
    const int32_t rows = std::min(static_cast<int32_t>(k * h + 0.5), h);
    const int32_t cols = std::min(static_cast<int32_t>(k * w + 0.5), w);
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            const int32_t sr = static_cast<int32_t>(i / k + 0.5);
            const int32_t sc = static_cast<int32_t>(j / k + 0.5);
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
    const int32_t rows = static_cast<int32_t>(h * k + 0.5);
    const int32_t cols = static_cast<int32_t>(w * k + 0.5);
    const int32_t top = (h - rows) / 2, left = (w - cols) / 2;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            const int32_t sr = static_cast<int32_t>(i / k + 0.5);
            const int32_t sc = static_cast<int32_t>(j / k + 0.5);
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
    const int32_t hk = static_cast<int32_t>(h * ky + 0.5);
    const int32_t wk = static_cast<int32_t>(w * kx + 0.5);
    for (int32_t i = 0; i < std::min(hk, h); ++i) {
        for (int32_t j = 0; j < std::min(wk, w); ++j) {
            const int32_t sc = cx + static_cast<int32_t>(j / kx + 0.5);
            const int32_t sr = cy + static_cast<int32_t>(i / ky + 0.5);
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
    const int32_t hk = static_cast<int32_t>(k * h + 0.5);
    const int32_t wk = static_cast<int32_t>(w * k + 0.5);
    const int32_t cx = (w - (w * w) / wk - 1) / 2;
    const int32_t cy = (h - (h * h) / hk - 1) / 2;
    return PlainWindow(w, h, k, k, cx, cy, d, oldF, newF, oldF);
}

Frame PlainSettleIn(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t w = fx.width, h = fx.height;
    const double e = fx.elapsed, dur = fx.duration;
    const float c = dur * 0.5 > e ? static_cast<float>(e * 2 / dur) : 1.0f;
    const float k = static_cast<float>(2 - e / dur);
    const int32_t wk = static_cast<int32_t>(w * k + 0.5);
    const int32_t hk = static_cast<int32_t>(k * h + 0.5);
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
    const int32_t wk = static_cast<int32_t>(w * kx + 0.5);
    const int32_t hk = static_cast<int32_t>(h * ky + 0.5);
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
