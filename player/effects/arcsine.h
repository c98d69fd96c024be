#pragma once
// The arcsine used by the angular sweeps: the correctly rounded result (the double nearest the
// true arcsine) for every argument in [-1, 1], built from additions, multiplications,
// divisions and square roots only, so that it gives the same bits with every C library and on
// every target that rounds double precision the IEEE way (the C libraries' own asin differ in
// the last bit now and then, and a result that is merely close would let the sweeps' rim
// weights differ from the exactly rounded formula).
//
// How: a fast evaluation gives the arcsine as an unevaluated sum hi + lo of two doubles with a
// known error bound, the leading terms carried in double-double arithmetic and only a small
// tail in plain double. When the interval hi + lo +- bound rounds to one double, that double is
// the correctly rounded arcsine. Otherwise (about one input in two hundred) the arcsine is
// evaluated again from its Taylor series entirely in double-double arithmetic (about 100 bits),
// which settles the rounding.
//
// Ranges: for 0 <= a <= 1/2, asin(a) = a + a^3 S(a^2); for 1/2 < a <= 1,
// asin(a) = pi / 2 - 2 asin(w) with w = sqrt(u), u = (1 - a) / 2 (exact), w <= 1/2, and
// w^2 = u exactly in the series, so both branches evaluate S(u) for 0 <= u <= 1/4, with
// S(u) = 1/6 + 3/40 u + u^2 R(u).
//
// Everything here needs -ffp-contract=off (no fused multiply-add): the error-free products
// below rely on every product and sum being rounded on its own.

#include <cmath>

namespace slide::effects {

// Pi / 2 rounded to double precision: Arcsine(1).
inline constexpr double kHalfPi = 1.5707963267948966;

namespace arcsine_detail {

// Pi / 2 as a double-double (kHalfPi + kHalfPiLow, far closer than either alone).
inline constexpr double kHalfPiLow = 6.123233995736766e-17;
// 1/6 and 3/40 as double-doubles: the first two coefficients of S.
inline constexpr double kSixth = 0.16666666666666666;
inline constexpr double kSixthLow = 9.25185853854297e-18;
inline constexpr double kThreeFortieths = 0.075;
inline constexpr double kThreeFortiethsLow = 2.7755575615628915e-18;

// A value as the unevaluated sum hi + lo, |lo| at most half a unit in the last place of hi.
struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly, for any a and b.
constexpr DoubleDouble TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}
// a + b exactly, for |a| >= |b| (or a = 0).
constexpr DoubleDouble FastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}
// a * b exactly (Dekker's product: each factor split into two 26-bit halves).
constexpr DoubleDouble TwoProduct(double a, double b) {
    const double ca = 134217729.0 * a;  // 2^27 + 1
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = 134217729.0 * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    const double p = a * b;
    const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}
constexpr DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble s = TwoSum(a.hi, b.hi);
    return FastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}
constexpr DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = TwoProduct(a.hi, b.hi);
    return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
constexpr DoubleDouble Divide(DoubleDouble a, double b) {
    const double q = a.hi / b;
    const DoubleDouble p = TwoProduct(q, b);
    const double r = ((a.hi - p.hi) - p.lo + a.lo) / b;
    return FastTwoSum(q, r);
}

// The Taylor coefficients of (asin(z) - z) / z^3 as a series in z^2, as double-doubles:
// t[k] = C(2k+2, k+1) / (4^(k+1) (2k+3)).
inline constexpr int kSeriesTerms = 50;
struct SeriesTable {
    DoubleDouble t[kSeriesTerms];
    constexpr SeriesTable() : t() {
        DoubleDouble central{1.0, 0.0};  // C(2j, j) / 4^j
        for (int j = 1; j <= kSeriesTerms; ++j) {
            central = Divide(Multiply(central, DoubleDouble{2.0 * j - 1, 0.0}), 2.0 * j);
            t[j - 1] = Divide(central, 2.0 * j + 1);
        }
    }
};
inline constexpr SeriesTable kSeries;

// asin(z) - z for 0 <= z <= 1/2 given as z and zz = z^2 (double-doubles): the series in
// double-double, truncated where the terms fall below 2^-106 of the result.
inline DoubleDouble SeriesTail(DoubleDouble z, DoubleDouble zz) {
    DoubleDouble s = kSeries.t[kSeriesTerms - 1];
    for (int k = kSeriesTerms - 2; k >= 0; --k) s = Add(Multiply(s, zz), kSeries.t[k]);
    return Multiply(Multiply(z, zz), s);
}

