// The single-instance guard in one process: a second guard of the same
// program file is refused and reaches the first; another program file, or
// the same one after its instance ended, is a first instance again.
#include <gtest/gtest.h>

#include <QTest>

#include "support/fixtures.h"
#include "ui/single_instance.h"

namespace kivo {
namespace {

TEST(SingleInstance, ASecondStartOfTheSameProgramFileRaisesTheFirst) {
    test::TempDir dir;
    const QString program = QString::fromStdString(dir.file("kivo"));
    TInstanceGuard first(program);
    ASSERT_TRUE(first.IsFirst());
    int raised = 0;
    QObject::connect(&first, &TInstanceGuard::raiseRequested, [&raised] { ++raised; });
    {
        TInstanceGuard second(program);
        EXPECT_FALSE(second.IsFirst());
        EXPECT_TRUE(second.RaiseFirst());
    }
    EXPECT_TRUE(QTest::qWaitFor([&raised] { return raised == 1; }, 5000));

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

}  // namespace
}  // namespace kivo
