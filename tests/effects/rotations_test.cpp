// Rotations (effects 14, 15, 16): the worked examples, and the effects compared byte for byte
// with a plain per-pixel version of the rotation formula on random sizes and progress values.
//
// Single precision holds cos and sin, the turned corner coordinates, L, M, cs * v and the
// scale; every sum, product, quotient, rounding and blend that combines them is computed in
// double from the single values, in the plain version as in the effects. Fixed cases where
// single-precision arithmetic would land on the other side of a rounding pin that down.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "player/effects/effects.h"
#include "player/effects/row_blend.h"

namespace slide::test {
namespace {

constexpr int32_t kTurnAway = 14;
constexpr int32_t kSpinAway = 15;
constexpr int32_t kSpinIn = 16;

// ---- The plain formula, one pixel at a time -------------------------------------------------

struct PlainRotation {
    float cs, sn;
    int32_t bw, bh;
    float l, m;
};

PlainRotation PlainSetUp(int32_t theta, int32_t w, int32_t h) {
    PlainRotation r;
    const double radians = theta * 3.1415926 * (1.0 / 180);
    r.cs = static_cast<float>(std::cos(radians));
    r.sn = static_cast<float>(std::sin(radians));
    const double cs = r.cs, sn = r.sn;
    const int32_t a = (w - 1) / 2;
    const int32_t b = (h - 1) / 2;
    // The turned corner coordinates, each rounded to single.
    const float e1 = std::fabs(static_cast<float>(a * cs - b * sn));
    const float e2 = std::fabs(static_cast<float>(a * cs + b * sn));
    const float e3 = std::fabs(static_cast<float>(b * cs + a * sn));
    const float e4 = std::fabs(static_cast<float>(b * cs - a * sn));
    r.bw = static_cast<int32_t>(2 * static_cast<double>(e1 > e2 ? e1 : e2) + 0.5);
    r.bh = static_cast<int32_t>(2 * static_cast<double>(e3 > e4 ? e3 : e4) + 0.5);
    r.l = static_cast<float>((w - 1) * 0.5 - (cs * (r.bw - 1) + sn * (r.bh - 1)) * 0.5);
    r.m = static_cast<float>(sn * (r.bw - 1) * 0.5 - cs * (r.bh - 1) * 0.5 + (h - 1) * 0.5);
    return r;
}

int32_t PlainXr(const PlainRotation& r, int32_t u, int32_t v) {
    const double l = r.l, cs = r.cs, sn = r.sn;
    return static_cast<int32_t>(l + sn * v + cs * u + 0.5);
}

int32_t PlainYr(const PlainRotation& r, int32_t u, int32_t v) {
    const double m = r.m, cs = r.cs, sn = r.sn;
    const float cv = static_cast<float>(cs * v);  // the one product rounded to single
    return static_cast<int32_t>(m + static_cast<double>(cv) - sn * u + 0.5);
}

// round(c / s) when it lies in [0, size); a zero scale puts everything out of range.
bool PlainScaled(int32_t c, float s, int32_t size, int32_t* index) {
    if (s == 0.0f) return false;
    const double t = c / static_cast<double>(s) + 0.5;
    if (!(t > -1.0 && t < size)) return false;  // also keeps the cast below defined
    *index = static_cast<int32_t>(t);
    return *index >= 0 && *index < size;
}

uint8_t* MemPx(Frame& f, int32_t w, int32_t x, int32_t y) {
    return f.data() + (static_cast<size_t>(y) * w + x) * 3;
}

Frame PlainSpin(int32_t w, int32_t h, int32_t theta, float s, const Frame& background,
                const Frame& source) {
    Frame out = background;
    const PlainRotation r = PlainSetUp(theta, w, h);
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            const int32_t u = j + (r.bw - w) / 2;
            const int32_t v = i + (r.bh - h) / 2;
            int32_t xs, ys;
            if (!PlainScaled(PlainXr(r, u, v), s, w, &xs)) continue;
            if (!PlainScaled(PlainYr(r, u, v), s, h, &ys)) continue;
            uint8_t* o = MemPx(out, w, j, h - 1 - i);
            const uint8_t* bg = Px(background, w, j, h - 1 - i);
            const uint8_t* src = Px(source, w, xs, h - 1 - ys);
            const double weight = s;  // blended in double from the single s
            for (int c = 0; c < 3; ++c) {
                const double mixed = (1 - weight) * bg[c] + weight * src[c];
                o[c] = static_cast<uint8_t>(static_cast<int>(mixed));
            }
        }
    }
    return out;
}

