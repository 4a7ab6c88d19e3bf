#include "engine/stage_bodies.h"

#include "engine/run_tick.h"
#include "engine/subtitle_stages.h"
#include "engine/video_stages.h"
#include "foundation/log.h"
#include "foundation/window_bridge.h"

#include <array>

namespace kivo {

namespace {

constexpr std::array<const char*, EncodeStageCount> StageNames = {
    "esStart", "esSubs", "esWaitSubs", "esDispatch", "esIndex", "esWaitIndex", "esVideo", "esWaitVideo",
    "esDemux", "esWaitDemux", "esAudio", "esWaitAudio", "esMux", "esWaitMux", "esSubMux", "esWaitSubMux",
    "esNextMovie", "esMenu", "esAuthor", "esWaitAuthor", "esIso", "esWaitIso", "esFinish"};

// The end of every run until the disc stages are built: the run back at
// rest, the controls enabled, the summary.
void FinishStage(encodeRec& run) {
    EndRun();
    Window().SetEncodeCaption("&Encode");
    Window().EnableControls(true);
    LogLine(run.errorCount == 0
                ? std::string("ALL DONE!")
                : "ALL DONE with " + std::to_string(run.errorCount) + " ERROR(S) ! (please read the log file)");
    Window().SetProgress(0);
    run.errorCount = 0;
}

void NotBuiltYet(EncodeStage stage) {
    SetStageBody(stage, [stage](encodeRec& run) {
        LogLine(std::string(StageNames[stage]) + " is not part of this version: the run ends here.");
        run.stage = esFinish;
    });
}

}  // namespace

void InstallStageBodies() {
    SetStageBody(esStart, StartStage);
    SetStageBody(esSubs, SubsStage);
    SetStageBody(esWaitSubs, WaitSubsStage);
    SetStageBody(esDispatch, DispatchStage);
    SetStageBody(esIndex, IndexStage);
    SetStageBody(esWaitIndex, WaitIndexStage);
    SetStageBody(esVideo, VideoStage);
    SetStageBody(esWaitVideo, WaitVideoStage);
    for (int stage = esDemux; stage < esFinish; ++stage) NotBuiltYet(static_cast<EncodeStage>(stage));
    SetStageBody(esFinish, FinishStage);
}

}  // namespace kivo
