// Fades, dissolves and mosaic (effects 5, 6, 10, 19) and BlockAverage: the worked examples as
// tables, and plain versions of the formulas compared byte for byte with the engine on random
// sizes and progress values. Also: repeating a step gives the same picture for every effect
// but the random dissolve.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "effect_test_util.h"
#include "player/engine/player_random.h"
#include "player/engine/transition_effect.h"

namespace slide::test {
namespace {

// ---- plain reference formulas, any bytes per pixel ----

// The weights f and e are single precision; the products and the sum are double.
void PlainCrossFade(const TransitionEffect& fx, const uint8_t* o, const uint8_t* n, uint8_t* out) {
    const float f = static_cast<float>(fx.elapsed / fx.duration);
    const float e = static_cast<float>(1 - static_cast<double>(f));
    for (int32_t y = 0; y < fx.height; ++y) {
        for (int32_t x = 0; x < fx.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                fx.PixelAt(out, x, y)[k] = static_cast<uint8_t>(static_cast<int>(
                    static_cast<double>(e) * fx.PixelAt(o, x, y)[k] +
                    static_cast<double>(f) * fx.PixelAt(n, x, y)[k]));
            }
        }
    }
}

void PlainFadeThroughBlack(const TransitionEffect& fx, const uint8_t* o, const uint8_t* n,
                           uint8_t* out) {
    const double p = fx.elapsed / fx.duration;
    const bool first = fx.duration * 0.5 > fx.elapsed;
    const float c = first ? static_cast<float>(2 * p)
                          : static_cast<float>(1 - (fx.elapsed - fx.duration * 0.5) / fx.duration * 2);
    const double e = 1 - static_cast<double>(c);  // only c is single
    for (int32_t y = 0; y < fx.height; ++y) {
        for (int32_t x = 0; x < fx.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                fx.PixelAt(out, x, y)[k] =
                    static_cast<uint8_t>(static_cast<int>(e * fx.PixelAt(first ? o : n, x, y)[k]));
            }
        }
    }
}

// Draws from `generator` one number per pixel in memory order.
void PlainRandomDissolve(const TransitionEffect& fx, PlayerRandom& generator, const uint8_t* o,
                         const uint8_t* n, uint8_t* out) {
    const float pf = static_cast<float>(fx.elapsed / fx.duration);
    for (int32_t y = 0; y < fx.height; ++y) {
        for (int32_t x = 0; x < fx.width; ++x) {
            const int32_t r = generator.Next();
            const bool isNew = r * static_cast<double>(pf) * (1.0 / 32768) >= 0.5;
            std::memcpy(fx.PixelAt(out, x, y), fx.PixelAt(isNew ? n : o, x, y), 3);
        }
    }
}

// The mean of the (W / 30)-square at (x, y), clipped to the frame; black when empty.
void PlainBlockAverage(const TransitionEffect& fx, const uint8_t* frame, int32_t x, int32_t y,
                       uint8_t colour[3]) {
    const int32_t c = fx.width / 30;
    uint64_t sum[3] = {0, 0, 0}, count = 0;
    for (int32_t yy = y; yy < y + c; ++yy) {
        for (int32_t xx = x; xx < x + c; ++xx) {
            if (xx < 0 || yy < 0 || xx >= fx.width || yy >= fx.height) continue;
            for (int k = 0; k < 3; ++k) sum[k] += fx.PixelAt(frame, xx, yy)[k];
            ++count;
        }
    }
    for (int k = 0; k < 3; ++k) colour[k] = count == 0 ? 0 : static_cast<uint8_t>(sum[k] / count);
}

// The rule as stated: copy the source, then rewrite every pixel in memory order, origins from
// the average of the square at the origin (read from outFrame itself), the rest from their
// already rewritten origin.
void PlainMosaic(const TransitionEffect& fx, const uint8_t* o, const uint8_t* n, uint8_t* out) {
    const int32_t W = fx.width, H = fx.height;
    const int32_t m = std::min(W, H), f = m / 40, g = m / 2;
    const float pf = static_cast<float>(fx.elapsed / fx.duration);
    int32_t l;
    if (pf > 0.5) {
        std::memcpy(out, n, fx.FrameBytes());
        l = g * (1 - static_cast<double>(pf)) > f ? static_cast<int32_t>(g * (1 - static_cast<double>(pf))) : f;
    } else {
        std::memcpy(out, o, fx.FrameBytes());
        l = g * static_cast<double>(pf) > f ? static_cast<int32_t>(g * static_cast<double>(pf)) : f;
    }
    // A smaller side under 40 has no smallest block; the engine then uses blocks of one pixel.
    l = std::max(l, 1);
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* px = fx.PixelAt(out, x, y);
            if (x % l == 0 && y % l == 0) {
                PlainBlockAverage(fx, out, x, y, px);
            } else {
                std::memcpy(px, fx.PixelAt(out, l * (x / l), l * (y / l)), fx.bytesPerPixel);
            }
        }
    }
}

