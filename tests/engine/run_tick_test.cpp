#include "engine/run_tick.h"

#include "foundation/window_bridge.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/recording_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace kivo;

namespace {

// The fixture has the same name as the program's Tick(), which is why the tests write kivo::Tick()
// for the tick state.
class Tick : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindow(&window);
        ClearStageBodies();
        // Both records outlive a test, so a stage or tick number left by the last one would change
        // which body runs and when progress is refreshed.
        Encoding() = encodeRec{};
        kivo::Tick() = TickState{};
        // The last stage gets a body by default, since errors lead there. It clears the error
        // count and ends the run, so one more tick is enough to finish.
        SetStageBody(esFinish, [this](encodeRec& run) {
            ran.push_back(esFinish);
            run.errorCount = 0;
            EndRun();
        });
    }
    // The bodies hold a pointer to this fixture and have to go before it does. EndRun still
    // switches the window's timer off, so the window is detached last.
    void TearDown() override {
        ClearStageBodies();
        EndRun();
        SetWindow(nullptr);
    }
    void Body(EncodeStage s, std::function<void(encodeRec&)> f) {
        // Wraps the test's body so that the stage is noted before it acts, even if it throws. The
        // function is captured by value because it is called long after Body has returned.
        SetStageBody(s, [this, s, f](encodeRec& run) {
            ran.push_back(s);
            f(run);
        });
    }
    test::RecordingWindow window;
    std::vector<int> ran;
};

}  // namespace

TEST_F(Tick, StagesRunOnePerTickAndStageZeroBetweenMoviesIsStillARun) {
    int movies = 0;
    // The bodies move the run record they are given: the program's own.
    Body(esStart, [](encodeRec& run) { run.stage = esNextMovie; });
    // The counter is 1 on the first pass, which leads back to esStart, and 2 on the second, which
    // leads to esFinish. That gives the five ticks counted below.
    Body(esNextMovie, [&](encodeRec& run) { run.stage = ++movies < 2 ? esStart : esFinish; });
    BeginRun();
    EXPECT_TRUE(window.timerOn);
    EXPECT_TRUE(RunActive());
    Timer1Timer();
    Timer1Timer();
    EXPECT_EQ(Encoding().stage, esStart);  // the second movie's first stage
    EXPECT_TRUE(RunActive());
    Timer1Timer();
    Timer1Timer();
    EXPECT_TRUE(RunActive());
    Timer1Timer();
    EXPECT_EQ(ran, (std::vector<int>{esStart, esNextMovie, esStart, esNextMovie, esFinish}));
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(window.timerOn);
    EXPECT_EQ(kivo::Tick().TimerTicks, 5u);
}

