#pragma once
// KIVOaux: number and time texts, numbers read out of tool output, and file names.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kivo {



// n zero-padded to 2, 3 or 4 digits; outside 0..99 (0..999, 0..9999) the
// placeholder "XX" ("XXX", "XXXX").
std::string TwoDigits(int32_t n);
std::string ThreeDigits(int32_t n);
std::string FourDigits(int32_t n);
// HH:MM:SS; hours are not wrapped at 24 (100 hours and more show "XX").
std::string SecondsToHMS(int32_t seconds);
// HH:MM:SS.mmm
std::string MillisecondsToHMS(int32_t milliseconds);
// Whole seconds of `frames` frames lasting `frameTimeUs` microseconds each (0 when that is 0).
int32_t FramesToSeconds(uint32_t frames, uint32_t frameTimeUs);
// Value of the decimal digits at the start of the text (no sign, no blank);
// 0 when it starts with anything else. A run too long for 32 bits gives INT32_MAX.
int32_t LeadingNumber(const std::string& text);
// The whole text as a signed 32-bit decimal (leading blanks and a sign
// allowed); anything else throws std::runtime_error with
// "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& text);
// LeadingNumber of the text between the first `start` and the next `end`;
// 0 when either is missing. `mode` 0 is the only mode.
int32_t ExtractValue(const std::string& text, const std::string& start, const std::string& end,
                     uint8_t mode = 0);
// Bits per pixel per second of a stream of `kbps`; 0 for an empty frame.
double BitrateDensity(int32_t kbps, int32_t width, int32_t height);
void SwapIntegers(int32_t& a, int32_t& b);
// Trunc(value) as an Int, held to the Int's range: beyond it the largest (or
// smallest) value the Int holds, instead of the undefined result of a cast.
template <class Int>
Int TruncClamped(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    // The largest Int may round up to a double beyond it: compare with that bound.
    if (t >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(t);
}
void SwapStrings(std::string& a, std::string& b);

// ---- File names (the parts of a path: platform/file_names.h) -----------

// Output folder (with its trailing PathDelim) + the movie's file name with its
// extension replaced by `suffix`: the name of every work file of a movie.
std::string WorkFileName(const std::string& outputFolder, const std::string& moviePath,
                         const std::string& suffix);

}  // namespace kivo
