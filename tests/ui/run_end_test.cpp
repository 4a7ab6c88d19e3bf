// The end of a run with "ShutDown" ticked, in the real window: the timed
// question, then the window's own close, and the power-off only once the
// window has closed.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "platform/power_off.h"
#include "support/fixtures.h"
#include "support/listed_movie.h"
#include "ui/main_window.h"
#include "ui/timed_dialog.h"

namespace {

using namespace kivo;

// Powers nothing off; notes whether the window was still open when asked.
struct PowerRecorder : PowerOffService {
    QWidget* window = nullptr;
    int requests = 0;
    bool windowWasOpen = false;
    bool PowerOff() override {
        ++requests;
        windowWasOpen = window->isVisible();
        return true;
    }
};

TEST(RunEnd, ShutDownClosesTheWindowBeforeItPowersOff) {
    for (const bool confirm : {true, false}) {
        TfrmTimedDialog timed;
        TForm1 w;
        SetWindow(&w);
        w.show();
        PowerRecorder power;
        power.window = &w;
        SetPowerOffService(&power);
        InstallStageBodies();
        test::ListMovie(1, "/films/a.avi", 250, PalFrameTime);
        Options().shutdown = true;
        Options().deleteTempFiles = false;
        BeginRun();
        Encoding().stage = esFinish;
        QTimer::singleShot(200, [&] { (confirm ? timed.BtnOk : timed.btnCancel)->click(); });
        w.Timer1Timer();
        EXPECT_FALSE(RunActive());
        EXPECT_EQ(power.requests, confirm ? 1 : 0);
        EXPECT_FALSE(power.windowWasOpen);
        EXPECT_EQ(w.isVisible(), !confirm);
        SetPowerOffService(nullptr);
        SetWindow(nullptr);
        Movies() = MovieList{};
    }
}

}  // namespace
