// Slides and squeezes (effects 29, 30, 33, 37): the worked examples, and each effect compared
// byte for byte with a plain per-pixel version of its formula on random sizes and progress
// values.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effect_test_util.h"

namespace slide::test {
namespace {

constexpr int32_t kSqueezeUp = 29;
constexpr int32_t kPushDown = 30;
constexpr int32_t kUncoverUp = 33;
constexpr int32_t kSwingIn = 37;

// ---- The plain formulas, one pixel at a time -------------------------------------------------

void CopyPx(Frame& out, const Frame& src, int32_t w, int32_t x, int32_t y, int32_t sx,
            int32_t sy) {
    const size_t o = (static_cast<size_t>(y) * w + x) * 3;
    const size_t s = (static_cast<size_t>(sy) * w + sx) * 3;
    out[o] = src[s];
    out[o + 1] = src[s + 1];
    out[o + 2] = src[s + 2];
}

// 0 <= trunc(v) < size, without ever casting a value that does not fit.
bool InRange(double v, int32_t size, int32_t* index) {
    if (!(v > -1.0 && v < size)) return false;
    *index = static_cast<int32_t>(v);
    return true;
}

Frame PlainPushDown(int32_t w, int32_t h, double p, const Frame& oldF, const Frame& newF) {
    Frame out(oldF.size(), 0);
    const int32_t k = static_cast<int32_t>(h * (1.0 - p));
    const int32_t d = h - k;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (y < k) {
                CopyPx(out, oldF, w, x, y, x, y + d);
            } else {
                CopyPx(out, newF, w, x, y, x, y - k);
            }
        }
    }
    return out;
}

Frame PlainUncoverUp(int32_t w, int32_t h, double p, const Frame& oldF, const Frame& newF) {
    Frame out(oldF.size(), 0);
    const int32_t f = static_cast<int32_t>(h * p);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (y > f) {
                CopyPx(out, oldF, w, x, y, x, y - f);
            } else {
                CopyPx(out, newF, w, x, y, x, y);
            }
        }
    }
    return out;
}

// e = p and f = 1 - p are single precision, as is t' = t; h = trunc(t / f + 0.5) and
// m = trunc((t' - H f) / e + 0.5) combine them in double.
Frame PlainSqueezeUp(int32_t w, int32_t h, double p, const Frame& oldF, const Frame& newF) {
    Frame out(oldF.size(), 0);
    const float e = static_cast<float>(p);
    const float f = static_cast<float>(1.0 - p);
    for (int32_t t = 0; t < h; ++t) {
        for (int32_t x = 0; x < w; ++x) {
            int32_t hRow = -1;
            int32_t mRow = -1;
            const float tf = static_cast<float>(t);
            const double hSource = static_cast<double>(t) / static_cast<double>(f) + 0.5;
            const double hf = static_cast<double>(h) * static_cast<double>(f);
            const double mSource = (static_cast<double>(tf) - hf) / static_cast<double>(e) + 0.5;
            const bool oldOk = f != 0.0f && InRange(hSource, h, &hRow);
            const bool newOk = e != 0.0f && InRange(mSource, h, &mRow);
            if (oldOk) {
                CopyPx(out, oldF, w, x, h - 1 - t, x, h - 1 - hRow);
            } else if (newOk) {
                CopyPx(out, newF, w, x, h - 1 - t, x, h - 1 - mRow);
            }
        }
    }
    return out;
}

Frame PlainSwingIn(int32_t w, int32_t h, double p, const Frame& oldF, const Frame& newF) {
    Frame out = oldF;
    const float pf = static_cast<float>(p);
    const float q = 1.0f - pf;
    for (int32_t t = 0; t < h; ++t) {
        for (int32_t x = 0; x < w; ++x) {
            const double s = 1.0 - static_cast<double>(x) * q / static_cast<double>(w);
            int32_t m = 0;
            int32_t l = 0;
            if (pf == 0.0f) continue;
            if (InRange(static_cast<double>(t) / s + 0.5, h, &m) &&
                InRange(static_cast<double>(x) / pf + 0.5, w, &l)) {
                CopyPx(out, newF, w, x, h - 1 - t, l, h - 1 - m);
            }
        }
    }
    return out;
}

