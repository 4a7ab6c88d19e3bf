// The wait box: texts, the bar rules, one window, painted at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "foundation/window_bridge.h"
#include "ui/main_window.h"
#include "ui/wait_box.h"

namespace {

using kivo::TfrmMessageNoButton;

// Checks the one wait box that the free functions ShowWaitMessage and CloseWaitMessage control.
// They take no box, so every test first creates a TfrmMessageNoButton, then makes the calls and
// reads its widgets. The filter counts paint events to show that the text is drawn before the call
// returns. The last two tests add a main window: one sends the calls through Window(), the other
// runs the event loop to see that a box left open does not hold it.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the label still paints while it is being counted.
        return false;
    }
};

TEST(WaitBox, BarShowsPositionsInRangeAndIsResetAndGreyedOutsideIt) {
    TfrmMessageNoButton box;
    struct Case { int position; int value; bool enabled; };
    // The order matters: 11 follows 5 and -1 follows 10, so the reset to 0 shows as a change, and
    // the 0 between them proves that a greyed bar is enabled again.
    for (const Case& c : {Case{5, 5, true}, Case{11, 0, false}, Case{0, 0, true},
                          Case{10, 10, true}, Case{-1, 0, false}}) {
        SCOPED_TRACE(c.position);
        kivo::ShowWaitMessage("KIVO", "Loading Movies\r\n\r\n\r\nPlease wait.", c.position, false);
        EXPECT_EQ(box.ProgressBar1->value(), c.value);
        EXPECT_EQ(box.ProgressBar1->isEnabled(), c.enabled);
    }
    EXPECT_EQ(box.ProgressBar1->maximum(), 10);
    kivo::CloseWaitMessage();
    EXPECT_FALSE(box.isVisible());
}

TEST(WaitBox, SecondCallKeepsTheOneWindowWithTheNewTexts) {
    TfrmMessageNoButton box;
    kivo::ShowWaitMessage("KIVO", "Initializing\r\n\r\nPlease wait.", 0, false);
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(box.windowTitle(), "KIVO");
    // The CR LF pairs of the message reach the label as single line feeds.
    EXPECT_EQ(box.label1->text(), "Initializing\n\nPlease wait.");
    EXPECT_FALSE(box.btnCancel->isVisibleTo(&box));
    // A second call must not move the box, so its place is compared as well as its visibility.
    const QPoint where = box.pos();
    kivo::ShowWaitMessage("Other", "Loading Movies\r\n\r\nPlease wait.", 3, false);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.pos(), where);
    EXPECT_EQ(box.windowTitle(), "Other");
    EXPECT_EQ(box.label1->text(), "Loading Movies\n\nPlease wait.");
    int boxes = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmMessageNoButton*>(top) && top->isVisible()) ++boxes;
    EXPECT_EQ(boxes, 1);
    kivo::CloseWaitMessage();
}

TEST(WaitBox, PaintsAtOnceWhileTheCallerKeepsTheThreadBusy) {
    TfrmMessageNoButton box;
    PaintCounter counter;
    // Watches the label and not the box, so the count concerns the text itself.
    box.label1->installEventFilter(&counter);
    // No return to the event loop between the call and the check.
    kivo::ShowWaitMessage("KIVO", "Initializing", 0, false);
    EXPECT_GE(counter.paints, 1);
    const int before = counter.paints;
    kivo::ShowWaitMessage("KIVO", "Loading Movies", 4, false);
    EXPECT_GT(counter.paints, before);
    kivo::CloseWaitMessage();
}

TEST(WaitBox, CancelButtonOnlyWhenAskedAndItsRequestIsClearedByEveryCall) {
    TfrmMessageNoButton box;
    kivo::ShowWaitMessage("KIVO", "x", 0, true);
    EXPECT_TRUE(box.btnCancel->isVisible());
    box.btnCancel->click();
    EXPECT_TRUE(box.waitCancelled);
    kivo::ShowWaitMessage("KIVO", "x", 1, false);
    EXPECT_FALSE(box.waitCancelled);
    EXPECT_FALSE(box.btnCancel->isVisible());
    // click() works on a hidden button as long as it is enabled, so this can raise the request
    // again; closing must leave it cleared.
    box.btnCancel->click();
    kivo::CloseWaitMessage();
    EXPECT_FALSE(box.waitCancelled);
}

TEST(WaitBox, TheMainWindowServesItToTheCore) {
    kivo::TForm1 w;
    TfrmMessageNoButton box;
    // The core reaches the window through this global pointer, which is set back to null below
    // before w is destroyed.
    kivo::SetWindow(&w);
    kivo::Window().ShowWaitMessage("KIVO", "Loading Movies", 2, false);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.ProgressBar1->value(), 2);
    kivo::Window().CloseWaitMessage();
    EXPECT_FALSE(box.isVisible());
    kivo::SetWindow(nullptr);
}

}  // namespace

namespace {

// The main window is the user's one window: closing it ends the program,
// also while the wait box is still on screen (a start-up that gives up
// leaves it there).
TEST(WaitBox, LeftOnScreenItDoesNotKeepTheProgramRunning) {
    auto* w = new kivo::TForm1;
    TfrmMessageNoButton box;
    w->show();
    kivo::ShowWaitMessage("KIVO", "Initializing\r\n\r\nPlease wait.", 0, false);
    ASSERT_TRUE(box.isVisible());
    // Queued so that the close happens inside exec(), as a user's would.
    QTimer::singleShot(0, w, [w] { w->close(); });
    bool timedOut = false;
    // Without it, a box that kept the program alive would hang the test. The watchdog makes the
    // test's only quit() call, so an earlier return from exec() is due to the closed window.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QApplication::quit();
    });
    watchdog.start(5000);
    QApplication::exec();
    EXPECT_FALSE(timedOut) << "the program went on after its main window was closed";
    kivo::CloseWaitMessage();
    delete w;
}

}  // namespace
