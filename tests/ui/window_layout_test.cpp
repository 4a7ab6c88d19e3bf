// What a user sees of the window's layout: no text cut off, no control over
// another, every movie row and every page tab in sight, and a window that
// fits a 800 x 600 screen, at the normal font and at a large one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>

#include "jobs/settings_records.h"
#include "support/fixtures.h"
#include "ui/main_window.h"
#include "ui/timed_dialog.h"
#include "ui/wait_box.h"

inline void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << "x" << size.height(); }

namespace {

using kivo::TForm1;

// Runs the test body once at the normal font and once at a large one.
class AtFontSize : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        kivo::Options() = kivo::RunOptions{};
        kivo::VideoSettings() = kivo::DefaultVideoRec();
        normal_ = QApplication::font();
        if (GetParam() > 0) {
            QFont big = normal_;
            big.setPointSize(GetParam());
            QApplication::setFont(big);
        }
    }
    void TearDown() override { QApplication::setFont(normal_); }
    QFont normal_;
};

std::string Name(const QWidget* w) {
    return (w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                      : w->objectName().toStdString()) +
           " \"" + (qobject_cast<const QAbstractButton*>(w)
                        ? static_cast<const QAbstractButton*>(w)->text().toStdString()
                    : qobject_cast<const QLabel*>(w) ? static_cast<const QLabel*>(w)->text().toStdString()
                    : qobject_cast<const QGroupBox*>(w) ? static_cast<const QGroupBox*>(w)->title().toStdString()
                                                         : std::string()) +
           "\"";
}

// The controls of `page` that show a text or a value: each is at least as
// large as it needs to be, and none lies over a sibling.
void ExpectNothingCutOrCovered(QWidget* page) {
    QList<QWidget*> shown;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page)) continue;
        const bool texty = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QGroupBox*>(w) ||
                           qobject_cast<QLineEdit*>(w) || qobject_cast<QSpinBox*>(w);
        if (!texty || qobject_cast<QTabBar*>(w->parentWidget()) ||
            qobject_cast<QLineEdit*>(w->parentWidget()) ||
            qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QSpinBox*>(w->parentWidget()))
            continue;  // the parts of a combined control
        shown << w;
        const auto* label = qobject_cast<QLabel*>(w);
        QSize needed = w->minimumSizeHint();
        if (label && label->wordWrap()) needed.setHeight(label->heightForWidth(w->width()));
        else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) needed = w->sizeHint();
        if (auto* button = qobject_cast<QPushButton*>(w); button && !button->text().isEmpty()) {
            // The style's least push-button width is a habit, not a need.
            QString plain = button->text();
            plain.remove(QLatin1Char('&'));
            needed = QSize(button->fontMetrics().horizontalAdvance(plain) + 8,
                           button->minimumSizeHint().height());
        }
        EXPECT_GE(w->width(), needed.width()) << Name(w) << " is cut off";
        EXPECT_GE(w->height(), needed.height()) << Name(w) << " is cut off";
    }
    for (QWidget* a : shown)
        for (QWidget* b : shown)
            if (a < b && a->parentWidget() == b->parentWidget()) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << Name(a) << " and " << Name(b) << " overlap";
            }
}

