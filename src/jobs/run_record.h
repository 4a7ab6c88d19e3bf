#pragma once
// KIVOUnit1: the record of a conversion run: the stages a movie and the disc
// pass through, the run's state (`encodeRec`), the tick's guard and count,
// and whether a run is active. Plain data, part of the program state
// (jobs/program_state.h); the stage machine that moves it is engine/run_tick.h.
#include <chrono>
#include <cstdint>
#include <string>

namespace kivo {

enum EncodeStage : std::uint8_t {
    esStart = 0,
    esSubs = 1,
    esWaitSubs = 2,
    esDispatch = 3,
    esIndex = 4,
    esWaitIndex = 5,
    esVideo = 6,
    esWaitVideo = 7,
    esDemux = 8,
    esWaitDemux = 9,
    esAudio = 10,
    esWaitAudio = 11,
    esMux = 12,
    esWaitMux = 13,
    esSubMux = 14,
    esWaitSubMux = 15,
    esNextMovie = 16,
    esMenu = 17,
    esAuthor = 18,
    esWaitAuthor = 19,
    esIso = 20,
    esWaitIso = 21,
    esFinish = 22,
};
inline constexpr int EncodeStageCount = 23;

struct encodeRec {
    std::int32_t slot = 0;          // MovieList slot of the movie being converted; 0 outside a movie
    std::uint8_t stage = esStart;   // the current EncodeStage
    bool addBorders = false;        // the current video script adds borders
    std::int32_t subsResult = 0;    // latest subtitle job result: entries, 0 none, negative error
    bool monitorFound = false;      // the AviSynth monitor window was found during this encode
    bool encoderMinimized = false;  // the encoder window was minimised during this encode
    std::int32_t errorCount = 0;    // errors of the current run
    std::string mpvPath;            // output folder + movie name + ".MPV"
    bool videoAlternate = false;    // this video encode is the retry by the alternate method
    bool audioAlternate = false;    // this audio encode is the retry by the alternate method
    std::uint32_t expectedKB = 0;   // expected output size of the running step
    std::chrono::system_clock::time_point startTime{};
};

// The run state the main window holds for the program's lifetime.
encodeRec& Encoding();

// The tick's re-entry guard and the count of ticks that passed it.
struct TickState {
    bool TimerBusy = false;
    std::uint32_t TimerTicks = 0;  // never reset; progress is refreshed when it is a multiple of 5
};
TickState& Tick();

// A run is active from its start to its end or cancel. Stage 0 is also the
// first stage of every further movie, so "stage is not 0" does not tell: the
// Encode button, the exit question, the tool-window button and the analyzer
// message handler ask this instead. BeginRun and EndRun (engine/run_tick.h)
// set it.
bool RunActive();

}  // namespace kivo
