// Angular sweeps (effects 34, 35, 36): the worked examples, the portable arcsine against the C
// library's, and each effect compared byte for byte with a plain per-pixel version of its
// formula on random sizes and progress values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "player/effects/arcsine.h"
#include "player/effects/effects.h"

namespace slide::test {
namespace {

constexpr int32_t kCentreFan = 34;
constexpr int32_t kCornerSweep = 35;
constexpr int32_t kTopFan = 36;

constexpr double kPi = 3.14159265;

double Radians(int32_t degrees) { return degrees * kPi * (1.0 / 180); }

// ---- The plain formula, one pixel at a time --------------------------------------------------

// The pivot, the boundary angles and which photo lies on which side, for one step.
struct PlainSweep {
    int32_t cx, cy;
    double lower;       // below: the low photo
    double upper;       // from lower to upper: the rim; from upper on: the high photo
    bool newIsLow;      // TopFan has the new photo below its boundary
    double boundary;    // the angle the rim weight is measured from
    double rim;
};

PlainSweep MakePlainSweep(int32_t number, int32_t w, int32_t h, double elapsed, double duration) {
    PlainSweep s{};
    if (number == kCentreFan) {
        const int32_t c = 180 - static_cast<int32_t>(elapsed * 360 / duration);
        s = {w / 2, h / 2, 0, 0, false, Radians(c), kPi * (1.0 / 30)};
    } else if (number == kCornerSweep) {
        const int32_t c = 180 - static_cast<int32_t>(elapsed * 180 / duration);
        s = {0, 0, 0, 0, false, Radians(c), kPi * (1.0 / 15)};
    } else {
        const int32_t c = static_cast<int32_t>(elapsed * 180 / duration - 180);
        s = {w / 2, h, 0, 0, true, Radians(c), kPi * (1.0 / 30)};
    }
    s.lower = s.boundary - s.rim;
    s.upper = s.boundary;
    return s;
}

Frame PlainSweepFrame(int32_t number, int32_t w, int32_t h, double elapsed, double duration,
                      const Frame& oldF, const Frame& newF) {
    const PlainSweep s = MakePlainSweep(number, w, h, elapsed, duration);
    Frame out(oldF.size(), 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t dx = x - s.cx;
            const int32_t dy = y - s.cy;
            const int32_t d = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
            if (d == 0) continue;
            const double b = effects::Arcsine(static_cast<double>(dy) / d);
            const size_t o = (static_cast<size_t>(y) * w + x) * 3;
            const Frame& low = s.newIsLow ? newF : oldF;
            const Frame& high = s.newIsLow ? oldF : newF;
            if (b < s.lower) {
                std::memcpy(&out[o], &low[o], 3);
            } else if (b < s.upper) {
                const double f = s.newIsLow ? (s.boundary - b) / s.rim
                                            : 1 - (s.boundary - b) / s.rim;
                for (int k = 0; k < 3; ++k) {
                    out[o + k] = static_cast<uint8_t>(
                        static_cast<int>(oldF[o + k] * (1.0 - f) + newF[o + k] * f));
                }
            } else {
                std::memcpy(&out[o], &high[o], 3);
            }
        }
    }
    return out;
}

// ---- The arcsine -----------------------------------------------------------------------------

double UlpsApart(double a, double b) {
    const double ulp = std::nextafter(std::fabs(b), std::numeric_limits<double>::infinity()) -
                       std::fabs(b);
    return std::fabs(a - b) / ulp;
}

TEST(Arcsine, StaysWithinTwoUnitsInTheLastPlaceOfTheLibraryArcsine) {
    // Every ratio dy / d the sweeps meet on frames up to 1600 pixels from the pivot.
    double worst = 0.0;
    double worstAt = 0.0;
    for (int32_t d = 1; d <= 1600; ++d) {
        for (int32_t dy = -d; dy <= d; ++dy) {
            const double q = static_cast<double>(dy) / d;
            if (q == 0.0) continue;
            const double e = UlpsApart(effects::Arcsine(q), std::asin(q));
            if (e > worst) {
                worst = e;
                worstAt = q;
            }
        }
    }
    EXPECT_LE(worst, 2.0) << "at " << worstAt;
}

TEST(Arcsine, ExactAtTheEndsAndOdd) {
    EXPECT_EQ(0.0, effects::Arcsine(0.0));
    EXPECT_EQ(effects::kHalfPi, effects::Arcsine(1.0));
    EXPECT_EQ(-effects::kHalfPi, effects::Arcsine(-1.0));
    EXPECT_EQ(std::asin(1.0), effects::Arcsine(1.0));
    std::mt19937 rng(5);
    for (int i = 0; i < 1000; ++i) {
        const double q = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        ASSERT_EQ(-effects::Arcsine(q), effects::Arcsine(-q)) << q;
    }
}

// ---- Equal channels --------------------------------------------------------------------------

// The rim skips the correctly rounded angle for a channel whose old and new values are equal
// where the two weights add up to 1 exactly: c (1 - f) + c f then truncates to c. That holds
// for f from 1/2 on, and for f = 1 - t (rounded) with t anywhere in [0, 1] (the form of the
// weight where the new photo lies at the boundary); for f below 1/2 some weights give c - 1.
TEST(SweepBlend, EqualChannelsKeepTheirValueWhereTheWeightsAddUpToOne) {
    struct Case {
        const char* form;
        double from, to;   // the random parameter's range
        bool complement;   // f = 1 - parameter, else f = parameter
        bool keepsValue;   // every c keeps its value, else some c becomes c - 1
    };
    const Case cases[] = {
        {"f from 1/2 to 1", 0.5, 1.0, false, true},
        {"f = 1 - t, t from 0 to 1", 0.0, 1.0, true, true},
        {"f from 0 to 1/2", 0.0, 0.5, false, false},
    };
    std::mt19937_64 rng(41);
    for (const Case& c : cases) {
        std::vector<double> parameters = {c.from, std::nextafter(c.from, c.to),
                                          std::nextafter(c.to, c.from)};
        for (int i = 0; i < 20000; ++i) {
            parameters.push_back(std::uniform_real_distribution<double>(c.from, c.to)(rng));
        }
        int32_t changed = 0;
        for (int32_t value = 0; value <= 255; ++value) {
            const double v = value;
            for (double x : parameters) {
                const double f = c.complement ? 1.0 - x : x;
                changed += static_cast<int>(v * (1.0 - f) + v * f) != value;
            }
        }
        if (c.keepsValue) {
            EXPECT_EQ(0, changed) << c.form;
        } else {
            EXPECT_GT(changed, 0) << c.form;
        }
    }
}

// ---- Worked examples -------------------------------------------------------------------------

enum class Expect { kOldButPivot, kNewButPivot, kOld, kRegions };

struct SweepCase {
    int32_t number;
    double progress;
    Expect expect;
};

// Where each pixel belongs, told from the library's arcsine; pixels within 1e-9 radians of a
// boundary are not judged.
enum class Region { kPivot, kOld, kNew, kRim, kUnsure };

Region RegionOf(const PlainSweep& s, int32_t x, int32_t y) {
    const int32_t dx = x - s.cx;
    const int32_t dy = y - s.cy;
    const int32_t d = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    if (d == 0) return Region::kPivot;
    const double b = std::asin(static_cast<double>(dy) / d);
    constexpr double kMargin = 1e-9;
    if (std::fabs(b - s.lower) < kMargin || std::fabs(b - s.upper) < kMargin) return Region::kUnsure;
    if (b < s.lower) return s.newIsLow ? Region::kNew : Region::kOld;
    if (b < s.upper) return Region::kRim;
    return s.newIsLow ? Region::kOld : Region::kNew;
}

TEST(Sweeps, WorkedExamples) {
    const SweepCase cases[] = {
        {kCentreFan, 0.0, Expect::kOldButPivot},   {kCentreFan, 0.2, Expect::kOldButPivot},
        {kCentreFan, 0.4, Expect::kRegions},       {kCentreFan, 0.5, Expect::kRegions},
        {kCentreFan, 1.0, Expect::kNewButPivot},   {kCornerSweep, 0.0, Expect::kOldButPivot},
        {kCornerSweep, 0.2, Expect::kOldButPivot}, {kCornerSweep, 0.4, Expect::kOldButPivot},
        {kCornerSweep, 0.5, Expect::kRegions},     {kCornerSweep, 1.0, Expect::kNewButPivot},
        {kTopFan, 0.0, Expect::kOld},              {kTopFan, 0.2, Expect::kOld},
        {kTopFan, 0.4, Expect::kOld},              {kTopFan, 0.5, Expect::kRegions},
        {kTopFan, 1.0, Expect::kRegions},
    };
    const int32_t sizes[][2] = {{61, 47}, {64, 48}};
    for (const auto& size : sizes) {
        const int32_t w = size[0];
        const int32_t h = size[1];
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "effect " << c.number << " at p " << c.progress
                                            << " on " << w << " x " << h);
            const PlainSweep s = MakePlainSweep(c.number, w, h, c.progress, 1.0);
            if (c.expect != Expect::kRegions) {
                const Frame oldF = RandomFrame(w, h, 11);
                const Frame newF = RandomFrame(w, h, 12);
                Frame expected = c.expect == Expect::kNewButPivot ? newF : oldF;
                if (c.expect != Expect::kOld) {
                    std::memset(&expected[(static_cast<size_t>(s.cy) * w + s.cx) * 3], 0, 3);
                }
                EXPECT_TRUE(SameFrame(expected, Render(c.number, w, h, c.progress, oldF, newF, 1.0), w));
                continue;
            }
            const uint8_t oldPx[3] = {10, 20, 30};
            const uint8_t newPx[3] = {200, 150, 100};
            const Frame oldF = SolidFrame(w, h, oldPx[0], oldPx[1], oldPx[2]);
            const Frame newF = SolidFrame(w, h, newPx[0], newPx[1], newPx[2]);
            const Frame out = Render(c.number, w, h, c.progress, oldF, newF, 1.0);
            int32_t rim = 0;
            int32_t shown[2] = {0, 0};  // old, new
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* got = Px(out, w, x, y);
                    switch (RegionOf(s, x, y)) {
                        case Region::kPivot:
                            EXPECT_EQ(0, got[0] | got[1] | got[2]) << x << ", " << y;
                            break;
                        case Region::kOld:
                            ++shown[0];
                            EXPECT_EQ(0, std::memcmp(got, oldPx, 3)) << x << ", " << y;
                            break;
                        case Region::kNew:
                            ++shown[1];
                            EXPECT_EQ(0, std::memcmp(got, newPx, 3)) << x << ", " << y;
                            break;
                        case Region::kRim:
                            ++rim;
                            for (int k = 0; k < 3; ++k) {
                                EXPECT_GE(got[k], oldPx[k] - 1) << x << ", " << y;
                                EXPECT_LE(got[k], newPx[k]) << x << ", " << y;
                            }
                            break;
                        case Region::kUnsure:
                            break;
                    }
                }
            }
            EXPECT_GT(rim, 0);
            if (c.number == kCentreFan && c.progress == 0.5) {
                // The boundary lies along the centre row: everything on or above it is new.
                for (int32_t y = s.cy; y < h; ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        if (x == s.cx && y == s.cy) continue;
                        ASSERT_EQ(0, std::memcmp(Px(out, w, x, y), newPx, 3)) << x << ", " << y;
                    }
                }
                EXPECT_GT(shown[0], 0);
            }
            if (c.number == kTopFan && c.progress == 0.5) {
                // The boundary points straight down, a hair short of the straight-down angle:
                // only the pixels whose truncated distance equals their height below the pivot
                // (dy / d = -1) are touched, with so small a weight that each channel keeps the
                // old value or one below it.
                EXPECT_EQ(0, shown[1]);
                for (int32_t y = 0; y < h; ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        const int32_t dx = x - s.cx;
                        const int32_t dy = y - s.cy;
                        const int32_t d = static_cast<int32_t>(std::sqrt(double(dx * dx + dy * dy)));
                        const uint8_t* got = Px(out, w, x, y);
                        for (int k = 0; k < 3; ++k) {
                            if (d == -dy) {
                                EXPECT_GE(got[k], oldPx[k] - 1) << x << ", " << y;
                                EXPECT_LE(got[k], oldPx[k]) << x << ", " << y;
                            } else {
                                EXPECT_EQ(got[k], oldPx[k]) << x << ", " << y;
                            }
                        }
                    }
                }
            }
            if (c.number == kTopFan && c.progress == 1.0) {
                // Still blended within 6 degrees of the horizontal through the pivot, and the
                // old photo is gone.
                EXPECT_EQ(0, shown[0]);
            }
        }
    }
}