using PlainEffect = Frame (*)(int32_t, int32_t, double, const Frame&, const Frame&);

struct SlideEffect {
    int32_t number;
    const char* name;
    PlainEffect plain;
};

void PrintTo(const SlideEffect& effect, std::ostream* os) { *os << effect.name; }

const SlideEffect kSlideEffects[] = {
    {kSqueezeUp, "SqueezeUp", PlainSqueezeUp},
    {kPushDown, "PushDown", PlainPushDown},
    {kUncoverUp, "UncoverUp", PlainUncoverUp},
    {kSwingIn, "SwingIn", PlainSwingIn},
};

// ---- Worked examples -------------------------------------------------------------------------

// Output rows [first, last] show rows starting at sourceFirst of one photo.
struct RowSpan {
    int32_t first;
    int32_t last;
    bool fromNew;
    int32_t sourceFirst;
};

struct SlideCase {
    int32_t number;
    int32_t height;
    double progress;
    std::vector<RowSpan> spans;
};

TEST(Slides, WholeRowsComeFromTheGivenSourceRows) {
    const SlideCase cases[] = {
        // 30 rows at a quarter: 22 rows still old, the bottom ones pushed out.
        {kPushDown, 30, 0.25, {{0, 21, false, 8}, {22, 29, true, 0}}},
        // 30 rows at a quarter: the new photo shows in rows 0..7 in place.
        {kUncoverUp, 30, 0.25, {{0, 7, true, 0}, {8, 29, false, 1}}},
        // Both ends.
        {kPushDown, 30, 0.0, {{0, 29, false, 0}}},
        {kPushDown, 30, 1.0, {{0, 29, true, 0}}},
        {kUncoverUp, 30, 0.0, {{0, 0, true, 0}, {1, 29, false, 1}}},
        {kUncoverUp, 30, 1.0, {{0, 29, true, 0}}},
    };
    const int32_t w = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.number << " p " << c.progress);
        const Frame oldF = RandomFrame(w, c.height, 1);
        const Frame newF = RandomFrame(w, c.height, 2);
        const Frame out = Render(c.number, w, c.height, c.progress * 1.5, oldF, newF);
        int32_t covered = 0;
        for (const auto& span : c.spans) {
            for (int32_t y = span.first; y <= span.last; ++y, ++covered) {
                const Frame& src = span.fromNew ? newF : oldF;
                const int32_t sy = span.sourceFirst + (y - span.first);
                for (int32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(0, std::memcmp(Px(out, w, x, y), Px(src, w, x, sy), 3))
                        << "row " << y << " column " << x;
                }
            }
        }
        EXPECT_EQ(c.height, covered);
    }
}

TEST(Slides, SqueezeUpShowsOnePhotoWholeAtBothEnds) {
    const int32_t sizes[][2] = {{9, 7}, {30, 30}, {33, 20}};
    for (const auto& size : sizes) {
        const int32_t w = size[0];
        const int32_t h = size[1];
        const Frame oldF = RandomFrame(w, h, 3);
        const Frame newF = RandomFrame(w, h, 4);
        EXPECT_TRUE(SameFrame(oldF, Render(kSqueezeUp, w, h, 0.0, oldF, newF), w));
        EXPECT_TRUE(SameFrame(newF, Render(kSqueezeUp, w, h, 1.5, oldF, newF), w));
    }
}

