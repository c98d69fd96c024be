// Angular sweeps: the boundary between the old and the new photo is a ray turning about a pivot,
// with a soft rim a few degrees wide. No pixel moves: each output pixel is the old pixel, the
// new pixel or a blend of the two at the same position, or, at the pivot itself, unwritten.
//
// A pixel at integer offsets (dx, dy) from the pivot has the distance d = trunc(sqrt(dx^2 +
// dy^2)) and the angle B = asin(dy / d); B < lower shows one photo, lower <= B < upper the rim
// blend, B >= upper the other photo.
//
// How a row is rendered without an arcsine per pixel: in one row dy is fixed and d alone decides
// the pixel, and d grows with |dx| (it is the integer square root of dx^2 + dy^2, so the pixels
// with a given d are two runs of columns, one each side of the pivot). For a boundary angle T
// with s = sin(T), dy < (s - 1e-9) d means dy / d lies below s by more than the arcsine's
// rounding can make up, so B < T for sure; dy > (s + 1e-9) d means B >= T for sure. Each such
// test holds on one end of the row's range of d (the product grows or falls with d), so a binary
// search finds where it stops holding. What is sure for both boundaries is copied as whole runs
// of columns; only the distances in between, the rim and a pixel or so at each edge, get the
// arcsine and the plain comparisons.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/effects/arcsine.h"
#include "player/effects/effects.h"
#include "player/effects/lanes.h"

#if defined(SLIDE_EFFECTS_WIDE_LANES)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slide::effects {

namespace {

// Pi with the eight decimals the effects have always stored, and the per-degree factor.
constexpr double kPi = 3.14159265;
constexpr double kPerDegree = 1.0 / 180;

double Radians(int32_t degrees) { return degrees * kPi * kPerDegree; }

// A boundary angle T and the cheap tests for B < T.
struct Boundary {
    enum Mode { kAlwaysBelow, kNeverBelow, kCompare };
    double angle = 0.0;
    Mode mode = kCompare;
    double low = 0.0;   // sin(T) - margin
    double high = 0.0;  // sin(T) + margin

    explicit Boundary(double t) : angle(t) {
        if (t > kHalfPi) {
            mode = kAlwaysBelow;  // no arcsine exceeds kHalfPi
        } else if (t < -kHalfPi) {
            mode = kNeverBelow;
        } else {
            const double s = std::sin(t);
            low = s - 1e-9;
            high = s + 1e-9;
        }
    }
    bool SurelyBelow(double dy, double d) const {
        return mode == kAlwaysBelow || (mode == kCompare && dy < low * d);
    }
    bool SurelyNotBelow(double dy, double d) const {
        return mode == kNeverBelow || (mode == kCompare && dy > high * d);
    }
};

// B < lower: lowFrame; lower <= B < upper: blend of old and new with weight(B); else highFrame.
struct SweepShape {
    int32_t cx;
    int32_t cy;
    Boundary lower;
    Boundary upper;
    const uint8_t* lowFrame;
    const uint8_t* highFrame;
};

struct Range {
    int64_t first;
    int64_t last;  // empty when last < first
    bool Contains(int64_t d) const { return first <= d && d <= last; }
};

// The distances of [lo, hi] where a test that holds on one end of the range holds.
template <typename Test>
Range Where(Test test, int64_t lo, int64_t hi) {
    const bool atLo = test(lo);
    const bool atHi = test(hi);
    if (atLo == atHi) return atLo ? Range{lo, hi} : Range{lo, lo - 1};
    int64_t yes = atLo ? lo : hi;
    int64_t no = atLo ? hi : lo;
    while (std::llabs(yes - no) > 1) {
        const int64_t mid = yes + (no - yes) / 2;
        (test(mid) ? yes : no) = mid;
    }
    return atLo ? Range{lo, yes} : Range{yes, hi};
}

int64_t IntegerSqrt(int64_t n) {
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

// The smallest |dx| whose distance is at least d.
int64_t FirstOffset(int64_t d, int64_t dy) {
    const int64_t m = d * d - dy * dy;
    if (m <= 0) return 0;
    int64_t a = IntegerSqrt(m);
    if (a * a < m) ++a;
    return a;
}

// The distances of the pixels at offsets a0 .. a0 + count - 1 from the pivot, less `first`:
// entry[i] = trunc(sqrt(m)) - first for m = (a0 + i)^2 + dySquare, the integer square root
// (which is what the correctly rounded square root truncates to). From one offset to the next
// it grows by 0 or 1 (the distance grows by less than the step of 1), so it is stepped rather
// than taken: with gap = (d + 1)^2 - m, each step of the offset takes 2 a + 1 from the gap, and
// where the gap is no longer positive d grows and the gap gains (d + 2)^2 - (d + 1)^2 = 2 d + 3.
// Every quantity stays below 4 (a + d + 2), so 32 bits hold them for offsets below 2^28 and
// heights below 2^27.
struct DistanceChain {
    int32_t gap;   // (d + 1)^2 - m
    int32_t step;  // 2 a + 1
    int32_t grow;  // 2 d + 3
    int32_t d;

    DistanceChain(int64_t a, int64_t dySquare) {
        const int64_t root = IntegerSqrt(a * a + dySquare);
        gap = static_cast<int32_t>((root + 1) * (root + 1) - (a * a + dySquare));
        step = static_cast<int32_t>(2 * a + 1);
        grow = static_cast<int32_t>(2 * root + 3);
        d = static_cast<int32_t>(root);
    }
    // The entries of `count` offsets from here on.
    void Run(int32_t count, int32_t first, int32_t* entry) {
        for (int32_t i = 0; i < count; ++i) {
            entry[i] = d - first;
            gap -= step;
            step += 2;
            const int32_t grows = -static_cast<int32_t>(gap <= 0);  // all ones or 0
            gap += grow & grows;
            grow += 2 & grows;
            d -= grows;
        }
    }
};

inline void DistanceEntries(int64_t a0, int32_t count, int64_t dySquare, int32_t first,
                            int32_t* entry) {
    int32_t done = 0;
#if defined(__SSE2__)
    // Four stretches of the offsets side by side, one per lane, four steps at a time (the
    // lanes' entries turned into rows of the run by a transpose).
    const int32_t stretch = (count / 4) & ~3;
    if (stretch >= 8 && a0 + count < (int64_t{1} << 28) && dySquare < (int64_t{1} << 54)) {
        DistanceChain chains[4] = {DistanceChain(a0, dySquare),
                                   DistanceChain(a0 + stretch, dySquare),
                                   DistanceChain(a0 + 2 * stretch, dySquare),
                                   DistanceChain(a0 + 3 * stretch, dySquare)};
        __m128i gap = _mm_setr_epi32(chains[0].gap, chains[1].gap, chains[2].gap, chains[3].gap);
        __m128i step = _mm_setr_epi32(chains[0].step, chains[1].step, chains[2].step, chains[3].step);
        __m128i grow = _mm_setr_epi32(chains[0].grow, chains[1].grow, chains[2].grow, chains[3].grow);
        __m128i d = _mm_sub_epi32(_mm_setr_epi32(chains[0].d, chains[1].d, chains[2].d, chains[3].d),
                                  _mm_set1_epi32(first));
        const __m128i one = _mm_set1_epi32(1);
        const __m128i two = _mm_set1_epi32(2);
        for (int32_t i = 0; i < stretch; i += 4) {
            __m128i e[4];
            for (int s = 0; s < 4; ++s) {
                e[s] = d;
                gap = _mm_sub_epi32(gap, step);
                step = _mm_add_epi32(step, two);
                const __m128i grows = _mm_cmpgt_epi32(one, gap);
                gap = _mm_add_epi32(gap, _mm_and_si128(grow, grows));
                grow = _mm_add_epi32(grow, _mm_and_si128(two, grows));
                d = _mm_sub_epi32(d, grows);
            }
            const __m128i t0 = _mm_unpacklo_epi32(e[0], e[1]);
            const __m128i t1 = _mm_unpacklo_epi32(e[2], e[3]);
            const __m128i t2 = _mm_unpackhi_epi32(e[0], e[1]);
            const __m128i t3 = _mm_unpackhi_epi32(e[2], e[3]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + i), _mm_unpacklo_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + stretch + i), _mm_unpackhi_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + 2 * stretch + i), _mm_unpacklo_epi64(t2, t3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + 3 * stretch + i), _mm_unpackhi_epi64(t2, t3));
        }
        done = 4 * stretch;
    }
#endif
    if (done < count) {
        DistanceChain(a0 + done, dySquare).Run(count - done, first, entry + done);
    }
}

enum class Part : uint8_t { kLow, kRim, kHigh };

