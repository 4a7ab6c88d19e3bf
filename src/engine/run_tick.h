#pragma once
// KIVOUnit1: the conversion run: the tick that runs one stage body every
// 500 ms on the user-interface thread, the start and end of a run, and the
// conventions every stage body shares. The run's record (`encodeRec`, the
// stages) is jobs/run_record.h. The window's timer calls Timer1Timer; the
// stage bodies are put into the table (SetStageBody) by InstallStageBodies
// (engine/stage_bodies.h), which the program's start calls once.
#include "foundation/process_runner.h"
#include "jobs/movie_list.h"
#include "jobs/run_record.h"
#include "jobs/settings_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

// The program's one process runner (a view of the program state); null until
// the window's start-up makes it. SetProcessRunner takes ownership (null frees
// the runner).
TExecute* ProcessRunner();
void SetProcessRunner(std::unique_ptr<TExecute> runner);

// The paths a run's tools echo as they work (the output folder, the program
// folder, every listed movie and audio file, each movie's work-file stem),
// whose text the console's error search skips.
std::vector<std::string> OwnConsolePaths(const MovieList& movies, const pathsRec& paths,
                                         const std::string& programFolder);
// The start: the run's own console paths, error count 0, start time,
// active, the timer on. Stage and slot stay 0, so the first tick takes the movie at list position 1.
void BeginRun();
// The end of a run (esFinish) or its cancel: the timer off, stage and slot
// 0, no longer active.
void EndRun();

// The body of a stage: runs to its end within one tick, on the run record it
// is given (the program's Encoding()).
using StageBody = std::function<void(encodeRec&)>;
void SetStageBody(EncodeStage stage, StageBody body);
// Empties the table (tests).
void ClearStageBodies();

// The tick handler (TForm1.Timer1Timer). An exception from a stage body is
// logged, counted as an error and ends the run; it never leaves the tick.
// A tick whose stage moved on asks the window for the next tick at once; one
// whose stage waits for a running tool, for the next tick when it ends.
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
// A batch run of a batch file, watched under the caption "tmpbatch"; the
// variables are set in its environment (and its tools').
void RunBatch(const std::string& batchPath, bool capture,
              std::vector<std::pair<std::string, std::string>> environment = {});
// Every stage deletes its own output before its tool starts, so that a file
// left by an earlier run can never pass for this run's result.
void DeleteOldOutput(const std::string& path);
// The error lines the last tool left on the console (TExecute.GetConsoleError).
std::string ConsoleErrorText();
// The last tool has ended with a non-zero exit status.
bool LastToolFailed();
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
