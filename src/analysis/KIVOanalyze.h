#pragma once
// Field analysis: the scan that measures whether a movie is telecined,
// interlaced and top field first; the field database kivo.db that keeps the
// verdicts by a fingerprint of the movie's first bytes; and the analysis
// thread that runs one job and reports to the main window.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
    // The failure text of the frame pull, handed to the user-interface thread,
    // which shows it before it handles the job's AnalyzerFailed.
    std::string failureText;
};

// --- The scan ------------------------------------------------------------

bool ScanMovie(TThreadParams& job);
// False without writing when `frameCount` is 0 or the file cannot be created;
// an error while writing raises std::ios_base::failure.
bool WriteScanScript(const std::string& moviePath, uint32_t frameCount, const std::string& scriptPath,
                     bool fieldOrderPass, const std::string& logPath);
bool PullAllFrames(const std::string& scriptPath, TThreadParams& job);
bool ParseCombLog(const std::string& logPath, bool& telecined, bool& interlaced);
bool ParseFieldOrderLog(const std::string& logPath, bool& topFieldFirst);

// The frame server as the scan sees it: a script opened as a clip whose
// frames are requested one by one. The real one is the frame server's scan
// clip; tests of the threads install a stand-in.
class ScanFrames {
public:
    virtual ~ScanFrames() = default;
    virtual uint32_t Length() = 0;
    virtual bool GetFrame(uint32_t e) = 0;
};
class ScanFrameServer {
public:
    virtual ~ScanFrameServer() = default;
    // nullptr with `errorCode` (one of the AVIERR_ codes) when the script
    // cannot be opened.
    virtual std::unique_ptr<ScanFrames> Open(const std::string& scriptPath, uint32_t& errorCode) = 0;
};
ScanFrameServer& CurrentScanFrameServer();
// nullptr restores the real frame server.
void SetScanFrameServer(ScanFrameServer* server);

// The text shown when the script cannot be opened.
std::string OpenFailureText(uint32_t errorCode, const std::string& scriptPath);

// --- Field database and analysis thread ----------------------------------

// Creates the three locks; called once at start-up before the first job.
void InitAnalyzer();

int AnalyzeThread(TThreadParams& job);
uint32_t MovieFingerprint(const std::string& moviePath);
bool LookupFieldDatabase(uint32_t fingerprint, bool& telecined, bool& interlaced, bool& topFieldFirst);
bool StoreFieldDatabase(uint32_t fingerprint, bool telecined, bool interlaced, bool topFieldFirst);
// "T"/"N", "I"/"P", then "-" when progressive, else "T"/"B".
std::string FieldCode(bool telecined, bool interlaced, bool topFieldFirst);
// The program folder's kivo.db.
std::string FieldDatabasePath();

}  // namespace kivo