// The channel values 0..255 as doubles: a table look-up gives the same value as converting.
struct ChannelValues {
    double value[256];
    constexpr ChannelValues() : value() {
        for (int i = 0; i < 256; ++i) value[i] = i;
    }
};
constexpr ChannelValues kChannel;

// BlendPixel's trunc(old * (1 - f) + new * f) for each channel, with 1 - f passed in.
inline void BlendPixel(uint8_t* out, const uint8_t* oldPixel, const uint8_t* newPixel, double f,
                       double keep) {
    const int c0 = static_cast<int>(kChannel.value[oldPixel[0]] * keep + kChannel.value[newPixel[0]] * f);
    const int c1 = static_cast<int>(kChannel.value[oldPixel[1]] * keep + kChannel.value[newPixel[1]] * f);
    const int c2 = static_cast<int>(kChannel.value[oldPixel[2]] * keep + kChannel.value[newPixel[2]] * f);
    out[0] = static_cast<uint8_t>(c0);
    out[1] = static_cast<uint8_t>(c1);
    out[2] = static_cast<uint8_t>(c2);
}

// The quick arcsine lies within kNearArcsineError of the correctly rounded one. An angle
// farther than kAngleMargin from a boundary is on the same side of it as the correct one.
constexpr double kAngleMargin = 4 * kNearArcsineError;
// In the rim, an error e of the angle moves the weight f = 1 -+ (boundary - B) / rim by at most
// e / rim plus a few roundings (rim >= pi / 30), so below 2e-14, and a channel value
// old (1 - f) + new f by at most 255 times that plus a few roundings of values below 256: below
// 6e-12. A channel value whose fraction is farther than kChannelMargin from a whole number
// truncates to the same byte for the correct angle too.
constexpr double kChannelMargin = 2e-11;
static_assert(kAngleMargin < 1e-14, "the channel margin assumes an angle error below 1e-14");

inline bool SureFraction(double v, int c) {
    const double fraction = v - c;
    return (fraction >= kChannelMargin && fraction <= 1.0 - kChannelMargin) || v == 0.0;
}

// BlendPixel from weights that may be off by the quick arcsine's error: writes the pixel and
// returns true when every channel's byte is certain, else writes nothing and returns false.
// (A value of exactly 0 needs old and new 0, which blend to 0 for every weight.)
inline bool BlendPixelIfSure(uint8_t* out, const uint8_t* oldPixel, const uint8_t* newPixel,
                             double f, double keep) {
    const double v0 = kChannel.value[oldPixel[0]] * keep + kChannel.value[newPixel[0]] * f;
    const double v1 = kChannel.value[oldPixel[1]] * keep + kChannel.value[newPixel[1]] * f;
    const double v2 = kChannel.value[oldPixel[2]] * keep + kChannel.value[newPixel[2]] * f;
    const int c0 = static_cast<int>(v0);
    const int c1 = static_cast<int>(v1);
    const int c2 = static_cast<int>(v2);
    if (!(SureFraction(v0, c0) && SureFraction(v1, c1) && SureFraction(v2, c2))) return false;
    out[0] = static_cast<uint8_t>(c0);
    out[1] = static_cast<uint8_t>(c1);
    out[2] = static_cast<uint8_t>(c2);
    return true;
}

// An old channel equal to the new one, c = o = n, blends to c * (1 - f) + c * f, which is c or
// a hair below it. For 1/2 <= f <= 1 it is c: then 1 - f is exact, so with f = F 2^-53 the two
// products are A = c F and B = c 2^53 - A in units of 2^-53, and their sum N = c 2^53. Take
// 2^e <= c < 2^(e+1). A rounds to a multiple of 2^(e+1) or 2^e (its length is e + 54 or
// e + 53 bits), B = N - A (below 2^(e+53)) to a multiple of some 2^j <= 2^e, and since N is a
// multiple of both grids, the rounded sum is N + A' - A'' with A' and A'' the roundings of A to
// the two grids: they differ by a multiple of 2^j that is at most 2^e + 2^(j-1), so by at most
// 2^e, half the spacing of the doubles next to N (a tie goes to the even N). So the sum rounds
// to N, the blend is exactly c. (A power of two c makes both products exact.) The same holds
// with the roles of f and 1 - f swapped: all it takes is that the two weights add up to 1
// exactly. With f below 1/2, 1 - f is rounded for some f, and then c - 1 does occur.
//
// Where the new photo lies at the boundary, f = 1 - t (rounded) for the rim's t in [0, 1]: for
// t >= 1/2 that is exact, and 1 - f = t again; for t < 1/2, f > 1/2. So both weights always add
// up to 1, and an equal channel keeps its value for every angle in the rim. (An entry whose
// quick angle lies within kAngleMargin of a boundary is settled first: for the others the
// correctly rounded angle lies inside the rim too, with t in [0, 1].) Where the old photo lies
// at the boundary, f = t, which must be at least 1/2 (with room for the weight's error).
constexpr double kEqualChannelMargin = 1e-12;  // far above the weight's error (2e-14)

inline bool EqualChannelsKeepTheirValue(double f, bool newAtBoundary) {
    return newAtBoundary || (f >= 0.5 + kEqualChannelMargin && f <= 1.0 - kEqualChannelMargin);
}

// BlendPixelIfSure for a weight with EqualChannelsKeepTheirValue: an equal channel is its value.
inline bool BlendPixelIfSureKeepingEqual(uint8_t* out, const uint8_t* oldPixel,
                                         const uint8_t* newPixel, double f, double keep) {
    uint8_t result[3];
    for (int c = 0; c < 3; ++c) {
        if (oldPixel[c] == newPixel[c]) {
            result[c] = oldPixel[c];
            continue;
        }
        const double v = kChannel.value[oldPixel[c]] * keep + kChannel.value[newPixel[c]] * f;
        const int whole = static_cast<int>(v);
        if (!SureFraction(v, whole)) return false;
        result[c] = static_cast<uint8_t>(whole);
    }
    std::memcpy(out, result, 3);
    return true;
}

// out[k] = sqrt(in[k]), two at a time where the target has SSE2 (the same correctly rounded
// square root either way).
inline void SquareRoots(const double* in, double* out, int32_t count) {
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= count; k += 2) _mm_storeu_pd(out + k, _mm_sqrt_pd(_mm_loadu_pd(in + k)));
#endif
    for (; k < count; ++k) out[k] = std::sqrt(in[k]);
}

// The fixed-point pre-check of a rim pixel. With K = floor(keep 2^15) and F = floor(f 2^15)
// (at most 32767, weights in [0, 1]), every channel value o keep + n f lies in
// [S / 2^15, (S + o + n) / 2^15] for S = o K + n F, and the value with the correctly rounded
// angle's weights lies within 6e-12 of it (kChannelMargin above), far less than 2^-15. So when
// S - 1 and S + o + n + 1 have the same whole part c (in units of 2^15), the byte is c whatever
// the angle's last bits: no double arithmetic is needed, and SSE2 does four channels per
// multiply-add. Only for the other pixels (equal channels, values next to a whole number, and
// entries without such a word) is the double formula evaluated.
// The word packs K in its low and F in its high 16 bits; 0 marks an entry that always takes
// the double formula (for 0 the whole parts of -1 and o + n + 1 differ).
// Written without branches, so that a loop of them runs straight through; `usable` false gives 0.
inline uint32_t FixedWeights(double f, double keep, bool usable) {
    const bool inRange = (f >= 0.0) & (f <= 1.0) & (keep >= 0.0) & (keep <= 1.0);
    const int32_t k = static_cast<int32_t>(std::min(std::max(keep, 0.0) * 32768.0, 32767.0));
    const int32_t n = static_cast<int32_t>(std::min(std::max(f, 0.0) * 32768.0, 32767.0));
    const uint32_t word = static_cast<uint32_t>(k) | static_cast<uint32_t>(n) << 16;
    return word & (0u - static_cast<uint32_t>(usable & inRange));
}

// The rim's blend weight at angle B: t = (boundary - B) / rim, and f = 1 - t where the new
// photo lies at and beyond the boundary (f = t where the old one does).
struct RimWeight {
    double boundary;
    double rim;
    bool newAtBoundary;
    double operator()(double b) const {
        const double t = (boundary - b) / rim;
        return newAtBoundary ? 1 - t : t;
    }
};

// How far an entry's angle is known: kQuick the quick arcsine's, kExact the correctly rounded
// one, kQueued waiting for the settling pass, kEitherOfTwo one of two candidates.
enum Known : uint8_t { kQuick, kExact, kQueued, kEitherOfTwo };

