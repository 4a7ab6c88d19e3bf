#pragma once
// KIVOanalyze: the analysis thread that runs one field-analysis job and
// reports to the main window through WM_ANALYZER messages.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace kivo {

// The window message of the analysis threads and its codes (wParam); the
// lParam is the job's analyzer slot.
inline constexpr int WM_ANALYZER = 1025;  // WM_USER + 1
inline constexpr int AnalyzerFinished = 1;
inline constexpr int AnalyzerProgress = 3;
inline constexpr int AnalyzerFailed = 4;

// The receiver of a job's messages. Posting never waits for the receiver and
// may be done from any thread.
class AnalyzerNotify {
public:
    virtual ~AnalyzerNotify() = default;
    virtual void PostAnalyzerMessage(int code, int analyzerSlot) = 0;
};

struct AnalyzerMessage {
    int message = WM_ANALYZER;
    int wParam = 0;  // the code
    int lParam = 0;  // the analyzer slot
};

// A thread-safe queue of posted messages that the user-interface thread
// drains in posting order. `wakeUp` (set by the window) is called after each
// post, from the posting thread and under the queue's lock (so it must not
// use the mailbox), to have the queue drained soon. When SetWakeUp returns,
// no thread is inside the call it replaced.
class AnalyzerMailbox : public AnalyzerNotify {
public:
    void PostAnalyzerMessage(int code, int analyzerSlot) override;
    // The oldest message; false when none is waiting.
    bool Take(AnalyzerMessage& message);
    void SetWakeUp(std::function<void()> wakeUp);

private:
    std::mutex mutex_;
    std::deque<AnalyzerMessage> queue_;
    std::function<void()> wakeUp_;
};

// One field-analysis job. The thread works on it in place; the user-interface
// thread writes only `abort` while it runs and reads `progress` on
// AnalyzerProgress, everything else before the start or after AnalyzerFinished.
struct TThreadParams {
    int analyzerSlot = 0;
    std::string moviePath;
    int movieSlot = 0;
    std::string workFolder;  // ends with the folder separator
    uint32_t frameCount = 0;
    AnalyzerNotify* notifyWindow = nullptr;
    bool useDatabase = false;
    std::atomic<bool> abort{false};
    bool telecined = false;
    bool interlaced = false;
    bool topFieldFirst = true;
    std::atomic<int> progress{0};
    bool failed = false;
    // The scan found no motion anywhere (a still picture, a slide show): its
    // fields could not be judged, and the verdict is progressive.
    bool noMotion = false;
    // The failure text of the frame pull, handed to the user-interface thread,
    // which shows it before it handles the job's AnalyzerFailed.
    std::string failureText;
};

// Posts `code` for the job's analyzer slot to its window, when it has one.
void PostAnalyzerCode(TThreadParams& job, int code);

// Creates the three locks; called once at start-up before the first job.
void InitAnalyzer();

int AnalyzeThread(TThreadParams& job);

}  // namespace kivo
