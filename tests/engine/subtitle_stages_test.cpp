// The subtitle stages of a movie with the real subtitle job on SRT files
// written by the test.
#include "engine/subtitle_stages.h"

#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "engine/start_and_cancel.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "platform/paths.h"
#include "subtitles/font_description.h"
#include "subtitles/subtitle_job.h"
#include "support/fixtures.h"
#include "support/listed_movie.h"
#include "support/recording_window.h"
#include "support/run_ticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace kivo;
namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

// Builds an SRT text in which entry i starts at second 2i and stays for half a second. Entry 30
// therefore runs from 00:01:00,000 to 00:01:00,500, and 3000 entries reach 01:40:00. A blank line
// closes an entry, and lines end in CR LF.
std::string Srt(int entries) {
    std::string text;
    for (int i = 1; i <= entries; ++i) {
        const int s = i * 2;
        char line[64];
        std::snprintf(line, sizeof line, "%02d:%02d:%02d,000 --> %02d:%02d:%02d,500", s / 3600, s / 60 % 60, s % 60,
                      s / 3600, s / 60 % 60, s % 60);
        text += std::to_string(i) + "\r\n" + line + "\r\nLine " + std::to_string(i) + "\r\n\r\n";
    }
    return text;
}

// Runs the subtitle stages by calling the timer's tick directly. No process runner is installed,
// since the tests stop before a stage that would need a tool.
class SubtitleStages : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"out", "films", "tools"}) fs::create_directories(root.path() / f);
        out = root.file("out") + "/";
        films = root.file("films") + "/";
        PathSettings().outputFolder = out;
        for (auto field : {&pathsRec::dgIndexExe, &pathsRec::videoEncoderExe, &pathsRec::ffmpegExe,
                           &pathsRec::dvdAuthorExe}) {
            // The four fields share one empty file: the start only wants the programs to exist.
            PathSettings().*field = root.file("tools") + "/tool";
            test::WriteFile(PathSettings().*field, "");
        }
        VideoSettings().palOutput = true;
        VideoSettings().outWidth = 720;
        VideoSettings().outHeight = 576;
        Options().hqSubtitles = false;
        test::ListMovie(1, films + "a.avi", 250, PalFrameTime);
        Movies().slots[1].info.durationMs = 10000;
        InstallStageBodies();
    }
    // A test that stopped at a failed assertion may leave the picture thread at work. It is ended
    // first, before the run is closed and the temporary folder goes away.
    void TearDown() override {
        CancelSubtitleRendering();
        EndRun();
    }
    // The button's start and the movie's first stage, then the subtitles.
    void BeginSubs() {
        btnEncodeClick();
        // A failed assertion leaves this helper but not the calling test, which then goes on and
        // fails at its own checks.
        ASSERT_TRUE(RunActive());
        Timer1Timer();
        ASSERT_EQ(Encoding().stage, esSubs);
        // Drops what the start and the first stage logged, so tests can compare the subtitle lines
        // from the beginning.
        window.logTexts.clear();
    }
    void TickUntil(std::uint8_t stage) { test::TickUntil(stage, 3000); }
    bool Logged(const std::string& text) const { return test::Logged(window, text); }

    test::RecordingWindow window;
    test::TempDir root;
    std::string out, films;
};

}  // namespace