// ---- Against the plain formula ---------------------------------------------------------------

// Each sweep on both ways of working: the wide lanes (AVX and AVX2, where the processor has
// them) and the plain two-lane arithmetic.
struct SweepEffect {
    int32_t number;
    const char* name;
    bool wideLanes;
};

void PrintTo(const SweepEffect& effect, std::ostream* os) {
    *os << effect.name << (effect.wideLanes ? " wide" : " plain");
}

const SweepEffect kSweepEffects[] = {
    {kCentreFan, "CentreFan", true},   {kCornerSweep, "CornerSweep", true},
    {kTopFan, "TopFan", true},         {kCentreFan, "CentreFan", false},
    {kCornerSweep, "CornerSweep", false}, {kTopFan, "TopFan", false},
};

class SweepsMatchPlainFormula : public testing::TestWithParam<SweepEffect> {
protected:
    void SetUp() override { effects::AllowWideLanes(GetParam().wideLanes); }
    void TearDown() override { effects::AllowWideLanes(true); }

    void Check(int32_t w, int32_t h, double elapsed, double duration, uint32_t seed) {
        const SweepEffect& effect = GetParam();
        const Frame oldF = RandomFrame(w, h, seed);
        const Frame newF = RandomFrame(w, h, seed + 1);
        const Frame expected = PlainSweepFrame(effect.number, w, h, elapsed, duration, oldF, newF);
        const Frame actual = Render(effect.number, w, h, elapsed, oldF, newF, duration);
        ASSERT_TRUE(SameFrame(expected, actual, w))
            << effect.name << " " << w << " x " << h << " at elapsed " << elapsed << " of "
            << duration;
    }
};

