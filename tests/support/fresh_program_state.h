#pragma once
// Both test mains: every test starts from the state the program starts with,
// whatever the tests before it left in the movie list, the settings or the run.
#include <gtest/gtest.h>

#include "jobs/program_state.h"

namespace kivo::test {

class FreshProgramState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ResetProgramState(); }
    // A process runner the last test left is freed while the shared console
    // it frees still exists (static objects go in no order one can rely on).
    void OnTestProgramEnd(const ::testing::UnitTest&) override { ResetProgramState(); }
};

// Called after InitGoogleTest; gtest owns the listener.
inline void ResetProgramStateBeforeEveryTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramState);
}

}  // namespace kivo::test
