#pragma once
// Row helpers shared by the scaling and turning effects. They work on the player's 3-byte
// pixels and give exactly the bytes of the per-pixel helpers in transition_effect.h, only
// arranged so that the compiler can process a whole row at once.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slide::effects {

// out[k] = trunc(a[k] * (1 - f) + b[k] * f) in single precision for `count` bytes: the same
// operations, in the same order, as BlendChannel(a[k], b[k], f). `out` may be `b` but not `a`.
// With SSE2 (every x86-64 CPU, and the 32-bit build's minimum) sixteen bytes go at once: the
// same single-precision multiplications, addition and truncation, four lanes at a time.
inline void BlendBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, float f, size_t count) {
    const float g = 1.0f - f;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128 vf = _mm_set1_ps(f);
    const __m128 vg = _mm_set1_ps(g);
    const __m128i zero = _mm_setzero_si128();
    const auto blend4 = [&](__m128i a4, __m128i b4) {
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(a4), vg),
                                           _mm_mul_ps(_mm_cvtepi32_ps(b4), vf)));
    };
    for (; k + 16 <= count; k += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const __m128i alo = _mm_unpacklo_epi8(va, zero);
        const __m128i ahi = _mm_unpackhi_epi8(va, zero);
        const __m128i blo = _mm_unpacklo_epi8(vb, zero);
        const __m128i bhi = _mm_unpackhi_epi8(vb, zero);
        const __m128i r0 = blend4(_mm_unpacklo_epi16(alo, zero), _mm_unpacklo_epi16(blo, zero));
        const __m128i r1 = blend4(_mm_unpackhi_epi16(alo, zero), _mm_unpackhi_epi16(blo, zero));
        const __m128i r2 = blend4(_mm_unpacklo_epi16(ahi, zero), _mm_unpacklo_epi16(bhi, zero));
        const __m128i r3 = blend4(_mm_unpackhi_epi16(ahi, zero), _mm_unpackhi_epi16(bhi, zero));
        // Every lane holds 0..255, so the saturating packs keep the values.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
    }
#endif
    for (; k < count; ++k) {
        out[k] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(a[k]) * g +
                                                       static_cast<float>(b[k]) * f));
    }
}

// Copies the 3-byte pixels src + offsets[j] to consecutive pixels of out. A move reads and
// writes four bytes where that is harmless: for sources at offsets up to `wideLimit` (the
// caller's last offset with a byte after the pixel) and for every pixel but the last one of
// out, whose fourth byte the next pixel overwrites.
inline void GatherPixels(uint8_t* out, const uint8_t* src, const int32_t* offsets, int32_t count,
                         int32_t wideLimit) {
    if (count <= 0) return;
    for (int32_t j = 0; j + 1 < count; ++j) {
        const uint8_t* s = src + offsets[j];
        if (offsets[j] <= wideLimit) {
            uint32_t v;
            std::memcpy(&v, s, 4);
            std::memcpy(out, &v, 4);
        } else {
            out[0] = s[0];
            out[1] = s[1];
            out[2] = s[2];
        }
        out += 3;
    }
    const uint8_t* s = src + offsets[count - 1];
    out[0] = s[0];
    out[1] = s[1];
    out[2] = s[2];
}

}  // namespace slide::effects