// The entries of one range of distances, first .. first + last - 1, in a row |dy| = height
// from the pivot: their quick angles, parts and fixed-point words.
struct EntryPass {
    int32_t first;       // distance of entry 0
    int32_t split;       // entries below it take the arcsine's outer branch
    int32_t last;        // the number of entries
    double height;       // |dy|
    double sign;         // of dy
    double boundary;     // the rim's weight: f = base + slope (boundary - B) / rim
    double inverseRim;
    double base;
    double slope;
    double lower;        // the boundary angles
    double upper;
    double* half;        // out, outer branch: (1 - |dy| / d) / 2
    double* root;        // out, outer branch: its square root
    double* angle;       // out: the quick angle with the sign of dy
    Part* part;          // out
    uint8_t* exact;      // out: kExact where the quick angle lies next to a boundary, else kQuick
    uint32_t* fixed;     // out: FixedWeights, or 0
};

// Byte i of kByteOfBit[bits] is bit i: four entries' flags written as four bytes.
constexpr uint32_t kByteOfBit[16] = {0x00000000, 0x00000001, 0x00000100, 0x00000101,
                                     0x00010000, 0x00010001, 0x00010100, 0x00010101,
                                     0x01000000, 0x01000001, 0x01000100, 0x01000101,
                                     0x01010000, 0x01010001, 0x01010100, 0x01010101};
static_assert(kQuick == 0 && kExact == 1, "a near bit is the byte kExact");

// Entry k's sides and word from its quick angle (without its sign); true when it lies next to
// a boundary.
inline bool EntrySides(const EntryPass& p, int32_t k) {
    const double a = p.angle[k] * p.sign;
    p.angle[k] = a;
    const double f = p.base + p.slope * ((p.boundary - a) * p.inverseRim);
    // kLow, kRim or kHigh (lower < upper).
    const uint8_t side = static_cast<uint8_t>((a >= p.lower) + (a >= p.upper));
    p.part[k] = static_cast<Part>(side);
    // An angle this close to a boundary may lie on its other side.
    const bool nearBoundary =
        (std::fabs(a - p.lower) <= kAngleMargin) | (std::fabs(a - p.upper) <= kAngleMargin);
    p.exact[k] = nearBoundary ? kExact : kQuick;
    p.fixed[k] = FixedWeights(f, 1.0 - f, (side == 1) & !nearBoundary);
    return nearBoundary;
}

// The outer branch's quick angles of entries k0 .. k1 - 1, the inner branch's, and the sides
// of entries from k0 on, one at a time: what the wider loops leave over.
inline void OuterAngles(const EntryPass& p, int32_t k0, int32_t k1) {
    for (int32_t k = k0; k < k1; ++k) {
        p.half[k] = ArcsineOuterHalf(p.height / static_cast<double>(p.first + k));
        p.root[k] = std::sqrt(p.half[k]);
        p.angle[k] = NearArcsineOuterParts(p.half[k], p.root[k]);
    }
}
inline void InnerAngles(const EntryPass& p, int32_t k0, int32_t k1) {
    for (int32_t k = k0; k < k1; ++k) {
        p.angle[k] = NearArcsineInner(p.height / static_cast<double>(p.first + k));
    }
}
inline bool SidesFrom(const EntryPass& p, int32_t k0) {
    bool anyNear = false;
    for (int32_t k = k0; k < p.last; ++k) anyNear |= EntrySides(p, k);
    return anyNear;
}

// The pass two lanes at a time where the target has SSE2 (and plain elsewhere); returns
// whether any entry lies next to a boundary.
bool QuickEntriesPlain(const EntryPass& p) {
    // The outer branch in three loops, so that the square roots too go two at a time.
    for (int32_t k = 0; k < p.split; ++k) {
        p.half[k] = ArcsineOuterHalf(p.height / static_cast<double>(p.first + k));
    }
    SquareRoots(p.half, p.root, p.split);
    for (int32_t k = 0; k < p.split; ++k) p.angle[k] = NearArcsineOuterParts(p.half[k], p.root[k]);
    InnerAngles(p, p.split, p.last);
    int32_t k0 = 0;
    int nearBits = 0;
#if defined(__SSE2__)
    const __m128d vLower = _mm_set1_pd(p.lower);
    const __m128d vUpper = _mm_set1_pd(p.upper);
    const __m128d margin = _mm_set1_pd(kAngleMargin);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d zeroD = _mm_setzero_pd();
    const __m128d oneD = _mm_set1_pd(1.0);
    const __m128d scale = _mm_set1_pd(32768.0);
    const __m128d top = _mm_set1_pd(32767.0);
    const __m128d vSign = _mm_set1_pd(p.sign);
    const __m128d vBoundary = _mm_set1_pd(p.boundary);
    const __m128d vInverseRim = _mm_set1_pd(p.inverseRim);
    const __m128d vBase = _mm_set1_pd(p.base);
    const __m128d vSlope = _mm_set1_pd(p.slope);
    // EntrySides for entries k and k + 1: the same comparisons and conversions. Returns the
    // bits of the two at or above the lower boundary (bits 0-1), at or above the upper one
    // (bits 2-3) and next to one (bits 4-5).
    const auto twoEntries = [&](int32_t k) {
        const __m128d a = _mm_mul_pd(vSign, _mm_loadu_pd(p.angle + k));
        _mm_storeu_pd(p.angle + k, a);
        const __m128d t = _mm_mul_pd(_mm_sub_pd(vBoundary, a), vInverseRim);
        const __m128d f = _mm_add_pd(vBase, _mm_mul_pd(vSlope, t));
        const __m128d r = _mm_sub_pd(oneD, f);
        const __m128d aboveLower = _mm_cmpge_pd(a, vLower);
        const __m128d aboveUpper = _mm_cmpge_pd(a, vUpper);
        const __m128d nearBoundary =
            _mm_or_pd(_mm_cmple_pd(_mm_and_pd(_mm_sub_pd(a, vLower), absMask), margin),
                      _mm_cmple_pd(_mm_and_pd(_mm_sub_pd(a, vUpper), absMask), margin));
        // For 0 <= f <= 1, 1 - f lies in [0, 1] too; the clamps below 0 are left out, as any
        // lane they would change is masked.
        const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(f, zeroD), _mm_cmple_pd(f, oneD));
        const __m128d usable =
            _mm_andnot_pd(_mm_or_pd(aboveUpper, nearBoundary), _mm_and_pd(aboveLower, inRange));
        const __m128i kk = _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(r, scale), top));
        const __m128i nn = _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(f, scale), top));
        const __m128i word = _mm_or_si128(kk, _mm_slli_epi32(nn, 16));
        const __m128i mask = _mm_shuffle_epi32(_mm_castpd_si128(usable), _MM_SHUFFLE(3, 3, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p.fixed + k), _mm_and_si128(word, mask));
        return _mm_movemask_pd(aboveLower) | _mm_movemask_pd(aboveUpper) << 2 |
               _mm_movemask_pd(nearBoundary) << 4;
    };
    // Four entries at a time, their parts (the count of boundaries at or below the angle) and
    // whether they are known exactly written as four bytes each.
    for (; k0 + 4 <= p.last; k0 += 4) {
        const int firstTwo = twoEntries(k0);
        const int secondTwo = twoEntries(k0 + 2);
        const int lowBits = (firstTwo & 3) | (secondTwo & 3) << 2;
        const int highBits = (firstTwo >> 2 & 3) | (secondTwo >> 2 & 3) << 2;
        const int near = (firstTwo >> 4) | (secondTwo >> 4) << 2;
        const uint32_t parts = kByteOfBit[lowBits] + kByteOfBit[highBits];
        const uint32_t known = kByteOfBit[near];
        std::memcpy(p.part + k0, &parts, 4);
        std::memcpy(p.exact + k0, &known, 4);
        nearBits |= near;
    }
#endif
    return SidesFrom(p, k0) || nearBits != 0;
}

#if defined(SLIDE_EFFECTS_WIDE_LANES)
// c0 + c1 x in four lanes.
__attribute__((target("avx"))) inline __m256d LinearTerm(double c0, double c1, __m256d x) {
    return _mm256_add_pd(_mm256_set1_pd(c0), _mm256_mul_pd(_mm256_set1_pd(c1), x));
}

