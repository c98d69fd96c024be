#pragma once
// Run helpers shared by the effect families: copy or blend a run of consecutive pixels of one
// row. A blend is trunc(old x a + new x b) in double precision, with the old weight a and the
// new weight b as doubles: a = 1 - f and b = f for a weight f (BlendChannel), or two weights
// held on their own. A weight held in single precision is widened to double before it meets a
// channel value; the products and the sum are never rounded to single. With SSE2 (every
// x86-64 CPU, and the 32-bit build's minimum) sixteen bytes go at once, two doubles per
// operation: the same multiplications, addition and truncation as the per-byte formula, so
// every byte is the same.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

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

// The same in the integer form of FixedWeights: limb[q][k] holds, for bytes 4q to 4q + 3, limb k
// of their weights, (A_k, B_k) as two 16-bit values in each 32-bit lane. With the old and new
// bytes interleaved as 16-bit pairs, one multiply-add gives o A_k + n B_k for four bytes at once.
// kLowLimb false: every low limb A0, B0 is zero (weights that are multiples of 2^-29, such as every
// single-precision weight from 2^-6 up), so its multiply-add is left out.
template <bool kLowLimb = true>
inline __m128i BlendFixed16(__m128i o, __m128i n, const __m128i limb[4][3]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i olo = _mm_unpacklo_epi8(o, zero), ohi = _mm_unpackhi_epi8(o, zero);
    const __m128i nlo = _mm_unpacklo_epi8(n, zero), nhi = _mm_unpackhi_epi8(n, zero);
    const __m128i pairs[4] = {_mm_unpacklo_epi16(olo, nlo), _mm_unpackhi_epi16(olo, nlo),
                              _mm_unpacklo_epi16(ohi, nhi), _mm_unpackhi_epi16(ohi, nhi)};
    __m128i r[4];
    for (int q = 0; q < 4; ++q) {
        const __m128i high = _mm_madd_epi16(pairs[q], limb[q][2]);
        __m128i m = _mm_madd_epi16(pairs[q], limb[q][1]);
        if constexpr (kLowLimb) m = _mm_add_epi32(m, _mm_srli_epi32(_mm_madd_epi16(pairs[q], limb[q][0]), 15));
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
    constexpr double kScale = 17592186044416.0;  // 2^44: the products are exact
    const double scaledA = a * kScale, scaledB = b * kScale;
    const int64_t intA = static_cast<int64_t>(scaledA), intB = static_cast<int64_t>(scaledB);
    if (static_cast<double>(intA) != scaledA || static_cast<double>(intB) != scaledB) return w;
    for (int k = 0; k < 3; ++k) {
        const int32_t limbA = static_cast<int32_t>((intA >> (15 * k)) & 0x7FFF);
        const int32_t limbB = static_cast<int32_t>((intB >> (15 * k)) & 0x7FFF);
        w.limb[k] = limbA | (limbB << 16);
    }
    w.exact = true;
    return w;
}

// One byte in the integer form: the same value as trunc(o x a + n x b).
inline uint8_t BlendFixed(uint8_t o, uint8_t n, const int32_t limb[3]) {
    int32_t sum[3];
    for (int k = 0; k < 3; ++k) sum[k] = o * (limb[k] & 0xFFFF) + n * (limb[k] >> 16);
    const int32_t middle = sum[1] + (sum[0] >> 15);
    return static_cast<uint8_t>((sum[2] + (middle >> 15)) >> 14);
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
        __m128i limb[4][3];
        for (int q = 0; q < 4; ++q) {
            for (int k = 0; k < 3; ++k) limb[q][k] = _mm_set1_epi32(fixed.limb[k]);
        }
        if (fixed.limb[0] == 0) {
            for (; i + 16 <= count; i += 16) {
                simd::Store16(out + i, simd::BlendFixed16<false>(simd::Load16(oldBytes + i),
                                                                 simd::Load16(newBytes + i), limb));
            }
        }
        for (; i + 16 <= count; i += 16) {
            simd::Store16(out + i, simd::BlendFixed16(simd::Load16(oldBytes + i),
                                                      simd::Load16(newBytes + i), limb));
        }
        if (i < count) {
            // The last bytes go through one more step on copies padded to sixteen bytes.
            uint8_t o16[16] = {}, n16[16] = {}, out16[16];
            std::memcpy(o16, oldBytes + i, count - i);
            std::memcpy(n16, newBytes + i, count - i);
            simd::Store16(out16, simd::BlendFixed16(simd::Load16(o16), simd::Load16(n16), limb));
            std::memcpy(out + i, out16, count - i);
        }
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

// A 16-bit multiplier K with (v K) >> 16 = trunc(e x v) for every byte value v, when there is
// one: the smallest K that reaches every value's trunc(e x v), accepted only after checking all
// 256 values against the double product. Such a K exists for most e in [0, 1], since the quotients
// q / v (v <= 255) next to e lie more than 2^-16 apart.
inline bool ScaleMultiplier(double e, uint16_t* multiplier) {
    if (!(e >= 0.0 && e <= 1.0)) return false;
    uint32_t k = 0;
    for (uint32_t v = 1; v < 256; ++v) {
        const uint32_t q = static_cast<uint32_t>(static_cast<int>(e * v));
        k = std::max(k, (q * 65536 + v - 1) / v);
    }
    if (k > 65535) return false;
    for (uint32_t v = 0; v < 256; ++v) {
        if (((v * k) >> 16) != static_cast<uint32_t>(static_cast<int>(e * v))) return false;
    }
    *multiplier = static_cast<uint16_t>(k);
    return true;
}

// trunc(e x value) for `count` consecutive bytes.
inline void ScaleBytes(uint8_t* out, const uint8_t* src, size_t count, double e) {
    size_t i = 0;
#if defined(__SSE2__)
    uint16_t multiplier;
    if (ScaleMultiplier(e, &multiplier)) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i k = _mm_set1_epi16(static_cast<short>(multiplier));
        for (; i + 16 <= count; i += 16) {
            const __m128i v = simd::Load16(src + i);
            const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), k);
            const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), k);
            simd::Store16(out + i, _mm_packus_epi16(lo, hi));
        }
    } else if (SplitWeights(e, 0.0).exact) {
        // e x value is the blend of value with itself at the weights e and 0.
        BlendBytes(out, src, src, count, e, 0.0);
        return;
    } else {
        const __m128d ve = _mm_set1_pd(e);
        for (; i + 16 <= count; i += 16) {
            __m128d d[8];
            simd::BytesToDoubles(simd::Load16(src + i), d);
            for (int j = 0; j < 8; ++j) d[j] = _mm_mul_pd(ve, d[j]);
            simd::Store16(out + i, simd::TruncateToBytes(d));
        }
    }