TEST(Slides, SqueezeUpSplitsTheHeightAtOneMinusP) {
    // Halfway on 40 rows: the top 20 rows hold every second old row, the bottom 20 rows every
    // second new row, both counted from the top.
    const int32_t w = 5;
    const int32_t h = 40;
    const Frame oldF = RandomFrame(w, h, 5);
    const Frame newF = RandomFrame(w, h, 6);
    const Frame out = Render(kSqueezeUp, w, h, 0.75, oldF, newF);
    for (int32_t t = 0; t < h; ++t) {
        const bool top = t < 20;
        const int32_t source = top ? 2 * t : 2 * (t - 20);
        const Frame& src = top ? oldF : newF;
        for (int32_t x = 0; x < w; ++x) {
            ASSERT_EQ(0, std::memcmp(Px(out, w, x, h - 1 - t), Px(src, w, x, h - 1 - source), 3))
                << "row " << t << " from the top";
        }
    }
}

// Rows where the rounded source row depends on the arithmetic being double: the same sums in
// single precision round across a boundary and pick the neighbouring row, the other photo or
// black instead.
TEST(Slides, SqueezeUpSourceRowsAreRoundedInDouble) {
    struct Case {
        int32_t height;
        double progress;
        int32_t row;  // output row counted from the top
        enum { kOld, kNew, kBlack } shows;
        int32_t source;  // counted from the top
    };
    const Case cases[] = {
        // t / f + 0.5 = 38.99999922 (39.0 in single).
        {55, 0.11688307427202255, 34, Case::kOld, 38},
        // (t' - H f) / e + 0.5 = 54.99999981 (55.0 in single).
        {57, 0.39999930237643638, 56, Case::kNew, 54},
        // (t' - H f) / e + 0.5 = 245.00000505 (244.99998474 in single).
        {612, 0.34829933046142914, 484, Case::kNew, 245},
        // t / f + 0.5 = 47.99999830 is the old photo's last row; in single it is 48.0, out of
        // range, and the new photo's first row would show.
        {48, 0.47368418615346097, 25, Case::kOld, 47},
        // t / f + 0.5 = 145.99999508, the old photo's last row (black in single).
        {146, 0.23024051247591173, 112, Case::kOld, 145},
        // Neither in range: t / f + 0.5 = 154.48 and (t' - H f) / e + 0.5 = -1.0000936 (in
        // single -0.99957, the new photo's first row).
        {154, 0.012861720781033993, 152, Case::kBlack, 0},
    };
    const int32_t w = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows at p " << c.progress << ", row "
                                        << c.row << " from the top");
        const Frame oldF = RandomFrame(w, c.height, 21);
        const Frame newF = RandomFrame(w, c.height, 22);
        const Frame out = Render(kSqueezeUp, w, c.height, c.progress, oldF, newF, 1.0);
        const uint8_t* got = Px(out, w, 0, c.height - 1 - c.row);
        const size_t rowBytes = static_cast<size_t>(w) * 3;
        if (c.shows == Case::kBlack) {
            EXPECT_EQ(std::vector<uint8_t>(rowBytes, 0), std::vector<uint8_t>(got, got + rowBytes));
        } else {
            const Frame& src = c.shows == Case::kOld ? oldF : newF;
            EXPECT_EQ(0, std::memcmp(got, Px(src, w, 0, c.height - 1 - c.source), rowBytes));
        }
        EXPECT_TRUE(SameFrame(PlainSqueezeUp(w, c.height, c.progress, oldF, newF), out, w));
    }
}

