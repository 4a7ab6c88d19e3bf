// The pace of a run in the real window: a stage that moves on, and a tool
// that ends, bring the run timer's next tick forward.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "engine/run_tick.h"
#include "foundation/process_runner.h"
#include "jobs/program_state.h"
#include "ui/main_window.h"

namespace {

using namespace kivo;

TEST(RunPace, StagesThatMoveOnAndToolsThatEndDoNotWaitForTheTimer) {
    TForm1 w;
    SetWindow(&w);
    SetProcessRunner(std::make_unique<TExecute>());
    ClearStageBodies();
    Encoding() = encodeRec{};
    // The timer's own ticks are kept out of the way: only ticks brought
    // forward can carry this run to its end.
    w.Timer1->setInterval(60 * 60 * 1000);
    std::vector<int> ran;
    auto body = [&](EncodeStage s, std::function<void(encodeRec&)> f) {
        SetStageBody(s, [&ran, s, f](encodeRec& run) {
            ran.push_back(s);
            f(run);
        });
    };
    body(esStart, [](encodeRec& run) { run.stage = esSubs; });
    body(esSubs, [](encodeRec& run) { run.stage = esDispatch; });
    body(esDispatch, [](encodeRec& run) { run.stage = esVideo; });
    body(esVideo, [](encodeRec& run) {
        RunTool("/bin/sleep", "0.3", false);
        run.stage = esWaitVideo;
    });
    body(esWaitVideo, [](encodeRec& run) {
        if (!ProcessRunner()->IsActive()) run.stage = esFinish;
    });
    body(esFinish, [](encodeRec&) { EndRun(); });
    BeginRun();
    w.Timer1Timer();  // the run's first tick
    QElapsedTimer clock;
    clock.start();
    while (RunActive() && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(w.Timer1->isActive());
    // esWaitVideo looks once while its tool runs and once when it has ended.
    EXPECT_EQ(ran, (std::vector<int>{esStart, esSubs, esDispatch, esVideo, esWaitVideo, esWaitVideo, esFinish}));

    // A run cancelled while its tool runs: the tool's end brings no tick.
    ran.clear();
    body(esWaitVideo, [](encodeRec&) {});
    BeginRun();
    Encoding().stage = esVideo;
    w.Timer1Timer();
    for (int i = 0; i < 10 && ran.size() < 2; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(ran, (std::vector<int>{esVideo, esWaitVideo}));
    EndRun();
    while (ProcessRunner()->IsActive()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ran, (std::vector<int>{esVideo, esWaitVideo}));

    ClearStageBodies();
    SetProcessRunner(nullptr);
    SetWindow(nullptr);
}

}  // namespace
