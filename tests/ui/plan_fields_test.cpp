// The target size and bitrate fields below the grid, used as a user does:
// typed into, left, and the default button pressed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "foundation/window_bridge.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "ui/main_window.h"
#include "ui/masked_edit.h"

namespace {

using kivo::TForm1;

class PlanFieldWiring : public ::testing::Test {
protected:
    void SetUp() override {
        kivo::Options() = kivo::RunOptions{};
        kivo::VideoSettings() = kivo::DefaultVideoRec();
        kivo::VideoSettings().outWidth = 720;
        kivo::VideoSettings().outHeight = 576;
        kivo::ClearMovieList();
        kivo::Movies().count = 0;
        kivo::PlanView() = kivo::PlanFields{};
        kivo::SetWindow(&w);
        w.show();
        QApplication::setActiveWindow(&w);
    }
    void TearDown() override {
        kivo::SetWindow(nullptr);
        kivo::ClearMovieList();
        kivo::Movies().count = 0;
        kivo::PlanView() = kivo::PlanFields{};
    }
    // A two-hour PAL movie of the given picture and video rate.
    void AddMovie(std::uint32_t width, std::uint32_t height, std::uint32_t videoKbps) {
        const int slot = kivo::FirstFreeSlot();
        kivo::aviData& m = kivo::Movies().slots[slot];
        m = kivo::aviData{};
        m.videoPath = m.audioPath = "/m/movie" + std::to_string(slot) + ".avi";
        m.info.durationMs = 7200000;
        m.info.durationSec = 7200;
        m.info.frameTimeUs = 40000;
        m.info.width = width;
        m.info.height = height;
        m.info.videoKbps = videoKbps;
        m.info.audioCodec = "MP2";
        m.listPos = ++kivo::Movies().count;
    }
    void Type(QLineEdit* field, const char* text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    void Leave() {
        w.movieGrid.StringGrid1->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w.movieGrid.StringGrid1);
    }
    QColor BitRateColour() const { return w.movieGrid.editBitRate->palette().color(QPalette::Base); }
    TForm1 w;
};

TEST_F(PlanFieldWiring, TypedValuesReplanWhenTheFieldIsLeft) {
    kivo::Options().audioBitrate = "192";
    AddMovie(720, 576, 1000);
    kivo::updateTimeBitrate();
    EXPECT_EQ(w.movieGrid.EditTime->text(), "02:00:00");
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "4818");

    // A typed bitrate becomes a target size; the bitrate is replanned from it.
    Type(w.movieGrid.editBitRate, "5000");
    Leave();
    EXPECT_EQ(w.movieGrid.editSpace->text(), "4456");
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "5000");
    EXPECT_EQ(kivo::VideoSettings().videoKbps, 5000);

    // A typed target size replans when it is left.
    Type(w.movieGrid.editSpace, "4300");
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "5000");
    Leave();
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "4818");

    // A bitrate below the least is raised before it becomes a size.
    kivo::Options().audioBitrate = "160";
    Type(w.movieGrid.editBitRate, "100");
    Leave();
    EXPECT_EQ(w.movieGrid.editSpace->text(), "566");
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "499");

    w.movieGrid.btnDefaultSpace->click();
    EXPECT_EQ(w.movieGrid.editSpace->text(), "4300");
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "4850");
}

TEST_F(PlanFieldWiring, EmptiedTargetSizePlansNothing) {
    AddMovie(720, 576, 1000);
    kivo::updateTimeBitrate();
    w.movieGrid.editSpace->setFocus();
    w.movieGrid.editSpace->selectAll();
    QTest::keyClick(w.movieGrid.editSpace, Qt::Key_Backspace);
    ASSERT_EQ(w.movieGrid.editSpace->text(), "");
    Leave();
    EXPECT_EQ(w.movieGrid.editSpace->text(), "0");
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "0");
    EXPECT_EQ(kivo::VideoSettings().videoKbps, 0);

    // Emptied from code (a settings file without a size), then passed through.
    w.movieGrid.btnDefaultSpace->click();
    ASSERT_EQ(w.movieGrid.editBitRate->text(), "4850");
    w.movieGrid.editSpace->setText("");
    w.movieGrid.editSpace->setFocus();
    Leave();
    EXPECT_EQ(w.movieGrid.editSpace->text(), "0");
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "0");
}

TEST_F(PlanFieldWiring, BitrateFieldTurnsRedForADenseSource) {
    const QColor normal = BitRateColour();
    AddMovie(720, 576, 1000);
    kivo::updateTimeBitrate();
    EXPECT_EQ(BitRateColour(), normal);
    // Fewer megabytes than the source's own bits per pixel need.
    Type(w.movieGrid.editSpace, "500");
    Leave();
    EXPECT_EQ(BitRateColour(), QColor(255, 0, 0));
    w.movieGrid.btnDefaultSpace->click();
    EXPECT_EQ(BitRateColour(), normal);
}

// Leaving a field runs its handler whether or not it was typed into; a
// window that loses the focus to another window leaves nothing.
TEST_F(PlanFieldWiring, LeavingAFieldUntouchedRunsItsHandler) {
    AddMovie(720, 576, 1000);
    kivo::Movies().slots[1].info.durationMs = 3600000;
    kivo::Movies().slots[1].info.durationSec = 3600;
    kivo::updateTimeBitrate();
    ASSERT_EQ(w.movieGrid.editBitRate->text(), "8000");  // one hour fits 4300 MB at the most
    w.movieGrid.editBitRate->setFocus();
    Leave();
    EXPECT_EQ(w.movieGrid.editSpace->text(), "3502");  // the size of one hour at 8000 kbps
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "8000");

    kivo::Options().targetSize = "100";
    w.movieGrid.editSpace->setText("100");
    w.movieGrid.editSpace->setFocus();
    Leave();
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "73");

    kivo::Options().targetSize = "4300";
    w.movieGrid.editSpace->setText("4300");
    w.movieGrid.editSpace->setFocus();
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w.movieGrid.editSpace, &away);
    EXPECT_EQ(w.movieGrid.editBitRate->text(), "73");
}

}  // namespace