TEST(Slides, SwingInHalfWayIsASlantedDoor) {
    const int32_t w = 60;
    const int32_t h = 45;
    const Frame oldF = RandomFrame(w, h, 7);
    const Frame newF = RandomFrame(w, h, 8);
    const Frame out = Render(kSwingIn, w, h, 0.75, oldF, newF);
    // Top row: columns 0..29 show new columns 0, 2, .., 58 of the top row, the rest is old.
    const int32_t top = h - 1;
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* expected = x < 30 ? Px(newF, w, 2 * x, top) : Px(oldF, w, x, top);
        EXPECT_EQ(0, std::memcmp(Px(out, w, x, top), expected, 3)) << "top row, column " << x;
    }
    // Bottom row: only columns 0 and 1 show the new photo (its bottom row, columns 0 and 2).
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* expected = x < 2 ? Px(newF, w, 2 * x, 0) : Px(oldF, w, x, 0);
        EXPECT_EQ(0, std::memcmp(Px(out, w, x, 0), expected, 3)) << "bottom row, column " << x;
    }
    // In between the door edge moves left row by row; right of it the old photo stays.
    const Frame oldSolid = SolidFrame(w, h, 10, 20, 30);
    const Frame newSolid = SolidFrame(w, h, 200, 150, 100);
    const Frame door = Render(kSwingIn, w, h, 0.75, oldSolid, newSolid);
    int32_t previous = w;
    for (int32_t t = 0; t < h; ++t) {
        const int32_t y = h - 1 - t;
        int32_t edge = 0;
        while (edge < w && Px(door, w, edge, y)[0] == 200) ++edge;
        for (int32_t x = edge; x < w; ++x) {
            ASSERT_EQ(10, Px(door, w, x, y)[0]) << "row " << t << " column " << x;
        }
        EXPECT_LE(edge, previous) << "row " << t;
        previous = edge;
    }
}

TEST(Slides, SwingInShowsTheOldPhotoAtTheStartAndTheNewOneAtTheEnd) {
    const int32_t w = 31;
    const int32_t h = 17;
    const Frame oldF = RandomFrame(w, h, 9);
    const Frame newF = RandomFrame(w, h, 10);
    EXPECT_TRUE(SameFrame(oldF, Render(kSwingIn, w, h, 0.0, oldF, newF), w));
    EXPECT_TRUE(SameFrame(newF, Render(kSwingIn, w, h, 1.5, oldF, newF), w));
}

// ---- Against the plain formulas --------------------------------------------------------------

class SlidesMatchPlainFormula : public testing::TestWithParam<SlideEffect> {
protected:
    void Check(int32_t w, int32_t h, double elapsed, double duration, uint32_t seed) {
        const SlideEffect& effect = GetParam();
        const Frame oldF = RandomFrame(w, h, seed);
        const Frame newF = RandomFrame(w, h, seed + 1);
        const Frame expected = effect.plain(w, h, elapsed / duration, oldF, newF);
        const Frame actual = Render(effect.number, w, h, elapsed, oldF, newF, duration);
        ASSERT_TRUE(SameFrame(expected, actual, w))
            << effect.name << " " << w << " x " << h << " at elapsed " << elapsed << " of "
            << duration;
    }
};

TEST_P(SlidesMatchPlainFormula, OnRandomSmallFrames) {
    std::mt19937 rng(GetParam().number);
    for (int i = 0; i < 400; ++i) {
        const int32_t w = std::uniform_int_distribution<int32_t>(1, 90)(rng);
        const int32_t h = std::uniform_int_distribution<int32_t>(1, 70)(rng);
        const double duration = std::uniform_real_distribution<double>(0.2, 3.0)(rng);
        double elapsed = std::uniform_real_distribution<double>(0.0, 1.0)(rng) * duration;
        if (i % 10 == 0) elapsed = 0.0;
        if (i % 10 == 1) elapsed = duration;
        if (i % 10 == 2) elapsed = 1e-9 * duration;  // a tiny first scale
        if (i % 10 == 3) elapsed = duration * (1 - 1e-9);
        Check(w, h, elapsed, duration, static_cast<uint32_t>(i));
    }
}

TEST_P(SlidesMatchPlainFormula, OnScreenSizes) {
    // 1920 x 1080 near the end: most rows of the door are long runs of one source row.
    const int32_t sizes[][2] = {{160, 120}, {1366, 768}, {1023, 767}, {1920, 1080}};
    const double progress[] = {0.0, 0.13, 0.5, 0.61, 0.9, 0.98, 0.999, 1.0};
    uint32_t seed = 100;
    for (const auto& size : sizes) {
        for (double p : progress) Check(size[0], size[1], p * 2.0, 2.0, seed++);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, SlidesMatchPlainFormula, testing::ValuesIn(kSlideEffects),
                         [](const testing::TestParamInfo<SlideEffect>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace slide::test