TEST_P(SweepsMatchPlainFormula, OnRandomSmallFrames) {
    std::mt19937 rng(GetParam().number);
    for (int i = 0; i < 400; ++i) {
        const int32_t w = std::uniform_int_distribution<int32_t>(1, 110)(rng);
        const int32_t h = std::uniform_int_distribution<int32_t>(1, 80)(rng);
        const double duration = std::uniform_real_distribution<double>(0.2, 3.0)(rng);
        double elapsed = std::uniform_real_distribution<double>(0.0, 1.0)(rng) * duration;
        if (i % 10 == 0) elapsed = 0.0;
        if (i % 10 == 1) elapsed = duration;
        // Exactly on a whole degree, where the boundaries sit on whole-degree rays.
        if (i % 10 == 2) elapsed = std::uniform_int_distribution<int>(0, 360)(rng) / 360.0 * duration;
        Check(w, h, elapsed, duration, static_cast<uint32_t>(i));
    }
}

TEST_P(SweepsMatchPlainFormula, OnEveryWholeDegree) {
    // Every boundary angle the effect can take, on a frame with an odd width.
    for (int32_t k = 0; k <= 360; ++k) Check(45, 34, k / 360.0, 1.0, static_cast<uint32_t>(k));
}

TEST_P(SweepsMatchPlainFormula, OnScreenSizes) {
    const int32_t sizes[][2] = {{160, 120}, {1366, 768}, {1920, 1080}};
    const double progress[] = {0.3, 0.5, 0.62, 0.8, 0.97};
    uint32_t seed = 200;
    for (const auto& size : sizes) {
        for (double p : progress) Check(size[0], size[1], p * 2.0, 2.0, seed++);
    }
}

