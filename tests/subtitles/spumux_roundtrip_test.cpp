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

TEST(SpumuxRoundTrip, TextSubtitlesInEveryCharacterSetTheControlFileNames) {
    // A cleaned SRT in the code page of the font's character set: spumux is
    // told that code page and renders the text itself.
    const std::string clip = PalClip();
    const std::pair<int, const char*> samples[] = {
        {0, "Caf\xE9"},    {128, "\x83\x7C"}, {129, "\xC7\xD1"}, {134, "\xD6\xD0"}, {136, "\xA4\xA4"},
        {161, "\xE1"},     {162, "\xFE"},      {163, "\xE0"},      {177, "\xE0"},      {178, "\xC7"},
        {186, "\xE0"},     {204, "\xCF"},      {238, "\xE8"},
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

}  // namespace
}  // namespace kivo
