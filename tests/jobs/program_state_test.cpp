#include "jobs/program_state.h"

#include <gtest/gtest.h>

namespace {

using namespace kivo;

// Each accessor must be a view of the one state, or the reset between tests
// (and anything else that resets it) would leave that part behind.
TEST(ProgramState, TheAccessorsAreViewsOfOneStateThatOneResetPutsBack) {
    ProgramState& state = State();
    EXPECT_EQ(&Movies(), &state.movies);
    EXPECT_EQ(&PlanView(), &state.plan);
    EXPECT_EQ(&VideoSettings(), &state.video);
    EXPECT_EQ(&PathSettings(), &state.paths);
    EXPECT_EQ(&Options(), &state.options);
    EXPECT_EQ(&Hidden(), &state.hidden);
    EXPECT_EQ(&Encoding(), &state.encoding);
    EXPECT_EQ(&Tick(), &state.tick);
    EXPECT_EQ(&MenuLayout(), &state.menu);

    Movies().count = 3;
    Movies().slots[2].videoPath = "/movies/a.avi";
    Movies().grid[0][gcFilename] = "Filename";
    PlanView().timeText = "01:00:00";
    SetStartupDefaults();
    Options().encodeAudio = false;
    Hidden().quenc_hack = "-x";
    Encoding().stage = esMux;
    Encoding().errorCount = 2;
    Tick().TimerTicks = 7;
    state.runActive = true;
    state.processRunner = std::make_unique<TExecute>();
    state.runningAnalyzers = 4;
    MenuLayout().items[3].caption = "Third";
    MenuLayout().isPal = true;
    // A run's start names its paths to the console's error search.
    SetOwnConsolePaths({"/movies/Tom & Jerry.avi"});

    ResetProgramState();
    EXPECT_EQ(&State(), &state);  // references taken before a reset stay good
    EXPECT_EQ(Movies().count, 0);
    EXPECT_EQ(Movies().slots[2].videoPath, "");
    EXPECT_EQ(Movies().grid[0][gcFilename], "");
    EXPECT_EQ(PlanView().timeText, PlanFields{}.timeText);
    EXPECT_EQ(VideoSettings().outWidth, 0);  // the start-up load has not run yet
    EXPECT_EQ(PathSettings().outputFolder, "");
    EXPECT_TRUE(Options().encodeAudio);
    EXPECT_EQ(Hidden().quenc_hack, DefaultQuencHack);
    EXPECT_EQ(Encoding().stage, esStart);
    EXPECT_EQ(Encoding().errorCount, 0);
    EXPECT_EQ(Tick().TimerTicks, 0u);
    EXPECT_FALSE(RunActive());
    EXPECT_EQ(state.processRunner, nullptr);
    EXPECT_EQ(state.runningAnalyzers, 0);
    EXPECT_EQ(MenuLayout().items[3].caption, "");
    EXPECT_FALSE(MenuLayout().isPal);
    std::string errorText;
    FindErrorLines("Processing /movies/Tom & Jerry.avi\r\n", errorText);
    EXPECT_EQ(errorText, "Processing /movies/Tom & Jerry.avi\r\n");  // no run's paths are left
}

}  // namespace
