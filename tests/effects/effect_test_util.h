#pragma once
// Shared helpers for the effect tests: random frames, one-step rendering through the
// dispatcher, and pixel access in the engine's memory coordinates (y = 0 is the bottom row).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/engine/transition_effect.h"

namespace slide::test {

using Frame = std::vector<uint8_t>;

// Deterministic noise, independent of the player's generator.
inline Frame RandomFrame(int32_t w, int32_t h, uint32_t seed) {
    Frame f(static_cast<size_t>(w) * h * 3);
    uint32_t s = seed * 2654435761u + 1;
    for (auto& b : f) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = static_cast<uint8_t>(s >> 11);
    }
    return f;
}

inline Frame SolidFrame(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    Frame f(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < f.size(); i += 3) {
        f[i] = b;
        f[i + 1] = g;
        f[i + 2] = r;
    }
    return f;
}

inline TransitionEffect MakeStep(int32_t number, int32_t w, int32_t h, double elapsed,
                                 double duration = 1.5) {
    TransitionEffect fx;
    fx.Reset();
    fx.SetFrame(w, h, 3, duration);
    fx.SetElapsed(elapsed);
    fx.SetEffectNumber(number);
    return fx;
}

// Renders one step the way the render loop does: outFrame cleared to zero first.
inline Frame Render(int32_t number, int32_t w, int32_t h, double elapsed, const Frame& oldF,
                    const Frame& newF, double duration = 1.5) {
    Frame out(oldF.size(), 0);
    MakeStep(number, w, h, elapsed, duration).RenderStep(oldF.data(), newF.data(), out.data());
    return out;
}

inline const uint8_t* Px(const Frame& f, int32_t w, int32_t x, int32_t y) {
    return f.data() + (static_cast<size_t>(y) * w + x) * 3;
}

// Compares two frames and reports the first differing pixel.
inline ::testing::AssertionResult SameFrame(const Frame& expected, const Frame& actual,
                                            int32_t w) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " vs "
                                             << actual.size();
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            const size_t p = i / 3;
            return ::testing::AssertionFailure()
                   << "first difference at pixel (" << p % w << ", " << p / w << ") channel "
                   << i % 3 << ": expected " << int(expected[i]) << ", got " << int(actual[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace slide::test
