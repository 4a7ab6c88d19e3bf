/*
 * Checks the AviSynth script that turns a movie record, the video settings and a few per-run
 * choices into the encoder's input. The first tests call VideoScriptLines directly and compare
 * either the whole script or the slice between two converter lines, which act as landmarks for the
 * frame rate and size blocks. The ScriptFiles tests then cover the file on disk and its optional
 * review in an editor. These take their settings from process-wide records, so the fixture sets
 * those before each test and restores the settings afterwards. The line order matters throughout,
 * since each filter works on the result of the one before.
 */
#include "engine/video_script.h"

#include "engine/run_tick.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/recording_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

using namespace kivo;

namespace {

using Lines = std::vector<std::string>;

// The folders end in a slash because file names are appended to them directly, as in
// "/out/clip.D2V".
const std::string P = "/prog/";
const std::string O = "/out/";
// The folder name contains a blank on purpose: the script must load dgdecode.dll from this same
// folder with the blank intact.
const std::string DG = "/opt/dg tools/dgindex";

const Lines Header = {
    "###############################################",
    "###### KIVO script for VIDEO transcoding ######",
    "## All the correct codecs must be installed ###",
    "###############################################",
};
// The golden scripts all load these two, but not always side by side: the noise plug-ins go
// between them, while the monitor and subtitle plug-ins follow the resize import.
const std::string Decomb = "loadplugin(\"/prog/avisynth plugins/decomb521.dll\")";
const std::string Resize = "Import(\"/prog/avisynth plugins/resize.avsi\")";

// Sets only the path, size and frame time in microseconds. The other fields keep their defaults,
// and a test that needs a flag such as isMpeg or interlaced sets it on the returned copy.
aviData Movie(const std::string& path, std::uint32_t w, std::uint32_t h, std::int32_t period) {
    aviData m;
    m.videoPath = path;
    m.info.width = w;
    m.info.height = h;
    m.info.frameTimeUs = period;
    return m;
}

videoRec Pal(int w = 720, int h = 576) {
    videoRec v;
    v.palOutput = true;
    v.outWidth = w;
    v.outHeight = h;
    return v;
}

// Builds on Pal so that the two differ only in the output standard and the default height.
videoRec Ntsc(int w = 720, int h = 480) {
    videoRec v = Pal(w, h);
    v.palOutput = false;
    return v;
}

Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

// Compares complete scripts, so a line that is added, dropped or moved fails the case. The movies
// and settings that need more than a size and a rate are prepared first, and the table then
// combines them with the choices.
TEST(VideoScript, GoldenScripts) {
    const std::string avi = "/films/My Movie.avi";
    aviData wmv = Movie("/films/clip.wmv", 720, 576, PalFrameTime);
    wmv.info.isWmv = true;
    aviData mpeg = Movie("/films/clip.mpg", 720, 576, PalFrameTime);
    mpeg.info.isMpeg = true;
    aviData interlaced = Movie(avi, 720, 576, PalFrameTime);
    interlaced.info.interlaced = true;
    // 640x480 is smaller than the output, so the case that uses it must also produce the resize
    // line.
    aviData subbed = Movie(avi, 640, 480, PalFrameTime);
    subbed.hasSubs = true;
    videoRec everything = Pal();
    everything.noiseReduction = true;
    everything.monitor = true;
    // Method 1 is Lanczos. The default of 0 gives BicubicResize, so this case shows that the
    // chosen filter name reaches DivxResize.
    everything.resizeMethod = 1;
    videoRec nr = Pal();
    nr.noiseReduction = true;

    struct Case {
        const char* name;
        aviData movie;
        videoRec video;
        VideoScriptChoices choices;
        Lines expected;
    };
    // In the interlaced case HEIGHT is 288, half of 576, because separateFields turns each frame
    // into two half-height fields. The noise filters then work on single fields, and weave joins
    // them into full frames again. The NTSC case starts from a 576-line movie, so it needs both
    // convertFPS and a resize to 480. In the last case the subtitles come after the borders, so
    // they are drawn on the finished picture and fade with it.
    const Case cases[] = {
        {"4:3 PAL AVI at the output size", Movie(avi, 720, 576, PalFrameTime), Pal(), {},
         Join({Header,
               {Decomb, Resize, "avisource(\"/films/My Movie.avi\",audio=false)", "WIDTH=720", "HEIGHT=576",
                "WIDESCREEN=0", "converttoyuy2()", "assumeFPS(25)", "converttoyv12()", "converttoyv12()"}})},
        {"the same with alternate and widescreen", Movie(avi, 720, 576, PalFrameTime), Pal(),
         {.wide = true, .alternate = true},
         Join({Header,
               {Decomb, Resize, "directshowsource(\"/films/My Movie.avi\",audio=false)", "WIDTH=720", "HEIGHT=576",
                "WIDESCREEN=1", "converttoyuy2()", "assumeFPS(25)", "converttoyv12()", "converttoyv12()"}})},
        {"WMV on NTSC: directshowsource with the output rate", wmv, Ntsc(), {},
         Join({Header,
               {Decomb, Resize, "directshowsource(\"/films/clip.wmv\", fps=29.97, convertfps=true,audio=false)",
                "WIDTH=720", "HEIGHT=480", "WIDESCREEN=0", "converttoyuy2()", "convertFPS(29.97)",
                "converttoyv12()", "BicubicResize(WIDTH,HEIGHT)", "converttoyv12()"}})},
        {"WMV with alternate still names the rate", wmv, Pal(), {.alternate = true},
         Join({Header,
               {Decomb, Resize, "directshowsource(\"/films/clip.wmv\", fps=25, convertfps=true,audio=false)",
                "WIDTH=720", "HEIGHT=576", "WIDESCREEN=0", "converttoyuy2()", "assumeFPS(25)", "converttoyv12()",
                "converttoyv12()"}})},
        {"MPEG through its project file, dgdecode beside dgindex", mpeg, Pal(), {},
         Join({Header,
               {Decomb, Resize, "loadplugin(\"/opt/dg tools/dgdecode.dll\")", "mpeg2source(\"/out/clip.D2V\")",
                "WIDTH=720", "HEIGHT=576", "WIDESCREEN=0", "converttoyuy2()", "assumeFPS(25)", "converttoyv12()",
                "converttoyv12()"}})},
        {"MPEG with alternate opens the movie itself", mpeg, Pal(), {.alternate = true},
         Join({Header,
               {Decomb, Resize, "directshowsource(\"/films/clip.mpg\",audio=false)", "WIDTH=720", "HEIGHT=576",
                "WIDESCREEN=0", "converttoyuy2()", "assumeFPS(25)", "converttoyv12()", "converttoyv12()"}})},
        {"interlaced: half height, fields around noise and size", interlaced, nr, {},
         Join({Header,
               {Decomb, "loadplugin(\"/prog/avisynth plugins/undot.dll\")",
                "loadplugin(\"/prog/avisynth plugins/Convolution3DYV12.dll\")", Resize,
                "avisource(\"/films/My Movie.avi\",audio=false)", "WIDTH=720", "HEIGHT=288", "WIDESCREEN=0",
                "converttoyuy2()", "assumeFPS(25)", "converttoyv12()", "separateFields", "undot()",
                "Convolution3d(0, 10, 17, 10, 13, 2.8, 0)", "weave", "converttoyv12()"}})},
        {"every option: plug-ins, letterbox by Lanczos, burnt-in subtitles, fade, monitor", subbed, everything,
         {.addBorders = true, .wide = true, .permanentSubs = true, .fade = true},
         Join({Header,
               {Decomb, "loadplugin(\"/prog/avisynth plugins/undot.dll\")",
                "loadplugin(\"/prog/avisynth plugins/Convolution3DYV12.dll\")", Resize,
                "loadplugin(\"/prog/avisynth plugins/avsmon25a.dll\")",
                "loadplugin(\"/prog/avisynth plugins/vsfilter.dll\")",
                "avisource(\"/films/My Movie.avi\",audio=false)", "WIDTH=720", "HEIGHT=576", "WIDESCREEN=1",
                "converttoyuy2()", "assumeFPS(25)", "converttoyv12()", "undot()",
                "Convolution3d(0, 10, 17, 10, 13, 2.8, 0)",
                "DivxResize(WIDTH,HEIGHT,0,\"LanczosResize\",WIDESCREEN)", "DivxBorders(HEIGHT,0)",
                "textsub(\"/out/My Movie.srt\")", "fadein(15)", "fadeout(15)", "monitorfilter",
                "converttoyv12()"}})},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the case name tells which script
    // differs.
    for (const Case& c : cases)
        EXPECT_EQ(VideoScriptLines(c.movie, c.video, O, P, DG, c.choices), c.expected) << c.name;
}

// The lines between converttoyuy2() and the first converttoyv12().
TEST(VideoScript, FrameRateLinesByOutputAndSource) {
    struct Case {
        bool pal;
        std::int32_t period;
        bool telecined;
        Lines expected;
    };
    // For PAL, telecined NTSC is first brought back to film: Telecide matches the fields and
    // Decimate drops one frame in five, so 29.97 fps becomes 23.976. assumeFPS(25) then plays
    // those frames about 4% faster without making new ones. Plain 29.97 fps material is too far
    // from 25 for that and goes through convertFPS. A frame time of 0 still gets assumeFPS(25) on
    // PAL but no rate line on NTSC.
    const Case cases[] = {
        {true, PalFrameTime, false, {"assumeFPS(25)"}},
        {true, FilmFrameTime, false, {"assumeFPS(25)"}},
        {true, NtscFrameTime, true,
         {"Telecide(order=0,guide=1, post=0)", "Decimate(cycle=5,mode=2,quality=3)", "assumeFPS(25)"}},
        {true, NtscFrameTime, false, {"convertFPS(25)"}},
        {true, 0, false, {"assumeFPS(25)"}},
        {false, NtscFrameTime, true, {"assumeFPS(29.97)"}},  // no inverse telecine on NTSC
        {false, PalFrameTime, false, {"convertFPS(29.97)"}},
        {false, FilmFrameTime, false, {"convertFPS(29.97)"}},
        {false, 0, false, {}},
    };
    for (const Case& c : cases) {
        // The source height follows the output standard, so the movie already has the output size
        // and only the rate varies between cases.
        aviData m = Movie("/f/m.avi", 720, c.pal ? 576 : 480, c.period);
        m.info.telecined = c.telecined;
        const Lines all = VideoScriptLines(m, c.pal ? Pal() : Ntsc(), O, P, DG, {});
        auto from = std::find(all.begin(), all.end(), "converttoyuy2()");
        // The search starts at the first landmark, so the end cannot lie before it. If
        // converttoyuy2() is missing, this search is empty too and the ASSERT stops the test
        // before from + 1 is formed.
        auto to = std::find(from, all.end(), "converttoyv12()");
        ASSERT_NE(to, all.end());
        EXPECT_EQ(Lines(from + 1, to), c.expected) << c.pal << " " << c.period << " " << c.telecined;
    }
}

// Pins how the movie's size, the border choice and the resize method decide the lines after the
// frame rate block.
TEST(VideoScript, SizeLinesByBordersResizeAndMethod) {
    struct Case {
        std::uint32_t width, height;
        bool addBorders;
        int method;
        Lines expected;
    };
    // Without borders the filter is called directly and stretches the picture to WIDTH by HEIGHT.
    // With borders the same filter name is handed to DivxResize, and DivxBorders follows. Each
    // part can drop out alone: at the output size only the borders remain, and an unknown method
    // loses its resize line but keeps the borders.
    const Case cases[] = {
        {720, 576, false, 0, {}},
        {720, 576, true, 0, {"DivxBorders(HEIGHT,0)"}},  // already at the output size
        {720, 480, false, 0, {"BicubicResize(WIDTH,HEIGHT)"}},
        {640, 576, false, 1, {"LanczosResize(WIDTH,HEIGHT)"}},
        {640, 352, true, 0, {"DivxResize(WIDTH,HEIGHT,0,\"BicubicResize\",WIDESCREEN)", "DivxBorders(HEIGHT,0)"}},
        {640, 480, false, 2, {}},                        // no such method: no resize line
        {640, 480, true, 2, {"DivxBorders(HEIGHT,0)"}},
    };
    for (const Case& c : cases) {
        videoRec v = Pal();
        v.resizeMethod = c.method;
        const Lines all = VideoScriptLines(Movie("/f/m.avi", c.width, c.height, PalFrameTime), v, O, P, DG,
                                           {.addBorders = c.addBorders});
        // Between the fps block's converttoyv12() and the final one.
        auto from = std::find(all.begin(), all.end(), "converttoyv12()");
        // Both converters are cut off, so a movie that needs no size line leaves an empty range.
        // The source is progressive with noise reduction off, so nothing else falls between them.
        EXPECT_EQ(Lines(from + 1, all.end() - 1), c.expected) << c.width << "x" << c.height << " " << c.method;
    }
}

// The choice alone loads the plug-in, while the textsub line also needs hasSubs on the movie,
// which is false here. The golden case with every option shows both together.
TEST(VideoScript, PermanentSubsWithoutEntriesLoadThePluginOnly) {
    const Lines all = VideoScriptLines(Movie("/f/m.avi", 720, 576, PalFrameTime), Pal(), O, P, DG,
                                       {.permanentSubs = true});
    EXPECT_NE(std::find(all.begin(), all.end(), "loadplugin(\"/prog/avisynth plugins/vsfilter.dll\")"), all.end());
    for (const std::string& line : all) EXPECT_EQ(line.find("textsub"), std::string::npos);
}

// Gives the file tests a temporary program folder and output folder, and a window that records
// questions and log lines and plays back prepared answers.
class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolderForTesting(prog.path().string() + "/");
        VideoSettings() = Pal();
        PathSettings().dgIndexExe = "/opt/dgindex";
        // WriteVideoScript reads the border choice from the run record, so each test starts with a
        // fresh one.
        Encoding() = encodeRec{};
    }
    void TearDown() override {
        // The runner goes first, so none installed by a review test is left for the next one. The
        // settings records are then returned to their defaults.
        SetProcessRunner(nullptr);
        SetProgramFolderForTesting("");
        VideoSettings() = videoRec{};
        PathSettings() = pathsRec{};
    }
    test::RecordingWindow window;
    test::TempDir prog;
    test::TempDir out;
};

