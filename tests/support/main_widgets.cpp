// Test entry for window tests: a QApplication (offscreen or Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "platform/power_off.h"
#include "support/fresh_program_state.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Listing and running tests needs no display unless a test asks for one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A run that ends with "ShutDown" checked must never reach the machine.
    kivo::DisablePowerOffForTesting();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    kivo::test::ResetProgramStateBeforeEveryTest();
    return RUN_ALL_TESTS();
}
