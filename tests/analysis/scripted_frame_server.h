#pragma once
// Stand-ins for the tests of the analysis threads and slots: a frame server
// that reads the scan script as the real one does but appends canned log
// lines, and a scope that points the program folder (kivo.db) elsewhere.
#include <atomic>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/field_scan.h"
#include "framesrv/scan_clip.h"
#include "framesrv/scan_script.h"
#include "platform/paths.h"
#include "support/fixtures.h"

namespace kivo::test {

class ProgramFolderScope {
public:
    explicit ProgramFolderScope(const std::string& folder) { SetProgramFolderForTesting(folder); }
    ~ProgramFolderScope() { SetProgramFolderForTesting(""); }
};

class ScriptedFrameServer : public ScanFrameServer {
public:
    // The log line of output frame e of a script.
    using LineFor = std::function<std::string(const framesrv::ScanScript&, uint32_t e)>;
    explicit ScriptedFrameServer(LineFor lineFor, uint32_t frames = 25)
        : lineFor_(std::move(lineFor)), frames_(frames) {}

    // Runs before each frame is served: to hold, slow down or abort a scan.
    std::function<void()> beforeFrame;
    // The field order the movie declares (1 top first, 0 bottom first, -1 none).
    int declaredTopFieldFirst = -1;
    // The scripts opened, in order (read them once the scans have ended).
    std::vector<framesrv::ScanScript> scripts;
    std::atomic<int> opens{0};

    std::unique_ptr<ScanFrames> Open(const std::string& scriptPath, uint32_t& errorCode,
                                     const std::atomic<bool>&) override {
        ++opens;
        framesrv::ScanScript script;
        std::string error;
        if (!framesrv::ParseScanScript(ReadFile(scriptPath), script, error)) {
            errorCode = framesrv::AVIERR_BADFORMAT;
            return nullptr;
        }
        {
            // Scans of several threads open their scripts at once.
            std::lock_guard<std::mutex> lock(scriptsLock_);
            scripts.push_back(script);
        }
        return std::make_unique<Frames>(*this, script);
    }

private:
    class Frames : public ScanFrames {
    public:
        Frames(ScriptedFrameServer& server, framesrv::ScanScript script)
            : server_(server), script_(std::move(script)) {}
        uint32_t Length() override { return server_.frames_; }
        int DeclaredTopFieldFirst() override { return server_.declaredTopFieldFirst; }
        bool GetFrame(uint32_t e) override {
            if (server_.beforeFrame) server_.beforeFrame();
            std::ofstream(script_.logPath, std::ios::app | std::ios::binary)
                << server_.lineFor_(script_, e) << "\r\n";
            return true;
        }

    private:
        ScriptedFrameServer& server_;
        framesrv::ScanScript script_;
    };

    std::mutex scriptsLock_;
    LineFor lineFor_;
    uint32_t frames_;
};

}  // namespace kivo::test