TEST_F(SubtitleStages, ASingleEntryMakesTheMovieSubtitledInSelectableMode) {
    test::WriteFile(films + "a.srt", Srt(1));
    BeginSubs();
    // Without HQ rendering one tick does the whole job and moves straight on to esDispatch.
    Timer1Timer();
    EXPECT_EQ(Encoding().stage, esDispatch);
    EXPECT_TRUE(Movies().slots[1].hasSubs);
    EXPECT_EQ(window.logTexts, (Texts{"", "Starting SUBTITLES processing",
                                      "Using Font: " + FontDescription(Options().subtitleFont),
                                      "SRT format processed", "STL format processed"}));
    for (const char* file : {"a.srt", "a.stl", "a.XML"}) EXPECT_TRUE(fs::exists(out + file)) << file;
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(SubtitleStages, MissingOrUnreadableSubtitlesAreNoError) {
    struct Case {
        const char* srt;  // nullptr: no file
        int mode;
        Texts tail;
    };
    const Case cases[] = {
        {nullptr, 1,
         {"SRT format processed", "Creating SRT style file for permanent subs.", "Subtitle file not found: a.SRT"}},
        {"", 0, {"SRT format processed", "Subtitle file not found: a.SRT"}},  // a file without entries
        {"1\r\n00:00:01,000 -> 00:00:02,000\r\nx\r\n", 0,
         {"WARNING: Subtitle entry 1 at line 1 cannot be read; it is left out.", "SRT format processed",
          "WARNING: Invalid SRT input file."}},
    };
    for (const Case& c : cases) {
        fs::remove(films + "a.srt");
        if (c.srt) test::WriteFile(films + "a.srt", c.srt);
        Options().subtitleMode = c.mode;
        EndRun();
        BeginSubs();
        Timer1Timer();
        EXPECT_EQ(Encoding().stage, esDispatch) << c.mode;
        EXPECT_FALSE(Movies().slots[1].hasSubs);
        EXPECT_EQ(Texts(window.logTexts.end() - static_cast<long>(c.tail.size()), window.logTexts.end()), c.tail)
            << (c.srt ? c.srt : "no file");
        EXPECT_EQ(Encoding().errorCount, 0);
        EXPECT_TRUE(window.boxes.empty());
    }
    // Burnt-in subtitles keep their style file also without an SRT.
    EXPECT_TRUE(fs::exists(out + "a.srt.style"));
}

TEST_F(SubtitleStages, AnEntryLeftOutIsLoggedOnceAndTheOthersStay) {
    test::WriteFile(films + "a.srt", Srt(1) + "2\r\n00:00:09,000 -> 00:00:10,000\r\nx\r\n\r\n" + Srt(1));
    Options().hqSubtitles = true;
    BeginSubs();
    TickUntil(esDispatch);
    EXPECT_TRUE(Movies().slots[1].hasSubs);
    const std::string warning = "WARNING: Subtitle entry 2 at line 5 cannot be read; it is left out.";
    EXPECT_EQ(std::count(window.logTexts.begin(), window.logTexts.end(), warning), 1);
    EXPECT_EQ(Encoding().errorCount, 0);
}

TEST_F(SubtitleStages, ACleanedCopyThatCannotBeWrittenIsASubsErrorNotAMissingFile) {
    // A folder under the cleaned copy's name: the SRT is there, its copy
    // cannot be made, and the movie would lose its subtitles.
    test::WriteFile(films + "a.srt", Srt(2));
    fs::create_directories(out + "a.srt");
    BeginSubs();
    Timer1Timer();
    const std::string error = "SUBS ERROR: Error creating output subtitles file " + out + "a.srt";
    EXPECT_TRUE(Logged(error));
    EXPECT_FALSE(Logged("Subtitle file not found: a.SRT"));
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, error);
    EXPECT_FALSE(Movies().slots[1].hasSubs);
    EXPECT_EQ(Encoding().stage, esFinish);
}

TEST_F(SubtitleStages, HqSubtitlesRenderOnTheirThreadWhileTheTicksWait) {
    test::WriteFile(films + "a.srt", Srt(30));
    Options().hqSubtitles = true;
    BeginSubs();
    // This tick starts the picture thread and returns; later ticks stay in esWaitSubs until the
    // thread is done.
    Timer1Timer();
    EXPECT_EQ(Encoding().stage, esWaitSubs);
    EXPECT_TRUE(Logged("Starting HQ Subtitles rendering"));
    EXPECT_TRUE(Logged("Outline level = 3 ; Character spacing = 2"));
    TickUntil(esDispatch);
    EXPECT_EQ(Encoding().stage, esDispatch);
    EXPECT_EQ(window.logTexts.back(), "HQ Subtitles rendering completed");
    EXPECT_EQ(window.progress.back(), 0);
    // Pictures carry the entry's number in four digits, so this is the last of the 30.
    EXPECT_TRUE(fs::exists(out + "a/0030.png"));
    EXPECT_EQ(Encoding().errorCount, 0);
}

