#pragma once
// The 15-bit blend multiplier of a single-precision weight (RowWeight in row_blend.h), found in
// one integer pass over the 255 channel differences instead of testing candidates in double:
// cheap enough to prepare one for each column of a rim or each row of a box. The multiplier
// found, when there is one, is exactly the one PrepareRowWeight finds.
//
// Write f = m 2^-s with an integer m below 2^24 (24 <= s <= 44 for 2^-21 <= f < 1) and a
// candidate K as K 2^-15 = (m + delta) 2^-s. For n = 1 .. 255 let r = n m mod 2^s. Then
// floor(n K / 2^15) = floor(n f) and floor(-n K / 2^15) = floor(-n f) hold together exactly
// when 0 < r + n delta < 2^s, or when delta = 0 (a difference with r = 0 admits delta = 0
// only). So the deltas that work form an interval around 0 (or 0 alone): if any K works, one
// of the two next to f 2^15 does, K0 = floor(f 2^15) (delta <= 0) or K0 + 1 (delta > 0). A
// difference with r = 0 makes n f whole, so f is a multiple of 2^-7 (n has at most seven
// factors 2) and K0 itself is exact (delta = 0).
// Where K0 - 1 works K0 does too, and PrepareRowWeight, trying K0 - 1, K0, K0 + 1, K0 + 2 in
// turn, accepts K0 - 1 only if delta(K0 - 1) is in the interval; the pass below checks that
// as well so that both give the same K.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/effects/row_blend.h"

namespace slide::effects {

inline RowWeight MultiplierRowWeight(float f) {
    RowWeight w;
    w.f = f;
    if (!(f >= 0x1p-21f && f < 1.0f)) return w;
    int exponent = 0;
    const double fraction = std::frexp(static_cast<double>(f), &exponent);
    const int64_t m = static_cast<int64_t>(std::ldexp(fraction, 24));
    const int32_t s = 24 - exponent;
    const int64_t modulus = int64_t{1} << s;
    const int64_t unit = int64_t{1} << (s - 15);  // one step of K on the scale 2^-s
    const int64_t k0 = m >> (s - 15);
    // The candidates K0 - 1, K0 and K0 + 1 and their deltas: the first two are at most 0, so
    // only the lower bound can fail for them; the third is above 0, so only the upper bound (it
    // is tried only when K0 is not exact, so no r is 0 then).
    const int64_t delta[3] = {k0 * unit - unit - m, k0 * unit - m, k0 * unit + unit - m};
    int64_t lowest[2] = {modulus, modulus};  // the least r + n delta of the first two
    int64_t highest = 0;                      // the greatest r + n delta of the third
    for (int64_t n = 1; n <= 255; ++n) {
        const int64_t r = (n * m) & (modulus - 1);
        lowest[0] = std::min(lowest[0], r + n * delta[0]);
        lowest[1] = std::min(lowest[1], r + n * delta[1]);
        highest = std::max(highest, r + n * delta[2]);
    }
    const bool works[3] = {k0 >= 1 && lowest[0] > 0, delta[1] == 0 || lowest[1] > 0,
                           k0 + 1 <= 32767 && highest < modulus};
    for (int c = 0; c < 3; ++c) {
        if (works[c]) {
            w.hasMultiplier = true;
            w.multiplier = static_cast<int16_t>(k0 - 1 + c);
            return w;
        }
    }
    return w;
}

}  // namespace slide::effects
