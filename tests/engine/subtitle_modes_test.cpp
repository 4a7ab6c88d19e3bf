// Subtitle files as the web and other programs write them, in each subtitle
// mode as a run makes it: the rendered pictures and spumux's text subtitles
// multiplexed by spumux and read back with spuunmux, and the subtitles
// burnt into the picture by the frame server. Every mode shows each entry
// with the same lines, inside the picture.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <regex>

#include "framesrv/served_script.h"
#include "subtitles/subtitle_job.h"
#include "subtitles/subtitle_writers.h"
#include "support/fixtures.h"
#include "support/hq_subtitle_job.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

std::string PalMpeg() {
    return test::MakeClip("subtitles_pal.mpg", {"-f",   "lavfi", "-i",   "testsrc2=size=720x576:rate=25",
                                                "-f",   "lavfi", "-i",   "sine=frequency=440:sample_rate=48000",
                                                "-t",   "4",     "-c:v", "mpeg2video",
                                                "-b:v", "2M",    "-c:a", "mp2",
                                                "-b:a", "128k",  "-f",   "dvd"});
}

// Where a subtitle's ink lies on the picture.
struct Shown {
    int x = 0, y = 0, width = 0, height = 0;
};

// The subpictures spumux multiplexed from the folder's "Movie.XML", as
// spuunmux gives them back, in their order.
std::vector<Shown> Multiplexed(const fs::path& folder) {
    std::string said;
    const std::string dir = folder.string();
    EXPECT_EQ(test::RunProgram({"sh", "-c",
                                "cd '" + dir +
                                    "' && rm -rf back && mkdir back && VIDEO_FORMAT=PAL spumux -m dvd -s 0 "
                                    "Movie.XML < '" +
                                    PalMpeg() + "' > muxed.mpg && spuunmux -o back/sub muxed.mpg"},
                               &said),
              0)
        << said;
    std::vector<Shown> shown;
    const std::string xml = test::ReadFile(dir + "/back/sub.xml");
    const std::regex spu("<spu([^>]*)>");
    auto value = [](const std::string& attributes, const std::string& name) {
        std::smatch m;
        return std::regex_search(attributes, m, std::regex(name + "=\"([^\"]*)\"")) ? m[1].str() : std::string();
    };
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), spu); it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1];
        const QImage part(
            QString::fromStdString(dir + "/back/" + fs::path(value(attributes, "image")).filename().string()));
        shown.push_back({std::stoi(value(attributes, "xoffset")), std::stoi(value(attributes, "yoffset")), part.width(),
                         part.height()});
    }
    return shown;
}

// Where the subtitles burnt in changed the frame; height 0 when nowhere.
Shown Burnt(test::Pictures& plain, test::Pictures& burnt, uint32_t frame) {
    const framesrv::Picture a = plain.At(frame), b = burnt.At(frame);
    int top = -1, bottom = -1, left = 720, right = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(a.y.row(y)[x] - b.y.row(y)[x]) > 60) {
                if (top < 0) top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return top < 0 ? Shown{} : Shown{left, top, right - left + 1, bottom - top + 1};
}

// The lines a subtitle's ink stands for, at a line pitch of the mode's font.
int Lines(const Shown& s, int pitch) { return (s.height + pitch / 2) / pitch; }