TEST_P(AtFontSize, EveryPageShowsItsControlsWhole) {
    TForm1 w;
    w.video.chkAdvanced->setChecked(true);  // the advanced group is on the page too
    w.video.GroupBoxVideoAdvanced->show();
    for (QWidget* b : {static_cast<QWidget*>(w.movieGrid.btnChgIVTC),
                       static_cast<QWidget*>(w.movieGrid.btnChgInterlaced),
                       static_cast<QWidget*>(w.movieGrid.btnChgOrder)})
        b->show();
    w.show();
    const std::string dir = std::string(KIVO_FIXTURE_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    // The window has one size, fixed: at it, with every page in turn.
    int gridHeight = -1;
    for (int p = 0; p < w.PageControl1->count(); ++p) {
        SCOPED_TRACE("page " + w.PageControl1->tabText(p).toStdString() + " at " +
                     std::to_string(w.width()) + "x" + std::to_string(w.height()));
        w.PageControl1->setCurrentIndex(p);
        QCoreApplication::processEvents();
        ExpectNothingCutOrCovered(w.PageControl1->currentWidget());
        // At the normal font a 800 x 600 screen shows every page whole.
        if (auto* area = qobject_cast<QScrollArea*>(w.PageControl1->currentWidget());
            area && GetParam() == 0) {
            EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "the page scrolls";
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the page scrolls";
        }
        // Switching pages never moves the grid.
        if (gridHeight >= 0) {
            EXPECT_EQ(w.movieGrid.StringGrid1->height(), gridHeight);
        }
        gridHeight = w.movieGrid.StringGrid1->height();
        w.grab().save(QString::fromStdString(dir) +
                      QString("/page%1-%2pt-%3x%4.png").arg(p).arg(GetParam()).arg(w.width()).arg(w.height()));
    }
    ExpectNothingCutOrCovered(&w);
}

TEST_P(AtFontSize, TheGridShowsEveryRowAndWholeHeaders) {
    TForm1 w;
    w.show();
    QCoreApplication::processEvents();
    QHeaderView* header = w.movieGrid.StringGrid1->horizontalHeader();
    for (int c = 0; c < w.movieGrid.StringGrid1->columnCount(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << "header \"" << w.GridCell(c, 0).toStdString() << "\" is cut off";
    // The widths the window was designed with are the least a column gets.
    const int designed[] = {16, 237, 34, 29, 29, 29, 40, 46, 52};
    for (int c = 0; c < 9; ++c) EXPECT_GE(header->sectionSize(c), designed[c]);
    // Values as wide as a column's widest: they fit without being cut.
    const char* widest[] = {"10", nullptr, "MPG2", "100%", "720", "576", "2.35:1", "23.976", "00:00:00"};
    const QFontMetrics fm(w.movieGrid.StringGrid1->font());
    for (int c = 0; c < 9; ++c)
        if (widest[c]) {
            EXPECT_GT(header->sectionSize(c), fm.horizontalAdvance(widest[c]) + 4) << widest[c];
        }
    const QRect last = w.movieGrid.StringGrid1->visualRect(w.movieGrid.StringGrid1->model()->index(9, 0));
    EXPECT_LE(last.bottom(), w.movieGrid.StringGrid1->viewport()->height()) << "row 10 is out of sight";
    // The rows are one height, the header's too, so a pointer's row is its
    // height in the grid divided by the row height.
    EXPECT_EQ(header->height(), w.movieGrid.StringGrid1->rowHeight(0));
    EXPECT_EQ(w.movieGrid.StringGrid1->height() / 11, w.movieGrid.StringGrid1->rowHeight(0));
}

TEST_P(AtFontSize, TheWindowFitsTheScreenWithEveryPageTabInSight) {
    TForm1 w;
    w.show();
    QCoreApplication::processEvents();
    const QSize screen = w.screen()->availableGeometry().size();
    EXPECT_LE(w.width(), screen.width());
    EXPECT_LE(w.height(), screen.height());
    EXPECT_LE(w.minimumSizeHint().width(), 800);
    EXPECT_LE(w.minimumSizeHint().height(), 560);
    // Every tab in sight at the normal font; a window too narrow for them
    // scrolls its tabs rather than cutting their texts.
    QTabBar* tabs = w.PageControl1->tabBar();
    if (GetParam() == 0) {
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
    }
    EXPECT_TRUE(w.PageControl1->usesScrollButtons());
    EXPECT_EQ(w.PageControl1->elideMode(), Qt::ElideNone);
}

// A fixed single border: system menu, minimise and close boxes, no maximise
// box, and a size the user cannot change, which is what the layout needs at
// the screen's font as far as a 800 x 600 screen allows (with room for the
// title bar and frame); a large font's pages scroll inside it.
TEST_P(AtFontSize, TheWindowHasAFixedSizeThatFitsA800x600Screen) {
    TForm1 w;
    w.show();
    QCoreApplication::processEvents();
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    const QSize fixed = w.size();
    EXPECT_EQ(w.minimumSize(), fixed);
    EXPECT_EQ(w.maximumSize(), fixed);
    w.resize(fixed + QSize(100, 100));
    w.resize(fixed - QSize(100, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), fixed);

    EXPECT_LE(fixed.width(), 800 - 16);
    EXPECT_LE(fixed.height(), 600 - 40);
    EXPECT_GE(fixed.width(), w.minimumSizeHint().width());
    EXPECT_GE(fixed.height(), w.minimumSizeHint().height());
    if (GetParam() == 0) {
        // At the normal font the layout has all it asks for.
        EXPECT_GE(fixed.width(), w.sizeHint().width());
        EXPECT_GE(fixed.height(), w.sizeHint().height());
    } else {
        // A large font asks for more than a 800 x 600 screen has, also where the
        // screen itself is larger: the window stays within it, and a page that
        // needs more room scrolls (without cutting a control: the test above).
        EXPECT_GT(w.sizeHint().height(), 600 - 40);
        EXPECT_EQ(fixed.height(), 600 - 40);
        // The video page with its advanced group is the tallest: it scrolls.
        w.video.chkAdvanced->setChecked(true);
        w.video.GroupBoxVideoAdvanced->show();
        w.PageControl1->setCurrentIndex(1);
        QCoreApplication::processEvents();
        auto* area = qobject_cast<QScrollArea*>(w.PageControl1->currentWidget());
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
        EXPECT_EQ(w.size(), fixed);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, AtFontSize, ::testing::Values(0, 13),
                         [](const auto& p) { return p.param ? "LargeFont" : "NormalFont"; });

// Long questions and messages grow their box instead of being cut.
TEST_P(AtFontSize, TimedQuestionAndWaitBoxShowTheirWholeText) {
    kivo::TfrmTimedDialog d;
    const std::string review =
        "movie_with_a_long_name.avi\r\n\r\nEDIT GENERATED SCRIPT ?\r\n"
        "[/home/user/dvd output/movie_with_a_long_name.avs]\r\n\r\n(timeout will cancel)";
    for (const std::string& message : {review, std::string("Shuting down Windows.\r\n\r\n(timeout will confirm)")}) {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            checked = true;
            EXPECT_GE(d.lblMessage->height(), d.lblMessage->heightForWidth(d.lblMessage->width()));
            EXPECT_GE(d.lblMessage->width(), 241);
            EXPECT_LE(d.lblMessage->geometry().bottom(), d.BtnOk->y());
            EXPECT_LE(d.lblMessage->geometry().bottom(), d.LblTime->y());
            EXPECT_LE(d.BtnOk->geometry().bottom(), d.height());
            EXPECT_LE(d.LblTime->geometry().bottom(), d.height());
            EXPECT_LE(d.LblTime->geometry().right(), d.btnCancel->x());
            for (QPushButton* b : {d.BtnOk, d.btnCancel})
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text().remove('&')) + 8);
            d.BtnOk->click();
        });
        EXPECT_EQ(d.Ask(message, 60, true, true, 2), 1);
        EXPECT_TRUE(checked);
    }
    // The designed size is the least the question gets.
    EXPECT_GE(d.width(), 277);
    EXPECT_GE(d.height(), 152);

    kivo::TfrmMessageNoButton box;
    kivo::ShowWaitMessage("KIVO", "Loading Movies\r\n\r\n\r\nPlease wait.", 3, true);
    EXPECT_GE(box.label1->height(), box.label1->sizeHint().height());
    EXPECT_LE(box.label1->geometry().bottom(), box.ProgressBar1->y());
    EXPECT_LE(box.ProgressBar1->geometry().bottom(), box.btnCancel->y());
    EXPECT_LE(box.btnCancel->geometry().bottom(), box.height());
    EXPECT_GE(box.btnCancel->width(), box.btnCancel->fontMetrics().horizontalAdvance("Cancel") + 4);
    EXPECT_GE(box.btnCancel->height(), box.btnCancel->fontMetrics().height());
    EXPECT_GE(box.width(), 333);
    EXPECT_GE(box.height(), 140);
    kivo::CloseWaitMessage();
}

}  // namespace
