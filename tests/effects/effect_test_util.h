#pragma once
// Shared helpers for the effect tests: random frames, one-step rendering through the
// dispatcher, and pixel access in the engine's memory coordinates (y = 0 is the bottom row).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/engine/transition_effect.h"
#include "tests/effects/test_frames.h"

namespace slide::test {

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
