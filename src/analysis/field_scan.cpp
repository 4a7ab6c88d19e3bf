#include "analysis/field_scan.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <ios>
#include <mutex>
#include <set>
#include <vector>

#include "framesrv/scan_clip.h"
#include "framesrv/scan_script.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "platform/text_files.h"

namespace kivo {

namespace {

std::mutex AviFileLock;  // the frame server's clip calls

// --- the real frame server -----------------------------------------------

class FrameServerFrames : public ScanFrames {
public:
    explicit FrameServerFrames(std::unique_ptr<framesrv::ScanClip> clip) : clip_(std::move(clip)) {}
    uint32_t Length() override { return clip_->FrameCount(); }
    bool GetStream() override {
        std::string error;
        return clip_->GetStream(error);
    }
    bool BeginStreaming() override {
        std::string error;
        return clip_->BeginStreaming(error);
    }
    bool GetFrameOpen() override {
        std::string error;
        return clip_->OpenDecompression(error);
    }
    bool GetFrame(uint32_t e) override {
        frameError_.clear();
        return clip_->GetFrame(e, nullptr, frameError_);
    }
    std::string FrameError() const override { return frameError_; }
    int DeclaredTopFieldFirst() override { return clip_->DeclaredTopFieldFirst(); }

private:
    std::unique_ptr<framesrv::ScanClip> clip_;
    std::string frameError_;
};

class FrameServer : public ScanFrameServer {
public:
    std::unique_ptr<ScanFrames> Open(const std::string& scriptPath, uint32_t& errorCode,
                                     const std::atomic<bool>& abort) override {
        std::string detail;
        auto clip = framesrv::ScanClip::Open(scriptPath, errorCode, detail, &abort);
        if (!clip) return nullptr;
        return std::make_unique<FrameServerFrames>(std::move(clip));
    }
};

FrameServer realFrameServer;
// Atomic because scanning threads read it while another thread may set it. The pointer is not
// owned: an installed server must live until it is replaced and no scan uses it any more.
std::atomic<ScanFrameServer*> currentFrameServer{&realFrameServer};

// The overload with an error code keeps a failed removal from throwing, and the result is ignored.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Only the first dash splits; a later one stays in the right part.
bool SplitAtDash(const std::string& line, std::string& left, std::string& right) {
    const size_t dash = line.find('-');
    if (dash == std::string::npos) return false;
    left = line.substr(0, dash);
    right = line.substr(dash + 1);
    return true;
}

// Outer blanks are skipped, then the whole rest must be one number: "12.5" passes, "12.5x" fails
// because from_chars stops before the x. Blank text fails too. from_chars ignores the locale, so
// the decimal sign is a period.
bool ParseDecimal(const std::string& text, double& value) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    if (begin == end) return false;
    const auto res = std::from_chars(text.data() + begin, text.data() + end, value);
    return res.ec == std::errc() && res.ptr == text.data() + end;
}

}  // namespace

// --- scan ------------------------------------------------------------------

ScanFrameServer& CurrentScanFrameServer() { return *currentFrameServer.load(); }
void SetScanFrameServer(ScanFrameServer* server) {
    currentFrameServer.store(server ? server : &realFrameServer);
}

std::string OpenFailureText(uint32_t errorCode, const std::string& scriptPath) {
    switch (errorCode) {
        case framesrv::AVIERR_BADFORMAT: return scriptPath + " couldn't be read";
        case framesrv::AVIERR_MEMORY:
            return scriptPath + " could not be opened because of insufficient memory.";
        case framesrv::AVIERR_FILEREAD: return "A disk error occurred while reading " + scriptPath + ".";
        case framesrv::AVIERR_FILEOPEN: return "A disk error occurred while opening " + scriptPath + ".";
        default: {
            char code[16];
            std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(errorCode));
            return scriptPath + " could not be opened (error 0x" + code + ").";
        }
    }
}

uint32_t SamplingInterval(uint32_t frameCount) { return std::max<uint32_t>(frameCount / 50, 50); }

bool WriteScanScript(const std::string& moviePath, uint32_t frameCount, const std::string& scriptPath,
                     bool fieldOrderPass, const std::string& logPath) {
    if (frameCount == 0) return false;
    const uint32_t every = SamplingInterval(frameCount);
    return WriteScanScriptEvery(moviePath, fieldOrderPass ? every * 10 : every, scriptPath, fieldOrderPass, logPath);
}