// Old and new photos that share channel values: where a rim pixel's old and new channel are
// equal, its byte is the value or one below it depending on the last bits of the weight, so
// only the correctly rounded angle decides it.
enum class Shared { kEverything, kOneChannel, kHalfThePixels };

Frame SharingFrame(const Frame& oldF, Shared shared, uint32_t seed) {
    Frame f = RandomFrame(static_cast<int32_t>(oldF.size() / 3), 1, seed);
    std::mt19937 rng(seed);
    for (size_t p = 0; p < oldF.size() / 3; ++p) {
        for (int c = 0; c < 3; ++c) {
            const bool same = shared == Shared::kEverything ||
                              (shared == Shared::kOneChannel && c == 1) ||
                              (shared == Shared::kHalfThePixels && (rng() & 1) != 0);
            if (same) f[3 * p + c] = oldF[3 * p + c];
        }
    }
    return f;
}

TEST_P(SweepsMatchPlainFormula, WhereOldAndNewShareChannels) {
    struct Case {
        int32_t w, h;
        double progress;
        Shared shared;
    };
    const Case cases[] = {
        {1920, 1080, 0.8, Shared::kEverything},    {1920, 1080, 0.75, Shared::kOneChannel},
        {1920, 1080, 0.55, Shared::kHalfThePixels}, {1366, 768, 0.3, Shared::kEverything},
        {333, 201, 0.02, Shared::kOneChannel},     {333, 201, 0.98, Shared::kEverything},
        {333, 201, 0.0, Shared::kHalfThePixels},   {333, 201, 1.0, Shared::kEverything},
        {17, 9, 0.62, Shared::kEverything},        {6, 400, 0.9, Shared::kOneChannel},
    };
    const SweepEffect& effect = GetParam();
    uint32_t seed = 900;
    for (const Case& c : cases) {
        const Frame oldF = RandomFrame(c.w, c.h, seed);
        const Frame newF = SharingFrame(oldF, c.shared, seed + 1);
        seed += 2;
        const Frame expected = PlainSweepFrame(effect.number, c.w, c.h, c.progress, 1.0, oldF, newF);
        const Frame actual = Render(effect.number, c.w, c.h, c.progress, oldF, newF, 1.0);
        ASSERT_TRUE(SameFrame(expected, actual, c.w))
            << effect.name << " " << c.w << " x " << c.h << " at p " << c.progress << " sharing "
            << static_cast<int>(c.shared);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, SweepsMatchPlainFormula, testing::ValuesIn(kSweepEffects),
                         [](const testing::TestParamInfo<SweepEffect>& info) {
                             return std::string(info.param.name) +
                                    (info.param.wideLanes ? "WideLanes" : "PlainLanes");
                         });

}  // namespace
}  // namespace slide::test
