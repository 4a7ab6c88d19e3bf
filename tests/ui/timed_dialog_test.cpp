// The timed confirmation: countdown, default answer, buttons, Esc and close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/main_window.h"
#include "ui/timed_dialog.h"

namespace {

using kivo::TfrmTimedDialog;

// Records what the question shows at each tick of its countdown.
struct TickLog {
    // Qt calls slots in the order they were connected, so the dialog's own handler, connected
    // earlier, has updated the label before it is read here. The lambda keeps this log's address,
    // so a log must not be copied or moved while the timer can fire.
    explicit TickLog(TfrmTimedDialog& d) {
        QObject::connect(d.Timer1, &QTimer::timeout, d.Timer1,
                         [this, &d] { shown.push_back(d.LblTime->text()); });
    }
    std::vector<QString> shown;  // LblTime after every tick (the tick runs first)
};

TEST(TimedConfirm, ZeroSecondsTakesTheDefaultOnTheFirstTick) {
    TfrmTimedDialog d;
    TickLog ticks(d);
    QElapsedTimer clock;
    clock.start();
    // The arguments are the text, the seconds, whether OK and Cancel are enabled, and the default
    // answer, where 1 is OK and 2 is Cancel. No dialog is passed: the call uses the one alive in
    // this scope.
    EXPECT_EQ(kivo::TimedConfirm("Power off?", 0, true, true, 1), 1);
    // Zero seconds still waits for one tick of about a second; 900 leaves room for timer
    // inaccuracy.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(ticks.shown.size(), 1u);
    EXPECT_FALSE(d.Timer1->isActive());
    EXPECT_FALSE(d.isVisible());
}

TEST(TimedConfirm, OneSecondCountsToZeroThenTakesTheDefault) {
    TfrmTimedDialog d;
    TickLog ticks(d);
    QString shownAtStart;
    // Runs as soon as the question's event loop starts, well before the first tick changes the
    // label.
    QTimer::singleShot(0, [&] { shownAtStart = d.LblTime->text(); });
    EXPECT_EQ(kivo::TimedConfirm("Review the script?", 1, true, true, 2), 2);
    EXPECT_EQ(shownAtStart, "1");
    ASSERT_EQ(ticks.shown.size(), 2u);  // 1 -> 0 on the first tick, default on the second
    EXPECT_EQ(ticks.shown[0], "0");
    EXPECT_EQ(d.lblMessage->text(), "Review the script?");
    EXPECT_EQ(d.windowTitle(), "KIVO - timed confirmation");
}

TEST(TimedConfirm, AButtonPressedBeforeTheEndAnswersAtOnce) {
    TfrmTimedDialog d;
    for (int press : {1, 2}) {
        QTimer::singleShot(50, [&d, press] { (press == 1 ? d.BtnOk : d.btnCancel)->click(); });
        QElapsedTimer clock;
        clock.start();
        // The default is the opposite of the button pressed, so the expected answer cannot come
        // from a timeout.
        EXPECT_EQ(d.Ask("Sure?", 60, true, true, press == 1 ? 2 : 1), press);
        EXPECT_LT(clock.elapsed(), 900);
        EXPECT_FALSE(d.Timer1->isActive());
    }
    // Nothing carries over: the next question counts from its own seconds.
    QString shown;
    QTimer::singleShot(0, [&] {
        shown = d.LblTime->text();
        d.BtnOk->click();
    });
    EXPECT_EQ(d.Ask("Again?", 7, true, true, 2), 1);
    EXPECT_EQ(shown, "7");
}

TEST(TimedConfirm, CancelOnlyWithDefaultOkGreysOkButTheTimeoutStillAnswersOk) {
    TfrmTimedDialog d;
    // Each flag starts opposite to its expected value, so the test fails if the lambda never runs.
    bool okEnabled = true, cancelEnabled = false, okVisible = false;
    QTimer::singleShot(0, [&] {
        okEnabled = d.BtnOk->isEnabled();
        okVisible = d.BtnOk->isVisible();
        cancelEnabled = d.btnCancel->isEnabled();
    });
    EXPECT_EQ(kivo::TimedConfirm("Shut down?", 0, false, true, 1), 1);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(okVisible);
    EXPECT_TRUE(cancelEnabled);
}

TEST(TimedConfirm, EscAndCloseAnswerCancelOnlyWhileCancelIsEnabled) {
    TfrmTimedDialog d;
    // Cancel enabled: Esc answers 2 before the countdown ends.
    QTimer::singleShot(50, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(d.Ask("Q", 60, true, true, 1), 2);
    QTimer::singleShot(50, [&] { d.close(); });
    EXPECT_EQ(d.Ask("Q", 60, true, true, 1), 2);

    // Cancel disabled: Esc and close do nothing; the timeout answers.
    bool stillOpen = false;
    QTimer::singleShot(50, [&] {
        QTest::keyClick(&d, Qt::Key_Escape);
        d.close();
        // Must be read while the question is open, at about 50 ms; by the time Ask returns, the
        // first tick has answered and the dialog is gone.
        stillOpen = d.isVisible();
    });
    EXPECT_EQ(d.Ask("Q", 0, true, false, 1), 1);
    EXPECT_TRUE(stillOpen);
}

TEST(TimedConfirm, OtherDefaultWaitsForTheUserAfterZero) {
    TfrmTimedDialog d;
    TickLog ticks(d);
    // Late enough for the ticks at about one and two seconds. The default 0 matches neither
    // button, so only this click ends the question.
    QTimer::singleShot(2300, [&] { d.btnCancel->click(); });
    EXPECT_EQ(d.Ask("Q", 0, true, true, 0), 2);
    EXPECT_GE(ticks.shown.size(), 2u);  // ticked on past zero without answering
}

TEST(TimedConfirm, TheMainWindowTimerKeepsTickingInsideTheQuestion) {
    struct TickCountingForm : kivo::TForm1 {
        int mainTicks = 0;
        // Replaces the window's own timer work, so a tick does nothing but count.
        void Timer1Timer() override { ++mainTicks; }
    } w;
    TfrmTimedDialog d;
    int& mainTicks = w.mainTicks;
    // The timer runs only from just before the question to just after it, so the ticks counted
    // come from inside the question's event loop.
    w.EnableRunTimer(true);
    EXPECT_EQ(w.TimedConfirm("Q", 1, true, true, 1), 1);  // about two seconds
    w.EnableRunTimer(false);
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_GE(mainTicks, 3);
}

}  // namespace
