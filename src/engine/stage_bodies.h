#pragma once
// KIVOUnit1: the one place where the stage bodies of the conversion run are
// put into the tick's table (SetStageBody, engine/run_tick.h).
//
// The program's start calls InstallStageBodies once, before the first tick;
// tests that run stages call it themselves. An explicit call, not objects
// that register themselves: the stages live in static libraries, and the
// linker drops an object file that nothing refers to, registrar and all.
namespace kivo {

// Fills the stage table with the body of every stage. Calling it again
// installs the same bodies again.
void InstallStageBodies();

}  // namespace kivo