Frame PlainSpinAway(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t theta = static_cast<int32_t>(fx.elapsed * 360 / fx.duration);
    const float s = static_cast<float>(1 - fx.elapsed / fx.duration);
    return PlainSpin(fx.width, fx.height, theta, s, newF, oldF);
}

Frame PlainSpinIn(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t theta = static_cast<int32_t>(fx.elapsed * 360 / fx.duration);
    const float s = static_cast<float>(fx.elapsed / fx.duration);
    return PlainSpin(fx.width, fx.height, theta, s, oldF, newF);
}

Frame PlainTurnAway(const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    const int32_t w = fx.width, h = fx.height;
    Frame out = newF;
    const int32_t theta = static_cast<int32_t>(fx.elapsed * 90 / fx.duration);
    const PlainRotation r = PlainSetUp(theta, w, h);
    const double lx = static_cast<double>(r.sn) * (w + h) * 0.5;
    const float lxSingle = static_cast<float>(lx);
    const int32_t nt = static_cast<int32_t>(std::sqrt((h / 2) * (h / 2) + (w / 2) * (w / 2)));
    const int32_t o = std::abs(static_cast<int32_t>(w / 2 - static_cast<double>(lxSingle)));
    // On frames much narrower than tall (1 x 9, 3 x 5) o can pass nt near the end of the turn;
    // the square root of the negative difference is taken as 0.
    const int32_t d = nt * nt - o * o < 0 ? 0 : nt * nt - o * o;
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            const int32_t u = j + (r.bw - w) / 2 - static_cast<int32_t>(lx);
            const int32_t v = i + (r.bh - h) / 2 + static_cast<int32_t>(std::sqrt(d)) - h / 2;
            const int32_t xs = PlainXr(r, u, v);
            const int32_t ys = PlainYr(r, u, v);
            if (xs < 0 || xs >= w || ys < 0 || ys >= h) continue;
            uint8_t* dst = MemPx(out, w, j, h - 1 - i);
            const uint8_t* src = Px(oldF, w, xs, h - 1 - ys);
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return out;
}

Frame Plain(int32_t number, const TransitionEffect& fx, const Frame& oldF, const Frame& newF) {
    switch (number) {
        case kTurnAway: return PlainTurnAway(fx, oldF, newF);
        case kSpinAway: return PlainSpinAway(fx, oldF, newF);
        default: return PlainSpinIn(fx, oldF, newF);
    }
}

// Pixels of `f` that differ from the same pixel of `g`.
int CountDifferent(const Frame& f, const Frame& g) {
    int n = 0;
    for (size_t i = 0; i < f.size(); i += 3) {
        if (f[i] != g[i] || f[i + 1] != g[i + 1] || f[i + 2] != g[i + 2]) ++n;
    }
    return n;
}

// ---- Worked examples --------------------------------------------------------------------------

struct WholeFrameCase {
    int32_t number;
    int32_t w, h;
    double p;
    bool showsNew;  // the output is the new photo (else the old one)
};

TEST(Rotations, StartAndEndShowOnePhotoWhole) {
    const WholeFrameCase cases[] = {
        {kSpinAway, 80, 60, 0.0, false},  {kSpinAway, 160, 120, 0.0, false},
        {kSpinAway, 100, 10, 0.0, false}, {kSpinAway, 2, 2, 0.0, false},
        {kTurnAway, 80, 60, 0.0, false},  {kTurnAway, 160, 120, 0.0, false},
        {kTurnAway, 1024, 768, 0.0, false},
        {kSpinIn, 80, 60, 1.0, true},     {kSpinIn, 160, 120, 1.0, true},
        {kSpinIn, 38, 24, 1.0, true},
        {kSpinAway, 80, 60, 1.0, true},   {kSpinAway, 37, 23, 1.0, true},
        {kTurnAway, 80, 60, 1.0, true},   {kTurnAway, 37, 23, 1.0, true},
        {kSpinIn, 80, 60, 0.0, false},    {kSpinIn, 80, 60, 0.1, false},
    };
    for (const auto& c : cases) {
        const Frame oldF = RandomFrame(c.w, c.h, 11);
        const Frame newF = RandomFrame(c.w, c.h, 12);
        const double duration = 1.5;
        const Frame out = Render(c.number, c.w, c.h, c.p * duration, oldF, newF, duration);
        EXPECT_TRUE(SameFrame(c.showsNew ? newF : oldF, out, c.w))
            << "effect " << c.number << " on " << c.w << " x " << c.h << " at p = " << c.p;
    }
}

