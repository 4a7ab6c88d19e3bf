#include "jobs/program_state.h"

namespace kivo {

ProgramState& State() {
    static ProgramState state;
    return state;
}

void ResetProgramState() {
    State() = ProgramState{};
    // The paths a run's start named to the console's error search are the run's too.
    SetOwnConsolePaths({});
}

MovieList& Movies() { return State().movies; }
PlanFields& PlanView() { return State().plan; }
videoRec& VideoSettings() { return State().video; }
pathsRec& PathSettings() { return State().paths; }
RunOptions& Options() { return State().options; }
HiddenSettings& Hidden() { return State().hidden; }
encodeRec& Encoding() { return State().encoding; }
TickState& Tick() { return State().tick; }
bool RunActive() { return State().runActive; }
TKvMenu& MenuLayout() { return State().menu; }

}  // namespace kivo
