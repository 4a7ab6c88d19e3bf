#include "analysis/analyzer_slots.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "foundation/log.h"
#include "foundation/window_bridge.h"
#include "jobs/movie_probe.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/program_state.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"

namespace kivo {

int& RunningAnalyzers = State().runningAnalyzers;

namespace {

// The address the failure message points to. Empty: the program names no
// web site of its own.
const char* const KivoWebAddress = "";

// Never freed: a thread still running when the program ends (after the
// bounded wait at exit) must find its job in place.
TThreadAnalyzeData* const slots = new TThreadAnalyzeData[AnalyzerSlotCount + 1];

uint32_t nextThreadId = 1;

// Lets StopAnalyzers wait for the threads' ends.
std::mutex endedLock;
std::condition_variable endedSignal;

void SetFieldCell(int movieSlot, const std::string& text) {
    const int row = PositionOfSlot(movieSlot);
    if (row < 1 || row >= GridRows) return;
    Movies().grid[row][gcFields] = text;
    Window().MovieGridChanged(row);
}

bool ValidMovieSlot(int m) { return m >= 1 && m <= MaxMovies; }

void JoinIfRunning(TThreadAnalyzeData& slot) {
    if (slot.threadHandle.joinable()) slot.threadHandle.join();
}

}  // namespace

TThreadAnalyzeData& AnalyzerSlot(int slot) { return slots[slot]; }

AnalyzerMailbox& AnalyzerMessages() {
    static AnalyzerMailbox* const mailbox = new AnalyzerMailbox();  // outlives every thread
    return *mailbox;
}

void ClearAnalyzerSlot(int slot) {
    TThreadAnalyzeData& s = slots[slot];
    s.threadId = 0;
    if (s.threadHandle.joinable()) s.threadHandle.detach();
    s.threadHandle = std::thread();
    s.params.movieSlot = 0;
}

void ClearAnalyzerSlots() {
    for (int s = 1; s <= AnalyzerSlotCount; ++s) ClearAnalyzerSlot(s);
}

int FreeAnalyzerSlot() {
    for (int s = 1; s <= AnalyzerSlotCount; ++s)
        if (!slots[s].threadHandle.joinable()) return s;
    return 0;
}

int FindAnalyzerSlot(int movieSlot) {
    for (int s = 1; s <= AnalyzerSlotCount; ++s)
        if (slots[s].params.movieSlot == movieSlot) return s;
    return 0;
}

void StartAnalyzers(int first, int last, bool useDatabase) {
    if (last < first) return;
    bool buttonsOff = false;
    for (int p = first; p <= last; ++p) {
        const int s = FreeAnalyzerSlot();
        if (s == 0) continue;
        const int m = SlotAtPosition(p);
        if (!ValidMovieSlot(m)) continue;
        if (!buttonsOff) {
            Window().EnableFieldStatusButtons(false);
            buttonsOff = true;
        }
        TThreadAnalyzeData& slot = slots[s];
        TThreadParams& job = slot.params;
        const aviData& movie = Movies().slots[m];
        job.analyzerSlot = s;
        job.movieSlot = m;
        job.workFolder = PathSettings().outputFolder;
        job.notifyWindow = &AnalyzerMessages();
        job.useDatabase = useDatabase;
        job.moviePath = movie.videoPath;
        job.frameCount = movie.info.frameCount;
        job.abort = false;
        job.progress = 0;
        slot.threadEnded = false;
        try {
            slot.threadHandle = std::thread([&slot] {
                AnalyzeThread(slot.params);
                {
                    std::lock_guard<std::mutex> lock(endedLock);
                    slot.threadEnded = true;
                }
                endedSignal.notify_all();
            });
        } catch (const std::system_error&) {
            // No thread: the slot stays free and nothing is counted.
            job.movieSlot = 0;
            continue;
        }
        slot.threadId = nextThreadId++;
        ++RunningAnalyzers;
    }
    // A call whose threads all failed to start leaves the buttons as the
    // analyses still running want them.
    if (buttonsOff && RunningAnalyzers == 0) Window().EnableFieldStatusButtons(!RunActive());
}

std::string FieldStatusText(int movieSlot) {
    const aviRec& info = Movies().slots[movieSlot].info;
    std::string text;
    text += info.telecined && info.frameTimeUs == NtscFrameTime ? 'T' : 'N';
    text += info.interlaced ? 'I' : 'P';
    text += !info.interlaced ? '-' : (info.topFieldFirst ? 'T' : 'B');
    return text;
}

void ShowFieldStatus(int movieSlot) {
    if (!ValidMovieSlot(movieSlot)) return;
    const std::string status = FieldStatusText(movieSlot);
    SetFieldCell(movieSlot, status);
    LogLine("Fields for [" + ExtractFileName(Movies().slots[movieSlot].videoPath) + "] = " + status);
}

std::string AnalysisFailureText(const std::string& movieFileName) {
    return "ERROR Processing " + movieFileName + ". Probably due to a codec installation or conflict" +
           "\n\r" + "Please read the \"advanced video\" page on the KIVO webpage" + " " + KivoWebAddress;
}

void WMAnalyzer(const AnalyzerMessage& message) {
    const int s = message.lParam;
    if (message.message != WM_ANALYZER || s < 1 || s > AnalyzerSlotCount) return;
    TThreadAnalyzeData& slot = slots[s];
    TThreadParams& job = slot.params;
    const int m = job.movieSlot;
    switch (message.wParam) {
        case AnalyzerProgress:
            if (!job.abort && ValidMovieSlot(m)) SetFieldCell(m, std::to_string(job.progress.load()) + "%");
            break;
        case AnalyzerFailed: {
            if (!job.failureText.empty())
                Window().ShowMessage(MsgType::Plain, job.failureText, MsgButtons::Ok);
            const std::string name = ValidMovieSlot(m) ? ExtractFileName(Movies().slots[m].videoPath)
                                                       : ExtractFileName(job.moviePath);
            const std::string text = AnalysisFailureText(name);
            if (Hidden().DisplayCodecErrors) Window().ShowMessage(MsgType::Error, text, MsgButtons::Ok);
            LogLine("");
            LogLine(text);
            LogLine("");
            break;
        }
        case AnalyzerFinished: {
            if (!slot.threadHandle.joinable()) break;  // not a running job's message
            if (ValidMovieSlot(m) && !job.abort) {
                // A failed scan measured nothing: its flags are the thread's
                // start values, and taking them would have an interlaced
                // movie encoded as progressive. The movie keeps its own.
                if (!job.failed) {
                    aviRec& info = Movies().slots[m].info;
                    info.telecined = job.telecined;
                    info.interlaced = job.interlaced;
                    info.topFieldFirst = job.topFieldFirst;
                    if (job.noMotion)
                        LogLine("No motion found in [" + ExtractFileName(Movies().slots[m].videoPath) +
                                "]: its fields cannot be judged, so it is coded as progressive");
                }
                ShowFieldStatus(m);
            }
            // The thread's last act was this message; it ends at once.
            JoinIfRunning(slot);
            ClearAnalyzerSlot(s);
            --RunningAnalyzers;
            if (RunningAnalyzers == 0) {
                // During a run the buttons stay off: the run's end enables them.
                Window().EnableFieldStatusButtons(!RunActive());
                updateTimeBitrate();
            }
            break;
        }
        default:
            break;
    }
}

void DrainAnalyzerMessages() {
    AnalyzerMessage message;
    while (AnalyzerMessages().Take(message)) WMAnalyzer(message);
}

void btnRescanClick() { StartAnalyzers(1, Movies().count, false); }
void btnReloadClick() { StartAnalyzers(1, Movies().count, true); }

void btnChgIVTCClick(int row) {
    if (row < 1 || row > Movies().count) return;
    const int m = SlotAtPosition(row);
    if (!ValidMovieSlot(m)) return;
    aviRec& info = Movies().slots[m].info;
    if (info.frameTimeUs != NtscFrameTime) return;
    info.telecined = !info.telecined;
    ShowFieldStatus(m);
    updateTimeBitrate();
}

void btnChgInterlacedClick(int row) {
    if (row < 1 || row > Movies().count) return;
    const int m = SlotAtPosition(row);
    if (!ValidMovieSlot(m)) return;
    aviRec& info = Movies().slots[m].info;
    info.interlaced = !info.interlaced;
    ShowFieldStatus(m);
}

void btnChgOrderClick(int row) {
    if (row < 1 || row > Movies().count) return;
    const int m = SlotAtPosition(row);
    if (!ValidMovieSlot(m)) return;
    aviRec& info = Movies().slots[m].info;
    if (!info.interlaced) return;
    info.topFieldFirst = !info.topFieldFirst;
    ShowFieldStatus(m);
}

namespace {

// Sets every running analysis' abort and waits up to `timeoutMs` for the
// threads to end; `join` joins those that did. True when all ended.
bool AbortAndWait(int timeoutMs, bool join) {
    for (int s = 1; s <= AnalyzerSlotCount; ++s)
        if (slots[s].threadHandle.joinable()) slots[s].params.abort = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool allEnded = true;
    for (int s = 1; s <= AnalyzerSlotCount; ++s) {
        TThreadAnalyzeData& slot = slots[s];
        if (!slot.threadHandle.joinable()) continue;
        std::unique_lock<std::mutex> lock(endedLock);
        if (endedSignal.wait_until(lock, deadline, [&] { return slot.threadEnded.load(); })) {
            lock.unlock();
            if (join) slot.threadHandle.join();
        } else {
            allEnded = false;
        }
    }
    return allEnded;
}

}  // namespace

bool StopAnalyzers(int timeoutMs) { return AbortAndWait(timeoutMs, true); }

bool FinishAnalyzers(int timeoutMs) {
    AbortAndWait(timeoutMs, false);
    // Each ended thread's last message frees its slot, counts it off and,
    // after the last one, gives the field-status buttons back.
    DrainAnalyzerMessages();
    return RunningAnalyzers == 0;
}

}  // namespace kivo