struct Step {
    TransitionEffect fx;
    Frame o, n;
};

Step MakeRandomStep(int32_t number, int32_t w, int32_t h, int32_t bpp, double elapsed,
                    double duration, uint32_t seed) {
    Step s;
    s.fx.SetFrame(w, h, bpp, duration);
    s.fx.SetElapsed(elapsed);
    s.fx.SetEffectNumber(number);
    s.o = RandomFrame(w * bpp, h, seed);
    s.n = RandomFrame(w * bpp, h, seed ^ 0x9E3779B9u);
    s.o.resize(s.fx.FrameBytes());
    s.n.resize(s.fx.FrameBytes());
    return s;
}

// An output buffer prefilled with a non-black pattern, so unwritten pixels show.
Frame Prefilled(size_t bytes) {
    Frame f(bytes);
    for (size_t i = 0; i < bytes; ++i) f[i] = static_cast<uint8_t>(i * 53 + 17);
    return f;
}

::testing::AssertionResult SameBytes(const Step& s, const Frame& expected, const Frame& actual) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            const size_t p = i / s.fx.bytesPerPixel;
            return ::testing::AssertionFailure()
                   << "effect " << s.fx.effectNumber << " " << s.fx.width << "x" << s.fx.height
                   << "x" << s.fx.bytesPerPixel << " elapsed " << s.fx.elapsed << "/"
                   << s.fx.duration << ": pixel (" << p % s.fx.width << ", " << p / s.fx.width
                   << ") byte " << i % s.fx.bytesPerPixel << " expected " << int(expected[i])
                   << " got " << int(actual[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

struct Size {
    int32_t w, h;
};

// Odd widths, rows that are not a multiple of 4 bytes, frames below the mosaic's smallest
// block (a smaller side under 40) and below the averaged square (width under 30).
std::vector<Size> Sizes(std::mt19937& rng) {
    std::vector<Size> sizes = {{40, 40},  {41, 43},  {61, 45},  {97, 53},  {120, 90},
                               {161, 120}, {203, 67}, {45, 200}, {317, 41}, {1, 1},
                               {7, 5},    {29, 3},   {3, 29},   {60, 39},  {39, 60}};
    std::uniform_int_distribution<int32_t> side(1, 300);
    for (int i = 0; i < 6; ++i) sizes.push_back({side(rng), side(rng)});
    return sizes;
}

std::vector<double> Progress(std::mt19937& rng) {
    std::vector<double> progress = {0.0, 1.0, 0.5, 0.25, 0.75, 0.5000001, 0.4999999, 0.6};
    std::uniform_real_distribution<double> any(0.0, 1.0);
    for (int i = 0; i < 10; ++i) progress.push_back(any(rng));
    return progress;
}

TEST(Fades, MatchThePlainFormulasOnRandomSizesAndProgress) {
    struct Case {
        int32_t number;
        std::function<void(const TransitionEffect&, const uint8_t*, const uint8_t*, uint8_t*)> plain;
    };
    const Case cases[] = {{5, PlainCrossFade}, {6, PlainFadeThroughBlack}, {10, PlainMosaic}};
    std::mt19937 rng(11);
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const auto sizes = Sizes(rng);
        const auto progress = Progress(rng);
        for (int32_t bpp : {3, 4}) {
            for (const Size& size : sizes) {
                for (double p : progress) {
                    for (double duration : {1.5, 2.3}) {
                        const Step s = MakeRandomStep(c.number, size.w, size.h, bpp, p * duration,
                                                      duration, seed++);
                        Frame expected = Prefilled(s.o.size()), actual = expected;
                        c.plain(s.fx, s.o.data(), s.n.data(), expected.data());
                        s.fx.RenderStep(s.o.data(), s.n.data(), actual.data());
                        ASSERT_TRUE(SameBytes(s, expected, actual));
                    }
                }
            }
        }
    }
}

TEST(Fades, RandomDissolveMatchesThePlainDrawsAndAdvancesTheGenerator) {
    std::mt19937 rng(19);
    uint32_t seed = 1;
    for (int32_t bpp : {3, 4}) {
        for (const Size& size : Sizes(rng)) {
            for (double p : Progress(rng)) {
                const Step s = MakeRandomStep(19, size.w, size.h, bpp, p * 1.5, 1.5, seed++);
                const uint32_t state = static_cast<uint32_t>(rng());
                PlayerRandom plain(state);
                Frame expected = Prefilled(s.o.size()), actual = expected;
                PlainRandomDissolve(s.fx, plain, s.o.data(), s.n.data(), expected.data());
                SharedRandom().Seed(state);
                s.fx.RenderStep(s.o.data(), s.n.data(), actual.data());
                ASSERT_TRUE(SameBytes(s, expected, actual));
                ASSERT_EQ(SharedRandom().State(), plain.State())
                    << "one draw per pixel: " << size.w << "x" << size.h << " p " << p;
            }
        }
    }
}

TEST(Fades, RandomDissolveUpToTheMidpointShowsTheOldPhotoYetDrawsForEveryPixel) {
    const int32_t w = 53, h = 31;
    const Frame o = RandomFrame(w, h, 1), n = RandomFrame(w, h, 2);
    for (double p : {0.0, 0.1, 0.3, 0.5}) {
        SharedRandom().Seed(12345);
        PlayerRandom expectedState(12345);
        for (int i = 0; i < w * h; ++i) expectedState.Next();
        EXPECT_TRUE(SameFrame(o, Render(19, w, h, p * 1.5, o, n), w)) << p;
        EXPECT_EQ(SharedRandom().State(), expectedState.State()) << p;
    }
}

TEST(Fades, RandomDissolveChangesItsSpeckleFromStepToStep) {
    const int32_t w = 64, h = 48;
    const Frame o = SolidFrame(w, h, 0, 0, 0), n = SolidFrame(w, h, 255, 255, 255);
    SharedRandom().Seed(777);
    const Frame first = Render(19, w, h, 1.5, o, n);
    const Frame second = Render(19, w, h, 1.5, o, n);
    EXPECT_NE(first, second);
    // At p = 1 a pixel is new when its draw is 16384 or more: about half of them.
    const auto newCount = std::count(first.begin(), first.end(), 255) / 3;
    EXPECT_GT(newCount, w * h * 4 / 10);
    EXPECT_LT(newCount, w * h * 6 / 10);
}

// ---- worked examples ----

TEST(Fades, CrossFadeAndFadeThroughBlackExamples) {
    struct Example {
        int32_t number;
        double p;
        uint8_t oldValue, newValue, expected;
    };
    const Example examples[] = {
        {5, 0.25, 50, 250, 100}, {5, 0.0, 50, 250, 50},   {5, 1.0, 50, 250, 250},
        {5, 0.5, 50, 250, 150},  {5, 0.5, 0, 255, 127},   // truncation, not rounding
        {6, 0.0, 200, 90, 200},  {6, 0.25, 200, 90, 100}, {6, 0.5, 200, 90, 0},
        {6, 0.75, 90, 200, 100}, {6, 1.0, 200, 90, 90},
        // Single weights, double arithmetic: 0.3 and 0.7 in single make these products land
        // just below 7, which a product in single rounds up to 7.
        {5, 0.3, 10, 0, 6},      // e = 1 - 0.3f, 10 e
        {5, 0.7, 0, 10, 6},      // f = 0.7f, 10 f
        {6, 0.15, 10, 90, 6},    // c = 0.3f, e = 1 - c
        {6, 0.85, 90, 10, 6},    // c = 2 - 1.7 in single
    };
    for (const Example& e : examples) {
        const Frame o = SolidFrame(9, 7, e.oldValue, e.oldValue, e.oldValue);
        const Frame n = SolidFrame(9, 7, e.newValue, e.newValue, e.newValue);
        const Frame expected = SolidFrame(9, 7, e.expected, e.expected, e.expected);
        EXPECT_TRUE(SameFrame(expected, Render(e.number, 9, 7, e.p * 1.5, o, n), 9))
            << "effect " << e.number << " p " << e.p;
    }
}

TEST(Fades, FadeThroughBlackIsBlackAtTheMidpoint) {
    const Frame o = RandomFrame(33, 21, 4), n = RandomFrame(33, 21, 5);
    EXPECT_TRUE(SameFrame(Frame(o.size(), 0), Render(6, 33, 21, 0.75, o, n), 33));
}

TEST(Fades, MosaicOnA1024x768Frame) {
    // m = 768: smallest block 19, scale 384; averages over 34 x 34 squares (1024 / 30).
    const int32_t w = 1024, h = 768;
    const Frame o = RandomFrame(w, h, 31), n = RandomFrame(w, h, 32);
    TransitionEffect geometry = MakeStep(10, w, h, 0);
    struct Example {
        double p;
        bool showsNew;
        int32_t block;
    };
    const float justAfterHalf = std::nextafter(0.5f, 1.0f);
    const Example examples[] = {
        {0.5, false, 192},
        {static_cast<double>(justAfterHalf), true, 191},
        {0.0, false, 19},
        {1.0, true, 19},
        {0.25, false, 96},
        {0.03, false, 19},  // 384 x 0.03 = 11.52 is below the smallest block
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(testing::Message() << "p " << e.p);
        const Frame& src = e.showsNew ? n : o;
        const Frame out = Render(10, w, h, e.p * 1.5, o, n);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Pixels of one block share the origin's colour; origins carry the square's mean.
                const int32_t ox = e.block * (x / e.block), oy = e.block * (y / e.block);
                if (x == ox && y == oy) {
                    uint8_t mean[3];
                    PlainBlockAverage(geometry, src.data(), ox, oy, mean);
                    ASSERT_EQ(0, std::memcmp(mean, Px(out, w, x, y), 3)) << x << "," << y;
                } else {
                    ASSERT_EQ(0, std::memcmp(Px(out, w, ox, oy), Px(out, w, x, y), 3)) << x << "," << y;
                }
            }
        }
    }
}

