#pragma once
// The arcsine used by the angular sweeps, built from additions, multiplications and one square
// root only, so that it gives the same bits with every C library and on every target that
// rounds double precision the IEEE way (the C libraries' own asin differ in the last bit now
// and then). It stays within about one unit in the last place of the exact arcsine.

#include <cmath>

namespace slide::effects {

// Pi / 2 rounded to double precision: Arcsine(1).
inline constexpr double kHalfPi = 1.5707963267948966;

// asin(w) = w + w^3 P(w^2) for 0 <= w <= 1/2; P fitted on [0, 1/4].
inline double ArcsineSeries(double u) {
    double r = 0.028757851367421566;
    r = r * u + -0.014851887071247204;
    r = r * u + 0.01740087944269402;
    r = r * u + 0.005457506718640358;
    r = r * u + 0.01032281435018578;
    r = r * u + 0.011479177415184906;
    r = r * u + 0.013971212973552933;
    r = r * u + 0.017352392720869973;
    r = r * u + 0.02237217294214989;
    r = r * u + 0.030381944138531247;
    r = r * u + 0.04464285714635543;
    r = r * u + 0.07499999999998433;
    r = r * u + 0.16666666666666669;
    return r;
}

// asin(x) in radians for -1 <= x <= 1, from -kHalfPi to kHalfPi. Above 1/2 in magnitude it uses
// asin(a) = pi / 2 - 2 asin(sqrt((1 - a) / 2)), where (1 - a) / 2 is exact.
inline double Arcsine(double x) {
    const double a = std::fabs(x);
    const bool outer = a > 0.5;
    const double u = outer ? (1.0 - a) * 0.5 : a * a;
    const double w = outer ? std::sqrt(u) : a;
    const double inner = w + w * u * ArcsineSeries(u);
    const double r = outer ? kHalfPi - 2.0 * inner : inner;
    return x < 0.0 ? -r : r;
}

}  // namespace slide::effects
