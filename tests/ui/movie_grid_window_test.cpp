// The movie grid area of the real window: a movie added through "+" with the
// file dialog answered, probed, analysed, shown and planned; the list
// buttons and the pop-up's items keeping the grid, the slots, the menu items
// and the analyses in step; the selectable rows, the hint and the
// properties box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>

#include "analysis/analyzer_slots.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/movie_properties.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "menu/menu_layout.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/list_window.h"
#include "support/modal_answers.h"
#include "ui/main_window.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// 3 s, progressive (softened, so that no line looks combed), 25 fps.
std::string ProgressiveClip() {
    return test::MakeClip("grid_progressive.avi", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=3", "-vf",
                                                   "gblur=sigma=1", "-c:v", "mpeg4", "-q:v", "2", "-an"});
}

class MovieGridWindow : public test::ListWindowTest {
protected:
    void SetUp() override {
        ListWindowTest::SetUp();
        form->show();
    }
    // A copy of the clip under `name`, added without a field scan.
    std::string Listed(const std::string& name) {
        const std::string path = (dir.path() / name).string();
        fs::copy_file(ProgressiveClip(), path, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(AddMovie(path, path, false));
        return path;
    }
    void WaitForAnalyses() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (RunningAnalyzers > 0 && std::chrono::steady_clock::now() < deadline) QTest::qWait(5);
        ASSERT_EQ(RunningAnalyzers, 0);
    }
    template <class W>
    W* Find(const char* name) {
        return form->findChild<W*>(name);
    }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> cells;
        for (int r = 1; r <= 4; ++r) cells.push_back(form->GridCell(column, r).toStdString());
        return cells;
    }
    static const TKvMenuItem& Item(int k) { return MenuLayout().items[static_cast<std::size_t>(k)]; }

    test::TempDir dir;
};

using Texts = std::vector<std::string>;

TEST_F(MovieGridWindow, MovieAddedThroughPlusIsProbedAnalysedShownAndPlanned) {
    const std::string path = (dir.path() / "clip.avi").string();
    fs::copy_file(ProgressiveClip(), path);
    test::AnswerFileDialog(QString::fromStdString(path), [](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select Movie(s)");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    });
    Find<QPushButton>("btnAdd")->click();

    ASSERT_EQ(Movies().count, 1);
    EXPECT_EQ(form->GridCell(1, 1), "clip.avi");
    EXPECT_EQ(form->GridCell(4, 1), "320");
    EXPECT_EQ(form->GridCell(5, 1), "240");
    EXPECT_EQ(form->GridCell(7, 1), "25");
    EXPECT_EQ(form->GridCell(8, 1), "00:00:03");
    EXPECT_TRUE(Item(1).visible);
    EXPECT_EQ(Item(1).caption, "clip");
    EXPECT_EQ(VideoSettings().moviePath, path);
    // Planned: 3 s fill any target, so the bitrate is at its upper bound.
    EXPECT_EQ(Find<QLineEdit>("EditTime")->text(), "00:00:03");
    EXPECT_EQ(Find<QLineEdit>("editBitRate")->text(), QString::number(MaxPlanKbps));
    EXPECT_TRUE(form->logPage.Memo1->toPlainText().contains("Added Movie:"));

    // The field scan runs in the background and reports through the window.
    EXPECT_EQ(RunningAnalyzers, 1);
    WaitForAnalyses();
    EXPECT_EQ(form->GridCell(3, 1), "NP-");
    EXPECT_FALSE(Movies().slots[1].info.interlaced);
    EXPECT_TRUE(form->logPage.Memo1->toPlainText().contains("Fields for [clip.avi] = NP-"));
}

TEST_F(MovieGridWindow, ButtonsAndPopUpKeepRowsSlotsAndMenuItemsInStep) {
    for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi"}) Listed(name);
    form->SetGridRow(2);
    Find<QPushButton>("btnRemove")->click();
    EXPECT_EQ(Column(1), (Texts{"a.avi", "c.avi", "d.avi", ""}));
    EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "4"}));
    EXPECT_EQ(Item(2).caption, "c");
    EXPECT_EQ(Item(3).caption, "d");
    EXPECT_TRUE(Item(3).visible);
    EXPECT_FALSE(Item(4).visible);

    // "Move to Top" from the pop-up on the last row; the selection follows.
    form->SetGridRow(3);
    Find<QAction>("popUpTop")->trigger();
    EXPECT_EQ(Column(1), (Texts{"d.avi", "a.avi", "c.avi", ""}));
    EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "4"}));
    EXPECT_EQ(form->GridRow(), 1);
    EXPECT_EQ(Item(1).caption, "d");
    EXPECT_EQ(Item(2).caption, "a");
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(fs::path(Movies().slots[SlotAtPosition(r)].videoPath).filename(), Column(1)[r - 1]);

    Find<QToolButton>("btnDown")->click();
    EXPECT_EQ(Column(1), (Texts{"a.avi", "d.avi", "c.avi", ""}));
    EXPECT_EQ(form->GridRow(), 2);
    Find<QAction>("popUpBottom")->trigger();
    EXPECT_EQ(Column(1), (Texts{"a.avi", "c.avi", "d.avi", ""}));
    EXPECT_EQ(Item(3).caption, "d");
    Find<QToolButton>("btnUp")->click();
    EXPECT_EQ(Column(1), (Texts{"a.avi", "d.avi", "c.avi", ""}));

    // Removing the last row selects the new last one; the emptied list
    // returns the menu to its defaults.
    form->SetGridRow(3);
    Find<QAction>("popUpRemove")->trigger();
    EXPECT_EQ(form->GridRow(), 2);
    Find<QPushButton>("btnRemove")->click();
    Find<QPushButton>("btnRemove")->click();
    EXPECT_EQ(Movies().count, 0);
    EXPECT_EQ(Item(1).caption, "Movie 1");
    EXPECT_FALSE(Item(1).visible);
    EXPECT_EQ(Find<QLineEdit>("EditTime")->text(), "00:00:00");
}