// R(u) for 0 <= u <= 1/4, within 2^-54 of its own size (a Chebyshev fit with double
// coefficients), in Estrin's order (a shallow tree instead of one long chain of dependent
// steps). u^2 R(u) is at most 3.5e-3 and enters the arcsine below 2^-10 of its size.
inline double TailSeries(double u) {
    const double u2 = u * u;
    const double u4 = u2 * u2;
    const double u8 = u4 * u4;
    const double r01 = 0.044642857142857144 + 0.030381944444445443 * u;
    const double r23 = 0.022372159090650146 + 0.01735276444944776 * u;
    const double r45 = 0.013964842352663225 + 0.011551845097931049 * u;
    const double r67 = 0.009760707469668662 + 0.00840276435042862 * u;
    const double r89 = 0.0071940510113607335 + 0.007234631871466578 * u;
    const double r1011 = 0.002125234734727394 + 0.01624835434175015 * u;
    const double r1213 = -0.01646398506919653 + 0.024877791436268476 * u;
    const double r03 = r01 + r23 * u2;
    const double r47 = r45 + r67 * u2;
    const double r811 = r89 + r1011 * u2;
    const double r07 = r03 + r47 * u4;
    const double r813 = r811 + r1213 * u4;
    return r07 + r813 * u8;
}

// z^3 S(u) as a double-double for z = zh + zl with z^2 = uh + ul (0 <= z <= 1/2), and in
// `bound` a bound on its error. Only u R(u) is computed in plain double (relative error below
// 2^-50: the fit's 2^-54 and a few roundings); it enters as z^3 u (u R(u)), so 2^-49 of that
// product bounds its share, and 2^-100 of the result all the double-double roundings.
inline DoubleDouble CubeTimesSeries(double zh, double zl, double uh, double ul, double* bound) {
    const double ur = uh * TailSeries(uh);
    DoubleDouble i = TwoSum(kThreeFortieths, ur);  // 3/40 + u R(u)
    i.lo += kThreeFortiethsLow;
    DoubleDouble j = TwoProduct(uh, i.hi);  // u (3/40 + u R(u))
    j.lo += uh * i.lo + ul * i.hi;
    DoubleDouble s = TwoSum(kSixth, j.hi);  // S(u)
    s.lo += kSixthLow + j.lo;
    DoubleDouble c = TwoProduct(zh, uh);  // z^3
    c.lo += zh * ul + zl * uh;
    DoubleDouble t = TwoProduct(c.hi, s.hi);
    t.lo += c.hi * s.lo + c.lo * s.hi;
    *bound = std::fabs(c.hi * uh * ur) * 0x1p-49 + std::fabs(t.hi) * 0x1p-100;
    return t;
}

// The fast evaluation's result hi + lo (hi = hi + lo rounded) and the bound on its error.
struct Estimate {
    double hi;
    double lo;
    double bound;
};

// True when every value within `bound` of hi + lo rounds to hi: then hi is the correctly
// rounded result.
inline bool Settled(const Estimate& e) { return e.hi + (e.lo + e.bound) == e.hi + (e.lo - e.bound); }

// asin(a) for 0 <= a <= 1/2: a + a^3 S(a^2).
inline Estimate InnerEstimate(double a) {
    const DoubleDouble u = TwoProduct(a, a);
    double bound = 0.0;
    const DoubleDouble t = CubeTimesSeries(a, 0.0, u.hi, u.lo, &bound);
    const DoubleDouble h = FastTwoSum(a, t.hi);
    const DoubleDouble r = FastTwoSum(h.hi, h.lo + t.lo);
    return {r.hi, r.lo, bound + std::fabs(r.hi) * 0x1p-102};
}

// sqrt(u) as a double-double from its rounded value w: the remainder u - w^2 is exact.
// RootLowOfPositive is the same without the test, for w > 0 (a loop of them can go two at a
// time).
inline double RootLowOfPositive(double u, double w) {
    const DoubleDouble square = TwoProduct(w, w);
    const double remainder = (u - square.hi) - square.lo;
    return remainder / (2.0 * w);
}
inline double RootLow(double u, double w) { return w > 0.0 ? RootLowOfPositive(u, w) : 0.0; }

// asin(a) for 1/2 < a <= 1 from u = (1 - a) / 2, w = sqrt(u) rounded and wl = RootLow(u, w):
// pi / 2 - 2 (w + w^3 S(u)), with w^2 = u exactly.
inline Estimate OuterEstimate(double u, double w, double wl) {
    double bound = 0.0;
    const DoubleDouble t = CubeTimesSeries(w, wl, u, 0.0, &bound);
    const DoubleDouble h1 = TwoSum(kHalfPi, -2.0 * w);
    const DoubleDouble h2 = TwoSum(h1.hi, -2.0 * t.hi);
    const double lo = h1.lo + h2.lo + (kHalfPiLow - 2.0 * (wl + t.lo));
    const DoubleDouble r = FastTwoSum(h2.hi, lo);
    return {r.hi, r.lo, 2.0 * bound + std::fabs(r.hi) * 0x1p-100};
}
inline Estimate OuterEstimate(double u, double w) { return OuterEstimate(u, w, RootLow(u, w)); }