TEST_F(Tick, TheNextTickIsAskedForAtOnceWhenAStageMovesOnAndWhenItsToolEnds) {
    SetProcessRunner(std::make_unique<TExecute>());
    bool analysed = false;
    Body(esStart, [](encodeRec& run) { run.stage = esDispatch; });
    Body(esDispatch, [&](encodeRec& run) {
        if (analysed) run.stage = esVideo;
    });
    Body(esVideo, [](encodeRec& run) {
        RunTool("/bin/sleep", "30", false);
        run.stage = esWaitVideo;
    });
    Body(esWaitVideo, [](encodeRec& run) {
        if (!ProcessRunner()->IsActive()) run.stage = esFinish;
    });
    BeginRun();
    auto tick = [&] {
        window.tickRequests.clear();
        Timer1Timer();
        return window.tickRequests;
    };
    using Asked = std::vector<std::string>;
    EXPECT_EQ(tick(), Asked{"now"});  // esStart moved on
    EXPECT_EQ(tick(), Asked{});       // esDispatch waits for an analysis, not for a tool
    analysed = true;
    EXPECT_EQ(tick(), Asked{"now"});
    EXPECT_EQ(tick(), Asked{"now"});  // esVideo started its tool and moved on
    EXPECT_EQ(tick(), Asked{"when ended"});
    EXPECT_EQ(window.tickWatchFd, ProcessRunner()->GetProcessHandle());
    EXPECT_EQ(tick(), Asked{"when ended"});  // the window keeps one watch; asking again is harmless
    ProcessRunner()->Terminate(0);
    for (int i = 0; i < 500 && ProcessRunner()->IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(tick(), Asked{"now"});  // esWaitVideo judged the ended tool
    kivo::Tick().TimerBusy = true;    // a tick turned away asks for nothing
    EXPECT_EQ(tick(), Asked{});
    kivo::Tick().TimerBusy = false;
    EXPECT_EQ(tick(), Asked{});  // esFinish ended the run
    EXPECT_FALSE(RunActive());
    EXPECT_EQ(ran, (std::vector<int>{esStart, esDispatch, esDispatch, esVideo, esWaitVideo, esWaitVideo, esWaitVideo,
                                     esFinish}));

    // An error sends a waiting stage to esFinish: that, too, is a move on.
    window.tickRequests.clear();
    Body(esDispatch, [](encodeRec&) { CountError(); });
    BeginRun();
    Encoding().stage = esDispatch;
    EXPECT_EQ(tick(), Asked{"now"});
    EXPECT_EQ(Encoding().stage, esFinish);
    SetProcessRunner(nullptr);
}

TEST_F(Tick, AnErrorOverridesTheChosenStageAndATickDuringABoxDoesNothing) {
    Body(esWaitVideo, [](encodeRec& run) {
        ErrorBox("VIDEO ENCODING ERROR");
        CountError();
        run.stage = esDemux;  // the retry failed; the body goes on to the audio
    });
    // A body that does nothing still gets noted in `ran`, so a wrong move to esDemux would be
    // seen.
    Body(esDemux, [](encodeRec&) {});
    int nestedTicks = 0;
    window.onBox = [&] {
        ++nestedTicks;
        Timer1Timer();  // the timer fires while the box is open
    };
    BeginRun();
    Encoding().stage = esWaitVideo;
    Timer1Timer();
    EXPECT_EQ(nestedTicks, 1);
    EXPECT_EQ(kivo::Tick().TimerTicks, 1u);  // the nested tick did not pass the guard
    EXPECT_FALSE(kivo::Tick().TimerBusy);
    EXPECT_EQ(Encoding().stage, esFinish);
    Timer1Timer();
    EXPECT_EQ(ran, (std::vector<int>{esWaitVideo, esFinish}));
}

TEST_F(Tick, AnExceptionIsLoggedCountedAndEndsTheRun) {
    Body(esVideo, [](encodeRec&) { throw std::runtime_error("Unable to write to /ro/movie.AVS"); });
    BeginRun();
    Encoding().stage = esVideo;
    Timer1Timer();
    ASSERT_EQ(window.log.size(), 1u);
    EXPECT_EQ(window.logTexts.at(0), "Unable to write to /ro/movie.AVS");
    EXPECT_EQ(Encoding().errorCount, 1);
    EXPECT_EQ(Encoding().stage, esFinish);
    // The guard must be released even when a body throws; otherwise the next tick would do nothing
    // and the run could not reach its end.
    EXPECT_FALSE(kivo::Tick().TimerBusy);
    Timer1Timer();
    EXPECT_FALSE(RunActive());
}

TEST_F(Tick, AStageAboveTheLastHasNoBody) {
    BeginRun();
    // Put past the last stage by hand. The tick must neither call a body nor change the stage.
    Encoding().stage = 23;
    Timer1Timer();
    EXPECT_EQ(Encoding().stage, 23);
    EXPECT_TRUE(ran.empty());
}

TEST_F(Tick, ACancelInsideAProgressUpdateStaysCancelled) {
    test::TempDir dir;
    test::WriteFile(dir.file("a.MPG"), std::string(4096, 'x'));
    Body(esWaitMux, [&](encodeRec&) {
        // The counted error would send the run to esFinish after the body. The cancel arrives
        // inside the same tick and must win, leaving the stage at esStart.
        CountError();
        ProgressFromSize(dir.file("a.MPG"), true, 8);
    });
    window.onEvents = [] { EndRun(); };  // the Encode button's cancel, handled inside the tick
    BeginRun();
    Encoding().stage = esWaitMux;
    kivo::Tick().TimerTicks = 4;  // this tick refreshes progress
    Timer1Timer();
    // 4096 bytes are 4 KB, half of the 8 KB expected.
    EXPECT_EQ(window.progress, std::vector<int>{50});
    EXPECT_EQ(Encoding().stage, esStart);
    EXPECT_FALSE(RunActive());
}

TEST_F(Tick, ProgressFromSizeRules) {
    test::TempDir dir;
    test::WriteFile(dir.file("f"), std::string(3 * 1024, 'x'));
    test::WriteFile(dir.file("g"), std::string(2 * 1024, 'x'));
    struct Case {
        std::uint32_t ticks;
        std::string path;
        bool isFile;
        std::uint32_t expectedKB;
        std::vector<int> progress;
        int events;
    };
    // Progress is refreshed on ticks divisible by 5. The share is size over expected size: 3 of 6
    // KB gives 50, 3 of 1 KB is held at 100, and a missing file counts as 0 KB.
    const Case cases[] = {
        {5, dir.file("f"), true, 6, {50}, 1},
        {6, dir.file("f"), true, 6, {}, 0},     // not a fifth tick
        {10, dir.file("f"), true, 0, {}, 0},    // nothing expected: the bar stays
        {10, dir.file("f"), true, 1, {100}, 1}, // more than expected: 100
        {10, dir.path().string() + "/", false, 10, {50}, 1},  // a folder: 3 + 2 KB
        {10, dir.file("missing"), true, 10, {0}, 1},
    };
    for (const auto& c : cases) {
        window.progress.clear();
        window.events = 0;
        kivo::Tick().TimerTicks = c.ticks;
        ProgressFromSize(c.path, c.isFile, c.expectedKB);
        EXPECT_EQ(window.progress, c.progress) << c.path << " " << c.expectedKB;
        EXPECT_EQ(window.events, c.events) << c.path << " " << c.expectedKB;
    }
}

TEST_F(Tick, ProgressFromConsoleReadsSecondsAndClockTimes) {
    struct Case {
        std::string row;
        std::int32_t seconds;
        std::vector<int> progress;
    };
    // A clock time is turned into seconds without its fraction: 00:01:23.45 is 83, half of 166. An
    // unreadable or negative time gives 0, but an empty row leaves the bar alone.
    const Case cases[] = {
        {"size=  100kB time=10.00 bitrate=128.0kbits/s", 100, {10}},
        {"size=  100kB time=00:01:23.45 bitrate=128.0kbits/s", 166, {50}},
        {"frame= 2 time=01:00:00.00 x", 7200, {50}},
        {"size= 1kB time=00:02:00.00 x", 100, {}},  // above 100 %: the bar stays
        {"size= 1kB time=00:00:50.00 x", 0, {}},    // no duration: no division
        {"size= 1kB time=N/A bitrate=N/A", 100, {0}},
        {"no time here.", 100, {0}},
        {"size= 1kB time=-00:00:01.00 x", 100, {0}},
        {"", 100, {}},
    };
    kivo::Tick().TimerTicks = 10;
    for (const auto& c : cases) {
        window.progress.clear();
        ProgressFromConsole(c.row, "time=", ".", 0, c.seconds);
        EXPECT_EQ(window.progress, c.progress) << c.row;
    }
    window.progress.clear();
    kivo::Tick().TimerTicks = 11;
    ProgressFromConsole(cases[0].row, "time=", ".", 0, 100);
    EXPECT_TRUE(window.progress.empty());
}

TEST_F(Tick, SharedConventions) {
    // Two blanks follow the quoted path: one is put in by the function, the other begins the
    // arguments.
    EXPECT_EQ(ToolCommandLine("/usr/bin/ffmpeg", " -y -i x"), "\"/usr/bin/ffmpeg\"  -y -i x");
    EXPECT_EQ(ExpectedStreamKB(4500, 7201), 4050562u);  // 4500 / 8 x 7201 = 4050562.5
    EXPECT_EQ(ExpectedStreamKB(0, 100), 0u);
    EXPECT_EQ(ExpectedStreamKB(9800, 4000000), 4294967295u);  // beyond 32 bits: the largest value
    // The warning limit is 85 % of this, 850 KB: 849 is below it and warns, 850 is not and stays
    // silent.
    Encoding().expectedKB = 1000;
    LogSizeLine(849);
    WarnBelow85(849, "WARNING: small");
    WarnBelow85(850, "WARNING: not logged");
    ASSERT_EQ(window.log.size(), 2u);
    EXPECT_EQ(window.logTexts.at(0), "Encoded size = 849 KB (expected 1000 KB)");
    EXPECT_EQ(window.logTexts.at(1), "WARNING: small");
}

TEST_F(Tick, ToolAndBatchRunsGoThroughTheProcessRunner) {
    SetProgramFolderForTesting(test::BinDir() + "/");
    test::TempDir dir;
    SetProcessRunner(std::make_unique<TExecute>());
    RunTool("/bin/sh", " -c \"echo ran\"", true);
    EXPECT_EQ(window.logTexts.at(0), "\"/bin/sh\"  -c \"echo ran\"");
    // Waits at most 5 seconds. The runner is shared, so one command has to end before the next is
    // started.
    for (int i = 0; i < 500 && ProcessRunner()->IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    RunTool("/bin/sh", " -c \"exit 0\"", false, true);  // the encoder: logged after the start
    EXPECT_EQ(window.logTexts.at(1), "\"/bin/sh\"  -c \"exit 0\"");
    for (int i = 0; i < 500 && ProcessRunner()->IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string bat = dir.file("tmpbatch.bat");
    test::WriteFile(bat, "\"/bin/sh\" -c \"echo batch > '" + dir.file("out") + "'\"\r\n");
    RunBatch(bat, true);
    for (int i = 0; i < 500 && ProcessRunner()->IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ReadFile(dir.file("out")), "batch\n");
    // The runner and the program folder are global; both are put back so that later tests do not
    // meet them.
    SetProcessRunner(nullptr);
    SetProgramFolderForTesting("");
}