// The choices are not passed in here but worked out from the settings, the movie and the run
// record. The test states by hand what they should come to and builds the expected text from that.
TEST_F(ScriptFiles, WriteVideoScriptWritesCrLfLinesFromTheRunState) {
    aviData movie = Movie("/films/film.avi", 640, 480, PalFrameTime);
    movie.info.aspect = 169;
    VideoSettings().wideOutput = true;  // EncodeWide for a 16:9 movie
    Encoding().addBorders = true;
    std::string avsPath;
    const std::string dir = out.path().string() + "/";
    WriteVideoScript(dir, movie, false, false, false, avsPath);
    EXPECT_EQ(avsPath, dir + "film.AVS");
    std::string expected;
    VideoScriptChoices choices;
    choices.addBorders = true;
    choices.wide = true;
    // VideoScriptLines returns lines without terminators. The file ends each one with CR LF,
    // including the last.
    for (const std::string& line : VideoScriptLines(movie, VideoSettings(), dir, prog.path().string() + "/",
                                                    "/opt/dgindex", choices))
        expected += line + "\r\n";
    EXPECT_EQ(test::ReadFile(avsPath), expected);
    // Both sides of the comparison come from VideoScriptLines, so equality alone would not show
    // that the wide and border choices had any effect. These two checks look for their traces in
    // the text.
    EXPECT_NE(expected.find("WIDESCREEN=1\r\nconverttoyuy2()"), std::string::npos);
    EXPECT_NE(expected.find("DivxBorders(HEIGHT,0)\r\n"), std::string::npos);
}

