// The sweeps' arcsine against an independent high-precision reference: the quadruple-precision
// arcsine of libquadmath (113-bit significand), rounded once to double. Arcsine must equal it on
// every ratio dy / d the sweeps form on frames up to 1920 x 1080, near 0 and +-1 and on a
// dense random sample; the quick arcsine the sweeps use to skip it must stay within the
// error they allow for. Then the TopFan pixel whose blend of two equal channels depends on the
// last bit of the angle.

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "effect_test_util.h"
#include "player/effects/arcsine.h"

namespace slide::test {
namespace {

struct Reference {
    double value;    // asin(x) rounded to double
    bool ambiguous;  // the quad value is too close to a midpoint between doubles to tell
};

Reference ReferenceArcsine(double x) {
    const __float128 exact = asinq(static_cast<__float128>(x));
    const double rounded = static_cast<double>(exact);
    // The midpoints next to the rounded value; the quad arcsine is good to a few units of 2^-112.
    const __float128 up = static_cast<__float128>(std::nextafter(rounded, 2.0));
    const __float128 down = static_cast<__float128>(std::nextafter(rounded, -2.0));
    const __float128 r = rounded;
    const __float128 tolerance = fabsq(exact) * static_cast<__float128>(0x1p-105);
    const bool nearUp = fabsq(exact - (r + up) / 2) <= tolerance;
    const bool nearDown = fabsq(exact - (r + down) / 2) <= tolerance;
    return {rounded, nearUp || nearDown};
}

double UnitsApart(double a, double b) {
    const double ulp = std::nextafter(std::fabs(b), 4.0) - std::fabs(b);
    return std::fabs(a - b) / ulp;
}

// Collects the arguments where Arcsine misses the reference, with their count.
struct Misses {
    int64_t count = 0;
    int64_t ambiguous = 0;
    double first = 0.0;
    void Check(double x) {
        const Reference r = ReferenceArcsine(x);
        if (r.ambiguous) {
            ++ambiguous;
            return;
        }
        if (effects::Arcsine(x) != r.value) {
            if (count == 0) first = x;
            ++count;
        }
    }
};

TEST(ArcsineReference, EqualsTheCorrectlyRoundedValueOnEveryRatioOfAFullHdFrame) {
    // CentreFan: |dy| <= 540, |dx| <= 960; CornerSweep: dy <= 1079, dx <= 1919; TopFan:
    // 1 <= -dy <= 1080, |dx| <= 960. Every d up to the longest diagonal with every |dy| <= d
    // covers them all; the arcsine is odd, and both signs are checked.
    Misses misses;
    double worstNear = 0.0;
    for (int32_t d = 1; d <= 2202; ++d) {
        for (int32_t dy = 1; dy <= std::min(d, 1080); ++dy) {
            const double q = static_cast<double>(dy) / d;
            misses.Check(q);
            ASSERT_EQ(-effects::Arcsine(q), effects::Arcsine(-q)) << dy << " / " << d;
            worstNear = std::max(worstNear, UnitsApart(effects::NearArcsine(q), ReferenceArcsine(q).value));
        }
    }
    EXPECT_EQ(0, misses.count) << "first at " << misses.first;
    EXPECT_EQ(0, misses.ambiguous);
    // The sweeps take the quick arcsine's angle as within kNearArcsineError of the exact one.
    EXPECT_LE(worstNear, 2.0);
    EXPECT_LE(worstNear * std::ldexp(1.0, -52) * 2, effects::kNearArcsineError);
    EXPECT_EQ(0.0, effects::Arcsine(0.0));
    EXPECT_EQ(effects::kHalfPi, effects::Arcsine(1.0));
    EXPECT_EQ(-effects::kHalfPi, effects::Arcsine(-1.0));
}

TEST(ArcsineReference, EqualsTheCorrectlyRoundedValueNearZeroHalfAndOne) {
    Misses misses;
    for (double start : {0.5, 1.0, 0.25, 0.125}) {
        double x = start;
        for (int i = 0; i < 20000; ++i) {
            misses.Check(x);
            misses.Check(-x);
            x = std::nextafter(x, 0.0);
        }
        x = start;
        for (int i = 0; i < 20000 && x < 1.0; ++i) {
            x = std::nextafter(x, 1.0);
            misses.Check(x);
        }
    }
    // Tiny arguments, where asin(x) is x plus far less than a unit.
    for (double x = 1e-300; x < 0.01; x *= 1.37) misses.Check(x);
    // 1 - k * 2^-53 and 1 - k^2 / 2^40: the outer branch's square root at its smallest.
    for (int k = 1; k < 20000; ++k) {
        misses.Check(1.0 - k * 0x1p-53);
        misses.Check(1.0 - static_cast<double>(k) * k * 0x1p-40);
    }
    EXPECT_EQ(0, misses.count) << "first at " << misses.first;
    EXPECT_EQ(0, misses.ambiguous);
}

TEST(ArcsineReference, EqualsTheCorrectlyRoundedValueOnARandomSample) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> any(-1.0, 1.0);
    Misses misses;
    for (int i = 0; i < 1000000; ++i) misses.Check(any(rng));
    // Ratios of larger frames (4K and beyond) at random.
    std::uniform_int_distribution<int32_t> distance(1, 8000);
    for (int i = 0; i < 300000; ++i) {
        const int32_t d = distance(rng);
        const int32_t dy = std::uniform_int_distribution<int32_t>(1, d)(rng);
        misses.Check(static_cast<double>(dy) / d);
    }
    EXPECT_EQ(0, misses.count) << "first at " << misses.first;
    EXPECT_EQ(0, misses.ambiguous);
}

// TopFan at 133 x 77 and p = 0.69697: pixel (108, 16) lies in the rim, and a channel of 174
// in both photos blends to 174 with the correctly rounded angle but to 173 with an angle one
// unit off, as the quick arcsine gives it there.
TEST(ArcsineReference, TopFanKeepsAnEqualChannelWhereTheAngleDecidesIt) {
    constexpr int32_t w = 133, h = 77, x = 108, y = 16;
    const double duration = 1.5;
    const double elapsed = 0.69697 * duration;
    Frame oldF = RandomFrame(w, h, 3);
    Frame newF = RandomFrame(w, h, 4);
    const size_t at = (static_cast<size_t>(y) * w + x) * 3;
    for (int k = 0; k < 3; ++k) oldF[at + k] = newF[at + k] = 174;

    // The plain formula at this pixel, with either arcsine.
    const int32_t c = static_cast<int32_t>(elapsed * 180 / duration - 180);
    const double boundary = c * 3.14159265 * (1.0 / 180);
    const double rim = 3.14159265 * (1.0 / 30);
    const int32_t dx = x - w / 2, dy = y - h;
    const int32_t d = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    auto blend = [&](double angle) {
        EXPECT_TRUE(angle >= boundary - rim && angle < boundary) << "not in the rim";
        const double f = (boundary - angle) / rim;
        return static_cast<int>(174 * (1.0 - f) + 174 * f);
    };
    const double q = static_cast<double>(dy) / d;
    ASSERT_NE(effects::NearArcsine(q), effects::Arcsine(q)) << "the case no longer discriminates";
    EXPECT_EQ(173, blend(effects::NearArcsine(q)));
    EXPECT_EQ(174, blend(effects::Arcsine(q)));

    const Frame out = Render(36, w, h, elapsed, oldF, newF, duration);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(174, out[at + k]) << "channel " << k;
}

}  // namespace
}  // namespace slide::test
