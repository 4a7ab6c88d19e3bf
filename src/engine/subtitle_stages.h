#pragma once
// KIVOUnit1: the subtitle stages of a movie: the subtitle job that cleans the
// movie's SRT and writes the files its subtitle mode needs, and the wait for
// the HQ rendering thread. Each body runs once per tick on the run record it
// is given (engine/run_tick.h).
#include "engine/run_tick.h"

namespace kivo {

// esSubs: the cleaned SRT, the STL script, and the subtitle control file
// (rendered pictures on a thread of their own, or text subtitles), or the
// style file of burnt-in subtitles.
void SubsStage(encodeRec& run);
// esWaitSubs: waits for the rendering thread without blocking and shows its
// progress; a rendering that failed counts an error.
void WaitSubsStage(encodeRec& run);

// The cancel of a run in esWaitSubs: asks the rendering to stop before its
// next entry and waits until its thread has ended.
void CancelSubtitleRendering();

}  // namespace kivo
