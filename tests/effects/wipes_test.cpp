// Wipes and bands (effects 1-4, 7, 8, 11, 12, 17, 18): the worked examples as tables, and a
// plain per-pixel version of every formula compared byte for byte with the engine on random
// sizes and progress values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "player/engine/transition_effect.h"

namespace slide::test {
namespace {

// ---- plain reference formulas, one pixel at a time, any bytes per pixel ----

using Reference = std::function<void(const TransitionEffect&, const uint8_t*, const uint8_t*, uint8_t*)>;

// trunc(old (1 - f) + new f) on the three colour bytes: the weight is single precision, the
// arithmetic double.
void BlendAt(const TransitionEffect& fx, int32_t x, int32_t y, const uint8_t* o, const uint8_t* n,
             uint8_t* out, float f) {
    const double w = f;
    for (int k = 0; k < 3; ++k) {
        fx.PixelAt(out, x, y)[k] = static_cast<uint8_t>(
            static_cast<int>(fx.PixelAt(o, x, y)[k] * (1.0 - w) + fx.PixelAt(n, x, y)[k] * w));
    }
}
void CopyAt(const TransitionEffect& fx, int32_t x, int32_t y, const uint8_t* src, uint8_t* out) {
    std::memcpy(fx.PixelAt(out, x, y), fx.PixelAt(src, x, y), fx.bytesPerPixel);
}

void PlainSoftWipe(const TransitionEffect& fx, int direction, const uint8_t* o, const uint8_t* n,
                   uint8_t* out) {
    const int32_t W = fx.width, H = fx.height;
    const int32_t a = W / 15;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const bool rows = direction < 2;
            const int32_t size = rows ? H : W;
            const int32_t k = rows ? y : x;
            float f;
            if (direction == 0 || direction == 2) {
                const int32_t c = static_cast<int32_t>(size * fx.elapsed / fx.duration);
                if (k > c) f = 0;
                else if (c - a < k) f = static_cast<float>(double(c - k) / a);
                else f = 1;
            } else {
                const int32_t c = size - static_cast<int32_t>(size * fx.elapsed / fx.duration);
                if (k > c) f = 1;
                else if (c - a < k) f = static_cast<float>(1 - double(c - k) / a);
                else f = 0;
            }
            BlendAt(fx, x, y, o, n, out, f);
        }
    }
}

void PlainHorizontalBlinds(const TransitionEffect& fx, const uint8_t* o, const uint8_t* n,
                           uint8_t* out) {
    for (int32_t y = 0; y < fx.height; ++y) {
        for (int32_t x = 0; x < fx.width; ++x) {
            CopyAt(fx, x, y, fx.elapsed * 30 / fx.duration > (y % 30) ? n : o, out);
        }
    }
}

void PlainVerticalBlinds(const TransitionEffect& fx, const uint8_t* o, const uint8_t* n,
                         uint8_t* out) {
    for (int32_t y = 0; y < fx.height; ++y) {
        for (int32_t x = 0; x < fx.width; ++x) {
            CopyAt(fx, x, y, (x % 30) < fx.elapsed * 30 / fx.duration ? n : o, out);
        }
    }
}

// Below a width of 30 the ramp has no rows (l = 0); the engine then treats the edge row as
// the ramp's first row, weight 1.
void PlainDiagonalWipe(const TransitionEffect& fx, int variant, const uint8_t* o,
                       const uint8_t* n, uint8_t* out) {
    const int32_t W = fx.width, H = fx.height;
    const float pf = static_cast<float>(fx.elapsed / fx.duration);
    const int32_t g = static_cast<int32_t>(2.0 * H * pf);
    const int32_t l = W / 30;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const int32_t edge = variant == 0 ? g - (x * H) / W : g - ((W - x) * H) / W;
            const int32_t r = variant == 0 ? y : H - y;
            if (r < edge) {
                CopyAt(fx, x, y, n, out);
            } else if (r <= edge + l) {
                const float f = l == 0 ? 1.0f : static_cast<float>(1 - double(r - edge) / l);
                BlendAt(fx, x, y, o, n, out, f);
            } else {
                CopyAt(fx, x, y, o, out);
            }
        }
    }
}