bool WriteScanScriptEvery(const std::string& moviePath, uint32_t every, const std::string& scriptPath,
                          bool fieldOrderPass, const std::string& logPath) {
    std::ofstream out(scriptPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.exceptions(std::ios::badbit | std::ios::failbit);
    framesrv::ScanScript script;
    script.pluginPath = ProgramFolder() + "avisynth plugins" + PathDelimText + "tivtc.dll";
    script.moviePath = moviePath;
    script.logPath = logPath;
    script.fieldOrderPass = fieldOrderPass;
    script.every = every;
    const std::vector<std::string> lines = framesrv::ScanScriptLines(script);
    for (const std::string& line : lines) out << line << "\r\n";
    out.close();
    return true;
}

bool PullAllFrames(const std::string& scriptPath, TThreadParams& job, int* declaredTopFieldFirst) {
    uint32_t errorCode = 0;
    // Opening is made without the lock, as the system's AVI file open is.
    std::unique_ptr<ScanFrames> frames = CurrentScanFrameServer().Open(scriptPath, errorCode, job.abort);
    if (!frames) {
        job.failureText = OpenFailureText(errorCode, scriptPath);
        return false;
    }
    uint32_t length = 0;
    {
        std::lock_guard<std::mutex> lock(AviFileLock);
        length = frames->Length();
        if (declaredTopFieldFirst) *declaredTopFieldFirst = frames->DeclaredTopFieldFirst();
    }
    struct StreamStep {
        bool (ScanFrames::*take)();
        const char* failureText;
    };
    static const StreamStep steps[] = {
        {&ScanFrames::GetStream, "Error Getting Stream for "},
        {&ScanFrames::BeginStreaming, "Error preparing stream for "},
        {&ScanFrames::GetFrameOpen, "Error preparing decompression for "},
    };
    for (const StreamStep& step : steps) {
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(AviFileLock);
            taken = ((*frames).*step.take)();
        }
        if (!taken) {
            job.failureText = step.failureText + scriptPath;
            return false;
        }
    }
    job.progress = 0;
    PostAnalyzerCode(job, AnalyzerProgress);
    for (uint32_t e = 0; e < length; ++e) {
        if (job.abort) return false;
        const uint32_t p = static_cast<uint32_t>(static_cast<uint64_t>(e) * 100 / length);
        if (p % 5 == 0 && p < 100) {
            job.progress = static_cast<int>(p);
            PostAnalyzerCode(job, AnalyzerProgress);
        }
        bool delivered = false;
        {
            std::lock_guard<std::mutex> lock(AviFileLock);
            delivered = frames->GetFrame(e);
        }
        if (!delivered) {
            // The frame of the script alone tells the user nothing of which
            // picture of the movie failed, or why.
            job.failureText = "Error getting frame " + std::to_string(e) + " from " + scriptPath;
            const std::string reason = frames->FrameError();
            if (!reason.empty()) job.failureText += " (" + reason + ")";
            return false;
        }
    }
    return true;
}

bool ReadCombLog(const std::string& logPath, CombTally& tally) {
    std::vector<std::string> lines;
    if (!ReadTextLines(logPath, lines)) return false;
    tally = CombTally();
    for (size_t first = 0; first < lines.size(); first += 5) {
        int combed = 0;
        int moving = 0;
        for (size_t i = first; i < first + 5 && i < lines.size(); ++i) {
            std::string left, right;
            if (!SplitAtDash(lines[i], left, right)) return false;
            if (left == "true") ++combed;
            if (right == "true") ++moving;
        }
        const bool counted = moving >= 3;
        tally.countedRuns.push_back(counted);
        if (!counted) continue;
        ++tally.groups;
        if (combed > 2) ++tally.interlacedGroups;
        if (combed == 2 || moving == 3 || moving == 4) ++tally.telecineGroups;
    }
    return true;
}

bool CombVerdict(const CombTally& tally, bool& telecined, bool& interlaced) {
    if (tally.groups == 0) {
        telecined = false;
        interlaced = false;
        return false;
    }
    telecined = tally.telecineGroups * 100.0 / tally.groups > 55.0;
    interlaced = tally.interlacedGroups * 100.0 / tally.groups > 60.0;
    return true;
}

bool ParseCombLog(const std::string& logPath, bool& telecined, bool& interlaced) {
    CombTally tally;
    return ReadCombLog(logPath, tally) && CombVerdict(tally, telecined, interlaced);
}

bool ReadFieldOrderVotes(const std::string& logPath, const std::vector<bool>* countedRuns, uint32_t runStep,
                         int& less, int& greater) {
    std::vector<std::string> lines;
    if (!ReadTextLines(logPath, lines)) return false;
    less = 0;
    greater = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string left, right;
        double diffa = 0.0;
        double diffb = 0.0;
        // A part that is no number means a broken log: no verdict from it.
        if (!SplitAtDash(lines[i], left, right) || !ParseDecimal(left, diffa) || !ParseDecimal(right, diffb))
            return false;
        // Ten lines a run: the two fields of its five frames. The first
        // compares the run's first field with the last one of the run
        // before, a stretch of the movie away: no evidence of the order.
        const size_t run = i / 10 * runStep;
        if (countedRuns && (i % 10 == 0 || run >= countedRuns->size() || !(*countedRuns)[run])) continue;
        if (diffa < diffb) ++less;
        else if (diffa > diffb) ++greater;
    }
    return true;
}

