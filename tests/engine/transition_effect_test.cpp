#include <gtest/gtest.h>

#include <vector>

#include "player/engine/player_random.h"
#include "player/engine/transition_effect.h"

namespace slide {
namespace {

TEST(TransitionEffect, NumbersOutsideTheTableGiveThePlainCut) {
    const int32_t w = 7, h = 5;  // 21-byte rows
    std::vector<uint8_t> oldF(w * h * 3), newF(w * h * 3);
    for (size_t i = 0; i < oldF.size(); ++i) {
        oldF[i] = static_cast<uint8_t>(i);
        newF[i] = static_cast<uint8_t>(255 - i * 3);
    }
    for (int32_t number : {0, -1, 38, 1000, INT32_MIN}) {
        std::vector<uint8_t> out(w * h * 3, 0x5A);
        TransitionEffect fx;
        fx.SetFrame(w, h, 3, 1.5);
        fx.SetElapsed(0.7);
        fx.SetEffectNumber(number);
        fx.RenderStep(oldF.data(), newF.data(), out.data());
        EXPECT_EQ(out, newF) << number;
        EXPECT_EQ(FindEffect(number), nullptr) << number;
    }
    for (int32_t number = kFirstEffect; number <= kLastEffect; ++number) {
        ASSERT_NE(FindEffect(number), nullptr) << number;
    }
}

TEST(TransitionEffect, ResetAndSetters) {
    TransitionEffect fx;
    fx.SetFrame(640, 480, 3, 1.5);
    fx.SetEffectNumber(7);
    fx.SetElapsed(0.75);
    EXPECT_EQ(fx.GetWidth(), 640);
    EXPECT_EQ(fx.GetHeight(), 480);
    EXPECT_EQ(fx.Progress(), 0.5);
    uint8_t frame[640 * 480 * 3];
    EXPECT_EQ(fx.PixelAt(frame, 3, 2), frame + (3 + 2 * 640) * 3);
    fx.Reset();
    EXPECT_EQ(fx.effectNumber, 0);
    EXPECT_EQ(fx.width, 0);
    EXPECT_EQ(fx.height, 0);
    EXPECT_EQ(fx.bytesPerPixel, 0);
    EXPECT_EQ(fx.duration, 0.0);
}

TEST(TransitionEffect, CopyPixelCopiesOneToFourBytesOnly) {
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    for (int32_t count : {-1, 0, 1, 2, 3, 4, 5, 6}) {
        uint8_t dst[6] = {9, 9, 9, 9, 9, 9};
        TransitionEffect::CopyPixel(dst, src, count);
        const int copied = (count >= 1 && count <= 4) ? count : 0;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], i < copied ? src[i] : 9) << count;
    }
}

TEST(TransitionEffect, BlendTruncates) {
    struct Case {
        uint8_t oldValue, newValue;
        double f;
        uint8_t expected;
    };
    const Case cases[] = {
        {50, 250, 0.0, 50}, {50, 250, 1.0, 250}, {50, 250, 0.5, 150},
        {0, 255, 0.5, 127}, {255, 0, 0.5, 127}, {255, 255, 0.3, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendChannel(c.oldValue, c.newValue, c.f), c.expected) << c.f;
        EXPECT_EQ(BlendChannel(c.oldValue, c.newValue, static_cast<float>(c.f)), c.expected) << c.f;
    }
    // Weights 0 and 1 reproduce the sources exactly for every value.
    for (int o = 0; o < 256; ++o) {
        for (int n = 0; n < 256; n += 5) {
            ASSERT_EQ(BlendChannel(uint8_t(o), uint8_t(n), 0.0f), o);
            ASSERT_EQ(BlendChannel(uint8_t(o), uint8_t(n), 1.0f), n);
        }
    }
}

TEST(TransitionEffect, ASingleWeightBlendsInDouble) {
    // Only the weight is single precision: the products and the sum are double. In single,
    // blending two equal values could lose one (7 with 7 at f = 1/68 gave 6), and products that
    // land just below a whole number rounded up to it.
    struct Case {
        uint8_t oldValue, newValue;
        float f;
        uint8_t expected;
    };
    const Case cases[] = {
        {7, 7, static_cast<float>(1.0 / 68), 7},
        {0, 34, static_cast<float>(38.0 / 68), 18},  // 34 f just below 19
        {0, 34, static_cast<float>(66.0 / 68), 32},  // 34 f just below 33
        {10, 0, 0.3f, 6},                            // 10 (1 - f) just below 7
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendChannel(c.oldValue, c.newValue, c.f), c.expected)
            << int(c.oldValue) << " " << int(c.newValue) << " " << c.f;
    }
    // Equal values come back unchanged at every weight, and the single and double overloads
    // agree on the widened weight.
    uint32_t s = 99;
    for (int i = 0; i < 2000; ++i) {
        s = s * 1664525u + 1013904223u;
        const float f = static_cast<float>((s >> 8) / 16777216.0);
        for (int v = 0; v < 256; ++v) {
            ASSERT_EQ(BlendChannel(uint8_t(v), uint8_t(v), f), v) << f;
            const uint8_t other = static_cast<uint8_t>(v * 37 + i);
            ASSERT_EQ(BlendChannel(uint8_t(v), other, f),
                      BlendChannel(uint8_t(v), other, static_cast<double>(f)))
                << v << " " << int(other) << " " << f;
        }
    }
}

TEST(PlayerRandom, LinearCongruentialSequence) {
    PlayerRandom r(0);
    uint32_t s = 0;
    for (int i = 0; i < 1000; ++i) {
        s = s * 214013u + 2531011u;
        ASSERT_EQ(r.Next(), static_cast<int32_t>((s >> 16) & 0x7FFF));
    }
    PlayerRandom seeded(1);
    EXPECT_EQ(seeded.Next(), 41);  // the well-known first draw for seed 1
    EXPECT_EQ(seeded.Next(), 18467);
    EXPECT_EQ(seeded.Next(), 6334);
}

}  // namespace
}  // namespace slide