// NearArcsineSeries four lanes at a time (the same operations in the same order).
__attribute__((target("avx"))) inline __m256d NearArcsineSeriesFour(__m256d u) {
    const __m256d u2 = _mm256_mul_pd(u, u);
    const __m256d u4 = _mm256_mul_pd(u2, u2);
    const __m256d u8 = _mm256_mul_pd(u4, u4);
    const __m256d p01 = LinearTerm(0.16666666666666669, 0.07499999999998433, u);
    const __m256d p23 = LinearTerm(0.04464285714635543, 0.030381944138531247, u);
    const __m256d p45 = LinearTerm(0.02237217294214989, 0.017352392720869973, u);
    const __m256d p67 = LinearTerm(0.013971212973552933, 0.011479177415184906, u);
    const __m256d p89 = LinearTerm(0.01032281435018578, 0.005457506718640358, u);
    const __m256d p1011 = LinearTerm(0.01740087944269402, -0.014851887071247204, u);
    const __m256d p12 = _mm256_set1_pd(0.028757851367421566);
    const __m256d q03 = _mm256_add_pd(p01, _mm256_mul_pd(p23, u2));
    const __m256d q47 = _mm256_add_pd(p45, _mm256_mul_pd(p67, u2));
    const __m256d q811 = _mm256_add_pd(p89, _mm256_mul_pd(p1011, u2));
    const __m256d r07 = _mm256_add_pd(q03, _mm256_mul_pd(q47, u4));
    const __m256d r812 = _mm256_add_pd(q811, _mm256_mul_pd(p12, u4));
    return _mm256_add_pd(r07, _mm256_mul_pd(r812, u8));
}

// The pass four lanes at a time: the same values as QuickEntriesPlain.
__attribute__((target("avx"))) bool QuickEntriesFour(const EntryPass& p) {
    const __m256d height = _mm256_set1_pd(p.height);
    const __m256d oneD = _mm256_set1_pd(1.0);
    const __m256d halfD = _mm256_set1_pd(0.5);
    const __m256d twoD = _mm256_set1_pd(2.0);
    const __m256d halfPi = _mm256_set1_pd(kHalfPi);
    const __m128i four = _mm_set1_epi32(4);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    // Outer branch: u = (1 - |dy| / d) / 2, w = sqrt(u), B = pi / 2 - 2 (w + w u P(u)).
    int32_t k = 0;
    __m128i d = _mm_add_epi32(_mm_set1_epi32(p.first), lanes);
    for (; k + 4 <= p.split; k += 4) {
        const __m256d q = _mm256_div_pd(height, _mm256_cvtepi32_pd(d));
        const __m256d u = _mm256_mul_pd(_mm256_sub_pd(oneD, q), halfD);
        const __m256d w = _mm256_sqrt_pd(u);
        _mm256_storeu_pd(p.half + k, u);
        _mm256_storeu_pd(p.root + k, w);
        const __m256d series = NearArcsineSeriesFour(u);
        const __m256d sum = _mm256_add_pd(w, _mm256_mul_pd(_mm256_mul_pd(w, u), series));
        _mm256_storeu_pd(p.angle + k, _mm256_sub_pd(halfPi, _mm256_mul_pd(twoD, sum)));
        d = _mm_add_epi32(d, four);
    }
    OuterAngles(p, k, p.split);
    // Inner branch: a = |dy| / d, B = a + a u P(u) with u = a^2.
    k = p.split;
    d = _mm_add_epi32(_mm_set1_epi32(p.first + k), lanes);
    for (; k + 4 <= p.last; k += 4) {
        const __m256d a = _mm256_div_pd(height, _mm256_cvtepi32_pd(d));
        const __m256d u = _mm256_mul_pd(a, a);
        const __m256d series = NearArcsineSeriesFour(u);
        _mm256_storeu_pd(p.angle + k, _mm256_add_pd(a, _mm256_mul_pd(_mm256_mul_pd(a, u), series)));
        d = _mm_add_epi32(d, four);
    }
    InnerAngles(p, k, p.last);
    // The sides, as in QuickEntriesPlain's pairs.
    const __m256d vLower = _mm256_set1_pd(p.lower);
    const __m256d vUpper = _mm256_set1_pd(p.upper);
    const __m256d margin = _mm256_set1_pd(kAngleMargin);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m256d zeroD = _mm256_setzero_pd();
    const __m256d scale = _mm256_set1_pd(32768.0);
    const __m256d top = _mm256_set1_pd(32767.0);
    const __m256d vSign = _mm256_set1_pd(p.sign);
    const __m256d vBoundary = _mm256_set1_pd(p.boundary);
    const __m256d vInverseRim = _mm256_set1_pd(p.inverseRim);
    const __m256d vBase = _mm256_set1_pd(p.base);
    const __m256d vSlope = _mm256_set1_pd(p.slope);
    // The arrays as locals: the byte stores below could otherwise alias the pass itself.
    double* const angle = p.angle;
    Part* const part = p.part;
    uint8_t* const exact = p.exact;
    uint32_t* const fixed = p.fixed;
    int nearBits = 0;
    k = 0;
    for (; k + 4 <= p.last; k += 4) {
        const __m256d a = _mm256_mul_pd(vSign, _mm256_loadu_pd(angle + k));
        _mm256_storeu_pd(angle + k, a);
        const __m256d t = _mm256_mul_pd(_mm256_sub_pd(vBoundary, a), vInverseRim);
        const __m256d f = _mm256_add_pd(vBase, _mm256_mul_pd(vSlope, t));
        const __m256d r = _mm256_sub_pd(oneD, f);
        const __m256d aboveLower = _mm256_cmp_pd(a, vLower, _CMP_GE_OQ);
        const __m256d aboveUpper = _mm256_cmp_pd(a, vUpper, _CMP_GE_OQ);
        const __m256d nearBoundary = _mm256_or_pd(
            _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(a, vLower), absMask), margin, _CMP_LE_OQ),
            _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(a, vUpper), absMask), margin, _CMP_LE_OQ));
        const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(f, zeroD, _CMP_GE_OQ),
                                              _mm256_cmp_pd(f, oneD, _CMP_LE_OQ));
        const __m256d usable = _mm256_andnot_pd(_mm256_or_pd(aboveUpper, nearBoundary),
                                                _mm256_and_pd(aboveLower, inRange));
        // A lane that is not usable converts 0 for both weights: its word is 0.
        const __m256d keepScaled = _mm256_and_pd(_mm256_mul_pd(r, scale), usable);
        const __m256d newScaled = _mm256_and_pd(_mm256_mul_pd(f, scale), usable);
        const __m128i kk = _mm256_cvttpd_epi32(_mm256_min_pd(keepScaled, top));
        const __m128i nn = _mm256_cvttpd_epi32(_mm256_min_pd(newScaled, top));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fixed + k), _mm_or_si128(kk, _mm_slli_epi32(nn, 16)));
        const int near = _mm256_movemask_pd(nearBoundary);
        const uint32_t parts = kByteOfBit[_mm256_movemask_pd(aboveLower)] +
                               kByteOfBit[_mm256_movemask_pd(aboveUpper)];
        const uint32_t known = kByteOfBit[near];
        std::memcpy(part + k, &parts, 4);
        std::memcpy(exact + k, &known, 4);
        nearBits |= near;
    }
    return SidesFrom(p, k) || nearBits != 0;
}
#else
bool QuickEntriesFour(const EntryPass& p) { return QuickEntriesPlain(p); }
#endif

// pixelWords[i] = fixed[entries[i]] for the `count` pixels of a run.
inline void PixelWords(const uint32_t* fixed, const int32_t* entries, int32_t count,
                       uint32_t* pixelWords) {
    for (int32_t i = 0; i < count; ++i) pixelWords[i] = fixed[entries[i]];
}

// The pre-check's run in groups of 96 bytes (32 pixels), 32 bytes at a time, where the processor
// has AVX2: the operations of SweepRenderer::WriteRun's sixteen-byte blocks in both halves of
// each register, so the same bytes, flags and open bits. Returns the bytes done, a multiple of
// 96.
struct WideCheck {
    const uint8_t* o;         // the run's old pixels
    const uint8_t* n;         // its new pixels
    uint8_t* out;
    uint8_t* equal;           // out: per byte, 0xFF where old and new are equal
    uint16_t* openBytes;      // out: per 16 bytes, a bit for each open byte
    const uint32_t* pixelWords;  // the pixels' words, readable 8 past the run's last pixel
    size_t bytes;             // bytes of the run the blocks cover (a multiple of 16)
    int32_t newFloor;         // keepsEqual's bounds (see WriteRun)
    int32_t keepFloor;
};

#if defined(SLIDE_EFFECTS_WIDE_LANES)
struct PickTable {
    alignas(32) int32_t lane[3][4][8];
    constexpr PickTable() : lane() {
        for (int k = 0; k < 3; ++k) {
            for (int q = 0; q < 4; ++q) {
                for (int j = 0; j < 8; ++j) {
                    lane[k][q][j] = (32 * k + 16 * (j / 4) + 4 * q + j % 4) / 3 - (32 * k + 4 * q) / 3;
                }
            }
        }
    }
};

