#include "engine/run_tick.h"

#include "foundation/text_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/window_bridge.h"
#include "jobs/program_state.h"
#include "platform/paths.h"

#include <unistd.h>

#include <array>
#include <cctype>

namespace kivo {

namespace {

// Indexed by stage number; a tick whose entry is empty does nothing for that stage.
std::array<StageBody, EncodeStageCount> stageBodies;

// The end-of-tick check: an error ends the run at the next tick. A run that
// was cancelled inside this tick (from the events handled during a progress
// update) stays cancelled: sending it to esFinish would leave "stage 22"
// behind a stopped timer, a run that never ends.
void EndOfTickCheck() {
    // The count is not cleared here; FinishStage reports it and then sets it to zero.
    encodeRec& encoding = Encoding();
    if (RunActive() && encoding.errorCount != 0) encoding.stage = esFinish;
}

// Digits at p (at most 9); -1 when there are none.
long ReadDigits(const std::string& s, std::size_t& p) {
    // p moves past the digits read, so the caller goes on at the separator. Nine digits keep the
    // value within 32 bits.
    const std::size_t start = p;
    long v = 0;
    while (p < s.size() && p - start < 9 && std::isdigit(static_cast<unsigned char>(s[p]))) v = v * 10 + (s[p++] - '0');
    return p == start ? -1 : v;
}

// A stage that has moved on waits for no tool: the next stage's body runs
// at once instead of a tick later. A stage that waits for a running tool is
// polled again the moment the tool ends. A stage that waits for anything
// else keeps the timer's pace.
void BringNextTickForward(std::uint8_t ran) {
    if (!RunActive()) return;
    if (Encoding().stage != ran) {
        Window().RunNextTickNow();
        return;
    }
    TExecute* runner = ProcessRunner();
    if (runner && runner->IsActive()) Window().RunNextTickWhenEnded(runner->GetProcessHandle());
}

}  // namespace

// The program state keeps ownership. SetProcessRunner destroys the previous runner, so a pointer
// obtained here must not be kept across that call.
TExecute* ProcessRunner() { return State().processRunner.get(); }
void SetProcessRunner(std::unique_ptr<TExecute> runner) { State().processRunner = std::move(runner); }

std::vector<std::string> OwnConsolePaths(const MovieList& movies, const pathsRec& paths,
                                         const std::string& programFolder) {
    std::vector<std::string> own = {paths.outputFolder, programFolder};
    // Slots count from 1, and a listPos of 0 marks one that is not in the list.
    for (int slot = 1; slot <= MaxMovies; ++slot) {
        const aviData& movie = movies.slots[static_cast<size_t>(slot)];
        if (movie.listPos == 0) continue;
        own.push_back(movie.videoPath);
        own.push_back(movie.audioPath);
        // Every work file of the movie begins so.
        own.push_back(WorkFileName(paths.outputFolder, movie.videoPath, ""));
    }
    return own;
}

// Stage and slot are left as they are. The run is marked active before the timer starts, so the
// first tick already finds it active.
void BeginRun() {
    SetOwnConsolePaths(OwnConsolePaths(Movies(), PathSettings(), ProgramFolder()));
    encodeRec& encoding = Encoding();
    encoding.errorCount = 0;
    encoding.startTime = std::chrono::system_clock::now();
    State().runActive = true;
    Window().EnableRunTimer(true);
}

// errorCount survives this call; FinishStage copies what it needs from it and clears it
// beforehand.
void EndRun() {
    Window().EnableRunTimer(false);
    encodeRec& encoding = Encoding();
    encoding.stage = esStart;
    encoding.slot = 0;
    State().runActive = false;
}

void SetStageBody(EncodeStage stage, StageBody body) { stageBodies[stage] = std::move(body); }

void ClearStageBodies() {
    for (auto& b : stageBodies) b = nullptr;
}

void Timer1Timer() {
    TickState& tick = Tick();
    encodeRec& encoding = Encoding();
    if (tick.TimerBusy) return;
    tick.TimerBusy = true;
    ++tick.TimerTicks;
    const std::uint8_t ran = encoding.stage;
    try {
        if (ran < EncodeStageCount && stageBodies[ran]) stageBodies[ran](encoding);
        // esFinish has put the run back to rest: the run is over.
        if (ran == esFinish && encoding.stage == esStart && encoding.slot == 0) State().runActive = false;
        EndOfTickCheck();
    } catch (const std::exception& e) {
        LogLine(e.what());
        ++encoding.errorCount;
        EndOfTickCheck();
    } catch (...) {
        LogLine("Unknown error in stage " + std::to_string(ran));
        ++encoding.errorCount;
        EndOfTickCheck();
    }
    tick.TimerBusy = false;
    BringNextTickForward(ran);
}

void ProgressFromSize(const std::string& path, bool isFile, std::uint32_t expectedKB) {
    // Files are measured only on every fifth tick.
    if (Tick().TimerTicks % 5 != 0) return;
    const std::uint32_t size = static_cast<std::uint32_t>(isFile ? FileSizeKB(path) : FolderSizeKB(path));
    if (expectedKB == 0) return;
    // The product needs 64 bits: 50,000,000 KB times 100 no longer fits in 32. With 1,500,000 of
    // 4,000,000 KB the bar shows 37.
    const std::uint64_t position = static_cast<std::uint64_t>(size) * 100 / expectedKB;
    Window().SetProgress(static_cast<int>(position > 100 ? 100 : position));
    // Last on purpose, as a handled event may cancel the run; nothing after it here relies on the
    // run's state.
    Window().ProcessEvents();
}

// Reads a clock first: "time=00:01:23.45" gives 60 + 23 = 83, the fraction being dropped. Text
// without a full h:m:s, such as "time=83.4", is left to ExtractValue.
std::int32_t ConsoleSeconds(const std::string& consoleText, const std::string& startText,
                            const std::string& endText, std::uint8_t mode) {
    const auto at = consoleText.find(startText);
    if (at != std::string::npos) {
        // Current ffmpeg prints "time=00:01:23.45"; the leading number of
        // that alone would be 0, and the progress would stand still.
        std::size_t p = at + startText.size();
        // The sign is kept apart because the hours of "-00:00:01" are 0 and would lose it.
        const bool negative = p < consoleText.size() && consoleText[p] == '-';
        if (negative) ++p;
        const long h = ReadDigits(consoleText, p);
        if (h >= 0 && p < consoleText.size() && consoleText[p] == ':') {
            ++p;
            const long m = ReadDigits(consoleText, p);
            if (m >= 0 && p < consoleText.size() && consoleText[p] == ':') {
                ++p;
                const long s = ReadDigits(consoleText, p);
                if (s >= 0) {
                    const long long total = static_cast<long long>(h) * 3600 + m * 60 + s;
                    const long long clamped = total > INT32_MAX ? INT32_MAX : total;
                    return static_cast<std::int32_t>(negative ? -clamped : clamped);
                }
            }
        }
    }
    return ExtractValue(consoleText, startText, endText, mode);
}

void ProgressFromConsole(const std::string& consoleText, const std::string& startText,
                         const std::string& endText, std::uint8_t mode, std::int32_t seconds) {
    if (consoleText.empty() || Tick().TimerTicks % 5 != 0) return;
    const std::int32_t value = ConsoleSeconds(consoleText, startText, endText, mode);
    if (seconds == 0) return;
    // 150 of 600 seconds gives 25. A value above 100 leaves the bar where it is, unlike
    // ProgressFromSize, which caps it.
    const std::int64_t percent = static_cast<std::int64_t>(value) * 100 / seconds;
    // The bar's range starts at 0, as the progress bar clamps it.
    if (percent <= 100) Window().SetProgress(percent < 0 ? 0 : static_cast<int>(percent));
}

// Only the program path is quoted here; paths inside the arguments must arrive already quoted.
std::string ToolCommandLine(const std::string& toolPath, const std::string& arguments) {
    return "\"" + toolPath + "\" " + arguments;
}

// With logAfter the log shows the command line the runner holds after the start instead of the one
// passed in.
void RunTool(const std::string& toolPath, const std::string& arguments, bool capture, bool logAfter) {
    const std::string line = ToolCommandLine(toolPath, arguments);
    if (!logAfter) LogLine(line);
    ProcessRunner()->Run("", line, capture);
    if (logAfter) LogLine(ProcessRunner()->Commandline());
}

// The runner is shared, so every setting is replaced before Execute, including the command line an
// earlier tool may have left.
void RunBatch(const std::string& batchPath, bool capture,
              std::vector<std::pair<std::string, std::string>> environment) {
    TExecute& runner = *ProcessRunner();
    runner.SetExecutable(batchPath);
    runner.SetCommandline("");
    runner.SetProcessControlErrors(capture);
    runner.SetStartEnvironment(std::move(environment));
    runner.Execute();
    runner.SetWindowCaption("tmpbatch");
}

// The result is ignored, since a missing file is fine. Removing the old one matters because the
// waiting stages judge a tool by its output, and a leftover could pass for a new result.
void DeleteOldOutput(const std::string& path) { ::unlink(path.c_str()); }

std::string ConsoleErrorText() {
    std::string text;
    ProcessRunner()->GetConsoleError(text);
    return text;
}

bool LastToolFailed() { return ProcessRunner()->ExitStatus() > 0; }

void ErrorBox(const std::string& text) { Window().ShowMessage(MsgType::Error, text, MsgButtons::Ok); }

// Nothing stops at once: the calling body runs to its end, and EndOfTickCheck then redirects the
// run.
void CountError() { ++Encoding().errorCount; }

void EmptyLogLine() { LogLine(""); }

// Kilobits become kilobytes by the division: 4000 kbps over 3600 seconds is 500 * 3600 = 1,800,000
// KB.
std::uint32_t ExpectedStreamKB(std::uint32_t kbps, std::uint32_t seconds) {
    return TruncClamped<std::uint32_t>(static_cast<double>(kbps) / 8.0 * static_cast<double>(seconds));
}

void LogSizeLine(std::uint32_t sizeKB) {
    LogLine("Encoded size = " + std::to_string(sizeKB) + " KB (expected " + std::to_string(Encoding().expectedKB) +
            " KB)");
}

// Only logs and does not count an error. With 1000 KB expected, 840 warns and 860 does not; an
// expected size of 0 never warns.
void WarnBelow85(std::uint32_t sizeKB, const std::string& warning) {
    if (static_cast<double>(sizeKB) < static_cast<double>(Encoding().expectedKB) * 0.85) LogLine(warning);
}

}  // namespace kivo
