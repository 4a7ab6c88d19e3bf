#pragma once
// A run of the stage machine, tick by tick, through the real process runner
// and batch interpreter with scripted tools: one small shell program stands
// in for ffmpeg, mplex, spumux, dvdauthor, mkisofs, jpeg2yuv and mpeg2enc.
// Each call of a tool runs the next line of its plan (a shell snippet that
// sees the tool's output file as $out: the argument after -o, else the last
// one) and records its arguments in <tool>.calls and the VIDEO_FORMAT of its
// environment in <tool>.env.
#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "jobs/movie_list.h"
#include "jobs/program_state.h"
#include "jobs/settings_records.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/listed_movie.h"
#include "support/recording_window.h"
#include "support/run_ticks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kivo::test {

using Texts = std::vector<std::string>;

inline constexpr const char* ScriptedTool = R"(#!/bin/sh
dir=$(dirname "$0"); name=$(basename "$0")
echo "$*" >> "$dir/$name.calls"
echo "${VIDEO_FORMAT-unset}" >> "$dir/$name.env"
out=""; last=""; prev=""
for a in "$@"; do [ "$prev" = "-o" ] && out="$a"; prev="$a"; last="$a"; done
[ -z "$out" ] && out="$last"
step=""
if [ -s "$dir/$name.plan" ]; then step=$(head -n 1 "$dir/$name.plan"); sed -i 1d "$dir/$name.plan"; fi
eval "$step"
)";

// A plan step that writes `kb` KB to the tool's output file (appending, so
// that an old file left in place would show in the size).
inline std::string Writes(int kb, const std::string& target = "\"$out\"") {
    return "head -c " + std::to_string(kb * 1024) + " /dev/zero >> " + target;
}

class ScriptedRun : public ::testing::Test {
protected:
    // Also between the cases of a table: each starts from an empty output
    // folder and the program's first state.
    void SetUp() override {
        ResetProgramState();
        recorder.reset();
        recorder.emplace();
        std::filesystem::remove_all(root.path());
        for (const char* f : {"out", "films", "tools"}) std::filesystem::create_directories(root.path() / f);
        out = root.file("out") + "/";
        films = root.file("films") + "/";
        tools = root.file("tools") + "/";
        SetStartupDefaults();
        VideoSettings().palOutput = true;
        VideoSettings().outWidth = 720;
        VideoSettings().outHeight = 576;
        SetProgramFolderForTesting(tools);
        std::filesystem::create_symlink(BinDir() + "/kivobatch", tools + "kivobatch");
        PathSettings().outputFolder = out;
        PathSettings().ffmpegExe = Tool("ffmpeg");
        PathSettings().dvdAuthorExe = Tool("dvdauthor");
        for (const char* t : {"mplex", "spumux", "mkisofs", "jpeg2yuv", "mpeg2enc"}) Tool(t);
        SetProcessRunner(std::make_unique<TExecute>());
        InstallStageBodies();
    }
    // The next case of a table, from the first state again.
    void NextCase() {
        TearDown();
        SetUp();
    }
    void TearDown() override {
        SetProcessRunner(nullptr);
        ClearStageBodies();
        EndRun();
        SetProgramFolderForTesting("");
    }

    std::string Tool(const std::string& name, const std::string& text = ScriptedTool) {
        const std::string path = tools + name;
        WriteFile(path, text);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    void Plan(const std::string& tool, const Texts& steps) {
        std::string text;
        for (const auto& s : steps) text += s + "\n";
        WriteFile(tools + tool + ".plan", text);
    }
    Texts Lines(const std::string& file) const {
        std::ifstream f(tools + file);
        Texts lines;
        for (std::string line; std::getline(f, line);) lines.push_back(line);
        return lines;
    }
    std::size_t Calls(const std::string& tool) const { return Lines(tool + ".calls").size(); }

    // A listed movie of `seconds` in `slot`, 25 frames per second, 4:3 at
    // the output size, with stereo MP3 sound in its file.
    aviData& Movie(int slot, const std::string& name, std::uint32_t seconds = 8) {
        ListMovie(slot, films + name, seconds * 25, PalFrameTime);
        aviData& m = Movies().slots[static_cast<std::size_t>(slot)];
        m.info.width = 720;
        m.info.height = 576;
        m.info.aspect = 43;
        m.info.durationSec = seconds;
        m.info.durationMs = seconds * 1000;
        m.info.fileSize = 1000000;
        m.info.audioCodec = "MP3";
        m.info.channels = 2;
        m.info.audioKbps = 128;
        return m;
    }
    // An MPEG movie whose MP2 sound is copied out before it is encoded.
    aviData& MpegMovie(int slot, const std::string& name) {
        aviData& m = Movie(slot, name);
        m.info.isMpeg = true;
        m.info.audioCodec = "MP2";
        return m;
    }
    // The run begun at `stage` of the movie in `slot`, as its earlier stages leave it.
    void BeginAt(std::uint8_t stage, int slot = 1) {
        BeginRun();
        encodeRec& run = Encoding();
        run.slot = slot;
        run.mpvPath = out + FileStem(Movies().slots[static_cast<std::size_t>(slot)].videoPath) + ".MPV";
        run.stage = stage;
    }
    // Ticks (for at most ~20 s) until the run reaches `stage` or ends.
    void TickUntil(std::uint8_t stage) { test::TickUntil(stage); }
    void TickToEnd() { test::TickUntil(0xFF); }
    Texts LogFrom(const std::string& from) const { return test::LogFrom(window(), from); }
    bool Logged(const std::string& text) const { return test::Logged(window(), text); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : window().boxes) texts.push_back(b.text);
        return texts;
    }
    static std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }
    std::uintmax_t Size(const std::string& name) const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(out + name, ec);
        return ec ? 0 : size;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(out + name); }

    // The window of the current case (a fresh one for each).
    RecordingWindow& window() { return *recorder; }
    const RecordingWindow& window() const { return *recorder; }

    std::optional<RecordingWindow> recorder;
    TempDir root;
    std::string out, films, tools;
};

}  // namespace kivo::test