TEST(Rotations, SpinAwayHalfWayCoversTheBottomRightQuarterHalfAndHalf) {
    const int32_t w = 80, h = 60;
    const uint8_t o[3] = {200, 51, 0}, n[3] = {10, 100, 250};
    const Frame oldF = SolidFrame(w, h, o[0], o[1], o[2]);
    const Frame newF = SolidFrame(w, h, n[0], n[1], n[2]);
    const Frame out = Render(kSpinAway, w, h, 0.75, oldF, newF, 1.5);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const bool quarter = x >= w / 2 && y < h / 2;  // bottom rows come first in memory
            const uint8_t* px = Px(out, w, x, y);
            for (int c = 0; c < 3; ++c) {
                const int expected = quarter ? (o[c] + n[c]) / 2 : n[c];
                ASSERT_EQ(px[c], expected) << "pixel (" << x << ", " << y << ") channel " << c;
            }
        }
    }
}

TEST(Rotations, SpinAwayHalfWayShowsTheOldPhotoUpsideDownAtHalfSize) {
    // Old pixel channels hold twice its column and twice its row from the top; over a black new
    // photo the half-and-half blend gives back the source coordinates.
    const int32_t w = 80, h = 60;
    Frame oldF(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* px = MemPx(oldF, w, x, y);
            px[0] = static_cast<uint8_t>(2 * x);
            px[1] = static_cast<uint8_t>(2 * (h - 1 - y));
            px[2] = 254;
        }
    }
    const Frame newF = SolidFrame(w, h, 0, 0, 0);
    const Frame out = Render(kSpinAway, w, h, 0.75, oldF, newF, 1.5);
    for (int32_t i = 30; i < h; ++i) {  // rows from the top of the bottom half
        for (int32_t j = 40; j < w; ++j) {
            const uint8_t* px = Px(out, w, j, h - 1 - i);
            ASSERT_EQ(px[2], 127);
            // Turned half a turn: the right edge shows the left of the photo, the bottom its top.
            EXPECT_NEAR(px[0], 2 * (w - 1 - j), 2) << j << ", " << i;
            EXPECT_NEAR(px[1], 2 * (h - 1 - i), 2) << j << ", " << i;
        }
    }
}

TEST(Rotations, SpinInAtAQuarterCovers160Pixels) {
    const int32_t w = 80, h = 60;
    const Frame oldF = SolidFrame(w, h, 200, 51, 0);
    const Frame newF = SolidFrame(w, h, 10, 100, 250);
    EXPECT_EQ(CountDifferent(Render(kSpinIn, w, h, 0.25 * 1.5, oldF, newF, 1.5), oldF), 160);
}

TEST(Rotations, TurnAwayTurnsClockwiseAndLeavesTowardTheTopRight) {
    // Solid frames; the covered part of the frame shrinks as the turn proceeds, and what is
    // left of the old photo lies in the upper right of the frame near the end.
    const int32_t w = 80, h = 60;
    const Frame oldF = SolidFrame(w, h, 255, 255, 255);
    const Frame newF = SolidFrame(w, h, 0, 0, 0);
    int previous = w * h + 1;
    for (double p : {0.0, 0.2, 0.4, 0.6, 0.8, 0.95}) {
        const Frame out = Render(kTurnAway, w, h, p * 1.5, oldF, newF, 1.5);
        const int covered = CountDifferent(out, newF);
        EXPECT_LT(covered, previous) << p;
        previous = covered;
        if (p >= 0.8) {
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    if (Px(out, w, x, y)[0] == 255) {
                        EXPECT_GE(x, w / 4) << p;
                        EXPECT_GE(y, h / 4) << p;  // memory rows: higher is nearer the top
                    }
                }
            }
        }
    }
}