// Below a width of 30 the bands are one pixel wide.
void PlainBarnDoor(const TransitionEffect& fx, int variant, const uint8_t* o, const uint8_t* n,
                   uint8_t* out) {
    const int32_t W = fx.width, H = fx.height;
    const int32_t b = W >= 30 ? W / 30 : 1;
    const int32_t c = static_cast<int32_t>(W * fx.elapsed * 0.5 / fx.duration) / b;
    const int32_t f0 = c * b, nn = (c + 4) * b;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const int32_t s = variant == 0 ? x : y;
            const int32_t S = variant == 0 ? W : H;
            float f;
            if (f0 < s && s < nn && s <= S / 2) f = static_cast<float>(1 - (s / b - c) * 0.25);
            else if (s <= f0) f = 1;
            else if (S - nn < s && s < S - f0 && s >= S / 2) f = static_cast<float>(1 - ((S - s) / b - c) * 0.25);
            else f = s >= S - f0 ? 1.0f : 0.0f;
            BlendAt(fx, x, y, o, n, out, f);
        }
    }
}

struct WipeCase {
    int32_t number;
    Reference reference;
    int32_t minWidth;  // smallest width the effect is defined for
};

std::vector<WipeCase> AllWipes() {
    std::vector<WipeCase> cases;
    for (int d = 0; d < 4; ++d) {
        cases.push_back({1 + d, [d](auto& fx, auto o, auto n, auto out) { PlainSoftWipe(fx, d, o, n, out); }, 1});
    }
    cases.push_back({7, PlainHorizontalBlinds, 1});
    cases.push_back({8, PlainVerticalBlinds, 1});
    cases.push_back({11, [](auto& fx, auto o, auto n, auto out) { PlainDiagonalWipe(fx, 0, o, n, out); }, 30});
    cases.push_back({12, [](auto& fx, auto o, auto n, auto out) { PlainDiagonalWipe(fx, 1, o, n, out); }, 30});
    cases.push_back({17, [](auto& fx, auto o, auto n, auto out) { PlainBarnDoor(fx, 0, o, n, out); }, 30});
    cases.push_back({18, [](auto& fx, auto o, auto n, auto out) { PlainBarnDoor(fx, 1, o, n, out); }, 30});
    return cases;
}