std::string Utf16Be(const std::u16string& text) {
    std::string bytes = "\xFE\xFF";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

TEST(SubtitleModes, RealWorldFilesShowTheSameLinesInEveryMode) {
    // Entries at 0.5, 1.2 and 2.0 s, half a second each.
    const double starts[] = {0.5, 1.2, 2.0};
    struct Case {
        const char* what;
        std::string srt;
        std::vector<int> lines;  // of each entry
        int charset = 0;
    } cases[] = {
        {"UTF-8 after a byte-order mark, curly quotes, three lines",
         "\xEF\xBB\xBF"
         "1\r\n00:00:00,500 --> 00:00:01,000\r\n\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 it\xE2\x80\x99s"
         "\r\nCaf\xC3\xA9\r\n\r\n2\r\n00:00:01,200 --> 00:00:01,700\r\nOne\r\nTwo\r\nThree\r\n",
         {2, 3}},
        {"Central European code page",
         "1\r\n00:00:00,500 --> 00:00:01,000\r\n\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2\r\n\r\n"
         "2\r\n00:00:01,200 --> 00:00:01,700\r\n\xA3\xF3"
         "d\x9F\r\n\xE6ma\r\n",
         {1, 2},
         238},
        {"UTF-16 big-endian with LF alone and no line break at the end",
         Utf16Be(u"1\n00:00:00,500 --> 00:00:01,000\nCaf\u00E9\n\n2\n00:00:01,200 --> 00:00:01,700\n\u0414\u0430\nx"),
         {1, 2}},
        {"lines of blanks and tabs inside entries",
         "1\r\n00:00:00,500 --> 00:00:01,000\r\nTop\r\n   \r\nBottom\r\n\r\n"
         "2\r\n00:00:01,200 --> 00:00:01,700\r\nA\r\n\t\r\nB\r\n",
         {3, 3}},
        {"tags across lines, codes and entities",
         "1\r\n00:00:00,500 --> 00:00:01,000\r\n<i>Across\r\nlines</i>\r\n\r\n"
         "2\r\n00:00:01,200 --> 00:00:01,700\r\n{\\an8}<font color=red>Caf&#233; &amp; &lt;3</font>\r\n\r\n"
         "3\r\n00:00:02,000 --> 00:00:02,500\r\n<b>Unclosed <u>tags\r\n",
         {2, 1, 1}},
        {"braces and backslashes",
         "1\r\n00:00:00,500 --> 00:00:01,000\r\n{Laughs} Oh no\r\n\r\n"
         "2\r\n00:00:01,200 --> 00:00:01,700\r\nC:\\New\\now\r\n",
         {1, 1}},
    };
    // The same clip without subtitles, for the burnt-in frames to be set against.
    test::TempDir plainDir;
    const std::vector<std::string> source = {"avisource(\"" + test::PalAvi() + "\",audio=false)", "converttoyv12()"};
    std::vector<std::string> plainLines = test::ScriptHeader(true);
    plainLines.insert(plainLines.end(), source.begin(), source.end());
    test::WriteFile(plainDir.file("plain.AVS"), test::ScriptText(plainLines));
    test::RenderScript(plainDir.file("plain.AVS"), plainDir.file("plain.mkv"));
    test::Pictures plain(plainDir.file("plain.mkv"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir in, out;
        test::WriteFile(in.file("Movie.srt"), c.srt);
        TSubDef job = test::HqJob(in.file("Movie.avi"), out.path().string() + "/");
        job.font.charset = c.charset;
        job.mode = 0;
        ASSERT_EQ(ProcessSubtitles(job), static_cast<int32_t>(c.lines.size())) << GetSubsError();
        EXPECT_TRUE(job.warnings.empty()) << job.warnings.front();

        // spumux's text subtitles of the cleaned SRT, at the run's 32 points.
        std::string xmlPath;
        WriteSpumuxTextsubXml(in.file("Movie.avi"), out.path().string() + "/", job, xmlPath);
        ASSERT_FALSE(xmlPath.empty());
        const std::vector<Shown> text = Multiplexed(out.path());
        // The rendered pictures, at the 20 points a 32-point font renders at.
        job.mode = 2;
        ASSERT_EQ(SubsThread::Start(job)->Wait(), static_cast<int32_t>(c.lines.size()));
        ASSERT_EQ(GetSubsError(), "");
        const std::vector<Shown> rendered = Multiplexed(out.path());
        // Burnt in, with the style file the run writes beside the cleaned SRT.
        ASSERT_TRUE(WriteSrtStyle(out.file("Movie.mpv"), 720, 576, job.bottomMargin, job.font));
        std::vector<std::string> subsLines = test::ScriptHeader(true);
        subsLines.push_back("loadplugin(\"/opt/kivo/avisynth plugins/vsfilter.dll\")");
        subsLines.insert(subsLines.end(), source.begin(), source.end());
        subsLines.push_back("textsub(\"" + out.file("Movie.srt") + "\")");
        test::WriteFile(out.file("subs.AVS"), test::ScriptText(subsLines));
        test::RenderScript(out.file("subs.AVS"), out.file("subs.mkv"));
        test::Pictures burnt(out.file("subs.mkv"));

        ASSERT_EQ(text.size(), c.lines.size());
        ASSERT_EQ(rendered.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE("entry " + std::to_string(i + 1));
            const auto frame = static_cast<uint32_t>((starts[i] + 0.25) * 25);
            const Shown shown[] = {text[i], rendered[i], Burnt(plain, burnt, frame)};
            const int pitch[] = {39, 32, 32};
            const char* mode[] = {"text subtitles", "rendered pictures", "burnt in"};
            for (int m = 0; m < 3; ++m) {
                EXPECT_EQ(Lines(shown[m], pitch[m]), c.lines[i]) << mode[m] << ": " << shown[m].height << " rows";
                EXPECT_GE(shown[m].x, 0) << mode[m];
                EXPECT_LE(shown[m].x + shown[m].width, 720) << mode[m];
                EXPECT_GE(shown[m].y, 576 / 2) << mode[m];
                EXPECT_LE(shown[m].y + shown[m].height, 576) << mode[m];
            }
            // Between the entries the burnt-in picture is the plain one.
            EXPECT_EQ(Burnt(plain, burnt, static_cast<uint32_t>((starts[i] + 0.6) * 25)).height, 0);
        }
    }
}

}  // namespace
}  // namespace kivo
