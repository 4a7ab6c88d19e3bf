// The video script's lines served on clips made by ffmpeg: frame count,
// rate, size and field order of what comes out, and a property of the
// picture that shows each filter did its work.
#include <gtest/gtest.h>

#include <memory>

#include "framesrv/scan_measures.h"
#include "framesrv/served_script.h"
#include "support/fixtures.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"

namespace kivo::framesrv {
namespace {

using test::TempDir;

// The program folder the plug-in lines name: any folder does, nothing is read there.
const std::string P = "/opt/kivo/";

std::string Plugin(const std::string& file) { return "loadplugin(\"" + P + "avisynth plugins/" + file + "\")"; }
std::string Resize() { return "Import(\"" + P + "avisynth plugins/resize.avsi\")"; }

class VideoScript : public ::testing::Test {
protected:
    // Writes O + N + ".AVS" with the header lines and the given lines.
    std::string Write(const std::string& name, const std::vector<std::string>& lines) {
        std::vector<std::string> all = test::ScriptHeader(true);
        all.insert(all.end(), lines.begin(), lines.end());
        const std::string path = dir.file(name + ".AVS");
        test::WriteFile(path, test::ScriptText(all));
        return path;
    }
    // Renders the script; the output's properties.
    std::map<std::string, std::string> Render(const std::string& script, const std::string& out,
                                              ServedScript* served = nullptr) {
        test::RenderScript(script, dir.file(out), served);
        return test::ProbeStream(dir.file(out));
    }
    std::string Out(const std::string& name) { return dir.file(name); }
    TempDir dir;
};

double MeanAbsDifference(const Plane& a, const Plane& b) {
    if (a.width != b.width || a.height != b.height) return 1e9;
    return PlaneDifference(a, b);
}

int CombedFrames(const std::string& file, int frames) {
    test::Pictures pictures(file);
    int combed = 0;
    for (int i = 0; i < frames; ++i)
        if (IsCombed(pictures.At(static_cast<uint32_t>(i)).y)) ++combed;
    return combed;
}

TEST_F(VideoScript, PalMovieAtTheOutputSizePassesUnchanged) {
    const std::string movie = test::PalAvi();
    const std::string script =
        Write("pal", {Plugin("decomb521.dll"), Resize(), Plugin("avsmon25a.dll"),
                      "avisource(\"" + movie + "\",audio=false)", "WIDTH=720", "HEIGHT=576", "WIDESCREEN=0",
                      "converttoyuy2()", "assumeFPS(25)", "converttoyv12()", "monitorfilter", "converttoyv12()"});
    const auto out = Render(script, "pal.mkv");
    EXPECT_EQ(out.at("nb_read_packets"), "75");
    EXPECT_EQ(out.at("r_frame_rate"), "25/1");
    EXPECT_EQ(out.at("width"), "720");
    EXPECT_EQ(out.at("height"), "576");
    EXPECT_EQ(out.at("field_order"), "progressive");
    test::Pictures served(Out("pal.mkv")), source(movie);
    EXPECT_LT(MeanAbsDifference(served.At(40).y, source.At(40).y), 1.0);
}

TEST_F(VideoScript, FrameRateLinesGiveTheOutputStandardsRate) {
    struct Case {
        std::string name, movie, line, rate;
        int frames, tolerance;
    } cases[] = {
        {"film_on_pal", test::FilmAvi(), "assumeFPS(25)", "25/1", 72, 0},
        {"ntsc_on_pal", test::NtscAvi(), "convertFPS(25)", "25/1", 75, 1},
        {"pal_on_ntsc", test::PalAvi(), "convertFPS(29.97)", "30000/1001", 90, 1},
        {"film_on_ntsc", test::FilmAvi(), "convertFPS(29.97)", "30000/1001", 90, 1},
        {"ntsc_on_ntsc", test::NtscAvi(), "assumeFPS(29.97)", "30000/1001", 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script =
            Write(c.name, {Plugin("decomb521.dll"), Resize(), "avisource(\"" + c.movie + "\",audio=false)",
                           "converttoyuy2()", c.line, "converttoyv12()", "converttoyv12()"});
        const auto out = Render(script, c.name + ".mkv");
        EXPECT_EQ(out.at("r_frame_rate"), c.rate);
        EXPECT_NEAR(std::stoi(out.at("nb_read_packets")), c.frames, c.tolerance);
    }
}

TEST_F(VideoScript, TelecideAndDecimateGiveTheFilmFramesBack) {
    // The scripts always pass order=0; the fields are matched in the movie's
    // own order, which an AVI's stream does not tell: either must come out
    // clean.
    for (const bool topFirst : {true, false}) {
        SCOPED_TRACE(topFirst ? "top field first" : "bottom field first");
        const std::string movie = test::TelecinedAvi(topFirst);
        const std::string name = topFirst ? "telecined_tff" : "telecined_bff";
        const std::string script = Write(
            name, {Plugin("decomb521.dll"), Resize(), "avisource(\"" + movie + "\",audio=false)", "WIDTH=720",
                   "HEIGHT=576", "WIDESCREEN=0", "converttoyuy2()", "Telecide(order=0,guide=1, post=0)",
                   "Decimate(cycle=5,mode=2,quality=3)", "assumeFPS(25)", "converttoyv12()",
                   "BicubicResize(WIDTH,HEIGHT)", "converttoyv12()"});
        const auto out = Render(script, name + ".mkv");
        EXPECT_EQ(out.at("nb_read_packets"), "72");
        EXPECT_EQ(out.at("r_frame_rate"), "25/1");
        EXPECT_EQ(out.at("height"), "576");
        // Two frames in five of the movie mix fields of two film frames; none
        // of the matched frames does.
        EXPECT_GE(CombedFrames(movie, 90), 25);
        EXPECT_EQ(CombedFrames(Out(name + ".mkv"), 72), 0);
    }
}

TEST_F(VideoScript, ConvertFpsBlendsNeighbouringFrames) {
    // Black and white frames in turn: dropping or repeating frames keeps
    // them black or white, blending makes grey ones.
    const std::string script = Write("blend", {"avisource(\"" + test::FlashingAvi() + "\",audio=false)",
                                               "converttoyuy2()", "convertFPS(25)", "converttoyv12()"});
    Render(script, "blend.mkv");
    test::Pictures pictures(Out("blend.mkv"));
    int grey = 0;
    for (uint32_t i = 0; i < 50; ++i) {
        const double luma = test::MeanLuma(pictures.At(i), 0, 288);
        if (luma > 50 && luma < 200) ++grey;
    }
    EXPECT_GE(grey, 20);
}

TEST_F(VideoScript, InterlacedMovieIsFilteredFieldByField) {
    const std::string movie = test::InterlacedAvi();
    const std::string script =
        Write("interlaced",
              {Plugin("decomb521.dll"), Plugin("undot.dll"), Plugin("Convolution3DYV12.dll"), Resize(),
               "avisource(\"" + movie + "\",audio=false)", "WIDTH=704", "HEIGHT=288", "WIDESCREEN=0", "converttoyuy2()",
               "assumeFPS(25)", "converttoyv12()", "separateFields", "undot()",
               "Convolution3d(0, 10, 17, 10, 13, 2.8, 0)", "BicubicResize(WIDTH,HEIGHT)", "weave", "converttoyv12()"});
    ServedScript served;
    const auto out = Render(script, "interlaced.mkv", &served);
    EXPECT_EQ(out.at("nb_read_packets"), "75");
    EXPECT_EQ(out.at("r_frame_rate"), "25/1");
    EXPECT_EQ(out.at("width"), "704");
    EXPECT_EQ(out.at("height"), "576");
    // The movie's stream does not say its field order: the fields are split
    // and woven bottom first, the script language's default, and the
    // frames say so.
    ASSERT_TRUE(served.video);
    EXPECT_EQ(served.video->fieldOrder, FieldOrder::BottomFirst);
    EXPECT_EQ(out.at("field_order"), "bt");
    // Every field went back to its own lines: the frames are as combed as
    // the movie's (a resize of whole frames would have blurred the fields
    // into each other).
    const int source = CombedFrames(movie, 75);
    EXPECT_GE(source, 60);
    EXPECT_GE(CombedFrames(Out("interlaced.mkv"), 75), source - 5);
}

TEST_F(VideoScript, NoiseReductionSmoothsGrain) {
    const std::string movie = test::NoisyAvi();
    const std::string plain = Write("plain", {"avisource(\"" + movie + "\",audio=false)", "converttoyv12()"});
    const std::string reduced = Write(
        "reduced", {Plugin("undot.dll"), Plugin("Convolution3DYV12.dll"), "avisource(\"" + movie + "\",audio=false)",
                    "converttoyv12()", "undot()", "Convolution3d(0, 10, 17, 10, 13, 2.8, 0)", "converttoyv12()"});
    Render(plain, "plain.mkv");
    Render(reduced, "reduced.mkv");
    // Grain moves from frame to frame; the still picture under it does not.
    test::Pictures a(Out("plain.mkv")), b(Out("reduced.mkv"));
    const double before = PlaneDifference(a.At(20).y, a.At(21).y);
    const double after = PlaneDifference(b.At(20).y, b.At(21).y);
    EXPECT_LT(after, before * 0.7) << before << " -> " << after;
}

TEST_F(VideoScript, ResizeLinesGiveTheOutputSize) {
    struct Case {
        std::string line;
        int width, height;
    } cases[] = {{"BicubicResize(WIDTH,HEIGHT)", 720, 576}, {"LanczosResize(WIDTH,HEIGHT)", 704, 576}};
    const std::string movie = test::NtscAvi();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string name = c.line.substr(0, 7);
        const std::string script =
            Write(name, {"avisource(\"" + movie + "\",audio=false)", "WIDTH=" + std::to_string(c.width),
                         "HEIGHT=" + std::to_string(c.height), "converttoyv12()", c.line, "converttoyv12()"});
        const auto out = Render(script, name + ".mkv");
        EXPECT_EQ(out.at("width"), std::to_string(c.width));
        EXPECT_EQ(out.at("height"), std::to_string(c.height));
        // The same picture, only larger: the overall brightness stays.
        test::Pictures served(Out(name + ".mkv")), source(movie);
        EXPECT_NEAR(test::MeanLuma(served.At(10), 0, c.height), test::MeanLuma(source.At(10), 0, 480), 2.0);
    }
}

TEST_F(VideoScript, BordersLetterboxAWiderPicture) {
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        int border;  // lines of black above and below
    } cases[] = {
        {"wide_on_43",
         {"avisource(\"" + test::WideAvi() + "\",audio=false)", "WIDTH=720", "HEIGHT=576", "WIDESCREEN=0",
          "converttoyv12()", "DivxResize(WIDTH,HEIGHT,0,\"BicubicResize\",WIDESCREEN)", "DivxBorders(HEIGHT,0)",
          "converttoyv12()"},
         72},
        {"scope_on_169",
         {"avisource(\"" + test::ScopeAvi() + "\",audio=false)", "WIDTH=720", "HEIGHT=576", "WIDESCREEN=1",
          "converttoyv12()", "DivxResize(WIDTH,HEIGHT,0,\"LanczosResize\",WIDESCREEN)", "DivxBorders(HEIGHT,0)",
          "converttoyv12()"},
         72},
        // A 16:9 movie already at the output size gets only the borders
        // line; the borders the run announces are still there (fields
        // letterboxed one by one).
        {"wide_mpeg_at_size",
         {"directshowsource(\"" + test::InterlacedMpeg() + "\",audio=false)", "WIDTH=720", "HEIGHT=288", "WIDESCREEN=0",
          "converttoyv12()", "separateFields", "DivxBorders(HEIGHT,0)", "weave", "converttoyv12()"},
         72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {Resize()};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const auto out = Render(Write(c.name, lines), c.name + ".mkv");
        EXPECT_EQ(out.at("width"), "720");
        EXPECT_EQ(out.at("height"), "576");
        const Picture p = test::Pictures(Out(c.name + ".mkv")).At(10);
        EXPECT_LE(test::MeanLuma(p, 0, c.border - 2), 17.0);
        EXPECT_LE(test::MeanLuma(p, 576 - c.border + 2, 576), 17.0);
        EXPECT_GT(test::MeanLuma(p, c.border + 4, c.border + 40), 40.0);
        EXPECT_GT(test::MeanLuma(p, 576 - c.border - 40, 576 - c.border - 4), 40.0);
    }
}

// Burnt-in subtitles of the cleaned SRT `srt` on the PAL clip, with the
// style file as the subtitle writers make it; "subs.mkv" holds them and
// "plain.mkv" the same clip without.
class BurntInSubtitles : public VideoScript {
protected:
    void Burn(const std::string& srt) {
        const std::string movie = test::PalAvi();
        test::WriteFile(dir.file("pal.srt"), srt);
        test::WriteFile(dir.file("pal.srt.style"),
                        test::ScriptText({"[Script Info]", "Collisions: Normal", "PlayResX: 720", "PlayResY: 576",
                                          "Timer: 100.0000", "[V4 Styles]",
                                          "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                                          "TertiaryColour, BackColour, Bold, Italic, BorderStyle, Outline, Shadow, "
                                          "Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding",
                                          "Style: Default, Arial, 32 ,&Hffffff,&H00ffff,&H000000,&H000000,0,0,1,2,1,"
                                          "2,20,20,50,0,0"}));
        const std::vector<std::string> base = {"avisource(\"" + movie + "\",audio=false)", "converttoyv12()"};
        std::vector<std::string> subs = {Plugin("vsfilter.dll")};
        subs.insert(subs.end(), base.begin(), base.end());
        // The script names the cleaned subtitles "N.SRT"; their writer spells
        // them "N.srt", which a Windows file system takes for the same name.
        subs.push_back("textsub(\"" + dir.file("pal.SRT") + "\")");
        Render(Write("plain", base), "plain.mkv");
        const auto out = Render(Write("pal", subs), "subs.mkv");
        EXPECT_EQ(out.at("nb_read_packets"), "75");
        plain = std::make_unique<test::Pictures>(Out("plain.mkv"));
        burnt = std::make_unique<test::Pictures>(Out("subs.mkv"));
    }
    // How many pixels of rows top..bottom the subtitles changed in the frame.
    int Changed(uint32_t frame, int top, int bottom) {
        const Picture a = plain->At(frame), b = burnt->At(frame);
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 720; ++x)
                if (std::abs(a.y.row(y)[x] - b.y.row(y)[x]) > 60) ++n;
        return n;
    }
    // Where the subtitles changed the frame: the first and last row and column.
    struct Ink {
        int top = -1, bottom = -1, left = -1, right = -1;
    };
    Ink InkIn(uint32_t frame) {
        const Picture a = plain->At(frame), b = burnt->At(frame);
        Ink ink;
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x)
                if (std::abs(a.y.row(y)[x] - b.y.row(y)[x]) > 60) {
                    if (ink.top < 0) ink.top = y;
                    ink.bottom = y;
                    ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                }
        return ink;
    }
    std::unique_ptr<test::Pictures> plain, burnt;
};