__attribute__((target("avx2"))) inline __m256i KeepsEqualWide(__m256i w, __m256i newFloor,
                                                               __m256i keepFloor) {
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    return _mm256_andnot_si256(
        _mm256_cmpeq_epi32(w, _mm256_setzero_si256()),
        _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_srli_epi32(w, 16), newFloor),
                         _mm256_cmpgt_epi32(_mm256_and_si256(w, lowHalf), keepFloor)));
}

// PixelWords eight pixels at a time: a run's entries step by 0 or 1 from pixel to pixel, so
// eight pixels' words lie among the eight words from the smaller of their end entries on, and
// one permute picks them (`fixed` is readable 8 words past the run's last entry).
__attribute__((target("avx2"))) void PixelWordsWide(const uint32_t* fixed, const int32_t* entries,
                                                    int32_t count, uint32_t* pixelWords) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries + i));
        const int32_t base = std::min(entries[i], entries[i + 7]);
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fixed + base));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixelWords + i),
                            _mm256_permutevar8x32_epi32(words, _mm256_sub_epi32(e, _mm256_set1_epi32(base))));
    }
    PixelWords(fixed, entries + i, count - i, pixelWords + i);
}

__attribute__((target("avx2"))) size_t CheckRunWide(const WideCheck& c) {
    const size_t groups = c.bytes / 96;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    const __m256i newFloor = _mm256_set1_epi32(c.newFloor);
    const __m256i keepFloor = _mm256_set1_epi32(c.keepFloor);
    // Byte 32 k + 16 L + 4 q + i of a group (L the register half) belongs to pixel
    // (32 k + 16 L + 4 q + i) / 3: lane 4 L + i of kPick.lane[k][q] is that pixel less
    // (32 k + 4 q) / 3, the first of the eight words the lane picks from.
    static constexpr PickTable kPick;
    for (size_t g = 0; g < groups; ++g) {
        for (int k = 0; k < 3; ++k) {
            const size_t b = g * 96 + 32 * static_cast<size_t>(k);
            __m256i pairs[4];
            __m256i equalLanes[4];
            const __m256i vo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.o + b));
            const __m256i vn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.n + b));
            const __m256i equalBytes = _mm256_cmpeq_epi8(vo, vn);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.equal + b), equalBytes);
            const __m256i equalLow = _mm256_unpacklo_epi8(equalBytes, equalBytes);
            const __m256i equalHigh = _mm256_unpackhi_epi8(equalBytes, equalBytes);
            equalLanes[0] = _mm256_unpacklo_epi16(equalLow, equalLow);
            equalLanes[1] = _mm256_unpackhi_epi16(equalLow, equalLow);
            equalLanes[2] = _mm256_unpacklo_epi16(equalHigh, equalHigh);
            equalLanes[3] = _mm256_unpackhi_epi16(equalHigh, equalHigh);
            const __m256i pairsLow = _mm256_unpacklo_epi8(vo, vn);
            const __m256i pairsHigh = _mm256_unpackhi_epi8(vo, vn);
            pairs[0] = _mm256_unpacklo_epi8(pairsLow, zero);
            pairs[1] = _mm256_unpackhi_epi8(pairsLow, zero);
            pairs[2] = _mm256_unpacklo_epi8(pairsHigh, zero);
            pairs[3] = _mm256_unpackhi_epi8(pairsHigh, zero);
            __m256i low[4];
            __m256i same[4];
            for (int q = 0; q < 4; ++q) {
                const int32_t first = (32 * k + 4 * q) / 3;
                const __m256i pick = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPick.lane[k][q]));
                const __m256i w = _mm256_permutevar8x32_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.pixelWords + g * 32 + first)),
                    pick);
                const __m256i keeps = KeepsEqualWide(w, newFloor, keepFloor);
                const __m256i sum = _mm256_madd_epi16(pairs[q], w);
                const __m256i spread = _mm256_madd_epi16(pairs[q], ones);
                const __m256i whole = _mm256_srai_epi32(_mm256_sub_epi32(sum, one), 15);
                const __m256i high =
                    _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(sum, spread), one), 15);
                const __m256i take = _mm256_and_si256(equalLanes[q], keeps);
                same[q] = _mm256_or_si256(_mm256_cmpeq_epi32(whole, high), take);
                low[q] = _mm256_max_epi16(whole,
                                          _mm256_and_si256(take, _mm256_and_si256(pairs[q], lowHalf)));
            }
            const __m256i bytesOut = _mm256_packus_epi16(_mm256_packs_epi32(low[0], low[1]),
                                                         _mm256_packs_epi32(low[2], low[3]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.out + b), bytesOut);
            const __m256i flags = _mm256_packs_epi16(_mm256_packs_epi32(same[0], same[1]),
                                                     _mm256_packs_epi32(same[2], same[3]));
            const uint32_t open = ~static_cast<uint32_t>(_mm256_movemask_epi8(flags));
            c.openBytes[b / 16] = static_cast<uint16_t>(open);
            c.openBytes[b / 16 + 1] = static_cast<uint16_t>(open >> 16);
        }
    }
    return groups * 96;
}
#else
void PixelWordsWide(const uint32_t* fixed, const int32_t* entries, int32_t count,
                    uint32_t* pixelWords) {
    PixelWords(fixed, entries, count, pixelWords);
}
size_t CheckRunWide(const WideCheck&) { return 0; }
#endif

class SweepRenderer {
    struct OpenPixel {
        int32_t x;
        int32_t entry;
    };

public:
    SweepRenderer(const TransitionEffect& fx, const SweepShape& shape, const uint8_t* oldFrame,
                  const uint8_t* newFrame, uint8_t* outFrame, RimWeight weight)
        : fx_(fx), shape_(shape), old_(oldFrame), new_(newFrame), out_(outFrame),
          weight_(weight), w_(fx.GetWidth()), h_(fx.GetHeight()),
          maxOffset_(std::max(shape.cx, w_ - 1 - shape.cx)) {}

    void Render() {
        for (int32_t y = fx_.BandBegin(); y < fx_.BandEnd(); ++y) RenderRow(y);
    }

private:
    void RenderRow(int32_t y) {
        dy_ = y - shape_.cy;
        rowOffset_ = static_cast<size_t>(y) * static_cast<size_t>(w_) * 3;
        const double dy = static_cast<double>(dy_);
        const int64_t lo = std::max<int64_t>(std::llabs(dy_), 1);  // d = 0 is the pivot: unwritten
        const int64_t hi = IntegerSqrt(static_cast<int64_t>(maxOffset_) * maxOffset_ + dy_ * dy_);
        if (lo > hi) return;
        const Range low = Where(
            [&](int64_t d) { return shape_.lower.SurelyBelow(dy, static_cast<double>(d)); }, lo, hi);
        const Range high = Where(
            [&](int64_t d) { return shape_.upper.SurelyNotBelow(dy, static_cast<double>(d)); }, lo,
            hi);
        int64_t d = lo;
        while (d <= hi) {
            if (low.Contains(d)) {
                Copy(d, low.last, shape_.lowFrame);
                d = low.last + 1;
            } else if (high.Contains(d)) {
                Copy(d, high.last, shape_.highFrame);
                d = high.last + 1;
            } else {
                int64_t last = hi;
                if (low.first > d && low.first <= low.last) last = std::min(last, low.first - 1);
                if (high.first > d && high.first <= high.last) last = std::min(last, high.first - 1);
                Evaluate(d, last);
                d = last + 1;
            }
        }
    }

    // Pixels with distances d0..d1 copied from one frame.
    void Copy(int64_t d0, int64_t d1, const uint8_t* frame) {
        const int64_t a0 = FirstOffset(d0, dy_);
        const int64_t a1 = std::min<int64_t>(FirstOffset(d1 + 1, dy_), maxOffset_ + 1);
        const int64_t cx = shape_.cx;
        // Right of the pivot, then left of it (a = 0 is the pivot column, done once).
        const int64_t rightEnd = std::min<int64_t>(cx + a1, w_);
        if (cx + a0 < rightEnd) CopyColumns(frame, cx + a0, rightEnd);
        const int64_t leftStart = std::max<int64_t>(cx - (a1 - 1), 0);
        const int64_t leftEnd = cx - std::max<int64_t>(a0, 1) + 1;
        if (leftStart < leftEnd) CopyColumns(frame, leftStart, leftEnd);
    }

    void CopyColumns(const uint8_t* frame, int64_t x0, int64_t x1) {
        const size_t offset = rowOffset_ + static_cast<size_t>(x0) * 3;
        std::memcpy(out_ + offset, frame + offset, static_cast<size_t>(x1 - x0) * 3);
    }

