// The subtitle job's files in the real tools: an SRT beside a movie becomes
// the cleaned SRT, the STL script and the rendered pictures with their spumux
// file; spumux multiplexes them into a clip made by ffmpeg, and spuunmux
// reads back when and where each one shows.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <regex>

#include "support/hq_subtitle_job.h"
#include "subtitles/subtitle_encoding.h"
#include "subtitles/subtitle_job.h"
#include "support/fixtures.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

std::string PalClip() {
    return test::MakeClip("subtitles_pal.mpg",
                          {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000", "-t", "4", "-c:v", "mpeg2video", "-b:v", "2M",
                           "-c:a", "mp2", "-b:a", "128k", "-f", "dvd"});
}

// Runs a command line of the test's own through the shell (redirections).
int Shell(const std::string& line, std::string* output) { return test::RunProgram({"sh", "-c", line}, output); }

struct ShownSubpicture {
    double start = 0, end = 0;
    int x = 0, y = 0;
    std::string image;
};

// The <spu> elements of spuunmux's XML.
std::vector<ShownSubpicture> ReadBack(const std::string& xml) {
    std::vector<ShownSubpicture> shown;
    const std::regex spu("<spu([^>]*)>");
    const std::regex attribute("(\\w+)=\"([^\"]*)\"");
    auto seconds = [](const std::string& t) {
        int h = 0, m = 0;
        double s = 0;
        std::sscanf(t.c_str(), "%d:%d:%lf", &h, &m, &s);
        return h * 3600 + m * 60 + s;
    };
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), spu); it != std::sregex_iterator(); ++it) {
        ShownSubpicture s;
        const std::string attributes = (*it)[1];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             a != std::sregex_iterator(); ++a) {
            const std::string name = (*a)[1], value = (*a)[2];
            if (name == "start") s.start = seconds(value);
            if (name == "end") s.end = seconds(value);
            if (name == "xoffset") s.x = std::stoi(value);
            if (name == "yoffset") s.y = std::stoi(value);
            if (name == "image") s.image = value;
        }
        shown.push_back(s);
    }
    return shown;
}

TEST(SpumuxRoundTrip, RenderedSubtitlesAreMultiplexedWhereAndWhenTheyShow) {
    const std::string clip = PalClip();
    test::TempDir in, out;
    test::WriteFile(in.file("Movie.SRT"),
                    "\xEF\xBB\xBF" "1\r\n00:00:00,500 --> 00:00:01,500\r\nFirst line|and the second\r\n\r\n"
                    "2\r\n00:00:02,000 --> 00:00:03,200\r\n<i>Caf\xC3\xA9</i>\r\n\r\n\r\n");

    // As the stage machine runs them for HQ selectable subtitles.
    TSubDef job = test::HqJob(in.file("Movie.avi"), out.path().string() + "/");
    job.mode = 0;
    ASSERT_EQ(ProcessSubtitles(job), 2) << GetSubsError();
    job.mode = 1;
    ASSERT_EQ(ProcessSubtitles(job), 2) << GetSubsError();
    job.mode = 2;
    ASSERT_EQ(SubsThread::Start(job)->Wait(), 2);
    ASSERT_EQ(GetSubsError(), "");
    for (const char* name : {"Movie.srt", "Movie.stl", "Movie.XML", "Movie/0001.png", "Movie/0002.png"})
        EXPECT_TRUE(fs::exists(out.file(name))) << name;

    std::string said;
    const std::string muxed = out.file("muxed.mpg");
    ASSERT_EQ(Shell("cd '" + out.path().string() + "' && VIDEO_FORMAT=PAL spumux -m dvd -s 0 Movie.XML < '" + clip +
                        "' > muxed.mpg",
                    &said),
              0)
        << said;
    ASSERT_GT(fs::file_size(muxed), fs::file_size(clip));

    fs::create_directory(out.file("back"));
    said.clear();
    ASSERT_EQ(Shell("spuunmux -o '" + out.file("back/sub") + "' '" + muxed + "'", &said), 0) << said;
    const std::vector<ShownSubpicture> shown = ReadBack(test::ReadFile(out.file("back/sub.xml")));
    ASSERT_EQ(shown.size(), 2u) << test::ReadFile(out.file("back/sub.xml"));
    const double starts[] = {0.5, 2.0}, ends[] = {1.5, 3.2};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(shown[i].start, starts[i], 0.05) << i;
        EXPECT_NEAR(shown[i].end, ends[i], 0.05) << i;
        // spumux keeps only the lit part of a picture and says where it lies:
        // the lines sit centred above the bottom margin.
        const QImage part(QString::fromStdString(out.file("back/" + fs::path(shown[i].image).filename().string())));
        ASSERT_FALSE(part.isNull()) << shown[i].image;
        EXPECT_LE(shown[i].y + part.height(), 576 - 35 + 3) << i;
        EXPECT_GT(shown[i].y, 576 / 2) << i;
        EXPECT_NEAR(shown[i].x + part.width() / 2.0, 360, 4) << i;
    }
    // Two lines stand taller than one.
    EXPECT_LT(shown[0].y, shown[1].y);
}

