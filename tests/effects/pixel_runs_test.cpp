// The run helpers of the effects: every fast blend (the exact integer form for weights that
// allow it, the double vectors otherwise, and the scalar tails) against the plain double
// formula trunc(old x a + new x b), on every pair of channel values and many weights.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "player/effects/pixel_runs.h"

namespace slide::effects {
namespace {

uint8_t Plain(uint8_t o, uint8_t n, double a, double b) {
    return static_cast<uint8_t>(static_cast<int>(o * a + n * b));
}

// Every (old, new) pair once: old in the high byte of the index, new in the low byte. The
// count, 65536 + 7, leaves a scalar tail after the sixteen-byte steps.
struct AllPairs {
    std::vector<uint8_t> o, n;
    AllPairs() {
        for (int i = 0; i < 65536 + 7; ++i) {
            o.push_back(static_cast<uint8_t>((i >> 8) & 0xFF));
            n.push_back(static_cast<uint8_t>(i & 0xFF));
        }
    }
};

::testing::AssertionResult BlendsLikeThePlainFormula(const AllPairs& pairs, double a, double b) {
    std::vector<uint8_t> out(pairs.o.size(), 0xA5);
    BlendBytes(out.data(), pairs.o.data(), pairs.n.data(), out.size(), a, b);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t expected = Plain(pairs.o[i], pairs.n[i], a, b);
        if (out[i] != expected) {
            return ::testing::AssertionFailure()
                   << "weights " << a << ", " << b << " (a - 1 = " << a - 1 << "): old "
                   << int(pairs.o[i]) << " new " << int(pairs.n[i]) << " gave " << int(out[i])
                   << ", expected " << int(expected);
        }
    }
    return ::testing::AssertionSuccess();
}

// Single-precision weights: random ones, small ones, the edges of the exact integer form (2^-21
// and just below it), tiny ones, and weights one step from 0, 1/2 and 1.
std::vector<float> SingleWeights() {
    std::vector<float> weights = {0.0f,
                                  1.0f,
                                  0.5f,
                                  0.3f,
                                  static_cast<float>(1.0 / 68),
                                  static_cast<float>(38.0 / 68),
                                  static_cast<float>(66.0 / 68),
                                  std::ldexp(1.0f, -21),
                                  std::nextafter(std::ldexp(1.0f, -21), 0.0f),
                                  std::ldexp(1.0f, -30),
                                  1e-38f,
                                  std::nextafter(0.0f, 1.0f),
                                  std::nextafter(1.0f, 0.0f),
                                  std::nextafter(0.5f, 0.0f),
                                  std::nextafter(0.5f, 1.0f)};
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int i = 0; i < 40; ++i) weights.push_back(any(rng));
    // Small weights use every bit of the integer form.
    for (int k = 7; k <= 22; ++k) weights.push_back(std::ldexp(any(rng), -k));
    weights.push_back(std::nextafter(std::ldexp(1.0f, -21), 1.0f));
    return weights;
}

TEST(PixelRuns, BlendBytesMatchesTheDoubleFormulaOnEveryPair) {
    const AllPairs pairs;
    for (float f : SingleWeights()) {
        const double widened = f;
        // One weight f: old weight 1 - f.
        ASSERT_TRUE(BlendsLikeThePlainFormula(pairs, 1.0 - widened, widened));
        // Two weights held on their own, as e = 1 - f rounded to single.
        ASSERT_TRUE(BlendsLikeThePlainFormula(pairs, static_cast<float>(1.0 - widened), widened));
        // One weight alone (a scale of the old value).
        ASSERT_TRUE(BlendsLikeThePlainFormula(pairs, widened, 0.0));
    }
    // Double weights that are not multiples of 2^-44 take the double vectors.
    for (double f : {0.1, 1.0 / 3, 0.7, 1e-15, 1 - 1e-15}) {
        ASSERT_TRUE(BlendsLikeThePlainFormula(pairs, 1.0 - f, f));
    }
}