TEST(Fades, BlockAverageClipsToTheFrame) {
    const int32_t w = 95, h = 40;  // squares of 3 x 3
    const Frame frame = RandomFrame(w, h, 8);
    const TransitionEffect fx = MakeStep(10, w, h, 0);
    struct Point {
        int32_t x, y;
    };
    const Point points[] = {{0, 0}, {10, 10}, {92, 37}, {93, 5}, {94, 39}, {5, 38}, {95, 0},
                            {0, 40}, {-1, -1}, {-3, 0}, {200, 200}};
    for (const Point& pt : points) {
        uint8_t expected[3];
        PlainBlockAverage(fx, frame.data(), pt.x, pt.y, expected);
        const auto colour = fx.BlockAverage(frame.data(), pt.x, pt.y);
        EXPECT_EQ(0, std::memcmp(expected, colour.data(), 3)) << pt.x << "," << pt.y;
    }
    // A worked mean: a 2 x 2 clipped corner of known values.
    Frame corner = SolidFrame(60, 40, 0, 0, 0);  // squares of 2 x 2
    const TransitionEffect fx60 = MakeStep(10, 60, 40, 0);
    const uint8_t values[4] = {10, 20, 31, 40};  // (58,38) (59,38) (58,39) (59,39)
    for (int i = 0; i < 4; ++i) {
        uint8_t* px = corner.data() + ((38 + i / 2) * 60 + 58 + i % 2) * 3;
        px[0] = values[i];
        px[1] = static_cast<uint8_t>(values[i] * 2);
        px[2] = 255;
    }
    EXPECT_EQ(fx60.BlockAverage(corner.data(), 58, 38), (std::array<uint8_t, 3>{25, 50, 255}));
    EXPECT_EQ(fx60.BlockAverage(corner.data(), 59, 39), (std::array<uint8_t, 3>{40, 80, 255}));
    EXPECT_EQ(fx60.BlockAverage(corner.data(), 60, 39), (std::array<uint8_t, 3>{0, 0, 0}));
    // Frames narrower than 30 have squares of side 0: black.
    const TransitionEffect narrow = MakeStep(10, 29, 40, 0);
    EXPECT_EQ(narrow.BlockAverage(frame.data(), 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
}

// ---- every effect ----

TEST(Effects, RepeatingAStepGivesTheSamePictureForEveryEffectButTheDissolve) {
    const int32_t w = 161, h = 120;  // 483-byte rows
    const Frame o = RandomFrame(w, h, 41), n = RandomFrame(w, h, 42);
    for (int32_t number = kFirstEffect; number <= kLastEffect; ++number) {
        if (number == 19) continue;
        for (double p : {0.0, 0.37, 0.5, 0.81, 1.0}) {
            const TransitionEffect fx = MakeStep(number, w, h, p * 1.5);
            Frame first(o.size(), 0);
            fx.RenderStep(o.data(), n.data(), first.data());
            Frame second = first;  // the second call sees the first call's picture in outFrame
            fx.RenderStep(o.data(), n.data(), second.data());
            Frame fresh(o.size(), 0);
            fx.RenderStep(o.data(), n.data(), fresh.data());
            ASSERT_TRUE(SameFrame(first, second, w)) << "effect " << number << " p " << p;
            ASSERT_TRUE(SameFrame(first, fresh, w)) << "effect " << number << " p " << p;
        }
    }
}

}  // namespace
}  // namespace slide::test