#endif
    for (; i < count; ++i) out[i] = static_cast<uint8_t>(static_cast<int>(e * src[i]));
}

// Weights that change along a row of 3-byte pixels: one weight f per column (old weight 1 - f),
// held per byte in the integer form of FixedWeights when every weight allows it, and as doubles
// otherwise.
class ColumnBlend {
public:
    explicit ColumnBlend(int32_t columns) {
        const size_t bytes = static_cast<size_t>(columns > 0 ? columns : 0) * 3;
        weight_.assign(bytes, 0.0);
        for (auto& limbs : limb_) limbs.assign(bytes + 16, 0);
        for (size_t i = 0; i < bytes + 16; ++i) limb_[2][i] = FixedOld();  // weight 0: all old
    }

    void Set(int32_t column, double f) {
        const FixedWeights fixed = SplitWeights(1.0 - f, f);
        exact_ = exact_ && fixed.exact;
        lowLimb_ = lowLimb_ || fixed.limb[0] != 0;
        for (size_t i = static_cast<size_t>(column) * 3; i < static_cast<size_t>(column) * 3 + 3; ++i) {
            weight_[i] = f;
            for (int k = 0; k < 3; ++k) limb_[k][i] = fixed.limb[k];
        }
    }

    // Blends the columns [x0, x1); the row pointers point at column 0 of this table.
    void Blend(uint8_t* outRow, const uint8_t* oldRow, const uint8_t* newRow, int32_t x0,
               int32_t x1) const {
        if (x1 <= x0) return;
        const size_t start = static_cast<size_t>(x0) * 3, count = static_cast<size_t>(x1 - x0) * 3;
        uint8_t* out = outRow + start;
        const uint8_t* o = oldRow + start;
        const uint8_t* n = newRow + start;
        if (!exact_) {
            BlendBytesWeighted(out, o, n, count, weight_.data() + start);
            return;
        }
        const int32_t* limb[3] = {limb_[0].data() + start, limb_[1].data() + start,
                                  limb_[2].data() + start};
        size_t i = 0;
#if defined(__SSE2__)
        auto blend16 = [&](auto lowLimb) {
            constexpr bool kLow = decltype(lowLimb)::value;
            for (; i + 16 <= count; i += 16) {
                __m128i lanes[4][3];
                for (int q = 0; q < 4; ++q) {
                    for (int k = kLow ? 0 : 1; k < 3; ++k) {
                        lanes[q][k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(limb[k] + i + 4 * q));
                    }
                    if (!kLow) lanes[q][0] = _mm_setzero_si128();
                }
                simd::Store16(out + i, simd::BlendFixed16<kLow>(simd::Load16(o + i), simd::Load16(n + i), lanes));
            }
        };
        if (lowLimb_) {
            blend16(std::true_type{});
        } else {
            blend16(std::false_type{});
        }
        if (i < count) {
            // The last bytes go through one more step on copies padded to sixteen bytes (the limb
            // tables have sixteen entries of padding).
            uint8_t o16[16] = {}, n16[16] = {}, out16[16];
            std::memcpy(o16, o + i, count - i);
            std::memcpy(n16, n + i, count - i);
            __m128i lanes[4][3];
            for (int q = 0; q < 4; ++q) {
                for (int k = 0; k < 3; ++k) {
                    lanes[q][k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(limb[k] + i + 4 * q));
                }
            }
            simd::Store16(out16, simd::BlendFixed16(simd::Load16(o16), simd::Load16(n16), lanes));
            std::memcpy(out + i, out16, count - i);
            return;
        }
#endif
        for (; i < count; ++i) {
            const int32_t byteLimb[3] = {limb[0][i], limb[1][i], limb[2][i]};
            out[i] = BlendFixed(o[i], n[i], byteLimb);
        }
    }

private:
    // The top limb of the weights (1, 0): A = 2^44, A2 = 2^14.
    static constexpr int32_t FixedOld() { return 1 << 14; }

    std::vector<double> weight_;
    std::vector<int32_t> limb_[3];
    bool exact_ = true;
    bool lowLimb_ = false;  // some weight has a nonzero low limb
};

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
