#pragma once
// The conversion run: its state, the stages a movie and the disc pass
// through, and the tick that runs one stage body every 500 ms on the
// user-interface thread. The window's timer calls Timer1Timer; the stage
// bodies are installed into the table (SetStageBody) by the stage modules.
#include "foundation/process_runner.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// The program's one process runner; null until the window's start-up makes
// it. SetProcessRunner takes ownership (null frees the runner).
TExecute* ProcessRunner();
void SetProcessRunner(std::unique_ptr<TExecute> runner);

// A run is active from its start to its end or cancel. Stage 0 is also the
// first stage of every further movie, so "stage is not 0" does not tell: the
// Encode button, the exit question, the tool-window button and the analyzer
// message handler ask this instead.
bool RunActive();
// The start: error count 0, start time, active, the timer on. Stage and
// slot stay 0, so the first tick takes the movie at list position 1.
void BeginRun();
// The end of a run (esFinish) or its cancel: the timer off, stage and slot
// 0, no longer active.
void EndRun();

// The body of a stage: runs to its end within one tick.
using StageBody = std::function<void()>;
void SetStageBody(EncodeStage stage, StageBody body);
// Empties the table (tests).
void ClearStageBodies();

// The tick handler (TForm1.Timer1Timer). An exception from a stage body is
// logged, counted as an error and ends the run; it never leaves the tick.
void Timer1Timer();

// Progress of a tool from its output file's (isFile) or folder's size, on
// every fifth tick; lets the window handle its events afterwards.
void ProgressFromSize(const std::string& path, bool isFile, std::uint32_t expectedKB);
// Progress of a tool from a number in its console text, on every fifth tick.
// A time after startText is read as seconds ("time=83.45") or as
// hours:minutes:seconds ("time=00:01:23.45", what current ffmpeg prints).
void ProgressFromConsole(const std::string& consoleText, const std::string& startText,
                         const std::string& endText, std::uint8_t mode, std::int32_t seconds);
// The number ProgressFromConsole reads (see there).
std::int32_t ConsoleSeconds(const std::string& consoleText, const std::string& startText,
                            const std::string& endText, std::uint8_t mode);

// ---- Conventions every stage body shares --------------------------------

// DQ + tool path + DQ + " " + arguments (arguments that begin with a blank
// leave two blanks after the path).
std::string ToolCommandLine(const std::string& toolPath, const std::string& arguments);
// A tool run: the command line is logged (unless logAfter), started through
// the runner with the capture flag, and logged after the start when logAfter
// (the video encoder: its line is read back from the runner).
void RunTool(const std::string& toolPath, const std::string& arguments, bool capture, bool logAfter = false);
// A batch run of a batch file, watched under the caption "tmpbatch".
void RunBatch(const std::string& batchPath, bool capture);
// The modal error box of a failed step.
void ErrorBox(const std::string& text);
void CountError();
void EmptyLogLine();
// Trunc(kbps / 8 x seconds): the expected size in KB of a stream.
std::uint32_t ExpectedStreamKB(std::uint32_t kbps, std::uint32_t seconds);
// "Encoded size = <size> KB (expected <expectedKB> KB)".
void LogSizeLine(std::uint32_t sizeKB);
// Logs `warning` when sizeKB is below 85 % of expectedKB; never an error.
void WarnBelow85(std::uint32_t sizeKB, const std::string& warning);

}  // namespace kivo
