#pragma once
// Row helpers shared by the scaling and turning effects. They work on the player's 3-byte
// pixels and give exactly the bytes of the per-pixel helpers in transition_effect.h, only
// arranged so that the compiler can process a whole row at once.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slide::effects {

// out[k] = trunc(a[k] * (1 - f) + b[k] * f) for `count` bytes. The weight is a single-precision
// value; the blend is computed in double from it, exactly as BlendChannel does. `out` may be `b`
// but not `a`.
//
// The fast form. For a single-precision 2^-21 <= f < 1, write f = m * 2^-s with a 24-bit
// integer m (24 <= s <= 44). Then 1 - f, a * (1 - f), b * f and their sum are all whole
// multiples of 2^-44 below 2^8, so the double arithmetic is exact, and the blend is exactly
// floor(a + (b - a) * f) = a + floor((b - a) * m / 2^s). With m = mh * 2^12 + ml (both below
// 2^12) and d = b - a (|d| <= 255) that is a + ((d * mh + ((d * ml) >> 12)) >> (s - 12)) in
// 32-bit integers, the shifts being arithmetic (floor) shifts: the same bytes as the double
// formula, sixteen at a time with SSE2. Weights 0 and 1 are copies; the tiny weights below 2^-21
// (only within a hair of the start or end of a transition) take the double formula itself.
inline void BlendBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, float f, size_t count) {
    const double weight = f;
    const double rest = 1.0 - weight;
    if (f == 0.0f) {
        std::memmove(out, a, count);
        return;
    }
    if (f == 1.0f) {
        if (out != b) std::memmove(out, b, count);
        return;
    }
    size_t k = 0;
#if defined(__SSE2__)
    if (f >= 0x1p-21f && f < 1.0f) {
        int exponent = 0;
        const double fraction = std::frexp(weight, &exponent);  // f = fraction * 2^exponent
        const int32_t m = static_cast<int32_t>(std::ldexp(fraction, 24));
        const int32_t s = 24 - exponent;
        const __m128i mHigh = _mm_set1_epi16(static_cast<int16_t>(m >> 12));
        const __m128i mLow = _mm_set1_epi16(static_cast<int16_t>(m & 0xFFF));
        const __m128i shift = _mm_cvtsi32_si128(s - 12);
        const __m128i zero = _mm_setzero_si128();
        // Eight differences d (16-bit, -255..255) to floor(d * f), as 16-bit values.
        const auto floorTimesWeight = [&](__m128i d) {
            const __m128i hLow = _mm_mullo_epi16(d, mHigh);
            const __m128i hHigh = _mm_mulhi_epi16(d, mHigh);
            const __m128i lLow = _mm_mullo_epi16(d, mLow);
            const __m128i lHigh = _mm_mulhi_epi16(d, mLow);
            const __m128i t0 = _mm_sra_epi32(
                _mm_add_epi32(_mm_unpacklo_epi16(hLow, hHigh),
                              _mm_srai_epi32(_mm_unpacklo_epi16(lLow, lHigh), 12)),
                shift);
            const __m128i t1 = _mm_sra_epi32(
                _mm_add_epi32(_mm_unpackhi_epi16(hLow, hHigh),
                              _mm_srai_epi32(_mm_unpackhi_epi16(lLow, lHigh), 12)),
                shift);
            return _mm_packs_epi32(t0, t1);
        };
        for (; k + 16 <= count; k += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            const __m128i aLow = _mm_unpacklo_epi8(va, zero);
            const __m128i aHigh = _mm_unpackhi_epi8(va, zero);
            const __m128i dLow = _mm_sub_epi16(_mm_unpacklo_epi8(vb, zero), aLow);
            const __m128i dHigh = _mm_sub_epi16(_mm_unpackhi_epi8(vb, zero), aHigh);
            const __m128i rLow = _mm_add_epi16(aLow, floorTimesWeight(dLow));
            const __m128i rHigh = _mm_add_epi16(aHigh, floorTimesWeight(dHigh));
            // Every result lies between its a and b, so the saturating pack keeps it.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(rLow, rHigh));
        }
    }
#endif
    for (; k < count; ++k) {
        out[k] = static_cast<uint8_t>(static_cast<int>(a[k] * rest + b[k] * weight));
    }
}

// One weight for many rows, prepared once: where the weight allows it, a 15-bit multiplier K
// with floor(d K / 2^15) = floor(d f) for every difference d = b - a of two channel values
// (-255..255). For a weight with the exact double arithmetic above (2^-21 <= f < 1) the blend is
// a + floor((b - a) f), so with K it takes a single 16-bit multiplication per channel:
// _mm_mulhi_epi16(2 d, K) = floor(2 d K / 2^16). K is accepted only after all 511 differences
// have been checked against floor(d f) in double (d f is exact there); such a K exists for most
// weights, since the quotients q / d next to f mostly lie farther apart than 2^-15.
struct RowWeight {
    float f = 0.0f;
    bool hasMultiplier = false;
    int16_t multiplier = 0;
};

inline RowWeight PrepareRowWeight(float f) {
    RowWeight w;
    w.f = f;
    if (!(f >= 0x1p-21f && f < 1.0f)) return w;
    const double weight = f;
    const int32_t guess = static_cast<int32_t>(weight * 32768);
    for (int32_t k = guess - 1; k <= guess + 2; ++k) {
        if (k < 0 || k > 32767) continue;
        bool all = true;
        for (int32_t d = -255; d <= 255 && all; ++d) {
            all = ((2 * d * k) >> 16) == static_cast<int32_t>(std::floor(d * weight));
        }
        if (all) {
            w.hasMultiplier = true;
            w.multiplier = static_cast<int16_t>(k);
            return w;
        }
    }
    return w;
}

// BlendBytes with a prepared weight: the same bytes, through the multiplier where there is one.
inline void BlendBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, const RowWeight& w,
                       size_t count) {
    if (!w.hasMultiplier) {
        BlendBytes(out, a, b, w.f, count);
        return;
    }
    const int32_t k = w.multiplier;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i vk = _mm_set1_epi16(w.multiplier);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i aLow = _mm_unpacklo_epi8(va, zero);
        const __m128i aHigh = _mm_unpackhi_epi8(va, zero);
        const __m128i dLow = _mm_sub_epi16(_mm_unpacklo_epi8(vb, zero), aLow);
        const __m128i dHigh = _mm_sub_epi16(_mm_unpackhi_epi8(vb, zero), aHigh);
        const __m128i rLow = _mm_add_epi16(aLow, _mm_mulhi_epi16(_mm_add_epi16(dLow, dLow), vk));
        const __m128i rHigh = _mm_add_epi16(aHigh, _mm_mulhi_epi16(_mm_add_epi16(dHigh, dHigh), vk));
        // Every result lies between its a and b, so the saturating pack keeps it.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(rLow, rHigh));
    }
#endif
    for (; i < count; ++i) {
        out[i] = static_cast<uint8_t>(a[i] + ((2 * (b[i] - a[i]) * k) >> 16));
    }
}

}  // namespace slide::effects
