#pragma once
// Test-time fixtures: media made by the real ffmpeg, temporary folders, and
// running programs without a shell.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kivo::test {

// A fresh, empty folder for one test; removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Path of a file inside the folder, as a string.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs argv[0] (looked up on PATH) with the arguments, no shell; returns the
// exit status (or -1 when it could not start). Output goes to `output` when given.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// Makes (once per build tree) a clip with ffmpeg: `args` are the ffmpeg
// arguments between "-y" and the output name. The result is cached in the
// build tree's fixtures folder under `name`; concurrent test programs may ask
// for the same clip. Returns the clip's full path; fails the test when ffmpeg fails.
std::string MakeClip(const std::string& name, const std::vector<std::string>& args);

// Makes (once per build tree, cached like MakeClip) a fixture from the bytes
// of clips made before: `make` turns their bytes, in order, into the new
// file's (pieces joined one after another, a truncated copy, a changed header).
std::string MakeDerivedClip(const std::string& name, const std::vector<std::string>& sources,
                            const std::function<std::string(const std::vector<std::string>&)>& make);

// Folder of the built programs (kivo and the stand-in tools).
std::string BinDir();
// The source tree (for small committed fixtures under tests/).
std::string SourceDir();

// A program folder of one test's own: every file of BinDir() (kivo, the
// stand-in tools, the menu clips) linked into `folder`, but not the settings,
// the field database or the log. A kivo started from there keeps its
// kivo.ini, kivo.db and single-instance guard apart from every other test's.
// Returns the path of its kivo.
std::string MakeProgramFolder(const std::filesystem::path& folder);

// Writes bytes to a file exactly as given (no line-end translation).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace kivo::test
