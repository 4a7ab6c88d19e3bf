// What the core asks of the window besides boxes and the log: the movie
// grid and plan fields it computes, the field-status buttons, the console
// window, the run timer and the analysis threads' messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <thread>

#include "analysis/analyzer_slots.h"
#include "foundation/window_bridge.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "platform/pty_console.h"
#include "ui/main_window.h"
#include "ui/console_window.h"
#include "ui/masked_edit.h"

namespace {

using kivo::TForm1;

class WindowServices : public ::testing::Test {
protected:
    void SetUp() override {
        kivo::Options() = kivo::RunOptions{};
        kivo::SetWindow(&w);
    }
    void TearDown() override { kivo::SetWindow(nullptr); }
    TForm1 w;
};

TEST_F(WindowServices, GridShowsTheCoresTexts) {
    kivo::ClearMovieList();  // tells the window about every row
    EXPECT_EQ(w.GridCell(1, 0), "Filename");
    EXPECT_EQ(w.GridCell(0, 3), "3");
    kivo::Movies().grid[2] = {"2", "clip.avi", "XVID", "---", "640", "480", "4:3", "25", "00:00:05"};
    kivo::Window().MovieGridChanged(2);
    EXPECT_EQ(w.GridCell(1, 2), "clip.avi");
    EXPECT_EQ(w.GridCell(8, 2), "00:00:05");
    EXPECT_EQ(w.GridCell(1, 1), "");
    // One row at a time: other rows keep what they show.
    kivo::Movies().grid[2][1] = "other.avi";
    kivo::Movies().grid[3][1] = "not yet.avi";
    kivo::Window().MovieGridChanged(2);
    EXPECT_EQ(w.GridCell(1, 2), "other.avi");
    EXPECT_EQ(w.GridCell(1, 3), "");
    kivo::Window().MovieGridChanged(-1);
    EXPECT_EQ(w.GridCell(1, 3), "not yet.avi");

    // Only the rows of listed movies can be selected, from code too.
    w.SetGridRow(3);
    EXPECT_EQ(w.GridRow(), 1);
    kivo::Movies().count = 3;
    w.SetGridRow(3);
    EXPECT_EQ(w.GridRow(), 3);
    kivo::Movies().count = 0;
    kivo::ClearMovieList();
}

TEST_F(WindowServices, PlanFieldsAndTheirWarningColour) {
    const QColor normal = w.movieGrid.editBitRate->palette().color(QPalette::Base);
    kivo::Options().targetSize = "8600";
    kivo::PlanView().timeText = "01:02:03";
    kivo::PlanView().bitRateText = "5123";
    kivo::PlanView().bitRateWarning = true;
    kivo::Window().PlanChanged();
    EXPECT_EQ(w.movieGrid.editSpace->text(), "8600");
    EXPECT_EQ(w.movieGrid.EditTime->text(), "01:02:03");
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "5123");
    EXPECT_EQ(w.movieGrid.editBitRate->palette().color(QPalette::Base), QColor(255, 0, 0));
    kivo::PlanView().bitRateWarning = false;
    kivo::Window().PlanChanged();
    EXPECT_EQ(w.movieGrid.editBitRate->palette().color(QPalette::Base), normal);
    kivo::PlanView() = kivo::PlanFields{};
}

TEST_F(WindowServices, FieldStatusButtonsAndRunTimer) {
    kivo::Window().EnableFieldStatusButtons(false);
    for (QPushButton* b : {w.video.btnReload, w.video.btnRescan, w.movieGrid.btnChgIVTC,
                           w.movieGrid.btnChgInterlaced, w.movieGrid.btnChgOrder})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w.movieGrid.btnAdd->isEnabled());
    kivo::Window().EnableFieldStatusButtons(true);
    for (QPushButton* b : {w.video.btnReload, w.video.btnRescan, w.movieGrid.btnChgIVTC,
                           w.movieGrid.btnChgInterlaced, w.movieGrid.btnChgOrder})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    kivo::Window().EnableRunTimer(true);
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 500);
    kivo::Window().EnableRunTimer(false);
    EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(WindowServices, ConsoleWindowShowsTheSharedConsoleAndFollowsTheRunnerInOrder) {
    ASSERT_TRUE(kivo::AllocConsole());
    kivo::SharedConsole()->WriteText("encoding frame 12\r\n");
    kivo::TConsoleWindow& console = *w.ConsoleWindow;
    EXPECT_EQ(console.windowTitle(), "KIVO Console");
    EXPECT_FALSE(console.isVisible());
    EXPECT_EQ(console.Screen->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(console.Screen->palette().color(QPalette::Base), QColor(Qt::white));

    kivo::Window().ShowConsole();
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return console.Screen->toPlainText().contains("encoding frame 12"); }, 5000));

    // From the controller thread: show then hide arrive in that order.
    std::thread controller([] {
        kivo::Window().MinimizeConsole();
        kivo::Window().ShowConsole();
        kivo::Window().HideConsole();
    });
    controller.join();
    QTest::qWait(50);
    EXPECT_FALSE(console.isVisible());
    kivo::FreeConsole();
}

TEST_F(WindowServices, AnalysisMessagesAreHandledOnTheWindowsThread) {
    // A progress message for a free analyzer slot changes nothing, but it
    // must be taken out of the mailbox by the window.
    std::thread worker([] { kivo::AnalyzerMessages().PostAnalyzerMessage(kivo::AnalyzerProgress, 1); });
    worker.join();
    QTest::qWait(20);
    kivo::AnalyzerMessage left{};
    EXPECT_FALSE(kivo::AnalyzerMessages().Take(left));
}

}  // namespace