bool ParseFieldOrderLog(const std::string& logPath, bool& topFieldFirst) {
    int less = 0;
    int greater = 0;
    if (!ReadFieldOrderVotes(logPath, nullptr, 1, less, greater)) return false;
    topFieldFirst = less < greater;
    return true;
}

namespace {

// Scan files are named after the movie's file name only, so two movies of
// one name in different folders would write one log. A scan waits until no
// other scan uses its names (or its job is aborted).
std::mutex scanNamesLock;
std::condition_variable scanNamesFreed;
std::set<std::string> scanNamesInUse;

// Holds one scan name from construction to destruction, so every return and exception in ScanMovie
// frees it. After an abort the claim is not held, and callers must ask Held() before touching the
// files.
class ScanNameClaim {
public:
    ScanNameClaim(const std::string& name, const std::atomic<bool>& abort) : name_(name) {
        std::unique_lock<std::mutex> lock(scanNamesLock);
        while (scanNamesInUse.count(name_)) {
            if (abort) return;
            // Setting the abort flag does not notify this condition, so the wait wakes every 100
            // ms to look at it.
            scanNamesFreed.wait_for(lock, std::chrono::milliseconds(100));
        }
        scanNamesInUse.insert(name_);
        held_ = true;
    }
    ~ScanNameClaim() {
        // A claim that was given up must not erase the name, which still belongs to another scan.
        if (!held_) return;
        {
            std::lock_guard<std::mutex> lock(scanNamesLock);
            scanNamesInUse.erase(name_);
        }
        // Waiters may want different names, so all are woken and each checks its own.
        scanNamesFreed.notify_all();
    }
    bool Held() const { return held_; }

private:
    std::string name_;
    bool held_ = false;
};

}  // namespace

bool ScanMovie(TThreadParams& job) {
    const std::string script = job.workFolder + FileNameStem(job.moviePath) + "_scan.avs";
    const std::string log = script.substr(0, script.size() - 4) + ".log";
    const ScanNameClaim claim(script, job.abort);
    if (!claim.Held()) return false;
    RemoveFile(script);
    RemoveFile(log);
    // A failed scan shows its text in a box, and only a generic line goes to
    // the log: every failure says what went wrong.
    if (job.frameCount == 0) {
        // A capture stopped before it wrote its header: nothing to sample by.
        job.failureText = job.moviePath + " has no frame count: its fields cannot be scanned";
        return false;
    }
    const auto writeScript = [&](uint32_t every, bool fieldOrderPass) {
        bool written = false;
        try {
            written = WriteScanScriptEvery(job.moviePath, every, script, fieldOrderPass, log);
        } catch (const std::ios_base::failure&) {
            // A full disk.
        }
        if (!written) job.failureText = "Error writing " + script;
        return written;
    };
    const auto logUnread = [&] {
        job.failureText = "Error reading " + log;
        return false;
    };

    // The combing pass; where too few of its runs move (an interview, a
    // static shot), once more with five times the runs.
    uint32_t every = SamplingInterval(job.frameCount);
    CombTally tally;
    int declared = -1;
    for (;;) {
        if (!writeScript(every, false)) return false;
        if (!PullAllFrames(script, job, &declared)) return false;
        RemoveFile(script);
        if (!ReadCombLog(log, tally)) return logUnread();
        if (tally.groups >= kFewMovingGroups || every <= kDensestInterval) break;
        every = std::max(kDensestInterval, every / 5);
        RemoveFile(log);
    }
    if (tally.groups == 0 && !tally.countedRuns.empty()) {
        // Nothing moved even sampled densely: a still picture, a slide show.
        // Its fields cannot be judged, and a picture without motion shows no
        // combing: coded progressive, it looks as it should.
        job.telecined = false;
        job.interlaced = false;
        job.topFieldFirst = declared != 0;
        job.noMotion = true;
        RemoveFile(log);
        return true;
    }
    if (!CombVerdict(tally, job.telecined, job.interlaced)) return logUnread();
    RemoveFile(log);
    if (!job.interlaced) return true;

    // The field order from the runs the combing pass saw move (on a still
    // picture both orders differ alike, and a movie with still scenes
    // tied): from every fifth run, and where those tie, from all of them.
    // Without evidence the order the stream declares stands; only without
    // one, bottom field first.
    int less = 0;
    int greater = 0;
    for (const uint32_t runStep : {kFieldOrderRunStep, 1u}) {
        if (!writeScript(every * runStep, true)) return false;
        if (!PullAllFrames(script, job)) return false;
        RemoveFile(script);
        if (!ReadFieldOrderVotes(log, &tally.countedRuns, runStep, less, greater)) return logUnread();
        RemoveFile(log);
        if (less != greater) break;
    }
    job.topFieldFirst = less != greater ? less < greater : declared == 1;
    return true;
}

}  // namespace kivo
