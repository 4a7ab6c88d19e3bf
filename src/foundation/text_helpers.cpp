/*
 * Formats numbers and times as fixed-width text and reads numbers back out of text. The time
 * functions split their value and pass the parts through Padded, so a part out of range shows as X
 * marks instead of widening the field. Reading comes in two kinds: LeadingNumber, also used by
 * ExtractValue, settles for 0 or a capped value, while StrToInt throws on anything malformed.
 */
#include "foundation/text_helpers.h"

#include "platform/file_names.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <stdexcept>

namespace kivo {

namespace {

std::string Padded(int32_t n, int width, int32_t limit) {
    // `limit` must be the largest number of `width` digits; this return then guarantees that the
    // subtraction below cannot wrap. With width 2, 7 gives "07" and 100 gives "XX".
    if (n < 0 || n > limit) return std::string(static_cast<size_t>(width), 'X');
    std::string s = std::to_string(n);
    return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

}  // namespace

std::string TwoDigits(int32_t n) { return Padded(n, 2, 99); }
std::string ThreeDigits(int32_t n) { return Padded(n, 3, 999); }
std::string FourDigits(int32_t n) { return Padded(n, 4, 9999); }

std::string SecondsToHMS(int32_t s) {
    return TwoDigits(s / 3600) + ":" + TwoDigits((s % 3600) / 60) + ":" + TwoDigits((s % 3600) % 60);
}

std::string MillisecondsToHMS(int32_t ms) {
    // Seconds within the hour: 3725042 ms leaves 125, shown as 01:02:05.042.
    const int32_t t = (ms / 1000) % 3600;
    return TwoDigits(ms / 3600000) + ":" + TwoDigits(t / 60) + ":" + TwoDigits(t % 60) + "." +
           ThreeDigits(ms % 1000);
}

int32_t FramesToSeconds(uint32_t frames, uint32_t frameTimeUs) {
    if (frameTimeUs == 0) return 0;
    const double rate = 1000000.0 / frameTimeUs;
    return TruncClamped<int32_t>(frames / rate);
}

int32_t LeadingNumber(const std::string& text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the run is.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

int32_t StrToInt(const std::string& text) {
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    const bool negative = p < text.size() && text[p] == '-';
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
    const std::size_t digits = p;
    int64_t value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && value <= INT32_MAX) value = value * 10 + (text[p++] - '0');
    if (negative) value = -value;
    // The digit loop stops once the value passes INT32_MAX, so an overlong number leaves digits
    // unread and fails the end test. "-2147483648" just fits; "-", "" and "12 " are refused.
    if (p == digits || p != text.size() || value > INT32_MAX || value < INT32_MIN)
        throw std::runtime_error("'" + text + "' is not a valid integer value");
    return static_cast<int32_t>(value);
}

int32_t ExtractValue(const std::string& text, const std::string& start, const std::string& end,
                     uint8_t mode) {
    (void)mode;
    const size_t s = text.find(start);
    if (s == std::string::npos) return 0;
    // The end mark is sought only behind the start mark: in "a=12;b=34;" the marks "b=" and ";"
    // give 34.
    const std::string rest = text.substr(s + start.size());
    const size_t e = rest.find(end);
    if (e == std::string::npos) return 0;
    return LeadingNumber(rest.substr(0, e));
}

double BitrateDensity(int32_t kbps, int32_t width, int32_t height) {
    if (width == 0 || height == 0) return 0;
    const auto pixels = static_cast<int32_t>(static_cast<int64_t>(width) * height);
    // 1500 kbps at 720 x 576 gives 1500000 / 414720, about 3.6.
    return kbps * 1000.0 / pixels;
}

void SwapIntegers(int32_t& a, int32_t& b) { std::swap(a, b); }
void SwapStrings(std::string& a, std::string& b) { std::swap(a, b); }

// ---- File names -------------------------------------------------------

std::string WorkFileName(const std::string& outputFolder, const std::string& moviePath,
                         const std::string& suffix) {
    return outputFolder + ChangeFileExt(ExtractFileName(moviePath), suffix);
}

}  // namespace kivo
