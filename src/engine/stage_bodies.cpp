#include "engine/stage_bodies.h"

#include "engine/run_tick.h"

namespace kivo {

void InstallStageBodies() {
    // Each stage module adds its SetStageBody(esXxx, ...) line here as it
    // arrives; a stage without a body leaves the run in that stage.
}

}  // namespace kivo