TEST_F(BurntInSubtitles, ShowWhileTheyAreDue) {
    Burn("1\r\n00:00:00,500 --> 00:00:01,500\r\nHello <i>World</i>\r\n");
    // At 1 s the text stands above the bottom margin; at 2 s it is gone, and
    // the top of the picture is never touched.
    EXPECT_GT(Changed(25, 576 - 50 - 60, 576 - 40), 500);
    EXPECT_EQ(Changed(50, 0, 576), 0);
    EXPECT_EQ(Changed(25, 0, 300), 0);
}

TEST_F(BurntInSubtitles, ALineOfBlanksKeepsTheLinesAfterIt) {
    // The cleaned SRT keeps a line of blanks as a line of its entry, as the
    // rendered pictures and the text subtitles show it: the line after it
    // shows too, and the block stands three lines high.
    Burn("1\r\n00:00:00,500 --> 00:00:01,500\r\nTop line\r\n \t \r\nBottom line\r\n\r\n"
         "2\r\n00:00:02,000 --> 00:00:02,500\r\nBottom line\r\n");
    const Ink block = InkIn(25), one = InkIn(55);
    ASSERT_GE(one.top, 0) << "the one-line entry shows";
    EXPECT_NEAR(block.bottom, one.bottom, 3) << "the block ends at the bottom margin";
    const int line = one.bottom - one.top;
    EXPECT_GT(block.bottom - block.top, 2 * line + line / 2) << block.top << ".." << block.bottom;
}