// The same two branches entirely in double-double arithmetic, for the arguments whose fast
// estimate lies too close to a rounding boundary.
inline double InnerSlow(double a) {
    const DoubleDouble z{a, 0.0};
    return Add(z, SeriesTail(z, TwoProduct(a, a))).hi;
}
inline double OuterSlow(double u, double w) {
    const DoubleDouble z{w, RootLow(u, w)};
    const DoubleDouble half = Add(z, SeriesTail(z, DoubleDouble{u, 0.0}));
    return Add(DoubleDouble{kHalfPi, kHalfPiLow}, DoubleDouble{-2.0 * half.hi, -2.0 * half.lo}).hi;
}

}  // namespace arcsine_detail

// asin(a) for 0 <= a <= 1/2.
inline double ArcsineInner(double a) {
    const arcsine_detail::Estimate e = arcsine_detail::InnerEstimate(a);
    return arcsine_detail::Settled(e) ? e.hi : arcsine_detail::InnerSlow(a);
}

// asin(a) for 1/2 < a <= 1, from u = (1 - a) / 2 (ArcsineOuterHalf, exact) and w = sqrt(u)
// rounded (so that callers can take the square roots several at a time).
inline double ArcsineOuterHalf(double a) { return (1.0 - a) * 0.5; }
inline double ArcsineOuterParts(double u, double w) {
    const arcsine_detail::Estimate e = arcsine_detail::OuterEstimate(u, w);
    return arcsine_detail::Settled(e) ? e.hi : arcsine_detail::OuterSlow(u, w);
}
inline double ArcsineOuter(double a) {
    const double u = ArcsineOuterHalf(a);
    return ArcsineOuterParts(u, std::sqrt(u));
}

// asin(x) in radians for -1 <= x <= 1, from -kHalfPi to kHalfPi, correctly rounded.
inline double Arcsine(double x) {
    const double a = std::fabs(x);
    const double r = a > 0.5 ? ArcsineOuter(a) : ArcsineInner(a);
    return x < 0.0 ? -r : r;
}

// A quick arcsine within a few units in the last place (at most 2 on every ratio the sweeps
// form on frames up to 3840 x 2160, against quadruple precision; the effects allow for 8):
// asin(a) = a + a^3 P(a^2), with P fitted on [0, 1/4] to about one unit in its last place.
// The sweeps use it to find the pixels whose bytes cannot depend on the last bits of the
// angle and take the correctly rounded Arcsine only for the others.
inline constexpr double kNearArcsineError = 8 * 2.220446049250313e-16;  // 8 units at pi / 2

inline double NearArcsineSeries(double u) {
    const double u2 = u * u;
    const double u4 = u2 * u2;
    const double u8 = u4 * u4;
    const double p01 = 0.16666666666666669 + 0.07499999999998433 * u;
    const double p23 = 0.04464285714635543 + 0.030381944138531247 * u;
    const double p45 = 0.02237217294214989 + 0.017352392720869973 * u;
    const double p67 = 0.013971212973552933 + 0.011479177415184906 * u;
    const double p89 = 0.01032281435018578 + 0.005457506718640358 * u;
    const double p1011 = 0.01740087944269402 + -0.014851887071247204 * u;
    const double p12 = 0.028757851367421566;
    const double q03 = p01 + p23 * u2;
    const double q47 = p45 + p67 * u2;
    const double q811 = p89 + p1011 * u2;
    const double r07 = q03 + q47 * u4;
    const double r812 = q811 + p12 * u4;
    return r07 + r812 * u8;
}
// For 0 <= a <= 1/2.
inline double NearArcsineInner(double a) {
    const double u = a * a;
    return a + a * u * NearArcsineSeries(u);
}
// For 1/2 < a <= 1, from u = (1 - a) / 2 and w = sqrt(u) rounded.
inline double NearArcsineOuterParts(double u, double w) {
    return kHalfPi - 2.0 * (w + w * u * NearArcsineSeries(u));
}
inline double NearArcsine(double x) {
    const double a = std::fabs(x);
    const double r = a > 0.5 ? NearArcsineOuterParts((1.0 - a) * 0.5, std::sqrt((1.0 - a) * 0.5))
                             : NearArcsineInner(a);
    return x < 0.0 ? -r : r;
}

}  // namespace slide::effects
