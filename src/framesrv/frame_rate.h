#pragma once
// Frame server: frame rates as exact fractions. The scripts write rates as
// decimals ("29.97", "23.976"); the video standards mean the NTSC fractions
// 30000/1001 and 24000/1001, which an MPEG-2 stream must carry exactly.
#include <string>

namespace kivo::framesrv {

// 2^63, the first whole number a term cannot hold (exactly a double).
inline constexpr double kRateTermLimit = 9223372036854775808.0;

struct Rational {
    long long num = 0;
    long long den = 1;
    double Value() const { return den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den); }
    // "num/den" in lowest terms, the form ffmpeg's options take.
    std::string Text() const;
    // Exact for every pair of terms: a project file or a script can give
    // terms whose cross products overflow 64 bits.
    bool operator==(const Rational& o) const;
};

// The rate for a decimal as the scripts write it: a standard video rate
// (23.976, 24, 25, 29.97, 30, 50, 59.94, 60) when within 0.05 % of one, else
// the decimal as a fraction of thousandths.
// Throws std::range_error for a value that is no number or whose
// thousandths do not fit the terms.
Rational RateOfDecimal(double fps);

// rate * mul / div in lowest terms; throws std::range_error when a term
// leaves the range.
Rational ScaledRate(Rational rate, long long mul, long long div);

// A stream's rate snapped to the standard rate it is within 0.05 % of;
// otherwise unchanged.
Rational SnapRate(Rational rate);

}  // namespace kivo::framesrv