TEST_F(MovieGridWindow, RemovingAMovieStopsItsAnalysisWhichThenChangesNothing) {
    const std::string path = (dir.path() / "scanned.avi").string();
    fs::copy_file(ProgressiveClip(), path);
    ASSERT_TRUE(AddMovie(path, path, true));
    ASSERT_EQ(RunningAnalyzers, 1);
    const int analyzer = FindAnalyzerSlot(1);
    ASSERT_NE(analyzer, 0);
    form->SetGridRow(1);
    Find<QPushButton>("btnRemove")->click();
    EXPECT_TRUE(AnalyzerSlot(analyzer).params.abort);
    Listed("next.avi");  // takes the freed movie slot
    WaitForAnalyses();
    EXPECT_EQ(form->GridCell(1, 1), "next.avi");
    EXPECT_EQ(form->GridCell(3, 1), "---");
}

// Two scans in one movie slot: the first of a movie removed at once, the
// second of the movie that took its slot and was removed as well. Both stop,
// and the third movie in that slot keeps its own flags.
TEST_F(MovieGridWindow, RemovingTheNextMovieOfAFreedSlotStopsItsOwnAnalysisToo) {
    for (const char* name : {"first.avi", "second.avi"}) {
        const std::string path = (dir.path() / name).string();
        fs::copy_file(ProgressiveClip(), path);
        ASSERT_TRUE(AddMovie(path, path, true));
        ASSERT_EQ(Movies().slots[1].videoPath, path);
        form->SetGridRow(1);
        Find<QPushButton>("btnRemove")->click();
    }
    // No message has been handled yet: both analyses are still in their slots.
    ASSERT_EQ(RunningAnalyzers, 2);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_EQ(AnalyzerSlot(s).params.movieSlot, 1);
        EXPECT_TRUE(AnalyzerSlot(s).params.abort) << "analyzer " << s;
    }
    Listed("third.avi");
    Movies().slots[1].info.interlaced = true;  // as the user set it
    WaitForAnalyses();
    EXPECT_EQ(form->GridCell(1, 1), "third.avi");
    EXPECT_EQ(form->GridCell(3, 1), "---");
    EXPECT_TRUE(Movies().slots[1].info.interlaced);
}