    // Pixels with distances d0..d1 through the arcsine and the plain comparisons. The angles
    // and weights are worked out in passes of their own, which the compiler can vectorise.
    void Evaluate(int64_t d0, int64_t d1) {
        const size_t count = static_cast<size_t>(d1 - d0 + 1);
        angle_.resize(count);
        blendWeight_.resize(count);
        keepWeight_.resize(count);
        part_.resize(count);
        outerHalf_.resize(count);
        outerRoot_.resize(count);
        exact_.resize(count);
        fixedWeight_.resize(count + 8);  // the wide pre-check reads 8 words at a time
        candidates_.resize(count);
        const double dy = static_cast<double>(dy_);
        // Distances stay far below 2^31; 32-bit counters convert to double in packed form.
        const int32_t first = static_cast<int32_t>(d0);
        const int32_t last = static_cast<int32_t>(count);
        // Arcsine(dy / d) split by its two branches: |dy| / d > 1/2 exactly when d < 2 |dy|
        // (the quotient is at least 1 / (2d) away from 1/2), so each loop runs straight through.
        const double height = std::fabs(dy);
        const double sign = dy < 0 ? -1.0 : 1.0;
        const int32_t split = static_cast<int32_t>(
            std::clamp<int64_t>(2 * std::llabs(dy_) - d0, 0, static_cast<int64_t>(last)));
        settle_ = {first, split, height, sign};
        // The quick angles' weights only go into the fixed-point words, which allow for far more
        // than the few units in the last place a multiplication by 1 / rim in place of the
        // division leaves; the blends of quick angles take QuickWeight, the formula's own.
        const EntryPass pass{first,
                             split,
                             last,
                             height,
                             sign,
                             weight_.boundary,
                             1.0 / weight_.rim,
                             weight_.newAtBoundary ? 1.0 : 0.0,
                             weight_.newAtBoundary ? -1.0 : 1.0,
                             shape_.lower.angle,
                             shape_.upper.angle,
                             outerHalf_.data(),
                             outerRoot_.data(),
                             angle_.data(),
                             part_.data(),
                             exact_.data(),
                             fixedWeight_.data()};
        const bool anyNear = UseFourLanes() ? QuickEntriesFour(pass) : QuickEntriesPlain(pass);
        const uint8_t* exact = exact_.data();
        if (anyNear) {
            for (int32_t k = 0; k < last; ++k) {
                if (exact[k] == kExact) Settle(k);
            }
        }
        // Distance d covers the offsets a with d^2 <= a^2 + dy^2 < (d + 1)^2: first the entry of
        // every offset, then the pixels right and left of the pivot.
        const int64_t aStart = FirstOffset(d0, dy_);
        const int64_t aEnd = std::min<int64_t>(FirstOffset(d1 + 1, dy_), maxOffset_ + 1);
        if (aStart >= aEnd) return;
        pixelEntry_.resize(static_cast<size_t>(aEnd - aStart));
        int32_t* entry = pixelEntry_.data();
        DistanceEntries(aStart, static_cast<int32_t>(aEnd - aStart), static_cast<int64_t>(dy_) * dy_,
                        first, entry);
        const int64_t cx = shape_.cx;
        equalCount_ = 0;
        otherCount_ = 0;
        const int64_t rightEnd = std::min<int64_t>(aEnd, w_ - cx);
        if (aStart < rightEnd) {
            WriteRun(cx + aStart, static_cast<int32_t>(rightEnd - aStart), entry);
        }
        // Left of the pivot the offsets run against the columns: the entries in column order.
        const int64_t leftEnd = std::min<int64_t>(aEnd, cx + 1);
        const int64_t leftStart = std::max<int64_t>(aStart, 1);
        if (leftStart < leftEnd) {
            const int32_t count = static_cast<int32_t>(leftEnd - leftStart);
            runEntry_.resize(static_cast<size_t>(count));
            for (int32_t j = 0; j < count; ++j) runEntry_[j] = entry[leftEnd - 1 - j - aStart];
            WriteRun(cx - (leftEnd - 1), count, runEntry_.data());
        }
        WriteOpenPixels();
    }

    // Columns x0 .. x0 + count - 1 of the row, column x0 + j with entry entries[j]: the
    // fixed-point pre-check sixteen bytes at a time where SSE2 is there, WritePixel for the
    // pixels it leaves open (and for every pixel without SSE2).
    void WriteRun(int64_t x0, int32_t count, const int32_t* entries) {
        int32_t j = 0;
#if defined(__SSE2__)
        const size_t bytes = static_cast<size_t>(count) * 3;
        const size_t blocks = bytes / 16;
        if (blocks > 0) {
            byteEqual_.resize(blocks * 16);
            // The fixed weights of each pixel of the run; each block of four bytes takes its
            // pixels' words by a shuffle (every 48 bytes, sixteen pixels, the pattern repeats).
            pixelWeight_.resize(static_cast<size_t>(count) + 8);
            uint32_t* pixelWords = pixelWeight_.data();
            const uint32_t* fixed = fixedWeight_.data();
            const size_t offset = rowOffset_ + static_cast<size_t>(x0) * 3;
            const uint8_t* o = old_ + offset;
            const uint8_t* n = new_ + offset;
            uint8_t* out = out_ + offset;
            uint8_t* equal = byteEqual_.data();
            openBytes_.resize(blocks);
            uint16_t* openBytes = openBytes_.data();
            // EqualChannelsKeepTheirValue from the word: any usable word where the new photo
            // lies at the boundary, else F >= 16385 and K >= 1 (1/2 < f < 1 with room to spare).
            const bool always = weight_.newAtBoundary;
            const int32_t newAbove = always ? -1 : 16384;
            const int32_t keepAbove = always ? -1 : 0;
            // The wide path, where the processor has it, takes the first groups of 96 bytes.
            const bool wide = UseWideIntegers();
            (wide ? PixelWordsWide : PixelWords)(fixed, entries, count, pixelWords);
            size_t b = wide ? CheckRunWide(WideCheck{o, n, out, equal, openBytes, pixelWords,
                                                     blocks * 16, newAbove, keepAbove})
                            : 0;
            const __m128i zero = _mm_setzero_si128();
            const __m128i ones = _mm_set1_epi16(1);
            const __m128i one = _mm_set1_epi32(1);
            const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
            const __m128i newFloor = _mm_set1_epi32(newAbove);
            const __m128i keepFloor = _mm_set1_epi32(keepAbove);
            // Where such a weight lets an equal channel keep its value: all ones in its lanes.
            const auto keepsEqual = [&](__m128i w) {
                return _mm_andnot_si128(
                    _mm_cmpeq_epi32(w, zero),
                    _mm_and_si128(_mm_cmpgt_epi32(_mm_srli_epi32(w, 16), newFloor),
                                  _mm_cmpgt_epi32(_mm_and_si128(w, lowHalf), keepFloor)));
            };
            // Bytes b .. b + 15, byte b + 4 q + i with the weights in lane i of words[q] and
            // keepsEqual of them in lane i of keeps[q].
            const auto checkBlock = [&](size_t b, const __m128i* words, const __m128i* keeps) {
                const __m128i vo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + b));
                const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + b));
                const __m128i equalBytes = _mm_cmpeq_epi8(vo, vn);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(equal + b), equalBytes);
                // The byte flags widened to the channels' 32-bit lanes, in the order of pairs.
                const __m128i equalLow = _mm_unpacklo_epi8(equalBytes, equalBytes);
                const __m128i equalHigh = _mm_unpackhi_epi8(equalBytes, equalBytes);
                const __m128i equalLanes[4] = {
                    _mm_unpacklo_epi16(equalLow, equalLow), _mm_unpackhi_epi16(equalLow, equalLow),
                    _mm_unpacklo_epi16(equalHigh, equalHigh), _mm_unpackhi_epi16(equalHigh, equalHigh)};
                const __m128i pairsLow = _mm_unpacklo_epi8(vo, vn);
                const __m128i pairsHigh = _mm_unpackhi_epi8(vo, vn);
                const __m128i pairs[4] = {
                    _mm_unpacklo_epi8(pairsLow, zero), _mm_unpackhi_epi8(pairsLow, zero),
                    _mm_unpacklo_epi8(pairsHigh, zero), _mm_unpackhi_epi8(pairsHigh, zero)};
                __m128i low[4];
                __m128i same[4];
                for (int q = 0; q < 4; ++q) {
                    const __m128i w = words[q];
                    const __m128i sum = _mm_madd_epi16(pairs[q], w);  // o K + n F
                    const __m128i spread = _mm_madd_epi16(pairs[q], ones);  // o + n
                    const __m128i whole = _mm_srai_epi32(_mm_sub_epi32(sum, one), 15);
                    const __m128i high =
                        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(sum, spread), one), 15);
                    // An equal channel c under such a weight is its value. There S = c (K + F)
                    // with K + F <= 2^15, so the whole part is at most c - 1 (or -1 for c = 0),
                    // and the larger of it and c is c. Compared as 16-bit halves, which for
                    // values from -1 to 510 gives the 32-bit maximum except that -1 becomes 0.
                    const __m128i take = _mm_and_si128(equalLanes[q], keeps[q]);
                    same[q] = _mm_or_si128(_mm_cmpeq_epi32(whole, high), take);
                    low[q] = _mm_max_epi16(whole, _mm_and_si128(take, _mm_and_si128(pairs[q], lowHalf)));
                }
                // Whole parts of -1 (open channels only) become 0, in the maximum above or in the
                // saturating pack; their pixels are written again below.
                const __m128i bytesOut = _mm_packus_epi16(_mm_packs_epi32(low[0], low[1]),
                                                          _mm_packs_epi32(low[2], low[3]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), bytesOut);
                const __m128i flags = _mm_packs_epi16(_mm_packs_epi32(same[0], same[1]),
                                                      _mm_packs_epi32(same[2], same[3]));
                openBytes[b / 16] = static_cast<uint16_t>(~_mm_movemask_epi8(flags));
            };
            // Sixteen pixels at a time: bytes 12 j .. 12 j + 11 belong to the pixels 4 j .. 4 j + 3
            // as 0 0 0 1 | 1 1 2 2 | 2 3 3 3.
            for (; b + 48 <= blocks * 16; b += 48) {
                __m128i words[12];
                __m128i keeps[12];
                for (int j = 0; j < 4; ++j) {
                    const __m128i p = _mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(pixelWords + b / 3 + 4 * static_cast<size_t>(j)));
                    const __m128i k = keepsEqual(p);
                    words[3 * j] = _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0));
                    words[3 * j + 1] = _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1));
                    words[3 * j + 2] = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2));
                    keeps[3 * j] = _mm_shuffle_epi32(k, _MM_SHUFFLE(1, 0, 0, 0));
                    keeps[3 * j + 1] = _mm_shuffle_epi32(k, _MM_SHUFFLE(2, 2, 1, 1));
                    keeps[3 * j + 2] = _mm_shuffle_epi32(k, _MM_SHUFFLE(3, 3, 3, 2));
                }
                checkBlock(b, words, keeps);
                checkBlock(b + 16, words + 4, keeps + 4);
                checkBlock(b + 32, words + 8, keeps + 8);
            }
            for (; b < blocks * 16; b += 16) {
                uint32_t laneWords[16];
                for (size_t i = 0; i < 16; ++i) laneWords[i] = pixelWords[(b + i) / 3];
                __m128i words[4];
                __m128i keeps[4];
                for (int q = 0; q < 4; ++q) {
                    words[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(laneWords + 4 * q));
                    keeps[q] = keepsEqual(words[q]);
                }
                checkBlock(b, words, keeps);
            }
            // The open pixels in two lists, those with an old channel equal to the new one
            // apart (unless EqualChannelsKeepTheirValue, their blend is a whole number or a hair
            // below it, which only the correctly rounded angle decides); each pixel is written
            // to both and counted in one or none.
            const int32_t covered = static_cast<int32_t>(blocks * 16 / 3);
            ReserveOpen(static_cast<size_t>(covered));
            OpenPixel* equalList = openEqual_.data();
            OpenPixel* otherList = openOther_.data();
            size_t equalCount = equalCount_;
            size_t otherCount = otherCount_;
            const int32_t x = static_cast<int32_t>(x0);
            // Only the blocks' open bytes are visited, in order, each pixel once.
            int32_t last = -1;
            for (size_t block = 0; block < blocks; ++block) {
                for (uint32_t bits = openBytes[block]; bits != 0; bits &= bits - 1) {
                    const int32_t pixel =
                        static_cast<int32_t>((block * 16 + static_cast<size_t>(__builtin_ctz(bits))) / 3);
                    if (pixel == last || pixel >= covered) continue;
                    last = pixel;
                    const bool same = (equal[3 * pixel] | equal[3 * pixel + 1] | equal[3 * pixel + 2]) != 0;
                    const OpenPixel open{x + pixel, entries[pixel]};
                    if (same) {
                        equalList[equalCount++] = open;
                    } else {
                        otherList[otherCount++] = open;
                    }
                }
            }
            j = covered;
            equalCount_ = equalCount;
            otherCount_ = otherCount;
        }