TEST_F(SubtitleStages, AFailedScriptStepIsASubsError) {
    // The STL script cannot be created: no picture thread, the error text
    // the job left is reported by the wait.
    test::WriteFile(films + "a.srt", Srt(2));
    // A folder under the script's name makes creating the file fail.
    fs::create_directories(out + "a.stl");
    Options().hqSubtitles = true;
    BeginSubs();
    Timer1Timer();
    EXPECT_EQ(Encoding().stage, esWaitSubs);
    // The wait finds no thread running but an error text, shows it in a box and ends the run.
    Timer1Timer();
    const std::string error = "SUBS ERROR: Error creating output subtitles file " + out + "a.stl";
    EXPECT_TRUE(Logged(error));
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, error);
    EXPECT_EQ(Encoding().stage, esFinish);
}

TEST_F(SubtitleStages, ACancelWhileRenderingWaitsForTheThread) {
    // Enough entries to keep the thread busy until the cancel; the missing last picture below
    // proves that it was stopped early.
    test::WriteFile(films + "a.srt", Srt(3000));
    Options().hqSubtitles = true;
    BeginSubs();
    Timer1Timer();
    ASSERT_EQ(Encoding().stage, esWaitSubs);
    window.boxAnswers = {MsgResult::Yes};
    btnEncodeClick();
    EXPECT_FALSE(RunActive());
    // The handle is already gone when the click returns, so the cancel has waited for the thread
    // rather than just signalling it.
    EXPECT_EQ(SubtitleJob().threadHandle, nullptr);
    EXPECT_EQ(GetSubsError(), "Subtitles Rendering Cancelled!");
    EXPECT_EQ(window.progress.back(), 0);
    EXPECT_FALSE(fs::exists(out + "a/3000.png"));
}

TEST_F(SubtitleStages, ABottomMarginThatIsNoNumberEndsTheRun) {
    // The margin is kept as text and converted in the subtitle stage, even with no SRT there. The
    // conversion error does not leave the tick: it is logged and the run goes to esFinish.
    Options().subtitleMargin = "3x";
    BeginSubs();
    Timer1Timer();
    EXPECT_TRUE(Logged("'3x' is not a valid integer value"));
    EXPECT_EQ(Encoding().stage, esFinish);
}

TEST_F(SubtitleStages, ABottomMarginOffThePictureIsKeptInsideWithOneWarning) {
    test::WriteFile(films + "a.srt", Srt(3));
    Options().subtitleMargin = "999";
    const std::string warning = "WARNING: Bottom margin 999 puts subtitles off the picture: they are kept inside it.";
    const std::string fitting = std::to_string(FittingTextBottomMargin(999, 576, Options().subtitleFont));
    struct Case {
        int mode;
        bool hq;
        std::string file, told;  // where the margin is told, and how
    } cases[] = {
        {0, false, "a.XML", "bottom-margin=\"" + fitting + "\""},
        {0, true, "", ""},  // the pictures keep their text inside themselves
        {1, false, "a.srt.style", ",20,20," + fitting + ",0,"},
    };
    for (const Case& c : cases) {
        Options().subtitleMode = c.mode;
        Options().hqSubtitles = c.hq;
        EndRun();
        BeginSubs();
        TickUntil(esDispatch);
        EXPECT_EQ(std::count(window.logTexts.begin(), window.logTexts.end(), warning), 1) << c.mode << c.hq;
        EXPECT_EQ(Encoding().errorCount, 0);
        if (!c.file.empty()) {
            EXPECT_NE(test::ReadFile(out + c.file).find(c.told), std::string::npos) << test::ReadFile(out + c.file);
        }
    }
    // A margin that fits is told as it is, without a word.
    Options().subtitleMode = 0;
    Options().hqSubtitles = false;
    Options().subtitleMargin = "35";
    EndRun();
    BeginSubs();
    TickUntil(esDispatch);
    EXPECT_EQ(std::count(window.logTexts.begin(), window.logTexts.end(), warning), 0);
    EXPECT_NE(test::ReadFile(out + "a.XML").find("bottom-margin=\"35\""), std::string::npos);
}
