#pragma once
// Run helpers shared by the effect families: copy or blend a run of consecutive pixels of one
// row. A blend is trunc(old x a + new x b) in double precision, with the old weight a and the
// new weight b as doubles: a = 1 - f and b = f for a weight f (BlendChannel), or two weights
// held on their own. A weight held in single precision is widened to double before it meets a
// channel value; the products and the sum are never rounded to single. With SSE2 (every
// x86-64 CPU, and the 32-bit build's minimum) sixteen bytes go at once, two doubles per
// operation: the same multiplications, addition and truncation as the per-byte formula, so
// every byte is the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/engine/transition_effect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slide::effects {

// trunc(o x a + n x b) for one channel.
inline uint8_t BlendWeighted(uint8_t o, uint8_t n, double a, double b) {
    return static_cast<uint8_t>(static_cast<int>(o * a + n * b));
}

#if defined(__SSE2__)
namespace simd {

// The sixteen bytes of v as eight pairs of doubles, in byte order.
inline void BytesToDoubles(__m128i v, __m128d d[8]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo16 = _mm_unpacklo_epi8(v, zero);
    const __m128i hi16 = _mm_unpackhi_epi8(v, zero);
    const __m128i q[4] = {_mm_unpacklo_epi16(lo16, zero), _mm_unpackhi_epi16(lo16, zero),
                          _mm_unpacklo_epi16(hi16, zero), _mm_unpackhi_epi16(hi16, zero)};
    for (int k = 0; k < 4; ++k) {
        d[2 * k] = _mm_cvtepi32_pd(q[k]);
        d[2 * k + 1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(q[k], _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

// Eight pairs of doubles in 0..255, truncated toward zero, as sixteen bytes.
inline __m128i TruncateToBytes(const __m128d d[8]) {
    __m128i q[4];
    for (int k = 0; k < 4; ++k) {
        q[k] = _mm_unpacklo_epi64(_mm_cvttpd_epi32(d[2 * k]), _mm_cvttpd_epi32(d[2 * k + 1]));
    }
    // Every lane holds 0..255, so the saturating packs keep the values.
    return _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Sixteen blended bytes: byte k is trunc(o[k] x a + n[k] x b), with the weights of bytes 2j and
// 2j + 1 in a[j] and b[j].
inline __m128i Blend16(__m128i o, __m128i n, const __m128d a[8], const __m128d b[8]) {
    __m128d od[8], nd[8], r[8];
    BytesToDoubles(o, od);
    BytesToDoubles(n, nd);
    for (int j = 0; j < 8; ++j) r[j] = _mm_add_pd(_mm_mul_pd(od[j], a[j]), _mm_mul_pd(nd[j], b[j]));
    return TruncateToBytes(r);
}

// The same for one pair of weights in the integer form of FixedWeights: limb k of every 32-bit
// lane holds (A_k, B_k) as two 16-bit values. With the old and new bytes interleaved as 16-bit
// pairs, one multiply-add gives o A_k + n B_k for four bytes at once.
inline __m128i BlendFixed16(__m128i o, __m128i n, const __m128i limb[3]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i olo = _mm_unpacklo_epi8(o, zero), ohi = _mm_unpackhi_epi8(o, zero);
    const __m128i nlo = _mm_unpacklo_epi8(n, zero), nhi = _mm_unpackhi_epi8(n, zero);
    const __m128i pairs[4] = {_mm_unpacklo_epi16(olo, nlo), _mm_unpackhi_epi16(olo, nlo),
                              _mm_unpacklo_epi16(ohi, nhi), _mm_unpackhi_epi16(ohi, nhi)};
    __m128i r[4];
    for (int q = 0; q < 4; ++q) {
        const __m128i high = _mm_madd_epi16(pairs[q], limb[2]);
        const __m128i middle = _mm_madd_epi16(pairs[q], limb[1]);
        const __m128i low = _mm_madd_epi16(pairs[q], limb[0]);
        const __m128i m = _mm_add_epi32(middle, _mm_srli_epi32(low, 15));
        r[q] = _mm_srli_epi32(_mm_add_epi32(high, _mm_srli_epi32(m, 15)), 14);
    }
    return _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
}

}  // namespace simd
#endif

// An exact integer form of trunc(o x a + n x b) for weights a and b in [0, 1] that are
// multiples of 2^-44: every single-precision weight from 2^-21 up, and one minus it. For such
// weights the products o a and n b and their sum are exact in double (the sum is below 2^9 and
// a multiple of 2^-44: at most 53 significant bits), so the double formula gives
// floor((o A + n B) / 2^44) with the integers A = a 2^44 and B = b 2^44. A and B are split into
// three 15-bit limbs, A = A2 2^30 + A1 2^15 + A0 (likewise B), and with H, M, L the sums
// o A_k + n B_k of the limbs (each below 2^24) the quotient is
// (H + ((M + (L >> 15)) >> 15)) >> 14: a fraction dropped inside a floor before a further
// division by a power of two never changes the result.
struct FixedWeights {
    bool exact = false;
    int32_t limb[3] = {0, 0, 0};  // limb k: A_k in the low 16 bits, B_k in the high 16 bits
};

inline FixedWeights SplitWeights(double a, double b) {
    FixedWeights w;
    if (!(a >= 0.0 && a <= 1.0 && b >= 0.0 && b <= 1.0)) return w;
    const double scaledA = std::ldexp(a, 44), scaledB = std::ldexp(b, 44);
    if (scaledA != std::floor(scaledA) || scaledB != std::floor(scaledB)) return w;
    const int64_t intA = static_cast<int64_t>(scaledA), intB = static_cast<int64_t>(scaledB);
    for (int k = 0; k < 3; ++k) {
        const int32_t limbA = static_cast<int32_t>((intA >> (15 * k)) & 0x7FFF);
        const int32_t limbB = static_cast<int32_t>((intB >> (15 * k)) & 0x7FFF);
        w.limb[k] = limbA | (limbB << 16);
    }
    w.exact = true;
    return w;
}

// Copies `pixels` pixels of `bytesPerPixel` bytes.
inline void CopyPixels(uint8_t* out, const uint8_t* src, int32_t pixels, int32_t bytesPerPixel) {
    if (pixels > 0) std::memcpy(out, src, static_cast<size_t>(pixels) * bytesPerPixel);
}

// trunc(old x a + new x b) over `count` consecutive bytes, one pair of weights for all.
inline void BlendBytes(uint8_t* out, const uint8_t* oldBytes, const uint8_t* newBytes,
                       size_t count, double a, double b) {
    size_t i = 0;
#if defined(__SSE2__)
    const FixedWeights fixed = SplitWeights(a, b);
    if (fixed.exact) {
        const __m128i limb[3] = {_mm_set1_epi32(fixed.limb[0]), _mm_set1_epi32(fixed.limb[1]),
                                 _mm_set1_epi32(fixed.limb[2])};
        for (; i + 16 <= count; i += 16) {
            simd::Store16(out + i, simd::BlendFixed16(simd::Load16(oldBytes + i),
                                                      simd::Load16(newBytes + i), limb));
        }
        for (; i < count; ++i) out[i] = BlendWeighted(oldBytes[i], newBytes[i], a, b);
        return;
    }
    __m128d va[8], vb[8];
    for (int j = 0; j < 8; ++j) {
        va[j] = _mm_set1_pd(a);
        vb[j] = _mm_set1_pd(b);
    }
    for (; i + 16 <= count; i += 16) {
        simd::Store16(out + i, simd::Blend16(simd::Load16(oldBytes + i), simd::Load16(newBytes + i), va, vb));
    }
#endif
    for (; i < count; ++i) out[i] = BlendWeighted(oldBytes[i], newBytes[i], a, b);
}

// The same with a weight f[i] per byte: trunc(old x (1 - f[i]) + new x f[i]), as
// BlendChannel(old, new, f[i]).
inline void BlendBytesWeighted(uint8_t* out, const uint8_t* oldBytes, const uint8_t* newBytes,
                               size_t count, const double* f) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    for (; i + 16 <= count; i += 16) {
        __m128d va[8], vb[8];
        for (int j = 0; j < 8; ++j) {
            vb[j] = _mm_loadu_pd(f + i + 2 * j);
            va[j] = _mm_sub_pd(one, vb[j]);
        }
        simd::Store16(out + i, simd::Blend16(simd::Load16(oldBytes + i), simd::Load16(newBytes + i), va, vb));
    }
#endif
    for (; i < count; ++i) out[i] = BlendChannel(oldBytes[i], newBytes[i], f[i]);
}

// trunc(e x value) for `count` consecutive bytes.
inline void ScaleBytes(uint8_t* out, const uint8_t* src, size_t count, double e) {
    size_t i = 0;
#if defined(__SSE2__)
    // e x value is the blend of value with itself at the weights e and 0.
    if (SplitWeights(e, 0.0).exact) {
        BlendBytes(out, src, src, count, e, 0.0);
        return;
    }
    const __m128d ve = _mm_set1_pd(e);
    for (; i + 16 <= count; i += 16) {
        __m128d d[8];
        simd::BytesToDoubles(simd::Load16(src + i), d);
        for (int j = 0; j < 8; ++j) d[j] = _mm_mul_pd(ve, d[j]);
        simd::Store16(out + i, simd::TruncateToBytes(d));
    }
#endif
    for (; i < count; ++i) out[i] = static_cast<uint8_t>(static_cast<int>(e * src[i]));
}

// Blends `pixels` pixels with the weights a (old) and b (new). The weights (1, 0) and (0, 1)
// reproduce a source exactly, so they become copies of the first three bytes. Only the first
// three bytes of a pixel are blended; with 3-byte pixels the run is one contiguous byte range.
inline void BlendPixels(uint8_t* out, const uint8_t* oldPixels, const uint8_t* newPixels,
                        int32_t pixels, int32_t bytesPerPixel, double a, double b) {
    if (pixels <= 0) return;
    if (bytesPerPixel == 3) {
        const size_t bytes = static_cast<size_t>(pixels) * 3;
        if (a == 1.0 && b == 0.0) {
            std::memcpy(out, oldPixels, bytes);
        } else if (a == 0.0 && b == 1.0) {
            std::memcpy(out, newPixels, bytes);
        } else {
            BlendBytes(out, oldPixels, newPixels, bytes, a, b);
        }
        return;
    }
    for (int32_t i = 0; i < pixels; ++i) {
        const size_t at = static_cast<size_t>(i) * bytesPerPixel;
        for (int k = 0; k < 3; ++k) out[at + k] = BlendWeighted(oldPixels[at + k], newPixels[at + k], a, b);
    }
}

// Blends `pixels` pixels with one weight f, as BlendPixel(out, old, new, f).
inline void BlendPixels(uint8_t* out, const uint8_t* oldPixels, const uint8_t* newPixels,
                        int32_t pixels, int32_t bytesPerPixel, float f) {
    const double b = f;
    BlendPixels(out, oldPixels, newPixels, pixels, bytesPerPixel, 1.0 - b, b);
}

}  // namespace slide::effects