#endif
        ReserveOpen(static_cast<size_t>(count - j));
        for (; j < count; ++j) openOther_[otherCount_++] = {static_cast<int32_t>(x0 + j), entries[j]};
    }

    // Room in both open lists for `more` pixels.
    void ReserveOpen(size_t more) {
        if (openEqual_.size() < equalCount_ + more) openEqual_.resize(2 * (equalCount_ + more));
        if (openOther_.size() < otherCount_ + more) openOther_.resize(2 * (otherCount_ + more));
    }

    // The pixels the pre-check left open: the double formula with the quick angle where it
    // is sure, else with the correctly rounded angle, worked out for all their entries at once.
    void WriteOpenPixels() {
        pending_.clear();
        queue_.clear();
        for (size_t i = 0; i < otherCount_; ++i) {
            const OpenPixel& p = openOther_[i];
            const int32_t k = p.entry;
            if (part_[k] == Part::kRim && exact_[k] == kQuick) {
                const size_t offset = rowOffset_ + static_cast<size_t>(p.x) * 3;
                const double f = QuickWeight(k);
                if (BlendPixelIfSure(out_ + offset, old_ + offset, new_ + offset, f, 1.0 - f)) {
                    continue;
                }
            }
            WaitOrWrite(p);
        }
        for (size_t i = 0; i < equalCount_; ++i) {
            const OpenPixel& p = openEqual_[i];
            const int32_t k = p.entry;
            const double f = QuickWeight(k);
            if (part_[k] == Part::kRim && exact_[k] == kQuick &&
                EqualChannelsKeepTheirValue(f, weight_.newAtBoundary)) {
                const size_t offset = rowOffset_ + static_cast<size_t>(p.x) * 3;
                if (BlendPixelIfSureKeepingEqual(out_ + offset, old_ + offset, new_ + offset, f,
                                                 1.0 - f)) {
                    continue;
                }
            }
            WaitOrWrite(p);
        }
        if (pending_.empty()) return;
        SettleQueue();
        for (const OpenPixel& p : pending_) {
            if (exact_[p.entry] == kEitherOfTwo && WriteIfBothAgree(p.x, p.entry)) continue;
            if (exact_[p.entry] != kExact) Settle(p.entry);
            WritePixel(p.x, p.entry);
        }
    }

    // The formula's weight for entry k's quick angle.
    double QuickWeight(int32_t k) const { return weight_(angle_[k]); }

    // A rim pixel whose entry's angle is not yet the correctly rounded one waits for it; any
    // other is written.
    void WaitOrWrite(const OpenPixel& p) {
        const int32_t k = p.entry;
        if (part_[k] != Part::kRim || exact_[k] == kExact) {
            WritePixel(p.x, k);
            return;
        }
        if (exact_[k] == kQuick) {
            exact_[k] = kQueued;
            queue_.push_back(k);
        }
        pending_.push_back(p);
    }

    // The correctly rounded angles of the queued entries: the arcsine's fast estimates in
    // loops of their own (two at a time where the compiler can), then for each entry either
    // the settled angle or, where the estimate lies next to a rounding boundary, the two
    // doubles the angle must be one of (the full evaluation waits until a pixel needs it).
    void SettleQueue() {
        const SettleInputs& in = settle_;
        outerQueue_.clear();
        innerQueue_.clear();
        for (const int32_t k : queue_) {
            if (k >= in.split) {
                innerQueue_.push_back(k);
            } else if (outerRoot_[k] > 0.0) {
                outerQueue_.push_back(k);
            } else {
                Settle(k);
            }
        }
        const size_t outer = outerQueue_.size();
        const size_t inner = innerQueue_.size();
        const size_t total = outer + inner;
        argument_.resize(2 * total);
        estimate_.resize(3 * total);
        double* __restrict hi = estimate_.data();
        double* __restrict lo = hi + total;
        double* __restrict bound = lo + total;
        double* __restrict u = argument_.data();
        double* __restrict w = u + total;
        for (size_t i = 0; i < outer; ++i) {
            u[i] = outerHalf_[outerQueue_[i]];
            w[i] = outerRoot_[outerQueue_[i]];
        }
        for (size_t i = 0; i < inner; ++i) {
            u[outer + i] = in.height / static_cast<double>(in.first + innerQueue_[i]);
        }
        for (size_t i = 0; i < outer; ++i) {
            const arcsine_detail::Estimate e = arcsine_detail::OuterEstimate(
                u[i], w[i], arcsine_detail::RootLowOfPositive(u[i], w[i]));
            hi[i] = e.hi;
            lo[i] = e.lo;
            bound[i] = e.bound;
        }
        for (size_t i = outer; i < total; ++i) {
            const arcsine_detail::Estimate e = arcsine_detail::InnerEstimate(u[i]);
            hi[i] = e.hi;
            lo[i] = e.lo;
            bound[i] = e.bound;
        }
        // The weights of the estimates, in a pass of their own (the divisions two at a time).
        settledWeight_.resize(total);
        double* __restrict settledWeight = settledWeight_.data();
        const RimWeight weightOf = weight_;
        const double sign = in.sign;
        for (size_t i = 0; i < total; ++i) settledWeight[i] = weightOf(sign * hi[i]);
        for (size_t i = 0; i < total; ++i) {
            const int32_t k = i < outer ? outerQueue_[i] : innerQueue_[i - outer];
            const arcsine_detail::Estimate e{hi[i], lo[i], bound[i]};
            if (arcsine_detail::Settled(e)) {
                // SetAngle with the weight worked out above.
                const double b = sign * e.hi;
                const double f = settledWeight[i];
                angle_[k] = b;
                blendWeight_[k] = f;
                keepWeight_[k] = 1.0 - f;
                part_[k] = PartOf(b);
                exact_[k] = kExact;
                continue;
            }
            // Every value within the bound rounds to one of these two (the rounding is
            // monotonic, and the bound is far below a unit).
            const double below = e.hi + (e.lo - e.bound);
            const double above = e.hi + (e.lo + e.bound);
            if (std::nextafter(below, above) == above) {
                candidates_[k] = {below, above};
                exact_[k] = kEitherOfTwo;
            } else {
                Settle(k);
            }
        }
    }

    // An entry whose angle is one of two doubles: writes the pixel and returns true when both
    // give the same bytes.
    bool WriteIfBothAgree(int64_t x, int32_t k) {
        const size_t offset = rowOffset_ + static_cast<size_t>(x) * 3;
        const Candidates& c = candidates_[k];
        const double b0 = settle_.sign * c.below;
        const double b1 = settle_.sign * c.above;
        if (PartOf(b0) != Part::kRim || PartOf(b1) != Part::kRim) return false;
        const double f0 = weight_(b0);
        const double f1 = weight_(b1);
        uint8_t first[3];
        uint8_t second[3];
        BlendPixel(first, old_ + offset, new_ + offset, f0, 1.0 - f0);
        BlendPixel(second, old_ + offset, new_ + offset, f1, 1.0 - f1);
        if (std::memcmp(first, second, 3) != 0) return false;
        std::memcpy(out_ + offset, first, 3);
        return true;
    }

    Part PartOf(double b) const {
        return b < shape_.lower.angle ? Part::kLow : b < shape_.upper.angle ? Part::kRim : Part::kHigh;
    }

    // Entry k with the correctly rounded arcsine: angle, part and weights again.
    void Settle(int32_t k) {
        const SettleInputs& in = settle_;
        SetAngle(k, k < in.split ? ArcsineOuterParts(outerHalf_[k], outerRoot_[k])
                                 : ArcsineInner(in.height / static_cast<double>(in.first + k)));
    }

    // Entry k from the correctly rounded arcsine a of |dy| / d.
    void SetAngle(int32_t k, double a) {
        const double b = settle_.sign * a;
        const double f = weight_(b);
        angle_[k] = b;
        blendWeight_[k] = f;
        keepWeight_[k] = 1.0 - f;
        part_[k] = PartOf(b);
        exact_[k] = kExact;
    }

    void WritePixel(int64_t x, int32_t k) {
        const size_t offset = rowOffset_ + static_cast<size_t>(x) * 3;
        uint8_t* out = out_ + offset;
        switch (part_[k]) {
            case Part::kLow:
                std::memcpy(out, shape_.lowFrame + offset, 3);
                break;
            case Part::kHigh:
                std::memcpy(out, shape_.highFrame + offset, 3);
                break;
            case Part::kRim:
                if (exact_[k] != kExact) {
                    Settle(k);  // which may move the entry to another part
                    WritePixel(x, k);
                    return;
                }
                BlendPixel(out, old_ + offset, new_ + offset, blendWeight_[k], keepWeight_[k]);
                break;
        }
    }

    const TransitionEffect& fx_;
    const SweepShape& shape_;
    const uint8_t* old_;
    const uint8_t* new_;
    uint8_t* out_;
    RimWeight weight_;
    int32_t w_;
    int32_t h_;
    int32_t maxOffset_;  // the largest |dx| in a row
    int64_t dy_ = 0;
    size_t rowOffset_ = 0;
    std::vector<double> angle_;
    std::vector<double> blendWeight_;  // f, for the entries at kExact
    std::vector<double> keepWeight_;   // 1 - f
    std::vector<Part> part_;
    std::vector<double> outerHalf_;
    std::vector<double> outerRoot_;
    std::vector<uint8_t> exact_;
    struct Candidates {
        double below;
        double above;
    };
    std::vector<Candidates> candidates_;
    std::vector<OpenPixel> openEqual_;  // pixels the pre-check left open with an equal channel
    std::vector<OpenPixel> openOther_;  // the other pixels it left open
    size_t equalCount_ = 0;             // the pixels in openEqual_
    size_t otherCount_ = 0;             // the pixels in openOther_
    std::vector<OpenPixel> pending_;  // pixels waiting for their entry's correctly rounded angle
    std::vector<int32_t> queue_;      // the entries they wait for
    std::vector<int32_t> outerQueue_;
    std::vector<int32_t> innerQueue_;
    std::vector<double> argument_;
    std::vector<double> estimate_;
    std::vector<double> settledWeight_;
    struct SettleInputs {
        int32_t first;   // distance of entry 0
        int32_t split;   // entries below it take the outer branch
        double height;   // |dy|
        double sign;     // of dy
    } settle_{};
    std::vector<int32_t> pixelEntry_;
    std::vector<uint32_t> fixedWeight_;  // per entry: FixedWeights, or 0
    std::vector<int32_t> runEntry_;       // the entries of the columns left of the pivot
    std::vector<uint32_t> pixelWeight_;   // per pixel of a run: its entry's fixed weights
    std::vector<uint8_t> byteEqual_;      // per byte of a run: 0xFF where old and new are equal
    std::vector<uint16_t> openBytes_;     // per 16 bytes of a run: a bit for each open byte
};