// The text as Windows' "Unicode" files hold it, little-endian.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Subtitle files as they come from the web and from other programs, through
// the job as the stage machine runs it for HQ subtitles, spumux and
// spuunmux: every subtitle that should show does, when it should, inside
// the picture and, for long lines, inside its side margins.
TEST(SpumuxRoundTrip, RealWorldSubtitleFilesShowEverySubtitleInsideThePicture) {
    const std::string clip = PalClip();
    struct Case {
        const char* what;
        std::string srt;
        std::vector<double> starts;
        int charset = 0;
        int margin = 35;
    } cases[] = {
        {"times as other programs write them",
         "1\r\n0:00:00,5 --> 0:00:00,90\r\nOne\r\n\r\n2 \r\n00:00:01.000   -->  00:00:01.400 X1:10 X2:90\r\nTwo\r\n"
         "\r\n3\r\n00:00:01,50-->00:00:01,90\r\nThree\r\n",
         {0.5, 1.0, 1.5}},
        {"an entry that cannot be read between two that can",
         "1\r\n00:00:00,500 --> 00:00:01,000\r\nOne\r\n\r\n2\r\n00:00:01,200 -> 00:00:01,400\r\nLost\r\n\r\n"
         "3\r\n00:00:02,000 --> 00:00:02,500\r\nThree\r\n",
         {0.5, 2.0}},
        {"listed out of order",
         "1\r\n00:00:02,000 --> 00:00:02,500\r\nLast\r\n\r\n2\r\n00:00:00,500 --> 00:00:01,000\r\nFirst\r\n\r\n"
         "3\r\n00:00:01,200 --> 00:00:01,700\r\nSecond\r\n",
         {0.5, 1.2, 2.0}},
        {"tags, codes and entities",
         "1\r\n00:00:00,500 --> 00:00:01,000\r\n{\\an8}<font color=\"#ffff00\"><b>Tom &amp; Jerry</b></font>\r\n\r\n"
         "2\r\n00:00:01,200 --> 00:00:01,700\r\n<i>&quot;Hi&quot;</i>&nbsp;<u>there</u>\r\n",
         {0.5, 1.2}},
        {"a line far wider than the picture",
         "1\r\n00:00:00,500 --> 00:00:01,500\r\nThis subtitle line is much too long to fit on one line of a DVD "
         "picture, so it has to be broken\r\n",
         {0.5}},
        {"Thai in its code page", "1\r\n00:00:00,500 --> 00:00:01,000\r\n\xCA\xC7\xD1\xCA\xB4\xD5\r\n", {0.5}, 222},
        {"Korean Johab", "1\r\n00:00:00,500 --> 00:00:01,000\r\n\xD0" "e\x8A\x82\r\n", {0.5}, 130},
        {"OEM", "1\r\n00:00:00,500 --> 00:00:01,000\r\nCaf\x82\r\n", {0.5}, 255},
        {"UTF-16", Utf16Le(u"1\r\n00:00:00,500 --> 00:00:01,000\r\nCaf\u00E9 \u0414\u0430\r\n"), {0.5}},
        {"a bottom margin far below the picture's top", "1\r\n00:00:00,500 --> 00:00:01,000\r\nOne|Two\r\n", {0.5}, 0,
         999},
    };
    for (const Case& c : cases) {
        test::TempDir in, out;
        test::WriteFile(in.file("Movie.srt"), c.srt);
        TSubDef job = test::HqJob(in.file("Movie.avi"), out.path().string() + "/");
        job.font.charset = c.charset;
        job.bottomMargin = c.margin;
        job.mode = 0;
        ASSERT_GE(ProcessSubtitles(job), 1) << c.what << ": " << GetSubsError();
        job.mode = 2;
        ASSERT_GE(SubsThread::Start(job)->Wait(), 1) << c.what;
        ASSERT_EQ(GetSubsError(), "") << c.what;

        std::string said;
        ASSERT_EQ(Shell("cd '" + out.path().string() + "' && VIDEO_FORMAT=PAL spumux -m dvd -s 0 Movie.XML < '" + clip +
                            "' > muxed.mpg",
                        &said),
                  0)
            << c.what << ": " << said;
        fs::create_directory(out.file("back"));
        ASSERT_EQ(Shell("spuunmux -o '" + out.file("back/sub") + "' '" + out.file("muxed.mpg") + "'", &said), 0)
            << said;
        const std::vector<ShownSubpicture> shown = ReadBack(test::ReadFile(out.file("back/sub.xml")));
        ASSERT_EQ(shown.size(), c.starts.size()) << c.what;
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_NEAR(shown[i].start, c.starts[i], 0.05) << c.what << " " << i;
            const QImage part(
                QString::fromStdString(out.file("back/" + fs::path(shown[i].image).filename().string())));
            ASSERT_FALSE(part.isNull()) << c.what << ": subtitle " << i << " shows nothing";
            EXPECT_GE(shown[i].x, SubtitleSideMargin - job.outlineWidth) << c.what;
            EXPECT_LE(shown[i].x + part.width(), 720 - SubtitleSideMargin + job.outlineWidth) << c.what;
            EXPECT_GE(shown[i].y, 0) << c.what;
            EXPECT_LE(shown[i].y + part.height(), 576) << c.what;
        }
    }
}

