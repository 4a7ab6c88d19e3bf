// The SSA file that burnt-in subtitles are drawn from: the style file's
// Default style, the SRT's entries as events, the text in UTF-8.
#include <gtest/gtest.h>

#include "framesrv/burnt_subtitles.h"

namespace kivo::framesrv {
namespace {

// The style file as the subtitle writers make it (here for character set 238).
const std::string kStyle =
    "[Script Info]\r\nCollisions: Normal\r\nPlayResX: 720\r\nPlayResY: 576\r\nTimer: 100.0000\r\n[V4 Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\r\n"
    "Style: Default, Arial, 32 ,&Hffffff,&H00ffff,&H000000,&H000000,0,0,1,2,1,2,20,20,50,0,238\r\n";

// The input is deliberately untidy: it begins with a blank line, its numbering starts at 2, and
// the last block has no time line.
TEST(BurntSubtitles, EntriesBecomeEventsOfTheDefaultStyle) {
    const std::string srt =
        "\r\n2\r\n00:00:01,500 --> 00:00:03,250\r\n<i>Hello</i>\r\n<font color=\"#FF8000\">World</font>\r\n\r\n"
        "3\r\n01:02:03,004 --> 01:02:04,999\r\nbold <b>bit</b> <u>under</u> <x>\r\n\r\n"
        "4\r\nno time line\r\n";
    const std::string ssa = SsaFromSrt(srt, kStyle, 720, 576);
    EXPECT_EQ(ssa.rfind(kStyle, 0), 0u) << "the style file comes first, as it is";
    EXPECT_NE(ssa.find("\r\n[Events]\r\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
                       "Text\r\n"),
              std::string::npos);
    // SSA times have hundredths, so 1,500 becomes 1.50. Colours are stored blue first, which turns
    // FF8000 into 0080FF, and the line break within an entry becomes \N.
    EXPECT_NE(ssa.find("Dialogue: Marked=0,0:00:01.50,0:00:03.25,Default,,0000,0000,0000,,{\\i1}Hello{\\i0}\\N"
                       "{\\c&H0080FF&}World{\\c}\r\n"),
              std::string::npos)
        << ssa;
    // Milliseconds are cut, not rounded: 004 gives 00 and 999 gives 99, so an end time cannot slip
    // into the next second. A tag that is not known stays in the text.
    EXPECT_NE(ssa.find("Dialogue: Marked=0,1:02:03.00,1:02:04.99,Default,,0000,0000,0000,,bold {\\b1}bit{\\b0} "
                       "{\\u1}under{\\u0} <x>\r\n"),
              std::string::npos)
        << ssa;
    // A block without a time line is dropped whole and does not spoil the entries before it.
    EXPECT_EQ(ssa.find("no time line"), std::string::npos);
}

// Also covers input with bare line feeds, while the output keeps CR LF. The picture size goes into
// the script's resolution, and the font size stays 32 at height 480.
TEST(BurntSubtitles, WithoutAStyleFileTheDefaultStyleFitsThePicture) {
    const std::string ssa = SsaFromSrt("1\n00:00:00,000 --> 00:00:01,000\nx\n", "", 720, 480);
    EXPECT_NE(ssa.find("PlayResX: 720\r\nPlayResY: 480\r\n"), std::string::npos);
    EXPECT_NE(ssa.find("Style: Default, Arial, 32 ,"), std::string::npos);
    EXPECT_NE(ssa.find(",,x\r\n"), std::string::npos);
}

TEST(BurntSubtitles, TextIsUtf8WhenValidElseInTheStylesCodePage) {
    // The character set is the last field of the Style line. A line too short to have one gives
    // -1, which cannot be confused with the valid set 0.
    EXPECT_EQ(StyleCharset(kStyle), 238);
    EXPECT_EQ(StyleCharset("[V4 Styles]\r\nStyle: Default, Arial\r\n"), -1);
    const struct {
        std::string bytes;
        int charset;
        std::string utf8;
    } cases[] = {
        {"Caf\xC3\xA9", 238, "Caf\xC3\xA9"},  // valid UTF-8 stays
        {"\xEF\xBB\xBFHi", 0, "Hi"},          // its signature dropped
        {"\xBE"
         "lu\x9D",
         238, "\xC4\xBElu\xC5\xA5"},    // Central European "ľluť" ...
        {"Caf\xE9", 0, "Caf\xC3\xA9"},  // ... and Western
        {"\xCF\xF0\xE8", 204, "\xD0\x9F\xD1\x80\xD0\xB8"},
    };
    // UTF-8 is tried first, so the first case stays unchanged although its style names set 238.
    // Bytes that are not valid UTF-8 are converted by the set: 238 Central European, 0 Western and
    // 204 Cyrillic.
    for (const auto& c : cases) EXPECT_EQ(SubtitleTextToUtf8(c.bytes, c.charset), c.utf8) << c.bytes;
}

}  // namespace
}  // namespace kivo::framesrv
