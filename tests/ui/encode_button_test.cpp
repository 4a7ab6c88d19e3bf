// The Encode button of the real window: the run's start and its cancel
// through the window's own question box, and the run row's state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "foundation/process_runner.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "support/fixtures.h"
#include "support/listed_movie.h"
#include "ui/main_window.h"

namespace {

using namespace kivo;

// Presses `button` on the next question box, once it is up.
void AnswerNextBox(QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            AnswerNextBox(button);
            return;
        }
        box->button(button)->click();
    });
}

class EncodeButtonWindow : public ::testing::Test {
protected:
    void SetUp() override {
        InstallStageBodies();
        PathSettings().outputFolder = root.path().string() + "/";
        for (auto field : {&pathsRec::dgIndexExe, &pathsRec::videoEncoderExe, &pathsRec::ffmpegExe,
                           &pathsRec::dvdAuthorExe}) {
            PathSettings().*field = root.file("tool");
            test::WriteFile(PathSettings().*field, "");
        }
        std::filesystem::create_directories(root.path() / "films");
        test::ListMovie(1, root.file("films/a.avi"), 250, PalFrameTime);
        // The process runner, as the start-up leaves it.
        SetProcessRunner(std::make_unique<TExecute>());
    }
    void TearDown() override { SetProcessRunner(nullptr); }
    test::TempDir root;
};

}  // namespace

TEST_F(EncodeButtonWindow, StartShowsTheRunAndAConfirmedCancelEndsIt) {
    TForm1 w;
    SetWindow(&w);
    w.show();
    w.btnEncode->click();
    EXPECT_TRUE(RunActive());
    EXPECT_EQ(w.btnEncode->text(), "Cancel Encoding");
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_FALSE(w.movieGrid.btnAdd->isEnabled());
    w.Timer1Timer();  // the first movie
    EXPECT_EQ(w.PageControl1->currentIndex(), w.PageControl1->count() - 1);

    // No keeps the run; Yes cancels it.
    AnswerNextBox(QMessageBox::No);
    w.btnEncode->click();
    EXPECT_TRUE(RunActive());
    AnswerNextBox(QMessageBox::Yes);
    w.btnEncode->click();
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.btnEncode->text(), "&Encode");
    EXPECT_TRUE(w.movieGrid.btnAdd->isEnabled());
    SetWindow(nullptr);
}