// Renders with the engine and with the reference, both into outputs prefilled with the same
// non-black pattern, so a pixel that either leaves unwritten also shows as a difference.
::testing::AssertionResult MatchesReference(const WipeCase& c, int32_t w, int32_t h, int32_t bpp,
                                            double elapsed, double duration, uint32_t seed) {
    TransitionEffect fx;
    fx.SetFrame(w, h, bpp, duration);
    fx.SetElapsed(elapsed);
    fx.SetEffectNumber(c.number);
    const size_t bytes = static_cast<size_t>(w) * h * bpp;
    Frame o = RandomFrame(w * bpp, h, seed);
    Frame n = RandomFrame(w * bpp, h, seed + 7777);
    o.resize(bytes);
    n.resize(bytes);
    Frame expected(bytes), actual(bytes);
    for (size_t i = 0; i < bytes; ++i) expected[i] = actual[i] = static_cast<uint8_t>(i * 37 + 11);
    c.reference(fx, o.data(), n.data(), expected.data());
    fx.RenderStep(o.data(), n.data(), actual.data());
    for (size_t i = 0; i < bytes; ++i) {
        if (expected[i] != actual[i]) {
            const size_t p = i / bpp;
            return ::testing::AssertionFailure()
                   << "effect " << c.number << " " << w << "x" << h << "x" << bpp << " elapsed "
                   << elapsed << "/" << duration << ": pixel (" << p % w << ", " << p / w
                   << ") byte " << i % bpp << " expected " << int(expected[i]) << " got "
                   << int(actual[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

struct Size {
    int32_t w, h;
};

// Odd widths, widths whose rows are not a multiple of 4 bytes, tall and wide frames, plus
// random ones.
std::vector<Size> TestSizes(std::mt19937& rng) {
    std::vector<Size> sizes = {{1, 1},   {7, 5},    {14, 9},   {15, 3},   {29, 31},
                               {30, 40}, {31, 17},  {45, 60},  {61, 45},  {97, 53},
                               {120, 90}, {161, 120}, {203, 67}, {64, 200}};
    std::uniform_int_distribution<int32_t> side(1, 260);
    for (int i = 0; i < 8; ++i) sizes.push_back({side(rng), side(rng)});
    return sizes;
}

std::vector<double> TestProgress(std::mt19937& rng) {
    std::vector<double> progress = {0.0, 1.0, 0.5, 0.25, 0.75, 1.0 / 3};
    std::uniform_real_distribution<double> any(0.0, 1.0);
    for (int i = 0; i < 10; ++i) progress.push_back(any(rng));
    return progress;
}

TEST(Wipes, MatchThePlainFormulasOnRandomSizesAndProgress) {
    std::mt19937 rng(20261218);
    const auto sizes = TestSizes(rng);
    const auto progress = TestProgress(rng);
    uint32_t seed = 1;
    for (const WipeCase& c : AllWipes()) {
        for (const Size& s : sizes) {
            for (double p : progress) {
                for (double duration : {1.5, 2.3}) {
                    ASSERT_TRUE(MatchesReference(c, s.w, s.h, 3, p * duration, duration, seed++));
                }
            }
        }
    }
}

TEST(Wipes, MatchThePlainFormulasWithFourBytePixels) {
    // Blends change the three colour bytes only; copies move whole pixels.
    std::mt19937 rng(7);
    const auto progress = TestProgress(rng);
    for (const WipeCase& c : AllWipes()) {
        for (Size s : {Size{31, 40}, Size{67, 45}, Size{120, 90}}) {
            for (double p : progress) {
                ASSERT_TRUE(MatchesReference(c, s.w, s.h, 4, p * 1.5, 1.5, 99));
            }
        }
    }
}

TEST(Wipes, NarrowFramesBelowTheBandWidthStillRenderEveryPixel) {
    // BarnDoor and DiagonalWipe are defined from a width of 30; narrower frames must not fault
    // and still write every pixel (bands of one pixel, a hard diagonal edge).
    std::mt19937 rng(3);
    const auto progress = TestProgress(rng);
    for (const WipeCase& c : AllWipes()) {
        if (c.minWidth == 1) continue;
        for (Size s : {Size{1, 1}, Size{1, 9}, Size{14, 3}, Size{29, 31}}) {
            for (double p : progress) ASSERT_TRUE(MatchesReference(c, s.w, s.h, 3, p * 1.5, 1.5, 5));
        }
    }
}

// ---- worked examples ----

// Solid photos: old channels 40, new channels 240. A blend with weight f then gives
// trunc(40 (1 - f) + 240 f): 1 -> 240, 0.75 -> 190, 0.5 -> 140, 0.25 -> 90, 0 -> 40.
constexpr uint8_t kOld = 40, kNew = 240;

struct Band {
    int32_t first, last;  // inclusive row or column range
    uint8_t value;        // every channel of every pixel in it
};

// Checks every pixel of the rows (byRows) or columns in each band.
void ExpectBands(int32_t number, int32_t w, int32_t h, double p, bool byRows,
                 const std::vector<Band>& bands) {
    const Frame o = SolidFrame(w, h, kOld, kOld, kOld);
    const Frame n = SolidFrame(w, h, kNew, kNew, kNew);
    const Frame out = Render(number, w, h, p * 1.5, o, n);
    int32_t covered = 0;
    for (const Band& band : bands) {
        for (int32_t k = band.first; k <= band.last; ++k, ++covered) {
            for (int32_t j = 0; j < (byRows ? w : h); ++j) {
                const int32_t x = byRows ? j : k, y = byRows ? k : j;
                const uint8_t* px = Px(out, w, x, y);
                ASSERT_TRUE(px[0] == band.value && px[1] == band.value && px[2] == band.value)
                    << "effect " << number << " p " << p << " pixel (" << x << ", " << y << ") is "
                    << int(px[0]) << "," << int(px[1]) << "," << int(px[2]) << ", expected "
                    << int(band.value);
            }
        }
    }
    EXPECT_EQ(covered, byRows ? h : w) << "the bands must cover the frame";
}

TEST(Wipes, WorkedExamples) {
    struct Example {
        const char* what;
        int32_t number, w, h;
        double p;
        bool byRows;
        std::vector<Band> bands;
    };
    const Example examples[] = {
        {"soft wipe up, 60x45 (a = 4) at p = 0.3: c = 13", 1, 60, 45, 0.3, true,
         {{0, 9, kNew}, {10, 10, 190}, {11, 11, 140}, {12, 12, 90}, {13, 44, kOld}}},
        {"soft wipe up at p = 0 shows the old photo", 1, 60, 45, 0.0, true, {{0, 44, kOld}}},
        {"soft wipe up at p = 1 keeps the ramp at the top", 1, 60, 45, 1.0, true,
         {{0, 41, kNew}, {42, 42, 190}, {43, 43, 140}, {44, 44, 90}}},
        {"soft wipe down at p = 0: ramp on the top rows", 2, 60, 45, 0.0, true,
         {{0, 41, kOld}, {42, 42, 90}, {43, 43, 140}, {44, 44, 190}}},
        {"soft wipe down at p = 1 shows the new photo", 2, 60, 45, 1.0, true, {{0, 44, kNew}}},
        {"soft wipe from the left at p = 0 shows the old photo", 3, 60, 45, 0.0, false, {{0, 59, kOld}}},
        {"soft wipe from the left at p = 0.5: c = 30", 3, 60, 45, 0.5, false,
         {{0, 26, kNew}, {27, 27, 190}, {28, 28, 140}, {29, 29, 90}, {30, 59, kOld}}},
        {"soft wipe from the right at p = 0: ramp on the last columns", 4, 60, 45, 0.0, false,
         {{0, 56, kOld}, {57, 57, 90}, {58, 58, 140}, {59, 59, 190}}},
        {"soft wipe from the right at p = 1 shows the new photo", 4, 60, 45, 1.0, false, {{0, 59, kNew}}},
        {"soft wipe on a frame narrower than 15 has a hard edge", 1, 14, 10, 0.5, true,
         {{0, 5, kNew}, {6, 9, kOld}}},
        {"horizontal blinds at p = 0.25: rows 0-7 of each band", 7, 20, 70, 0.25, true,
         {{0, 7, kNew}, {8, 29, kOld}, {30, 37, kNew}, {38, 59, kOld}, {60, 67, kNew}, {68, 69, kOld}}},
        {"horizontal blinds at p = 0 are all old", 7, 20, 70, 0.0, true, {{0, 69, kOld}}},
        {"vertical blinds at p = 0.5: columns 0-14 of each band", 8, 70, 20, 0.5, false,
         {{0, 14, kNew}, {15, 29, kOld}, {30, 44, kNew}, {45, 59, kOld}, {60, 69, kNew}}},
        {"vertical blinds at p = 1 are all new", 8, 70, 20, 1.0, false, {{0, 69, kNew}}},
        {"barn door columns, 120 wide (b = 4) at p = 0", 17, 120, 90, 0.0, false,
         {{0, 3, kNew}, {4, 7, 190}, {8, 11, 140}, {12, 15, 90}, {16, 104, kOld},
          {105, 108, 90}, {109, 112, 140}, {113, 116, 190}, {117, 119, kNew}}},
        {"barn door rows, 120x90 at p = 0.75 shows the new photo", 18, 120, 90, 0.75, true, {{0, 89, kNew}}},
        {"barn door rows, 120x90 at p = 0: bands derived from the width", 18, 120, 90, 0.0, true,
         {{0, 3, kNew}, {4, 7, 190}, {8, 11, 140}, {12, 15, 90}, {16, 74, kOld},
          {75, 78, 90}, {79, 82, 140}, {83, 86, 190}, {87, 89, kNew}}},
        {"barn door columns at p = 1 shows the new photo", 17, 120, 90, 1.0, false, {{0, 119, kNew}}},
        {"diagonal wipe 0 at p = 1 shows the new photo", 11, 120, 90, 1.0, true, {{0, 89, kNew}}},
        {"diagonal wipe 1 at p = 1 shows the new photo", 12, 120, 90, 1.0, true, {{0, 89, kNew}}},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.what);
        ExpectBands(e.number, e.w, e.h, e.p, e.byRows, e.bands);
    }
}

TEST(Wipes, DiagonalWipePoints) {
    // 120x90: l = 4 rows of ramp. At p = 0.5, g = 90 and the edge of variant 0 runs through
    // the top-left and bottom-right corners: o = 90 - (90 x) / 120.
    struct Point {
        int32_t number;
        double p;
        int32_t x, y;
        uint8_t value;
    };
    const Point points[] = {
        {11, 0.5, 0, 0, kNew},     {11, 0.5, 0, 89, kNew},    {11, 0.5, 60, 44, kNew},
        {11, 0.5, 60, 45, kNew},   // on the edge row: ramp weight 1
        {11, 0.5, 60, 46, 190},    {11, 0.5, 60, 47, 140},    {11, 0.5, 60, 48, 90},
        {11, 0.5, 60, 49, kOld},   // far side of the ramp: weight 0
        {11, 0.5, 60, 50, kOld},   {11, 0.5, 119, 0, kNew},   {11, 0.5, 119, 1, kNew},
        {11, 0.5, 119, 2, 190},    {11, 0.5, 119, 89, kOld},
        // p = 0: nothing new, but the ramp lies across the starting corner.
        {11, 0.0, 0, 0, kNew},     {11, 0.0, 0, 1, 190},      {11, 0.0, 0, 3, 90},
        {11, 0.0, 0, 4, kOld},     {11, 0.0, 1, 0, kNew},     {11, 0.0, 2, 0, 190},
        {11, 0.0, 6, 0, kOld},     {11, 0.0, 119, 0, kOld},
        // Variant 1 grows from the top-right corner: r = 90 - y, o = g - (90 (120 - x)) / 120.
        {12, 0.0, 119, 89, 190},   // r = 1, o = 0
        {12, 0.0, 119, 86, kOld},  // r = 4 = l: weight 0
        {12, 0.0, 0, 89, kOld},
        {12, 0.5, 119, 0, kNew},   // r = 90 = o: the edge row, weight 1
        {12, 0.5, 60, 44, 190},    // r = 46, o = 45: weight 0.75
        {12, 0.5, 119, 89, kNew},  {12, 0.5, 0, 0, kOld},
    };
    for (const Point& pt : points) {
        const Frame o = SolidFrame(120, 90, kOld, kOld, kOld);
        const Frame n = SolidFrame(120, 90, kNew, kNew, kNew);
        const Frame out = Render(pt.number, 120, 90, pt.p * 1.5, o, n);
        EXPECT_EQ(Px(out, 120, pt.x, pt.y)[0], pt.value)
            << "effect " << pt.number << " p " << pt.p << " pixel (" << pt.x << ", " << pt.y << ")";
    }
}

TEST(Wipes, SingleWeightsBlendInDouble) {
    // 1024 x 768 at p = 0.5 (ramps of 68 rows or columns, diagonal ramp of 34 rows): weights
    // such as 1/68, 38/68 and 66/68 rounded to single land the blend just below a whole number,
    // which arithmetic in single rounds up to it (or, for two equal values, down by one).
    struct Case {
        int32_t number;
        uint8_t oldValue, newValue;
        int32_t x, y;
        uint8_t expected;
    };
    const Case cases[] = {
        {1, 7, 7, 0, 383, 7},     // f = 1/68: equal photos stay as they are
        {2, 0, 34, 0, 354, 18},   // f = 1 - 30/68 = 38/68, 34 f just below 19
        {3, 0, 34, 446, 0, 32},   // f = 66/68, 34 f just below 33
        {4, 0, 34, 482, 0, 18},   // f = 38/68
        {11, 0, 34, 1023, 2, 32}, // r - o = 1 of 34: f = 33/34
        {12, 0, 34, 1003, 0, 18}, // r - o = 15 of 34: f = 19/34
    };
    const int32_t w = 1024, h = 768;
    for (const Case& c : cases) {
        const Frame o = SolidFrame(w, h, c.oldValue, c.oldValue, c.oldValue);
        const Frame n = SolidFrame(w, h, c.newValue, c.newValue, c.newValue);
        const Frame out = Render(c.number, w, h, 0.75, o, n);
        const uint8_t* px = Px(out, w, c.x, c.y);
        EXPECT_TRUE(px[0] == c.expected && px[1] == c.expected && px[2] == c.expected)
            << "effect " << c.number << " pixel (" << c.x << ", " << c.y << ") is " << int(px[0])
            << "," << int(px[1]) << "," << int(px[2]) << ", expected " << int(c.expected);
    }
}

}  // namespace
}  // namespace slide::test