TEST_F(BurntInSubtitles, BracesAndBackslashesAreText) {
    // The drawing takes braces for its codes and a backslash with a letter
    // for a line break or a hard space: in subtitle text they are text, as
    // the other subtitle modes show them.
    Burn("1\r\n00:00:00,500 --> 00:00:01,000\r\n{Laughs} Oh no\r\n\r\n"
         "2\r\n00:00:01,200 --> 00:00:01,700\r\n[Laughs] Oh no\r\n\r\n"
         "3\r\n00:00:02,000 --> 00:00:02,500\r\nC:\\New\\now\\hello \\{x\\}\r\n");
    const Ink braces = InkIn(18), brackets = InkIn(36), backslashes = InkIn(56);
    ASSERT_GE(brackets.top, 0);
    EXPECT_NEAR(braces.right - braces.left, brackets.right - brackets.left, 16)
        << braces.left << ".." << braces.right << " against " << brackets.left << ".." << brackets.right;
    ASSERT_GE(backslashes.top, 0);
    EXPECT_NEAR(backslashes.top, brackets.top, 4) << "one line";
    EXPECT_GT(backslashes.right - backslashes.left, brackets.right - brackets.left) << "every character shows";
}

TEST_F(VideoScript, FadesDarkenBothEndsWithoutChangingTheLength) {
    const std::string script = Write("fade", {"avisource(\"" + test::PalAvi() + "\",audio=false)", "converttoyv12()",
                                              "fadein(15)", "fadeout(15)", "converttoyv12()"});
    const auto out = Render(script, "fade.mkv");
    EXPECT_EQ(out.at("nb_read_packets"), "75");
    test::Pictures pictures(Out("fade.mkv"));
    const std::string plain = Write("plain", {"avisource(\"" + test::PalAvi() + "\",audio=false)", "converttoyv12()"});
    Render(plain, "plain.mkv");
    test::Pictures unfaded(Out("plain.mkv"));
    // Each fade reaches black: the first and the last frame are black (as
    // the script language's fades end), 15 frames at each end are darkened
    // and the frames next to them are untouched.
    EXPECT_LE(test::MeanLuma(pictures.At(0), 0, 576), 16.5);
    EXPECT_LE(test::MeanLuma(pictures.At(74), 0, 576), 16.5);
    for (const int f : {1, 14, 60, 73}) EXPECT_LT(test::MeanLuma(pictures.At(f), 0, 576), test::MeanLuma(unfaded.At(f), 0, 576) - 1) << f;
    for (const int f : {15, 59})
        EXPECT_NEAR(test::MeanLuma(pictures.At(f), 0, 576), test::MeanLuma(unfaded.At(f), 0, 576), 0.5) << f;
    EXPECT_GT(test::MeanLuma(pictures.At(37), 0, 576), 60.0);
    // Half way into the fade-in the picture is about half as bright.
    EXPECT_LT(test::MeanLuma(pictures.At(7), 0, 576), test::MeanLuma(pictures.At(37), 0, 576) * 0.8);
}

TEST_F(VideoScript, DirectShowSourceWithAndWithoutARate) {
    struct Case {
        std::string name, line, rate;
        int frames, tolerance;
    } cases[] = {
        // A WMV movie: converted to the output rate by its timestamps.
        {"wmv", "directshowsource(\"" + test::WmvClip() + "\", fps=29.97, convertfps=true,audio=false)", "30000/1001",
         60, 1},
        // The alternate method on an AVI: its own frames at its own rate.
        {"alternate", "directshowsource(\"" + test::PalAvi() + "\",audio=false)", "25/1", 75, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = Render(Write(c.name, {c.line, "converttoyv12()"}), c.name + ".mkv");
        EXPECT_EQ(out.at("r_frame_rate"), c.rate);
        EXPECT_NEAR(std::stoi(out.at("nb_read_packets")), c.frames, c.tolerance);
    }
}

}  // namespace
}  // namespace kivo::framesrv
