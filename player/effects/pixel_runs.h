#pragma once
// Run helpers shared by the effect families: copy or blend a run of consecutive pixels of one
// row. The loops are written so the compiler vectorises them; each output byte is computed
// exactly as BlendChannel computes it (the same single-precision operations in the same order),
// so a vectorised run gives the same bytes as the per-pixel formula.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/engine/transition_effect.h"

namespace slide::effects {

// Copies `pixels` pixels of `bytesPerPixel` bytes.
inline void CopyPixels(uint8_t* out, const uint8_t* src, int32_t pixels, int32_t bytesPerPixel) {
    if (pixels > 0) std::memcpy(out, src, static_cast<size_t>(pixels) * bytesPerPixel);
}

// trunc(old * (1 - f) + new * f) over `count` consecutive bytes, one weight for all.
inline void BlendBytes(uint8_t* __restrict out, const uint8_t* __restrict oldBytes,
                       const uint8_t* __restrict newBytes, size_t count, float f) {
    const float e = 1.0f - f;
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(static_cast<int>(oldBytes[i] * e + newBytes[i] * f));
    }
}

// The same with a weight per byte: e[i] = 1 - f[i] is passed precomputed.
inline void BlendBytesWeighted(uint8_t* __restrict out, const uint8_t* __restrict oldBytes,
                               const uint8_t* __restrict newBytes, size_t count,
                               const float* __restrict e, const float* __restrict f) {
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(static_cast<int>(oldBytes[i] * e[i] + newBytes[i] * f[i]));
    }
}

// Blends `pixels` pixels with one weight. Weights 0 and 1 reproduce a source exactly, so they
// become copies of the first three bytes. Only the first three bytes of a pixel are blended;
// with 3-byte pixels the run is one contiguous byte range.
inline void BlendPixels(uint8_t* out, const uint8_t* oldPixels, const uint8_t* newPixels,
                        int32_t pixels, int32_t bytesPerPixel, float f) {
    if (pixels <= 0) return;
    if (bytesPerPixel == 3) {
        const size_t bytes = static_cast<size_t>(pixels) * 3;
        if (f == 0.0f) {
            std::memcpy(out, oldPixels, bytes);
        } else if (f == 1.0f) {
            std::memcpy(out, newPixels, bytes);
        } else {
            BlendBytes(out, oldPixels, newPixels, bytes, f);
        }
        return;
    }
    for (int32_t i = 0; i < pixels; ++i) {
        const size_t at = static_cast<size_t>(i) * bytesPerPixel;
        BlendPixel(out + at, oldPixels + at, newPixels + at, f);
    }
}

}  // namespace slide::effects