TEST(PixelRuns, FastBlendsKeepEqualValues) {
    // Two equal photos blend to themselves at every weight.
    std::vector<uint8_t> values(256 + 5);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> out(values.size());
    for (float f : SingleWeights()) {
        BlendPixels(out.data(), values.data(), values.data(), static_cast<int32_t>(values.size() / 3), 3, f);
        for (size_t i = 0; i < values.size() / 3 * 3; ++i) ASSERT_EQ(out[i], values[i]) << f;
    }
}

TEST(PixelRuns, WeightedBlendAndScaleMatchThePlainFormulas) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    for (size_t count : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{3 * 641}, size_t{5000}}) {
        std::vector<uint8_t> o(count), n(count), out(count);
        std::vector<double> f(count);
        for (size_t i = 0; i < count; ++i) {
            o[i] = static_cast<uint8_t>(byte(rng));
            n[i] = i % 5 == 0 ? o[i] : static_cast<uint8_t>(byte(rng));
            f[i] = weight(rng);
        }
        BlendBytesWeighted(out.data(), o.data(), n.data(), count, f.data());
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(out[i], Plain(o[i], n[i], 1.0 - f[i], f[i])) << count << " " << i;
        }
        for (float c : SingleWeights()) {
            const double e = 1.0 - static_cast<double>(c);
            ScaleBytes(out.data(), o.data(), count, e);
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(out[i], static_cast<uint8_t>(static_cast<int>(e * o[i]))) << e << " " << i;
            }
        }
    }
}

TEST(PixelRuns, ColumnBlendMatchesThePlainFormula) {
    // Weights per column of 3-byte pixels, blended over runs that start and end anywhere: tables
    // whose weights all allow the integer form (with and without small weights) and tables with
    // one weight that does not.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    const int32_t columns = 301;
    std::vector<uint8_t> o(columns * 3), n(columns * 3);
    for (size_t i = 0; i < o.size(); ++i) {
        o[i] = static_cast<uint8_t>(byte(rng));
        n[i] = i % 4 == 0 ? o[i] : static_cast<uint8_t>(byte(rng));
    }
    struct Table {
        const char* what;
        float smallest;   // weights are drawn from [smallest, 1]
        bool oneInexact;  // one column gets a weight below 2^-21
    };
    for (const Table& t : {Table{"large weights", 1.0f / 64, false}, Table{"small weights", 0.0f, false},
                           Table{"one tiny weight", 0.0f, true}}) {
        SCOPED_TRACE(t.what);
        ColumnBlend blend(columns);
        std::vector<float> f(columns);
        for (int32_t x = 0; x < columns; ++x) {
            f[x] = x % 7 == 0 ? static_cast<float>(x % 2) : t.smallest + (1 - t.smallest) * weight(rng);
            if (t.oneInexact && x == 150) f[x] = 3e-8f;
            blend.Set(x, f[x]);
        }
        for (int trial = 0; trial < 200; ++trial) {
            const int32_t x0 = std::uniform_int_distribution<int32_t>(0, columns)(rng);
            const int32_t x1 = std::uniform_int_distribution<int32_t>(x0, columns)(rng);
            std::vector<uint8_t> out(o.size(), 0x5A);
            blend.Blend(out.data(), o.data(), n.data(), x0, x1);
            for (int32_t i = 0; i < columns * 3; ++i) {
                const int32_t x = i / 3;
                const double w = f[x];
                const uint8_t expected = x0 <= x && x < x1 ? Plain(o[i], n[i], 1.0 - w, w) : 0x5A;
                ASSERT_EQ(out[i], expected) << "run " << x0 << ".." << x1 << " byte " << i << " weight " << w;
            }
        }
    }
}

TEST(PixelRuns, BlendPixelsWritesOnlyTheColourBytesOfWiderPixels) {
    const uint8_t o[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const uint8_t n[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    BlendPixels(out, o, n, 2, 4, 0.3f);  // 10 x (1 - 0.3f) is just below 7
    const uint8_t expected[8] = {6, 13, 20, 9, 34, 41, 48, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
}  // namespace slide::effects
