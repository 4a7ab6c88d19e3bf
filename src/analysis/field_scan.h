#pragma once
// KIVOanalyze: the field scan, which measures from generated scan scripts
// whether a movie is telecined, interlaced and top field first.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_thread.h"

namespace kivo {

bool ScanMovie(TThreadParams& job);
// False without writing when `frameCount` is 0 or the file cannot be created;
// an error while writing raises std::ios_base::failure.
bool WriteScanScript(const std::string& moviePath, uint32_t frameCount, const std::string& scriptPath,
                     bool fieldOrderPass, const std::string& logPath);
// `declaredTopFieldFirst`, when given, receives the field order the movie declares (-1 none).
bool PullAllFrames(const std::string& scriptPath, TThreadParams& job, int* declaredTopFieldFirst = nullptr);
bool ParseCombLog(const std::string& logPath, bool& telecined, bool& interlaced);
bool ParseFieldOrderLog(const std::string& logPath, bool& topFieldFirst);

// The sampling interval of the combing pass: a fiftieth of the movie, at least 50.
uint32_t SamplingInterval(uint32_t frameCount);
// WriteScanScript with the interval of SelectRangeEvery given.
bool WriteScanScriptEvery(const std::string& moviePath, uint32_t every, const std::string& scriptPath,
                          bool fieldOrderPass, const std::string& logPath);

// A combing pass fewer of whose runs move samples the movie once more, five
// times as densely, down to a run every 10 frames.
inline constexpr int kFewMovingGroups = 3;
inline constexpr uint32_t kDensestInterval = 10;
// The field-order pass samples every fifth run of the combing pass first.
inline constexpr uint32_t kFieldOrderRunStep = 5;

// The combing log's groups (one per sampled run) as ParseCombLog counts them.
struct CombTally {
    int groups = 0;
    int interlacedGroups = 0;
    int telecineGroups = 0;
    std::vector<bool> countedRuns;  // per run: it moved enough to be counted
};
bool ReadCombLog(const std::string& logPath, CombTally& tally);
// ParseCombLog's verdict from the tally.
bool CombVerdict(const CombTally& tally, bool& telecined, bool& interlaced);
// The field-order log's lines with diffa smaller and greater than diffb,
// counting only the runs marked in `countedRuns` when it is given; the log's
// run j is the combing pass's run j × `runStep`.
bool ReadFieldOrderVotes(const std::string& logPath, const std::vector<bool>* countedRuns, uint32_t runStep,
                         int& less, int& greater);

// The frame server as the scan sees it: a script opened as a clip whose
// frames are requested one by one. The real one is the frame server's scan
// clip; tests of the threads install a stand-in.
class ScanFrames {
public:
    virtual ~ScanFrames() = default;
    virtual uint32_t Length() = 0;
    // The steps of starting to stream the script's picture, taken in this
    // order before the first frame: the video stream, the streaming, the
    // decompressor. False when the step fails.
    virtual bool GetStream() { return true; }
    virtual bool BeginStreaming() { return true; }
    virtual bool GetFrameOpen() { return true; }
    virtual bool GetFrame(uint32_t e) = 0;
    // Why the last GetFrame failed, in the frame server's words; empty when
    // it does not say.
    virtual std::string FrameError() const { return {}; }
    // The field order the movie declares: 1 top field first, 0 bottom field
    // first, -1 none.
    virtual int DeclaredTopFieldFirst() { return -1; }
};
class ScanFrameServer {
public:
    virtual ~ScanFrameServer() = default;
    // nullptr with `errorCode` (one of the AVIERR_ codes) when the script
    // cannot be opened; an opening that reads the whole movie stops when
    // `abort` is set.
    virtual std::unique_ptr<ScanFrames> Open(const std::string& scriptPath, uint32_t& errorCode,
                                             const std::atomic<bool>& abort) = 0;
};
ScanFrameServer& CurrentScanFrameServer();
// nullptr restores the real frame server.
void SetScanFrameServer(ScanFrameServer* server);

// The text shown when the script cannot be opened.
std::string OpenFailureText(uint32_t errorCode, const std::string& scriptPath);

}  // namespace kivo
