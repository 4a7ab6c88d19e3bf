#include "framesrv/frame_rate.h"

#include <cmath>
#include <numeric>
#include <stdexcept>

namespace kivo::framesrv {

namespace {

const Rational kStandardRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                   {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

// The tolerance is relative to the standard rate and narrow enough to part 24 from 23.976, which
// lie 0.1 % apart.
bool Near(double a, double b) { return std::fabs(a - b) <= b * 0.0005; }

constexpr const char* kOutOfRange = "the frame rate is out of range";

Rational Lowest(Rational r) {
    const long long g = std::gcd(r.num, r.den);
    if (g > 1) {
        r.num /= g;
        r.den /= g;
    }
    return r;
}

}  // namespace

std::string Rational::Text() const {
    // 50/2 gives "25/1"; for 0/0 the divisor is 0, so nothing is divided.
    const long long g = std::gcd(num, den);
    return g > 1 ? std::to_string(num / g) + "/" + std::to_string(den / g)
                 : std::to_string(num) + "/" + std::to_string(den);
}

bool Rational::operator==(const Rational& o) const {
    __extension__ using Wide = __int128;
    return static_cast<Wide>(num) * o.den == static_cast<Wide>(o.num) * den;
}

Rational RateOfDecimal(double fps) {
    for (const Rational& r : kStandardRates)
        if (Near(fps, r.Value())) return r;
    const double thousandths = std::round(fps * 1000.0);
    if (!std::isfinite(thousandths) || std::fabs(thousandths) >= kRateTermLimit) throw std::range_error(kOutOfRange);
    return Lowest({static_cast<long long>(thousandths), 1000});
}

Rational ScaledRate(Rational rate, long long mul, long long div) {
    rate = Lowest(rate);
    const Rational factor = Lowest({mul, div});
    // Crosswise first, so that no common factor is left to overflow.
    const Rational a = Lowest({rate.num, factor.den});
    const Rational b = Lowest({factor.num, rate.den});
    Rational r;
    if (__builtin_mul_overflow(a.num, b.num, &r.num) || __builtin_mul_overflow(a.den, b.den, &r.den))
        throw std::range_error(kOutOfRange);
    return r;
}

Rational SnapRate(Rational rate) {
    if (rate.den == 0 || rate.num <= 0) return rate;
    for (const Rational& r : kStandardRates)
        if (Near(rate.Value(), r.Value())) return r;
    return rate;
}

}  // namespace kivo::framesrv