TEST_F(MovieGridWindow, OnlyListedRowsCanBeSelected) {
    Listed("a.avi");
    Listed("b.avi");
    QTableWidget* grid = form->movieGrid.StringGrid1;
    auto clickRow = [&](int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row - 1, 1)).center());
    };
    // The highlighted row is the row the buttons act on.
    auto highlighted = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : grid->selectionModel()->selectedRows()) rows.push_back(index.row() + 1);
        return rows;
    };
    clickRow(2);
    EXPECT_EQ(form->GridRow(), 2);
    EXPECT_EQ(highlighted(), std::vector<int>{2});
    clickRow(4);
    EXPECT_EQ(form->GridRow(), 2);
    EXPECT_EQ(highlighted(), std::vector<int>{2});
    // Neither the keys nor a drag reach an empty row.
    grid->setFocus();
    QTest::keyClick(grid->viewport(), Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(form->GridRow(), 2);
    EXPECT_EQ(highlighted(), std::vector<int>{2});
    const QPoint from = grid->visualRect(grid->model()->index(1, 1)).center();
    const QPoint to = grid->visualRect(grid->model()->index(5, 1)).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), grid->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &drag);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(form->GridRow(), 2);
    EXPECT_EQ(highlighted(), std::vector<int>{2});
    // A listed row is still reached by the keys.
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(form->GridRow(), 1);
    EXPECT_EQ(highlighted(), std::vector<int>{1});
}

TEST_F(MovieGridWindow, HintShowsTheShortPropertiesOfTheRowUnderThePointer) {
    Listed("a.avi");
    QTableWidget* grid = form->movieGrid.StringGrid1;
    const int rowHeight = grid->height() / GridRows;
    form->StringGrid1MouseMove(5, rowHeight + rowHeight / 2);
    const QString hint = QString::fromStdString(MovieInfoText(SlotAtPosition(1), false)).replace("\r\n", "\n");
    EXPECT_EQ(grid->toolTip(), hint);
    // Within the same row the text is not built again.
    grid->setToolTip("kept");
    form->StringGrid1MouseMove(40, rowHeight + 2);
    EXPECT_EQ(grid->toolTip(), "kept");
    // Over the header or below the last movie: no hint.
    form->StringGrid1MouseMove(5, rowHeight / 2);
    EXPECT_TRUE(grid->toolTip().isEmpty());
    form->StringGrid1MouseMove(5, 3 * rowHeight + 2);
    EXPECT_TRUE(grid->toolTip().isEmpty());
    form->StringGrid1MouseMove(5, rowHeight + 2);
    EXPECT_EQ(grid->toolTip(), hint);
}

TEST_F(MovieGridWindow, PropertiesBoxOnDoubleClickAndFromThePopUp) {
    // An empty grid: nothing opens (a box would stay up and fail the test).
    Find<QAction>("popUpProperties")->trigger();
    form->StringGrid1DblClick();

    Listed("a.avi");
    QString shown;
    test::OnModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        box->accept();
    });
    Q_EMIT form->movieGrid.StringGrid1->cellDoubleClicked(0, 1);
    EXPECT_TRUE(shown.startsWith("MOVIE #1\n\nVIDEO: \nPath:\t\t")) << shown.toStdString();
    shown.clear();
    test::OnModal([&](QWidget* modal) {
        shown = static_cast<QMessageBox*>(modal)->text();
        static_cast<QMessageBox*>(modal)->accept();
    });
    Find<QAction>("popUpProperties")->trigger();
    EXPECT_EQ(shown, QString::fromStdString(MovieInfoText(1, true)).replace("\r\n", "\n"));
}

}  // namespace
}  // namespace kivo
