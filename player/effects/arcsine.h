#pragma once
// The arcsine used by the angular sweeps, built from additions, multiplications and one square
// root only, so that it gives the same bits with every C library and on every target that
// rounds double precision the IEEE way (the C libraries' own asin differ in the last bit now
// and then). It stays within about one unit in the last place of the exact arcsine.

#include <cmath>

namespace slide::effects {

// Pi / 2 rounded to double precision: Arcsine(1).
inline constexpr double kHalfPi = 1.5707963267948966;

// asin(w) = w + w^3 P(w^2) for 0 <= w <= 1/2; P fitted on [0, 1/4], evaluated in Estrin's
// order (a shallow tree instead of one long chain of dependent steps).
inline double ArcsineSeries(double u) {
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

// asin(a) for 0 <= a <= 1/2.
inline double ArcsineInner(double a) {
    const double u = a * a;
    return a + a * u * ArcsineSeries(u);
}

// asin(a) for 1/2 < a <= 1, as pi / 2 - 2 asin(sqrt((1 - a) / 2)); (1 - a) / 2 is exact.
// The two parts: u = (1 - a) / 2 and w = sqrt(u) given.
inline double ArcsineOuterParts(double u, double w) {
    return kHalfPi - 2.0 * (w + w * u * ArcsineSeries(u));
}
inline double ArcsineOuterHalf(double a) { return (1.0 - a) * 0.5; }
inline double ArcsineOuter(double a) {
    const double u = ArcsineOuterHalf(a);
    return ArcsineOuterParts(u, std::sqrt(u));
}

// asin(x) in radians for -1 <= x <= 1, from -kHalfPi to kHalfPi.
inline double Arcsine(double x) {
    const double a = std::fabs(x);
    const double r = a > 0.5 ? ArcsineOuter(a) : ArcsineInner(a);
    return x < 0.0 ? -r : r;
}

}  // namespace slide::effects
