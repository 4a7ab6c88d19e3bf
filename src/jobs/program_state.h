#pragma once
// KIVOUnit1: the program-wide state in one place. The movie list, the plan
// fields, the settings records, the run record with its run-active flag, the
// process runner and the count of running field analyses are members of one
// object; their accessors (Movies(), PlanView(), VideoSettings(), Options(),
// Encoding(), RunActive(), ProcessRunner(), RunningAnalyzers, ...) are views
// of it, and so is the menu layout (MenuLayout()). Only the user-interface
// thread reads or writes any of this.
#include <memory>

#include "foundation/process_runner.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/run_record.h"
#include "jobs/settings_records.h"

namespace kivo {

struct ProgramState {
    MovieList movies;                         // Movies()
    PlanFields plan;                          // PlanView()
    videoRec video;                           // VideoSettings()
    pathsRec paths;                           // PathSettings()
    RunOptions options;                       // Options()
    HiddenSettings hidden;                    // Hidden()
    encodeRec encoding;                       // Encoding()
    TickState tick;                           // Tick()
    bool runActive = false;                   // RunActive(); BeginRun and EndRun set it
    std::unique_ptr<TExecute> processRunner;  // ProcessRunner(); null until the start-up makes it
    int runningAnalyzers = 0;                 // RunningAnalyzers (analysis/analyzer_slots.h)
    TKvMenu menu;                             // MenuLayout()
};

// The one instance; it lives as long as the program.
ProgramState& State();

// Puts the whole state back as it is when the program starts: an empty list
// and grid, zero settings records (the start-up load fills them), no run, no
// run paths kept from the console's error search, and no process runner (a
// runner still held is freed). The test programs call it
// before every test, so no test sees what an earlier one left behind.
void ResetProgramState();

}  // namespace kivo
