// Markup in subtitle text as people write it: style tags, brace codes and
// entities, in the bytes of the files and in what each subtitle mode
// writes and draws.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "subtitles/subtitle_job.h"
#include "subtitles/subtitle_markup.h"
#include "support/fixtures.h"
#include "support/hq_subtitle_job.h"

namespace kivo {
namespace {

TEST(SubtitleMarkup, TagsCodesAndEntitiesInTheBytesOfAFile) {
    struct Case {
        const char* in;
        const char* out;
        bool utf8 = true;
        int charset = 0;
    } cases[] = {
        {"<b>Bold</b> &amp; <u>under</u> <I>it</I>", "<b>Bold</b> & <u>under</u> <I>it</I>"},
        {"{\\an8}At the top", "At the top"},
        {"{\\pos(10,20)\\c&H00FF00&}x", "x"},
        {"<font color=\"#ff0000\">Red</font> <FONT COLOR=red face=Arial>too</FONT>", "Red too"},
        {"<s>struck</s> &lt;3 &gt; &quot;q&quot; &apos;a&apos;", "struck <3 > \"q\" 'a'"},
        {"&amp;lt; is decoded once", "&lt; is decoded once"},
        {"a&nbsp;b", "a\xC2\xA0" "b"},
        {"a&nbsp;b", "a\xA0" "b", false, 0},    // CP1252's no-break space
        {"a&nbsp;b", "a b", false, 128},        // none in CP932
        {"{\\an8}|Second line", "Second line"},  // a line of markup alone goes
        {"<i>|</i>", ""},
        {"   |x", "   |x"},                     // a line of blanks stays
        {"1 < 2 and 3 > 2, <b >, {a}, <font", "1 < 2 and 3 > 2, <b >, {a}, <font"},
        {"&copy; &AMP; & alone", "&copy; &AMP; & alone"},
        // Numbered entities, as web pages and their converters write them:
        // the character in the file's own encoding ...
        {"Caf&#233; &#xE9;&#XE9; &#x1F600;", "Caf\xC3\xA9 \xC3\xA9\xC3\xA9 \xF0\x9F\x98\x80"},
        {"Caf&#233; &#8217;", "Caf\xE9 \x92", false, 0},
        {"&#146;&#150;", "\xE2\x80\x99\xE2\x80\x93"},  // web pages' Windows characters
        {"&#1055;&#x440;", "\xCF\xF0", false, 204},
        {"&#12354;", "\x82\xA0", false, 128},
        // ... and as written where the code page has no such character, or
        // where it would end a line, cut the file or is none at all.
        {"&#x263A; &#x3B1;", "&#x263A; &#x3B1;", false, 0},
        {"a&#10;b&#13;&#0;&#9;&#124;&#127;&#x81;", "a&#10;b&#13;&#0;&#9;&#124;&#127;&#x81;"},
        {"&#xD800; &#1114112; &#99999999999999999999; &#; &#x; &#65 &#x4G;",
         "&#xD800; &#1114112; &#99999999999999999999; &#; &#x; &#65 &#x4G;"},
        // A double-byte character whose second byte is "|" stays whole.
        {"<i>\x88\x7C</i>", "<i>\x88\x7C</i>", false, 130},
        {"\x81\x7C|{\\an8}", "\x81\x7C", false, 128},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanSubtitleText(c.in, c.utf8, c.charset), c.out) << c.in;

    EXPECT_EQ(WithItalicTagsOnly("<i><b>x</b></i>|<u>y</u>", true, 0), "<i>x</i>|y");
}

TEST(SubtitleMarkup, TheStylesOfALine) {
    struct Case {
        const char* line;
        const char* text;
        bool bold, italic, underline;
    } cases[] = {
        {"<b>Bold</b> text", "Bold text", true, false, false},
        {"<I>all</i> of it", "all of it", false, true, false},
        {"</u>x", "x", false, false, true},
        {"<b><i><u>x</u></i></b>", "x", true, true, true},
        {"plain < text >", "plain < text >", false, false, false},
    };
    for (const Case& c : cases) {
        const StyledLine styled = StyleOfLine(QString::fromUtf8(c.line));
        EXPECT_EQ(styled.text, QString::fromUtf8(c.text)) << c.line;
        EXPECT_EQ(styled.bold, c.bold) << c.line;
        EXPECT_EQ(styled.italic, c.italic) << c.line;
        EXPECT_EQ(styled.underline, c.underline) << c.line;
    }
}

class MarkupInEveryMode : public ::testing::Test {
protected:
    int32_t Run(int mode, const std::string& srt, const SubtitleFont& font = SubtitleFont{}) {
        test::WriteFile(in.file("Movie.srt"), srt);
        TSubDef job = test::HqJob(in.file("Movie.avi"), out.path().string() + "/");
        job.mode = static_cast<uint8_t>(mode);
        job.font = font;
        return ProcessSubtitles(job);
    }
    test::TempDir in, out;
};

TEST_F(MarkupInEveryMode, WrittenAndDrawnWithoutTheirMarkup) {
    const std::string srt =
        "1\r\n00:00:01,000 --> 00:00:02,000\r\n{\\an8}<font color=\"#ffff00\"><b>Tom &amp; Jerry</b></font>\r\n\r\n"
        "2\r\n00:00:03,000 --> 00:00:04,000\r\n<i>&quot;Hi&quot;</i>\r\n<u>there</u>\r\n\r\n"
        "3\r\n00:00:05,000 --> 00:00:06,000\r\n{\\an8}\r\n";  // nothing but markup: no subtitle
    ASSERT_EQ(Run(0, srt), 3);
    EXPECT_EQ(test::ReadFile(out.file("Movie.srt")),
              "1\r\n00:00:01,000 --> 00:00:02,000\r\n<b>Tom & Jerry</b>\r\n\r\n"
              "2\r\n00:00:03,000 --> 00:00:04,000\r\n<i>\"Hi\"</i>\r\n<u>there</u>\r\n");

    ASSERT_EQ(Run(1, srt), 3);
    const std::string stl = test::ReadFile(out.file("Movie.stl"));
    EXPECT_NE(stl.find("\r\n00:00:01:00,00:00:02:00,Tom & Jerry\r\n"), std::string::npos) << stl;
    EXPECT_NE(stl.find("$Italic = TRUE\r\n00:00:03:00,00:00:04:00,\"Hi\"|there\r\n$Italic = FALSE"), std::string::npos)
        << stl;
    EXPECT_EQ(stl.find("00:00:05:00"), std::string::npos) << stl;

    // The pictures: as the same words in the style the tags ask for.
    ASSERT_EQ(Run(2, srt), 3);
    const QImage tagged(QString::fromStdString(out.file("Movie/0001.png")));
    EXPECT_FALSE(std::filesystem::exists(out.file("Movie/0003.png")));
    SubtitleFont bold;
    bold.bold = true;
    ASSERT_EQ(Run(2, "1\r\n00:00:01,000 --> 00:00:02,000\r\nTom & Jerry\r\n", bold), 1);
    const QImage plain(QString::fromStdString(out.file("Movie/0001.png")));
    ASSERT_FALSE(tagged.isNull());
    EXPECT_EQ(tagged, plain);
}

}  // namespace
}  // namespace kivo
