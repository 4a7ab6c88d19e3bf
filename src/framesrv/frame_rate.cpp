/*
 * Maps measured or written frame rates to exact fractions through one table of standard rates.
 */
#include "framesrv/frame_rate.h"

#include <cmath>
#include <numeric>

namespace kivo::framesrv {

namespace {

const Rational kStandardRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                   {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

// The tolerance is relative to the standard rate and narrow enough to part 24 from 23.976, which
// lie 0.1 % apart.
bool Near(double a, double b) { return std::fabs(a - b) <= b * 0.0005; }

}  // namespace

std::string Rational::Text() const {
    // 50/2 gives "25/1"; for 0/0 the divisor is 0, so nothing is divided.
    const long long g = std::gcd(num, den);
    return g > 1 ? std::to_string(num / g) + "/" + std::to_string(den / g)
                 : std::to_string(num) + "/" + std::to_string(den);
}

Rational RateOfDecimal(double fps) {
    for (const Rational& r : kStandardRates)
        if (Near(fps, r.Value())) return r;
    // 12.5 becomes 12500/1000, then 25/2.
    Rational r{std::llround(fps * 1000.0), 1000};
    const long long g = std::gcd(r.num, r.den);
    if (g > 1) {
        r.num /= g;
        r.den /= g;
    }
    return r;
}

Rational SnapRate(Rational rate) {
    if (rate.den == 0 || rate.num <= 0) return rate;
    for (const Rational& r : kStandardRates)
        if (Near(rate.Value(), r.Value())) return r;
    return rate;
}

}  // namespace kivo::framesrv
