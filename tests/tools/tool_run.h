#pragma once
// Running a stand-in the way the stage machine does: its quoted path, a
// blank and the arguments the system builds, through the process runner,
// with the program folder at the built programs, one movie in the list and
// its output folder a fresh folder whose name holds two blanks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/process_runner.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "platform/paths.h"
#include "support/fixtures.h"

namespace kivo::test {

class ToolRun : public ::testing::Test {
protected:
    static constexpr int kSlot = 2;

    void SetUp() override {
        SetStartupDefaults();
        ClearMovieList();
        SetProgramFolderForTesting(BinDir() + "/");
        out = dir.path().string() + "/out  put/";
        std::filesystem::create_directories(out);
        PathSettings().outputFolder = out;
    }
    void TearDown() override {
        SetProgramFolderForTesting("");
        ClearMovieList();
        Movies().count = 0;
    }

    // Puts the movie into the list (slot kSlot); a copy of it under a name
    // with two blanks when `rename` is given.
    aviData& List(const std::string& movie, const std::string& rename = "") {
        std::string path = movie;
        if (!rename.empty()) {
            std::filesystem::create_directories(dir.path() / "my  movies");
            path = (dir.path() / "my  movies" / rename).string();
            std::filesystem::copy_file(movie, path, std::filesystem::copy_options::overwrite_existing);
        }
        aviData& m = Movies().slots[kSlot];
        m.videoPath = path;
        m.audioPath = path;
        m.listPos = 1;
        m.info = aviRec{};
        m.info.fileSize = static_cast<float>(std::filesystem::file_size(path));
        Movies().count = 1;
        return m;
    }

    // Runs `"<program folder>tool" + args` to its end; true when it ended in time.
    bool Run(const std::string& tool, const std::string& args, int seconds = 120) {
        runner.SetProcessControlErrors(true);
        runner.Run("", "\"" + ProgramFolder() + tool + "\"" + " " + args, true);
        for (int i = 0; i < seconds * 100 && runner.IsActive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !runner.IsActive();
    }
    std::string Console(int rows = 6) {
        std::string text;
        runner.GetConsoleLines(text, rows);
        return text;
    }
    // Whether the console's error text, or its last `rows` rows, hold
    // `words`. Blanks and row ends do not count: a long line wraps at 80
    // columns (where depends on the length of the temporary folder's name),
    // and the blank at a wrap is lost.
    bool ConsoleErrorHas(const std::string& words) {
        return Squeezed(ConsoleError()).find(Squeezed(words)) != std::string::npos;
    }
    bool ConsoleHas(const std::string& words, int rows) {
        return Squeezed(Console(rows)).find(Squeezed(words)) != std::string::npos;
    }
    static std::string Squeezed(const std::string& text) {
        std::string s;
        for (char c : text)
            if (c != ' ' && c != '\r' && c != '\n') s += c;
        return s;
    }
    std::string ConsoleError() {
        std::string text;
        runner.GetConsoleError(text);
        return text;
    }

    TempDir dir;
    std::string out;
    TExecute runner;
};

}  // namespace kivo::test
