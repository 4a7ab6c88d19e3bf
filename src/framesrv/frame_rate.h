#pragma once
// Frame server: frame rates as exact fractions. The scripts write rates as
// decimals ("29.97", "23.976"); the video standards mean the NTSC fractions
// 30000/1001 and 24000/1001, which an MPEG-2 stream must carry exactly.
#include <string>

namespace kivo::framesrv {

struct Rational {
    long long num = 0;
    long long den = 1;
    double Value() const { return den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den); }
    // "num/den" in lowest terms, the form ffmpeg's options take.
    std::string Text() const;
    bool operator==(const Rational& o) const { return num * o.den == o.num * den; }
};

// The rate for a decimal as the scripts write it: a standard video rate
// (23.976, 24, 25, 29.97, 30, 50, 59.94, 60) when within 0.05 % of one, else
// the decimal as a fraction of thousandths.
Rational RateOfDecimal(double fps);

// A stream's rate snapped to the standard rate it is within 0.05 % of;
// otherwise unchanged.
Rational SnapRate(Rational rate);

}  // namespace kivo::framesrv