TEST(Rotations, StepsDoNotDependOnWhatTheOutputHeld) {
    // The render loop clears the output first, but every pixel is written from the photos: a
    // second step over a dirty output (or over its own result) gives the same bytes.
    const int32_t w = 45, h = 31;
    const Frame oldF = RandomFrame(w, h, 31);
    const Frame newF = RandomFrame(w, h, 32);
    for (int32_t number : {kTurnAway, kSpinAway, kSpinIn}) {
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

// Output pixel (column, row from the top) of a step at `elapsed` of a duration of 1 and the
// source pixel it must show, -1 for none (the background stays). In every case the exact value
// lies just below a rounding point, so computing it in single precision would pick another
// source (listed too).
struct SourceCase {
    const char* what;
    int32_t number;
    int32_t w, h;
    double elapsed;
    int32_t column, row;
    int32_t sourceColumn, sourceRow;
    int32_t singleColumn, singleRow;
};

TEST(Rotations, SumsQuotientsAndShiftsAreComputedInDouble) {
    const SourceCase cases[] = {
        {"TurnAway at 5 degrees: L + sn v + cs u = 39.4999999, M + c' - sn u = 29.4999999",
         kTurnAway, 80, 60, 5.5 / 90, 46, 23, 39, 29, 40, 30},
        {"TurnAway at 63 degrees: Lx = 747.99998 shifts by 747 columns", kTurnAway, 1000, 679,
         0.70555, 805, 0, 185, 675, 184, 676},
        {"TurnAway at 1 degree: a turned corner at 199.749985 gives BW = 399", kTurnAway, 397, 205,
         1.5 / 90, 290, 0, 283, 7, 283, 8},
        {"SpinAway: 1386 / s = 1386.49998", kSpinAway, 1920, 1080, 0.00036062672321141395, 1386,
         0, 1386, 0, 1387, 0},
        {"SpinIn at 181 degrees: L in double keeps the source inside", kSpinIn, 80, 60, 0.503, 39,
         29, 78, 58, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Frame oldF = RandomFrame(c.w, c.h, 51);
        const Frame newF = RandomFrame(c.w, c.h, 52);
        const Frame out = Render(c.number, c.w, c.h, c.elapsed, oldF, newF, 1.0);
        // The moving photo, the background and the moving photo's opacity at this step.
        const Frame& source = c.number == kSpinIn ? newF : oldF;
        const Frame& background = c.number == kSpinIn ? oldF : newF;
        float opacity = 1.0f;
        if (c.number == kSpinAway) opacity = static_cast<float>(1 - c.elapsed);
        if (c.number == kSpinIn) opacity = static_cast<float>(c.elapsed);
        const auto expected = [&](int32_t sc, int32_t sr) {
            const uint8_t* bg = Px(background, c.w, c.column, c.h - 1 - c.row);
            std::vector<int> px(bg, bg + 3);
            if (sc < 0) return px;
            const uint8_t* src = Px(source, c.w, sc, c.h - 1 - sr);
            const double weight = opacity;
            for (int k = 0; k < 3; ++k) {
                px[k] = static_cast<int>((1 - weight) * bg[k] + weight * src[k]);
            }
            return px;
        };
        const std::vector<int> want = expected(c.sourceColumn, c.sourceRow);
        ASSERT_NE(want, expected(c.singleColumn, c.singleRow)) << "the case must tell them apart";
        const uint8_t* got = Px(out, c.w, c.column, c.h - 1 - c.row);
        EXPECT_EQ((std::vector<int>{got[0], got[1], got[2]}), want);
        const TransitionEffect fx = MakeStep(c.number, c.w, c.h, c.elapsed, 1.0);
        EXPECT_TRUE(SameFrame(Plain(c.number, fx, oldF, newF), out, c.w));
    }
}

TEST(Rotations, EqualPhotosBlendToThemselves) {
    // Blended in double, a channel mixed with an equal one comes back unchanged; in single
    // precision these opacities would turn 49 into 48 wherever the turned photo lies.
    const struct {
        int32_t number;
        double p;
    } cases[] = {
        {kSpinAway, 0.80423624523883816}, {kSpinAway, 0.7046691341409093},
        {kSpinIn, 0.2808520495891571},    {kSpinIn, 0.29533085227012634},
    };
    const int32_t w = 80, h = 60;
    const Frame solid = SolidFrame(w, h, 49, 49, 49);
    const Frame other = SolidFrame(w, h, 200, 10, 90);
    for (const auto& c : cases) {
        const float s = static_cast<float>(c.number == kSpinAway ? 1 - c.p : c.p);
        const float single = 49 * (1.0f - s) + 49 * s;
        ASSERT_LT(single, 49.0f) << "the case must tell the two readings apart";
        ASSERT_GT(CountDifferent(Render(c.number, w, h, c.p, solid, other, 1.0),
                                 c.number == kSpinIn ? solid : other),
                  0)
            << "the turned photo must cover some pixels";
        EXPECT_TRUE(SameFrame(solid, Render(c.number, w, h, c.p, solid, solid, 1.0), w))
            << "effect " << c.number << " at p = " << c.p;
    }
}

TEST(Rotations, PreparedOpacityBlendsEveryChannelPairAsTheDoubleFormula) {
    // The spins' opacity is prepared once per step; with or without a 16-bit multiplier the
    // blend of every pair of channel values must be trunc(a (1 - s) + b s) in double. Weights of
    // every size, those just either side of multiples of 2^-15 (where a multiplier is most
    // likely to be off by one), the ends, and the opacities of the spins' own steps; a length
    // that leaves a tail after the sixteen-byte blocks, and once over the second input.
    std::vector<uint8_t> a(65536 + 13), b(a.size());
    for (size_t k = 0; k < a.size(); ++k) {
        a[k] = static_cast<uint8_t>(k);
        b[k] = static_cast<uint8_t>(k >> 8);
    }
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int32_t> step(1, 32767);
    std::vector<float> weights = {0.0f, 1.0f, 0.5f, 1e-7f, 0x1p-21f, 0x1.fffffep-22f,
                                  0.99999994f, 1.0f / 3, 0.98f, 0.02f};
    for (int k = 0; k < 400; ++k) weights.push_back(unit(rng));
    for (int k = 0; k < 200; ++k) {
        const float edge = static_cast<float>(step(rng)) * 0x1p-15f;
        weights.push_back(std::nextafter(edge, 0.0f));
        weights.push_back(std::nextafter(edge, 1.0f));
    }
    for (double p : {0.02, 0.05, 0.4, 0.95, 0.98, 0.37, 0.81}) {
        weights.push_back(static_cast<float>(p));
        weights.push_back(static_cast<float>(1.0 - p));
    }
    int withMultiplier = 0, without = 0;
    for (float f : weights) {
        const effects::RowWeight prepared = effects::PrepareRowWeight(f);
        (prepared.hasMultiplier ? withMultiplier : without) += 1;
        std::vector<uint8_t> out(a.size()), over = b;
        effects::BlendBytes(out.data(), a.data(), b.data(), prepared, a.size());
        effects::BlendBytes(over.data(), a.data(), over.data(), prepared, a.size());
        for (size_t k = 0; k < a.size(); ++k) {
            const double weight = f;
            const int want = static_cast<int>(a[k] * (1 - weight) + b[k] * weight);
            ASSERT_EQ(out[k], want) << "weight " << f << ", " << int(a[k]) << " and " << int(b[k]);
            ASSERT_EQ(over[k], want) << "weight " << f << ", " << int(a[k]) << " and " << int(b[k]);
        }
    }
    // Both ways of blending were exercised.
    EXPECT_GT(withMultiplier, 100);
    EXPECT_GT(without, 5);
}

// ---- Against the plain formula ----------------------------------------------------------------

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

std::vector<Size> RandomSizes(uint32_t seed, int count, int32_t maxW, int32_t maxH) {
    std::mt19937 rng(seed);
    std::vector<Size> sizes = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {1, 9}, {3, 5},
                               {80, 60}, {81, 61}, {7, 40}};
    for (int k = 0; k < count; ++k) {
        sizes.push_back({static_cast<int32_t>(rng() % maxW) + 1,
                         static_cast<int32_t>(rng() % maxH) + 1});
    }
    return sizes;
}

std::vector<double> RandomProgress(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> p(0.0, 1.0);
    std::vector<double> values = {0.0, 1.0, 0.5, 0.25, 1e-7, 1.0 - 1e-7, 1e-300};
    for (int k = 0; k < count; ++k) values.push_back(p(rng));
    return values;
}

// Each rotation on both ways of working out the turned coordinates: the four-lane one (where the
// processor has it) and the plain one.
struct RotationPath {
    int32_t number;
    bool fourLanes;
};

class RotationsMatchPlainFormula : public ::testing::TestWithParam<RotationPath> {
protected:
    void SetUp() override { effects::AllowWideLanes(GetParam().fourLanes); }
    void TearDown() override { effects::AllowWideLanes(true); }
    static int32_t Number() { return GetParam().number; }
};

TEST_P(RotationsMatchPlainFormula, OnRandomSmallFrames) {
    CompareWithPlain(Number(), RandomSizes(100 + Number(), 60, 130, 97),
                     RandomProgress(200 + Number(), 12), 300 + Number());
}

TEST_P(RotationsMatchPlainFormula, OnEveryWholeDegree) {
    // One step per degree of the turn (90 for TurnAway, 360 for the spins).
    const int32_t steps = Number() == kTurnAway ? 90 : 360;
    std::vector<double> progress;
    for (int32_t k = 0; k <= steps; ++k) progress.push_back((k + 0.5) / steps);
    CompareWithPlain(Number(), {{64, 48}, {33, 21}}, progress, 400 + Number());
}

TEST_P(RotationsMatchPlainFormula, OnScreenSizes) {
    // 1366 x 3 is not a multiple of 4; 1920 x 1080 is the common full-screen size.
    CompareWithPlain(Number(), {{1920, 1080}, {1366, 768}, {160, 120}},
                     {0.0, 0.013, 0.37, 0.5, 0.81, 1.0}, 500 + Number());
}

TEST_P(RotationsMatchPlainFormula, OnSmallTurns) {
    // Turns of up to six degrees either way of none, where the sources along a row come in long
    // stretches of one source row: random sizes (odd widths among them) and the steps near the
    // ends of the transition, every whole degree there included.
    const bool turnAway = Number() == kTurnAway;
    const double degree = turnAway ? 1.0 / 90 : 1.0 / 360;
    std::mt19937 rng(600 + Number());
    std::uniform_real_distribution<double> near(0.0, 6 * degree);
    std::vector<double> progress = {0.0, 1.0, 1e-9, 1.0 - 1e-9};
    for (int k = 0; k < 8; ++k) {
        progress.push_back(near(rng));
        if (!turnAway) progress.push_back(1.0 - near(rng));
    }
    for (int32_t d = 1; d <= 6; ++d) {
        progress.push_back((d + 0.5) * degree);
        if (!turnAway) progress.push_back(1.0 - (d - 0.5) * degree);
    }
    std::vector<Size> sizes = RandomSizes(700 + Number(), 12, 700, 400);
    sizes.push_back({1920, 1080});
    CompareWithPlain(Number(), sizes, progress, 800 + Number());
}

INSTANTIATE_TEST_SUITE_P(Effects, RotationsMatchPlainFormula,
                         ::testing::Values(RotationPath{kTurnAway, true}, RotationPath{kSpinAway, true},
                                           RotationPath{kSpinIn, true}, RotationPath{kTurnAway, false},
                                           RotationPath{kSpinAway, false}, RotationPath{kSpinIn, false}),
                         [](const auto& info) {
                             std::string name;
                             switch (info.param.number) {
                                 case kTurnAway: name = "TurnAway"; break;
                                 case kSpinAway: name = "SpinAway"; break;
                                 default: name = "SpinIn"; break;
                             }
                             return name + (info.param.fourLanes ? "FourLanes" : "PlainLanes");
                         });

}  // namespace
}  // namespace slide::test
