// The single-instance guard in one process: a second guard of the same
// program file is refused and reaches the first; another program file, or
// the same one after its instance ended, is a first instance again; the
// refused start tells the user in a plain box of the program's own title.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "support/fixtures.h"
#include "support/modal_answers.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"

namespace kivo {
namespace {

// The running instance of a program file in a folder of its own, counting
// the requests to come to the front that reach it.
struct FirstInstance {
    FirstInstance() { QObject::connect(&guard, &TInstanceGuard::raiseRequested, [this] { ++raised; }); }
    bool RaisedOnce() { return QTest::qWaitFor([this] { return raised == 1; }, 5000); }

    test::TempDir dir;
    const QString program = QString::fromStdString(dir.file("kivo"));
    TInstanceGuard guard{program};
    int raised = 0;
};

TEST(SingleInstance, ASecondStartOfTheSameProgramFileRaisesTheFirst) {
    FirstInstance first;
    ASSERT_TRUE(first.guard.IsFirst());
    const test::TempDir& dir = first.dir;
    const QString& program = first.program;
    {
        TInstanceGuard second(program);
        EXPECT_FALSE(second.IsFirst());
        EXPECT_TRUE(second.RaiseFirst());
    }
    EXPECT_TRUE(first.RaisedOnce());

    // A copy in another folder is a program of its own.
    TInstanceGuard copy(QString::fromStdString(dir.file("copy/kivo")));
    EXPECT_TRUE(copy.IsFirst());
    EXPECT_NE(TInstanceGuard::GuardName(program),
              TInstanceGuard::GuardName(QString::fromStdString(dir.file("copy/kivo"))));
}

TEST(SingleInstance, AnInstanceThatEndedNoLongerCounts) {
    test::TempDir dir;
    const QString program = QString::fromStdString(dir.file("kivo"));
    {
        TInstanceGuard first(program);
        ASSERT_TRUE(first.IsFirst());
    }
    TInstanceGuard again(program);
    EXPECT_TRUE(again.IsFirst());
}

TEST(SingleInstance, TheRefusedStartShowsAPlainNoticeAndRaisesTheFirst) {
    FirstInstance first;
    ASSERT_TRUE(first.guard.IsFirst());

    const QString name = QApplication::applicationName();
    QApplication::setApplicationName("kivo");
    TForm1 form;
    TInstanceGuard second(first.program);
    ASSERT_FALSE(second.IsFirst());
    bool shown = false;
    test::OnModal([&shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shown = true;
        EXPECT_EQ(box->windowTitle(), "kivo");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->text(), "One instance of KIVO is already running !");
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    form.adpInstanceControl1MaxInstancesReached(second);
    QApplication::setApplicationName(name);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form.isVisible()) << "the refused start shows no window of its own";
    EXPECT_TRUE(first.RaisedOnce());
}

}  // namespace
}  // namespace kivo
