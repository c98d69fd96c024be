#pragma once
// Row helpers shared by the scaling and turning effects. They work on the player's 3-byte
// pixels and give exactly the bytes of the per-pixel helpers in transition_effect.h, only
// arranged so that the compiler can process a whole row at once.

#include <cstddef>
#include <cstdint>

namespace slide::effects {

// out[k] = trunc(a[k] * (1 - f) + b[k] * f) in single precision for `count` bytes: the same
// operations, in the same order, as BlendChannel(a[k], b[k], f).
inline void BlendBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, float f, size_t count) {
    const float g = 1.0f - f;
    for (size_t k = 0; k < count; ++k) {
        out[k] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(a[k]) * g +
                                                       static_cast<float>(b[k]) * f));
    }
}

// Copies pixels src[offsets[j]] (byte offsets of 3-byte pixels) to consecutive pixels of out.
inline void GatherPixels(uint8_t* out, const uint8_t* src, const int32_t* offsets, int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t* s = src + offsets[j];
        out[0] = s[0];
        out[1] = s[1];
        out[2] = s[2];
        out += 3;
    }
}

}  // namespace slide::effects