TEST(SpumuxRoundTrip, TextSubtitlesInEveryCharacterSetTheControlFileNames) {
    // A cleaned SRT in the code page of the font's character set: spumux is
    // told that code page and renders the text itself.
    const std::string clip = PalClip();
    const std::pair<int, const char*> samples[] = {
        {0, "Caf\xE9"},    {128, "\x83\x7C"}, {129, "\xC7\xD1"}, {134, "\xD6\xD0"}, {136, "\xA4\xA4"},
        {161, "\xE1"},     {162, "\xFE"},      {163, "\xE0"},      {177, "\xE0"},      {178, "\xC7"},
        {186, "\xE0"},     {204, "\xCF"},      {238, "\xE8"},      {77, "Caf\x8E"},   {130, "\xD0" "e"},
        {222, "\xCA\xC7"}, {255, "Caf\x82"},
    };
    for (const auto& [charset, text] : samples) {
        test::TempDir out;
        TSubDef job;
        job.font = SubtitleFont{};
        job.font.charset = charset;
        job.width = 720;
        job.height = 576;
        job.bottomMargin = 35;
        test::WriteFile(out.file("Movie.srt"), std::string("1\r\n00:00:00,500 --> 00:00:01,500\r\n") + text + "\r\n");
        std::string xmlPath;
        WriteSpumuxTextsubXml("/movies/Movie.avi", out.path().string() + "/", job, xmlPath);
        ASSERT_EQ(xmlPath, out.file("Movie.XML"));
        std::string said;
        EXPECT_EQ(Shell("cd '" + out.path().string() + "' && VIDEO_FORMAT=PAL spumux -m dvd -s 0 Movie.XML < '" +
                            clip + "' > muxed.mpg",
                        &said),
                  0)
            << "charset " << charset << " (" << CharsetName(charset) << "): " << said;
        EXPECT_NE(said.find("1 subtitles added"), std::string::npos) << charset << ": " << said;
        // The face fontconfig answers for the font's name, not its default.
        EXPECT_NE(said.find("LiberationSans-Regular.ttf"), std::string::npos) << said;
    }
}

TEST(SpumuxRoundTrip, TextSubtitlesAtTheLargestFittingMarginShowEveryLine) {
    // spumux leaves out a text it would draw above its top margin: at the
    // margin a too large one is taken back to, two lines (one of them
    // broken by spumux) still show whole.
    const std::string clip = PalClip();
    for (const int size : {20, 32, 48}) {
        test::TempDir out;
        TSubDef job;
        job.font.size = size;
        job.width = 720;
        job.height = 576;
        job.bottomMargin = FittingTextBottomMargin(999, 576, job.font);
        test::WriteFile(out.file("Movie.srt"),
                        "1\r\n00:00:00,500 --> 00:00:01,500\r\nOne\r\nTwo\r\n\r\n2\r\n00:00:02,000 --> 00:00:03,000\r\n"
                        "This line of text is far too long to stand on one line of the picture\r\n");
        std::string xmlPath, said;
        WriteSpumuxTextsubXml("/movies/Movie.avi", out.path().string() + "/", job, xmlPath);
        ASSERT_EQ(Shell("cd '" + out.path().string() + "' && VIDEO_FORMAT=PAL spumux -m dvd -s 0 Movie.XML < '" +
                            clip + "' > muxed.mpg && mkdir back && spuunmux -o back/sub muxed.mpg",
                        &said),
                  0)
            << said;
        const std::vector<ShownSubpicture> shown = ReadBack(test::ReadFile(out.file("back/sub.xml")));
        ASSERT_EQ(shown.size(), 2u) << size;
        for (const ShownSubpicture& s : shown) {
            const QImage part(QString::fromStdString(out.file("back/" + fs::path(s.image).filename().string())));
            ASSERT_FALSE(part.isNull()) << size << ": a subtitle left out";
            // Two lines of the font.
            EXPECT_GT(part.height(), 2 * size) << size;
            EXPECT_GE(s.y, 0);
        }
    }
}

}  // namespace
}  // namespace kivo