// The exception must carry the full path of the script, because its text is what tells the user
// which file failed.
TEST_F(ScriptFiles, AFolderThatCannotBeWrittenRaisesNamingTheFile) {
    std::string avsPath = "unchanged";
    try {
        WriteVideoScript("/nonexistent-kivo-folder/", Movie("/f/m.avi", 720, 576, PalFrameTime), false, false,
                         false, avsPath);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-kivo-folder/m.AVS"), std::string::npos) << e.what();
    }
    // The caller's path is assigned only on success, so after a failure it cannot point to a
    // script that does not exist.
    EXPECT_EQ(avsPath, "unchanged");
}

TEST_F(ScriptFiles, ReviewAskedOnceAndCancelOrTimeoutStartsNoEditor) {
    SetProcessRunner(std::make_unique<TExecute>());
    const aviData movie = Movie("/films/film.avi", 720, 576, PalFrameTime);
    // Answer 2 is Cancel, and only the first question gets it. The second call finds the list
    // empty and takes the default, as a timeout would.
    window.timedAnswers = {2};
    ReviewScript("/out/film.AVS", movie);
    ReviewScript("/out/film.AVS", movie);  // nobody answers: the default
    // Two calls give two questions, one for each. The ASSERT protects the index on the next line.
    ASSERT_EQ(window.timedQuestions.size(), 2u);
    const auto& q = window.timedQuestions[1];
    EXPECT_EQ(q.message, "film.avi\r\n\r\nEDIT GENERATED SCRIPT ?\r\n[/out/film.AVS]\r\n\r\n(timeout will cancel)");
    EXPECT_EQ(q.seconds, 60);
    EXPECT_TRUE(q.okButton && q.cancelButton);
    // The default equals Cancel, so leaving the question unanswered cannot open an editor and hold
    // up an unattended run.
    EXPECT_EQ(q.defaultResult, 2);
    EXPECT_TRUE(window.log.empty());
    // A handle of 0 on the newly installed runner shows that neither call started a process.
    EXPECT_EQ(ProcessRunner()->GetProcessHandle(), 0);
}

