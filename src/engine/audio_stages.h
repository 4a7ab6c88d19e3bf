#pragma once
// KIVOUnit1: the stages of every movie after its video: the stream copy of
// the movie's own audio (taken over unchanged when it is AC3 that needs no
// new encode), the audio script and its encode with one retry by the
// alternate method, mplex, spumux for selectable subtitles through the
// one-line batch, the deletion of what is no longer needed, and the step to
// the next movie or to the disc. Each body runs once per tick on the run
// record it is given (engine/run_tick.h).
#include "engine/run_tick.h"

namespace kivo {

// esDemux and esWaitDemux: FFmpeg's stream copy, judged by its size.
void DemuxStage(encodeRec& run);
void WaitDemuxStage(encodeRec& run);
// esAudio and esWaitAudio: the audio script and FFmpeg's encode, judged by
// the size and the console's error lines.
void AudioStage(encodeRec& run);
void WaitAudioStage(encodeRec& run);
// esMux and esWaitMux: mplex, judged against the streams it was given.
void MuxStage(encodeRec& run);
void WaitMuxStage(encodeRec& run);
// esSubMux and esWaitSubMux: spumux through tmpbatch.bat, judged against
// the program stream.
void SubMuxStage(encodeRec& run);
void WaitSubMuxStage(encodeRec& run);
// esNextMovie: the next movie, the disc stages or the end of the run.
void NextMovieStage(encodeRec& run);

}  // namespace kivo
