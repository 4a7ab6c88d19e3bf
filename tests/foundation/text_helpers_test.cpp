/*
 * Pins down the small conversions between numbers, times, file names and text by comparing results
 * with literal values. The functions are called directly and share no state, so the order of the
 * checks does not matter. Much of the weight lies on the limits: values too wide for their field,
 * numbers beyond 32 bits, zero divisors and text that is only partly a number.
 */
#include "foundation/text_helpers.h"
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace {

using namespace kivo;

TEST(NumberTexts, PadInRangeAndShowPlaceholdersOutside) {
    struct Case { std::string got, expected; };
    for (const Case& c : {Case{TwoDigits(7), "07"}, {TwoDigits(0), "00"}, {TwoDigits(99), "99"},
                          {TwoDigits(100), "XX"}, {TwoDigits(-1), "XX"}, {ThreeDigits(5), "005"},
                          {ThreeDigits(999), "999"}, {ThreeDigits(1000), "XXX"},
                          {ThreeDigits(-3), "XXX"}, {FourDigits(42), "0042"},
                          {FourDigits(9999), "9999"}, {FourDigits(10000), "XXXX"},
                          {FourDigits(INT32_MIN), "XXXX"}})
        EXPECT_EQ(c.got, c.expected);
}

TEST(TimeTexts, HoursMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(SecondsToHMS(0), "00:00:00");
    EXPECT_EQ(SecondsToHMS(3661), "01:01:01");
    EXPECT_EQ(SecondsToHMS(99 * 3600 + 59 * 60 + 59), "99:59:59");
    EXPECT_EQ(SecondsToHMS(100 * 3600), "XX:00:00");
    // The hours and minutes of -5 are zero by integer division, which rounds toward zero; the
    // negative remainder alone becomes a placeholder.
    EXPECT_EQ(SecondsToHMS(-5), "00:00:XX");
    EXPECT_EQ(MillisecondsToHMS(999), "00:00:00.999");
    // 1 * 60 + 2 is 62 minutes, times 60 plus 3 is 3723 seconds, so the input is 3723004 ms.
    EXPECT_EQ(MillisecondsToHMS(((1 * 60 + 2) * 60 + 3) * 1000 + 4), "01:02:03.004");
    EXPECT_EQ(MillisecondsToHMS(100 * 3600000), "XX:00:00.000");
}

TEST(Numbers, StrToIntTakesTheWholeTextOrRaises) {
    EXPECT_EQ(StrToInt("35"), 35);
    // Leading blanks are accepted, but a trailing one raises, as "35 " in the list below shows.
    EXPECT_EQ(StrToInt("  -7"), -7);
    EXPECT_EQ(StrToInt("+0"), 0);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    // 2147483648 is one above the largest 32-bit value and must raise instead of wrapping round.
    for (const char* bad : {"", " ", "-", "35 ", "3x", "2147483648", "99999999999"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

TEST(Numbers, FramesLeadingNumbersAndDensity) {
    // The second argument is the length of a frame in microseconds: 1000 * 40000 makes 40 seconds.
    // Fractions are cut off, so 1001 * 33366 = 33399366 gives 33.
    EXPECT_EQ(FramesToSeconds(1000, 40000), 40);
    EXPECT_EQ(FramesToSeconds(1001, 33366), 33);
    EXPECT_EQ(FramesToSeconds(0, 41708), 0);
    // The product 7199968624 does not fit 32 bits, so a narrower multiplication would give a wrong
    // time here.
    EXPECT_EQ(FramesToSeconds(172628, 41708), 7199);
    EXPECT_EQ(FramesToSeconds(10, 0), 0);
    EXPECT_EQ(FramesToSeconds(4000000000u, 1000000), 2147483647);  // beyond the result: its largest value

    EXPECT_EQ(LeadingNumber("123abc"), 123);
    EXPECT_EQ(LeadingNumber("abc"), 0);
    EXPECT_EQ(LeadingNumber(""), 0);
    // Unlike StrToInt, this skips no blanks and takes no sign; text without a leading digit yields
    // 0, and too large a number is held at the maximum.
    EXPECT_EQ(LeadingNumber(" 12"), 0);
    EXPECT_EQ(LeadingNumber("-5"), 0);
    EXPECT_EQ(LeadingNumber("99999999999999999999"), INT32_MAX);

    const std::string progress = "frame=  250 fps=120 q=2.0 size=    1024kB time=10.00 bitrate=838.9kbits/s";
    // Reads the number between the first "time=" and the following ".", here 10. If either mark is
    // missing the result is 0.
    EXPECT_EQ(ExtractValue(progress, "time=", ".", 0), 10);
    EXPECT_EQ(ExtractValue("frame=250 fps=120", "time=", "."), 0);
    EXPECT_EQ(ExtractValue("time=10 bitrate", "time=", "."), 0);
    EXPECT_EQ(ExtractValue("a time=1.5 time=7.0", "time=", "."), 1);

    // Bits per pixel and second: 8000 * 1000 / (720 * 576) = 19.29. A zero side gives 0 instead of
    // a division by zero.
    EXPECT_NEAR(BitrateDensity(8000, 720, 576), 19.29, 0.01);
    EXPECT_EQ(BitrateDensity(8000, 0, 576), 0);
    EXPECT_EQ(BitrateDensity(8000, 720, 0), 0);

    int a = 1, b = 2;
    SwapIntegers(a, b);
    EXPECT_EQ(a * 10 + b, 21);
    std::string s = "x", t = "y";
    SwapStrings(s, t);
    EXPECT_EQ(s + t, "yx");
}

TEST(FileNames, ExtensionsAreReplacedInTheFileNameOnly) {
    EXPECT_EQ(ExtractFileName("/films/My.Movie.avi"), "My.Movie.avi");
    EXPECT_EQ(ExtractFileName("plain"), "plain");
    EXPECT_EQ(ChangeFileExt("/films/My.Movie.avi", ".AVS"), "/films/My.Movie.AVS");
    // The dot in the folder name must not be taken for the start of an extension.
    EXPECT_EQ(ChangeFileExt("/fil.ms/Movie", ".AVS"), "/fil.ms/Movie.AVS");
    EXPECT_EQ(ChangeFileExt("/films/Movie.avi", ""), "/films/Movie");
    // The source's folder and last extension are dropped, then the output folder goes in front and
    // the suffix behind.
    EXPECT_EQ(WorkFileName("/out/", "/films/My.Movie.avi", "_AUDIO.AVS"), "/out/My.Movie_AUDIO.AVS");
}

}  // namespace