// Runs a real program as the editor, from a folder whose name contains a blank, to test the
// quoting of the command line and the wait together.
TEST_F(ScriptFiles, ReviewRunsTheEditorFromAFolderWithABlankAndWaitsForIt) {
    test::TempDir base;
    const std::string folder = base.path().string() + "/my programs/";
    std::filesystem::create_directories(folder);
    SetProgramFolderForTesting(folder);
    // An editor that takes its time, then saves a change.
    test::WriteFile(folder + "notepad", "#!/bin/sh\nsleep 1\necho 'edited()' >> \"$1\"\n");
    ::chmod((folder + "notepad").c_str(), 0755);
    SetProcessRunner(std::make_unique<TExecute>());
    const std::string script = out.file("film name.AVS");
    test::WriteFile(script, "converttoyv12()\r\n");
    // Answer 1 is OK, the only one of the three outcomes tested here that starts the editor.
    window.timedAnswers = {1};
    ReviewScript(script, Movie("/films/film name.avi", 720, 576, PalFrameTime));
    // The editor sleeps for a second before it appends its line, so the text is there only if
    // ReviewScript waited for it to end. The added line ends in a bare LF because echo wrote it:
    // the file is left as the editor saved it.
    EXPECT_EQ(test::ReadFile(script), "converttoyv12()\r\nedited()\n");
    EXPECT_EQ(window.logTexts, (Lines{"AVS script review activated.", "AVS script review concluded."}));
    // Program and script are quoted separately. Both paths contain blanks here, so without the
    // quotes each would split into several arguments.
    EXPECT_EQ(ProcessRunner()->Commandline(), "\"" + folder + "notepad\" \"" + script + "\"");
    EXPECT_EQ(ProcessRunner()->ShowWindowMode(), SW_MINIMIZE);
}
