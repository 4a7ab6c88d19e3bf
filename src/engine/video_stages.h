#pragma once
// KIVOUnit1: the first stages of every movie of a run: taking the next movie,
// waiting for its field analysis, indexing MPEG input with DGIndex, writing
// the video script and running the video encoder, and judging the encoded
// stream with one retry by the alternate method. Each body runs once per tick
// on the run record it is given (engine/run_tick.h).
#include "engine/run_tick.h"

namespace kivo {

// esStart: the next movie of the list and its per-movie fields.
void StartStage(encodeRec& run);
// esDispatch: waits for the movie's field analysis, then the first
// conversion stage the scope options ask for.
void DispatchStage(encodeRec& run);
// esIndex and esWaitIndex: DGIndex for MPEG input, unless its project file
// can be used as it is.
void IndexStage(encodeRec& run);
void WaitIndexStage(encodeRec& run);
// esVideo and esWaitVideo: the video script and the encoder; the stream
// judged by its size and its duration.
void VideoStage(encodeRec& run);
void WaitVideoStage(encodeRec& run);

// Logs the movie's aspect decision and sets run.addBorders.
void DecideAspect(encodeRec& run);

}  // namespace kivo
