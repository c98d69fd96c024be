// The one-pass multiplier search against the candidate tests of PrepareRowWeight and against
// the definition itself: floor(d K / 2^15) = floor(d f) for every difference d of two bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "player/effects/blend_multiplier.h"

namespace slide::effects {
namespace {

// Whether K gives floor(d f) for every d in -255..255, computed in double (d f is exact).
bool MultiplierHolds(float f, int32_t k) {
    for (int32_t d = -255; d <= 255; ++d) {
        if (((2 * d * k) >> 16) != static_cast<int32_t>(std::floor(d * static_cast<double>(f)))) {
            return false;
        }
    }
    return true;
}

std::vector<float> Weights() {
    std::vector<float> weights = {0.0f,     1.0f,        0.5f,          0x1p-21f, 0x1.fffffep-22f,
                                  1e-7f,    0.99999994f, 1.0f / 3,      0.98f,    0.02f,
                                  3.0f / 128, 127.0f / 128, 1.0f / 255, -0.25f,  1.5f};
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int k = 0; k < 3000; ++k) weights.push_back(unit(rng));
    // Weights next to the multiples of 2^-15, where the candidates below and above f 2^15 and
    // the exact one compete, and the multiples of 2^-7, where some n f is whole.
    std::uniform_int_distribution<int32_t> step(1, 32767);
    for (int k = 0; k < 1500; ++k) {
        const float edge = static_cast<float>(step(rng)) * 0x1p-15f;
        weights.push_back(edge);
        weights.push_back(std::nextafter(edge, 0.0f));
        weights.push_back(std::nextafter(edge, 1.0f));
    }
    for (int32_t j = 1; j < 128; ++j) weights.push_back(static_cast<float>(j) / 128);
    // Tiny weights, where f 2^15 is below 1.
    for (int32_t k = 0; k < 200; ++k) weights.push_back(std::ldexp(unit(rng) + 1.0f, -21 + k % 15));
    // Box and rim weights of screen sizes: distances over a rim of w / 30 columns.
    for (int32_t e : {21, 34, 45, 64, 128}) {
        for (int32_t t = 0; t <= e; ++t) {
            weights.push_back(static_cast<float>((188.16f - (188 - e) - t) / static_cast<double>(e)));
        }
    }
    return weights;
}

TEST(BlendMultiplier, FindsTheMultiplierOfTheCandidateSearch) {
    int with = 0, without = 0, failures = 0;
    for (float f : Weights()) {
        const RowWeight expected = PrepareRowWeight(f);
        const RowWeight found = MultiplierRowWeight(f);
        (found.hasMultiplier ? with : without) += 1;
        const bool same = found.f == f && found.hasMultiplier == expected.hasMultiplier &&
                          (!found.hasMultiplier || found.multiplier == expected.multiplier);
        if (!same && ++failures <= 10) {
            ADD_FAILURE() << "weight " << std::hexfloat << f << std::defaultfloat << ": found "
                          << found.hasMultiplier << " " << found.multiplier << ", expected "
                          << expected.hasMultiplier << " " << expected.multiplier;
        }
        if (found.hasMultiplier && !MultiplierHolds(f, found.multiplier) && ++failures <= 10) {
            ADD_FAILURE() << "weight " << std::hexfloat << f << ": multiplier "
                          << found.multiplier << " misses floor(d f)";
        }
    }
    // Both outcomes came up.
    EXPECT_GT(with, 1000);
    EXPECT_GT(without, 10);
}

}  // namespace
}  // namespace slide::effects
