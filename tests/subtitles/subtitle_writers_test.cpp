// The subtitle files as golden texts: cleaned SRT, STL script, the spumux
// control files and the style file of burnt-in subtitles.
#include <gtest/gtest.h>

#include "subtitles/font_description.h"
#include "subtitles/subtitle_encoding.h"
#include "subtitles/subtitle_writers.h"
#include "support/fixtures.h"

namespace kivo {
namespace {

// Checks the subtitle writers against literal expected text, together with the character set names
// and the text decoding that go with them. Entry builds a cue running from 1.000 to 3.500 seconds,
// its times given as hours, minutes, seconds and milliseconds. Written passes a freshly created
// file to a callback, closes it and returns its bytes for comparison. Writers that take a path
// instead of an open file are called directly, and their results are read back from the same
// temporary folder. Line ends are part of each golden text, so a bare line feed where CR LF is
// expected fails the test.
srtRecord Entry(int32_t number, const std::string& text) {
    srtRecord e;
    e.number = number;
    e.startTime = {0, 0, 1, 0};
    e.endTime = {0, 0, 3, 500};
    e.text = text;
    return e;
}

// gtest constructs a new fixture for each test, so no file carries over between tests. Within one
// test, repeated calls of Written use the same path, and the exact comparisons hold only if Create
// replaces the earlier contents.
class Writers : public ::testing::Test {
protected:
    // What `write` puts into a fresh file.
    template <typename Write>
    std::string Written(Write write) {
        const std::string path = dir.file("written.txt");
        {
            // The inner block ends the writer's life before the read below, so text still held in
            // a buffer cannot be missing from the result.
            SubsTextFile file;
            EXPECT_TRUE(file.Create(path));
            write(file);
            file.Close();
        }
        return test::ReadFile(path);
    }
    test::TempDir dir;
};

TEST_F(Writers, CleanedSrtEntries) {
    EXPECT_EQ(Written([](SubsTextFile& f) { WriteSrtEntry(f, Entry(1, "Hello|World"), true, 0); }),
              "1\r\n00:00:01,000 --> 00:00:03,500\r\nHello\r\nWorld\r\n");
    EXPECT_EQ(Written([](SubsTextFile& f) { WriteSrtEntry(f, Entry(2, "<i>Hello</i>"), true, 0); }),
              "\r\n2\r\n00:00:01,000 --> 00:00:03,500\r\n<i>Hello</i>\r\n");
    // Double-byte characters whose second byte is "|" stay on their line.
    const std::pair<int, const char*> doubleBytes[] = {{128, "\x83\x7C"}, {136, "\xA1\x7C"}, {130, "\x88\x7C"}};
    for (const auto& [charset, character] : doubleBytes) {
        const std::string text = std::string(character) + "|x";
        EXPECT_EQ(Written([&](SubsTextFile& f) { WriteSrtEntry(f, Entry(1, text), false, charset); }),
                  "1\r\n00:00:01,000 --> 00:00:03,500\r\n" + std::string(character) + "\r\nx\r\n")
            << charset;
    }
}

TEST_F(Writers, StlEntriesAtBothFrameRates) {
    // Milliseconds become frames, rounded down: 500 ms is 12.5 frames at 25 fps and gives 12,
    // while at 30 fps it gives 15. The "|" stays as it is in STL. An italic tag in either letter
    // case is taken out and replaced by $Italic switches around the whole entry, even when it
    // covered only the first line; bold tags stay in the text.
    struct Case {
        std::string text;
        int32_t fps;
        const char* written;
    } cases[] = {
        {"Hello|World", 25, "00:00:01:00,00:00:03:12,Hello|World\r\n"},
        {"Hello|World", 30, "00:00:01:00,00:00:03:15,Hello|World\r\n"},
        {"<i>Hello</i>|World", 25, "$Italic = TRUE\r\n00:00:01:00,00:00:03:12,Hello|World\r\n$Italic = FALSE\r\n"},
        {"<I>Hello</i>|<b>World</b>", 25,
         "$Italic = TRUE\r\n00:00:01:00,00:00:03:12,Hello|<b>World</b>\r\n$Italic = FALSE\r\n"},
    };
    for (const Case& c : cases) {
        srtRecord entry = Entry(1, c.text);
        EXPECT_EQ(Written([&](SubsTextFile& f) { WriteStlEntry(f, entry, c.fps); }), c.written) << c.text;
    }
    // 999 ms is the last frame of its second.
    srtRecord late = Entry(1, "x");
    // 999 ms at 30 fps is 29.97 frames, written as 29. Rounding to the nearest would give 30, one
    // past the last frame number of a second. The hour and minute also differ from zero here, so a
    // mix-up of the time fields would show.
    late.endTime = {1, 2, 3, 999};
    EXPECT_EQ(Written([&](SubsTextFile& f) { WriteStlEntry(f, late, 30); }), "00:00:01:00,01:02:03:29,x\r\n");
}

TEST_F(Writers, StlHeader) {
    // All three style flags are on here and all are off in the default font further down, so both
    // TRUE and FALSE are covered for each of the three lines.
    const SubtitleFont font{"Arial Narrow", 36, 0xFFFFFF, true, true, true, 0};
    const std::string expected =
        "//Font select and font size\r\n"
        "$FontName       = Arial Narrow\r\n"
        "$FontSize       = 36\r\n"
        "\r\n"
        "//Character attributes (global)\r\n"
        "$Bold           = TRUE\r\n"
        "$UnderLined     = TRUE\r\n"
        "$Italic         = TRUE\r\n"
        "\r\n"
        "//Position Control\r\n"
        "$HorzAlign      = Center\r\n"
        "$VertAlign      = Bottom\r\n"
        "$XOffset        = 0\r\n"
        "$YOffset        = 15\r\n"
        "\r\n"
        "//Contrast Control\r\n"
        "$TextContrast           = 15\r\n"
        "$Outline1Contrast       = 8\r\n"
        "$Outline2Contrast       = 15\r\n"
        "$BackgroundContrast     = 0\r\n"
        "\r\n"
        "//Effects Control\r\n"
        "$ForceDisplay   = FALSE\r\n"
        "$FadeIn         = 0\r\n"
        "$FadeOut        = 0\r\n"
        "\r\n"
        "//Other Controls\r\n"
        "$TapeOffset          = FALSE\r\n"
        "//$SetFilePathToken  = <<:>>\r\n"
        "\r\n"
        "//Colors\r\n"
        "$ColorIndex1    = 0\r\n"
        "$ColorIndex2    = 0\r\n"
        "$ColorIndex3    = 2\r\n"
        "$ColorIndex4    = 0\r\n"
        "\r\n"
        "//Subtitles\r\n";
    EXPECT_EQ(Written([&](SubsTextFile& f) { WriteStlHeader(f, font); }), expected);
    // Only the lines that follow the font are searched for in this second header; the full layout
    // is already fixed by the comparison above.
    const std::string plain = Written([](SubsTextFile& f) { WriteStlHeader(f, SubtitleFont{}); });
    for (const char* line : {"$Bold           = FALSE\r\n", "$UnderLined     = FALSE\r\n", "$Italic         = FALSE\r\n",
                             "$FontName       = Arial\r\n", "$FontSize       = 32\r\n"})
        EXPECT_NE(plain.find(line), std::string::npos) << line;
}

TEST_F(Writers, SpuXml) {
    const std::string written = Written([](SubsTextFile& f) {
        SpuXmlHead(f);
        // The colour's bytes come out in reverse order: 0x0000FF is written as FF0000, and
        // 0xFF0000 in the next entry as 0000FF. Times use a dot before the milliseconds, unlike
        // the comma in SRT.
        f.Line(SpuXmlEntryLine(Entry(1, "x"), "/out/Movie/0001.png", 0x0000FF));
        // An ampersand or a quote in the folder name would break the XML attribute, so the path
        // must be escaped.
        f.Line(SpuXmlEntryLine(Entry(2, "x"), "/out/Tom & \"Jerry\"/0002.png", 0xFF0000));
        SpuXmlTail(f);
    });
    EXPECT_EQ(written,
              "<subpictures>\r\n"
              "   <stream>\r\n"
              "\t<spu start=\"00:00:01.000\" end=\"00:00:03.500\" image=\"/out/Movie/0001.png\" "
              "transparent=\"FF0000\" > </spu>\r\n"
              "\t<spu start=\"00:00:01.000\" end=\"00:00:03.500\" image=\"/out/Tom &amp; &quot;Jerry&quot;/0002.png\" "
              "transparent=\"0000FF\" > </spu>\r\n"
              "   </stream>\r\n"
              "</subpictures>\r\n");
}

TEST_F(Writers, TextsubXml) {
    TSubDef job;
    job.font = SubtitleFont{"Arial", 36, 0xFFFFFF, false, false, false, 204};
    job.bottomMargin = 29;
    job.width = 720;
    job.height = 480;
    const std::string out = dir.path().string() + "/";
    // Only the character set varies between the two runs below, so a difference in any other
    // attribute fails both of them.
    auto golden = [&](const std::string& charset) {
        return "<subpictures>\r\n"
               "   <stream>\r\n"
               "     <textsub filename=\"" + out + "Movie.srt\"\r\n"
               "        characterset=\"" + charset + "\"\r\n"
               "        fontsize=\"36.0\"\r\n"
               "        font=\"Arial\"\r\n"
               "        horizontal-alignment=\"center\"\r\n"
               "        vertical-alignment=\"bottom\"\r\n"
               "        left-margin=\"25\"\r\n"
               "        right-margin=\"25\"\r\n"
               "        top-margin=\"50\"\r\n"
               "        bottom-margin=\"29\"\r\n"
               "        movie-width=\"720\"\r\n"
               "        movie-height=\"480\"\r\n"
               "     />\r\n"
               "   </stream>\r\n"
               "</subpictures>\r\n";
    };
    std::string xmlPath;
    // A cleaned SRT in the code page of the font: the font's character set.
    test::WriteFile(dir.file("Movie.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
    // The movie path supplies just the base name: Movie.srt is looked up in the output folder and
    // Movie.XML is written beside it. The bytes CF F0 in that SRT cannot be UTF-8, since CF must
    // be followed by a continuation byte, so the font's character set 204 decides and gives
    // CP1251.
    WriteSpumuxTextsubXml("/movies/Movie.avi", out, job, xmlPath);
    EXPECT_EQ(xmlPath, dir.file("Movie.XML"));
    EXPECT_EQ(test::ReadFile(xmlPath), golden("CP1251"));
    // A cleaned SRT in UTF-8 is declared so, whatever the font says.
    test::WriteFile(dir.file("Movie.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xD0\x9F\xD1\x80\xD0\xB8\r\n");
    WriteSpumuxTextsubXml("/movies/Movie.avi", out, job, xmlPath);
    EXPECT_EQ(test::ReadFile(xmlPath), golden("UTF-8"));

    // xmlPath still holds the path of the run before, so an empty string here shows that a failed
    // write clears it.
    WriteSpumuxTextsubXml("/movies/Movie.avi", dir.file("missing") + "/", job, xmlPath);
    EXPECT_EQ(xmlPath, "");
}

TEST_F(Writers, SrtStyleFile) {
    // The style file takes the movie's name with its extension replaced: Movie.mpv gives
    // Movie.srt.style. Width and height end up in PlayResX and PlayResY, and the 50 in MarginV.
    ASSERT_TRUE(WriteSrtStyle(dir.file("Movie.mpv"), 720, 576, 50, SubtitleFont{}));
    const std::string head =
        "[Script Info]\r\n"
        "Collisions: Normal\r\n"
        "PlayResX: 720\r\n"
        "PlayResY: 576\r\n"
        "Timer: 100.0000\r\n"
        "[V4 Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, "
        "Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\r\n";
    EXPECT_EQ(test::ReadFile(dir.file("Movie.srt.style")),
              head + "Style: Default, Arial, 32 ,&Hffffff,&H00ffff,&H000000,&H000000,0,0,1,2,1,2,20,20,50,0,0\r\n");

    // Bold and italic carried over; the colour and underline are not.
    ASSERT_TRUE(WriteSrtStyle(dir.file("Movie.mpv"), 352, 240, 41,
                              SubtitleFont{"Arial Narrow", 36, 0x0000FF, true, true, true, 204}));
    // The second call writes to the same path, so this also shows that the old style file is
    // replaced. The head is reused from "Timer" on because only the two resolution lines before it
    // change. The font's 204 lands in the last field, Encoding.
    EXPECT_EQ(test::ReadFile(dir.file("Movie.srt.style")),
              "[Script Info]\r\nCollisions: Normal\r\nPlayResX: 352\r\nPlayResY: 240\r\n" +
                  head.substr(head.find("Timer")) +
                  "Style: Default, Arial Narrow, 36 ,&Hffffff,&H00ffff,&H000000,&H000000,1,1,1,2,1,2,20,20,41,0,204\r\n");

    // A folder that does not exist is reported as false; it is not created.
    EXPECT_FALSE(WriteSrtStyle(dir.file("missing/Movie.mpv"), 720, 576, 50, SubtitleFont{}));
}

TEST(CharsetNames, EverySetOfTheFontDialogHasItsOwnCodePage) {
    const std::pair<int, const char*> names[] = {
        {0, "CP1252"},   {1, "CP1252"},    {2, "CP1252"},   {77, "MACINTOSH"}, {128, "CP932"},  {129, "CP949"},
        {130, "CP1361"}, {134, "CP936"},   {136, "CP950"},  {161, "CP1253"},   {162, "CP1254"}, {163, "CP1258"},
        {177, "CP1255"}, {178, "CP1256"},  {186, "CP1257"}, {204, "CP1251"},   {222, "CP874"},  {238, "CP1250"},
        {255, "CP437"},  {3, "CP1252"},
    };
    for (const auto& [charset, name] : names) EXPECT_EQ(CharsetName(charset), name) << charset;
    // Only the symbol set, which has no code page of its own, is read as
    // the default one.
    for (const CharsetChoice& choice : CharsetChoices()) {
        if (choice.charset != 0 && choice.charset != 2) {
            EXPECT_NE(CharsetName(choice.charset), "CP1252") << choice.name;
        }
    }
}

TEST(SubtitleText, Utf8OrTheCodePageOfTheFont) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    for (const char* bad : {"Caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;

    EXPECT_EQ(DecodeSubtitleText("Caf\xC3\xA9", true, 204), QString::fromUtf8("Café"));
    EXPECT_EQ(DecodeSubtitleText("Caf\xE9 \x80", false, 0), QString::fromUtf8("Café €"));
    EXPECT_EQ(DecodeSubtitleText("\xCF\xF0\xE8", false, 204), QString::fromUtf8("При"));
    EXPECT_EQ(DecodeSubtitleText("\xE1\xE5", false, 161), QString::fromUtf8("αε"));
    // Double-byte code pages: a trail byte of "|" is part of its character.
    EXPECT_EQ(DecodeSubtitleText("\x83\x7C|x", false, 128), QString::fromUtf8("ポ|x"));
    EXPECT_EQ(DecodeSubtitleText("\xC7\xD1", false, 129), QString::fromUtf8("한"));
    EXPECT_EQ(DecodeSubtitleText("\xD6\xD0", false, 134), QString::fromUtf8("中"));
    EXPECT_EQ(DecodeSubtitleText("\xCA\xC7\xD1\xCA\xB4\xD5", false, 222), QString::fromUtf8("สวัสดี"));
    EXPECT_EQ(DecodeSubtitleText("\xD0" "e\x8A\x82", false, 130), QString::fromUtf8("한국"));
    EXPECT_EQ(DecodeSubtitleText("Caf\x82", false, 255), QString::fromUtf8("Café"));
    EXPECT_EQ(DecodeSubtitleText("Caf\x8E", false, 77), QString::fromUtf8("Café"));
    // A byte the code page leaves undefined.
    EXPECT_EQ(DecodeSubtitleText("a\x81" "b", false, 0), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
}

}  // namespace
}  // namespace kivo