void RenderSweep(const TransitionEffect& fx, const SweepShape& shape, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame, RimWeight weight) {
    SweepRenderer(fx, shape, oldFrame, newFrame, outFrame, weight).Render();
}

}  // namespace

// A wedge about the centre: the new photo opens straight up from the centre, covers the upper
// half halfway through and closes straight below the centre. The boundary c runs from 180 to
// -180 degrees; below c - 6 degrees the old photo shows.
void CentreFan(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
               uint8_t* outFrame) {
    const int32_t c = 180 - static_cast<int32_t>(fx.elapsed * 360 / fx.duration);
    const double boundary = Radians(c);
    const double rim = kPi * (1.0 / 30);
    const SweepShape shape{fx.GetWidth() / 2, fx.GetHeight() / 2, Boundary(boundary - rim),
                           Boundary(boundary), oldFrame, newFrame};
    RenderSweep(fx, shape, oldFrame, newFrame, outFrame, RimWeight{boundary, rim, true});
}

// A line turning clockwise about the bottom-left corner, from the left edge (boundary 90
// degrees and above) to the bottom edge (0 degrees), with a 12-degree rim.
void CornerSweep(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t c = 180 - static_cast<int32_t>(fx.elapsed * 180 / fx.duration);
    const double boundary = Radians(c);
    const double rim = kPi * (1.0 / 15);
    const SweepShape shape{0, 0, Boundary(boundary - rim), Boundary(boundary), oldFrame,
                           newFrame};
    RenderSweep(fx, shape, oldFrame, newFrame, outFrame, RimWeight{boundary, rim, true});
}

// A wedge hanging from one row above the middle of the top edge: the boundary c runs from -180
// to 0 degrees (truncated toward zero); the new photo shows below c - 6 degrees, i.e. from the
// second half on it opens straight down and widens to both sides.
void TopFan(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
            uint8_t* outFrame) {
    const int32_t c = static_cast<int32_t>(fx.elapsed * 180 / fx.duration - 180);
    const double boundary = Radians(c);
    const double rim = kPi * (1.0 / 30);
    const SweepShape shape{fx.GetWidth() / 2, fx.GetHeight(), Boundary(boundary - rim),
                           Boundary(boundary), newFrame, oldFrame};
    RenderSweep(fx, shape, oldFrame, newFrame, outFrame, RimWeight{boundary, rim, false});
}

}  // namespace slide::effects
