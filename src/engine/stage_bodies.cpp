/*
 * Binds stage values to the functions that do their work, so that the tick can find a body by the
 * run's current stage.
 */
#include "engine/stage_bodies.h"

#include "engine/audio_stages.h"
#include "engine/disc_stages.h"
#include "engine/run_tick.h"
#include "engine/subtitle_stages.h"
#include "engine/video_stages.h"

namespace kivo {

void InstallStageBodies() {
    // The order of these calls does not set the order of the run. That comes from what the bodies
    // write to run.stage, as SubsStage does when it picks esWaitSubs or esDispatch.
    SetStageBody(esStart, StartStage);
    SetStageBody(esSubs, SubsStage);
    SetStageBody(esWaitSubs, WaitSubsStage);
    SetStageBody(esDispatch, DispatchStage);
    SetStageBody(esIndex, IndexStage);
    SetStageBody(esWaitIndex, WaitIndexStage);
    SetStageBody(esVideo, VideoStage);
    SetStageBody(esWaitVideo, WaitVideoStage);
    SetStageBody(esDemux, DemuxStage);
    SetStageBody(esWaitDemux, WaitDemuxStage);
    SetStageBody(esAudio, AudioStage);
    SetStageBody(esWaitAudio, WaitAudioStage);
    SetStageBody(esMux, MuxStage);
    SetStageBody(esWaitMux, WaitMuxStage);
    SetStageBody(esSubMux, SubMuxStage);
    SetStageBody(esWaitSubMux, WaitSubMuxStage);
    SetStageBody(esNextMovie, NextMovieStage);
    SetStageBody(esMenu, MenuStage);
    SetStageBody(esAuthor, AuthorStage);
    SetStageBody(esWaitAuthor, WaitAuthorStage);
    SetStageBody(esIso, IsoStage);
    SetStageBody(esWaitIso, WaitIsoStage);
    SetStageBody(esFinish, FinishStage);
}

}  // namespace kivo
