// The window's side of the field analysis: the threads' messages delivered on
// the user-interface thread, the field-status buttons and their handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <chrono>

#include "analysis/analyzer_slots.h"
#include "foundation/window_bridge.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "support/field_clips.h"
#include "support/fixtures.h"
#include "support/list_window.h"
#include "support/listed_movie.h"
#include "support/scripted_form.h"
#include "ui/main_window.h"

namespace kivo {
namespace {

// Clicks the window's field-status buttons and compares a movie's info in its slot with the text
// in the gcFields column of the grid. The tests list movies by slot, keep the row that comes back,
// and find buttons by object name in the base fixture's form. A rescan is asynchronous: the click
// raises RunningAnalyzers, and the verdict is there once the event loop has brought the count back
// to 0. The override buttons take effect within the click itself.
class AnalyzerWindow : public test::ListWindowTest {
protected:
    int AddMovie(int slot, const std::string& path, uint32_t frames, int32_t frameTimeUs) {
        return test::ListMovie(slot, path, frames, frameTimeUs);
    }
    QPushButton* Button(const char* name) { return form->findChild<QPushButton*>(name); }
};

TEST_F(AnalyzerWindow, RescanDeliversTheVerdictThroughTheEventLoop) {
    const int row = AddMovie(1, test::InterlacedClip(true), 150, PalFrameTime);
    QPushButton* rescan = Button("btnRescan");
    ASSERT_NE(rescan, nullptr);
    rescan->click();
    EXPECT_EQ(RunningAnalyzers, 1);
    for (const char* name : {"btnReload", "btnRescan", "btnChgIVTC", "btnChgInterlaced", "btnChgOrder"})
        EXPECT_FALSE(Button(name)->isEnabled()) << name;

    // Only the window's event loop handles the messages.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RunningAnalyzers > 0 && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(5);
    // An analysis still running at the deadline ends the test here, since the grid and slot would
    // not yet hold its verdict.
    ASSERT_EQ(RunningAnalyzers, 0);
    EXPECT_EQ(Movies().grid[row][gcFields], "NIT");
    EXPECT_TRUE(Movies().slots[1].info.interlaced);
    for (const char* name : {"btnReload", "btnRescan", "btnChgIVTC", "btnChgInterlaced", "btnChgOrder"})
        EXPECT_TRUE(Button(name)->isEnabled()) << name;
}

TEST_F(AnalyzerWindow, AnAddedMpegMovieShowsItsStreamsFlagsUntilItsScanReports) {
    // Telecined NTSC film coded as progressive pictures: the stream declares
    // nothing of the pulldown. Taken from the stream alone, it became a
    // ghosted PAL disc (a rate change over 3:2 frames, no inverse telecine).
    Options().autoScanFields = true;
    const std::string movie =
        test::FieldKindClip(test::FieldKind::Telecined, true, test::FieldContainer::MpegPs, true);
    ASSERT_TRUE(kivo::AddMovie(movie, movie, true));
    EXPECT_EQ(Movies().grid[1][gcFields], "NP-");
    EXPECT_EQ(RunningAnalyzers, 1);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RunningAnalyzers > 0 && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(5);
    ASSERT_EQ(RunningAnalyzers, 0);
    EXPECT_EQ(Movies().grid[1][gcFields], "TP-");
    EXPECT_TRUE(Movies().slots[1].info.telecined);

    // Without "Auto Scan Fields" the stream's flags stand.
    Options().autoScanFields = false;
    const std::string bff = test::FieldKindClip(test::FieldKind::Interlaced, false, test::FieldContainer::MpegPs, false);
    ASSERT_TRUE(kivo::AddMovie(bff, bff, true));
    EXPECT_EQ(RunningAnalyzers, 0);
    EXPECT_EQ(Movies().grid[2][gcFields], "NIB");
}

// The window whose boxes are recorded instead of shown.
class AnalyzerScriptedWindow : public test::BasicListWindowTest<test::ScriptedForm> {};

TEST_F(AnalyzerScriptedWindow, AStillMovieAddedWithAutoScanIsCodedProgressiveWithoutAnError) {
    // A still picture has no motion to judge its fields by: it ended in an
    // error for a normal movie. A movie that starts still keeps the verdict
    // of its moving part.
    Options().autoScanFields = true;
    Hidden().DisplayCodecErrors = true;
    const std::string still = test::MotionlessClip("field_still_25.wmv", test::StillPictureGraph("720x576", "25"),
                                                   {"-c:v", "wmv2", "-b:v", "5000k"});
    const std::string stillFirst =
        test::FieldKindClip(test::FieldKind::StillThenMotion, false, test::FieldContainer::Wmv, false);
    ASSERT_TRUE(kivo::AddMovie(still, still, true));
    ASSERT_TRUE(kivo::AddMovie(stillFirst, stillFirst, true));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RunningAnalyzers > 0 && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(5);
    ASSERT_EQ(RunningAnalyzers, 0);
    EXPECT_TRUE(form->boxes.empty()) << form->boxes.front().text;
    EXPECT_EQ(Movies().grid[1][gcFields], "NP-");
    EXPECT_FALSE(Movies().slots[1].info.interlaced);
    EXPECT_EQ(Movies().grid[2][gcFields], "NIB");
    const QString log = form->logPage.Memo1->toPlainText();
    EXPECT_TRUE(
        log.contains("No motion found in [field_still_25.wmv]: its fields cannot be judged, so it is coded "
                     "as progressive"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Fields for [field_still_25.wmv] = NP-"));
    EXPECT_FALSE(log.contains("No motion found in [" + QString::fromStdString(ExtractFileName(stillFirst))));
    EXPECT_FALSE(log.contains("ERROR"));
}

TEST_F(AnalyzerWindow, OverridesActOnTheSelectedRow) {
    AddMovie(3, "/m/first.avi", 100, NtscFrameTime);
    const int second = AddMovie(5, "/m/second.avi", 100, NtscFrameTime);
    // The later row is selected, so an override applied to the first listed movie would show up in
    // slot 3.
    form->SetGridRow(second);
    Button("btnChgIVTC")->click();
    EXPECT_TRUE(Movies().slots[5].info.telecined);
    EXPECT_FALSE(Movies().slots[3].info.telecined);
    Button("btnChgInterlaced")->click();
    Button("btnChgOrder")->click();
    EXPECT_EQ(Movies().grid[second][gcFields], "TIT");  // topFieldFirst was False: toggled to True
}

}  // namespace
}  // namespace kivo
