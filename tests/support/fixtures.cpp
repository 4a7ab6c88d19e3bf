/*
 * Gives tests their temporary folders, runs programs without a shell and keeps generated media in
 * a cache folder. MakeClip runs ffmpeg through RunProgram, and MakeDerivedClip builds on the bytes
 * of existing clips; both write under a private name and then rename. The cache goes by file name
 * alone, so a clip whose arguments change needs a new name or an emptied folder, or the old file
 * is returned.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

// Passed to posix_spawnp so that the child inherits this process's environment.
extern char** environ;

namespace kivo::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // The counter keeps folders of one process apart and the process id those of parallel
    // programs; the random part helps against leftovers from an earlier process with the same id.
    static std::atomic<int> counter{0};
    std::random_device rd;
    const auto base = fs::temp_directory_path();
    for (;;) {
        auto candidate = base / ("kivo-test-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
        std::error_code ec;
        // True only when the folder was really created, so an existing one is never taken over and
        // the loop tries another name.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    std::vector<char*> args;
    // posix_spawnp wants non-const pointers. They point into argv's own strings, and argv must
    // hold at least the program name.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipefd[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output) {
        if (::pipe(pipefd) != 0) return -1;
        // Standard output and error share one pipe, so error messages appear in the output too.
        // Actions run in the order added, so the duplicates exist before the originals are closed.
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipefd[0]);
        posix_spawn_file_actions_addclose(&actions, pipefd[1]);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see end of file.
    if (output) ::close(pipefd[1]);
    if (rc != 0) {
        if (output) ::close(pipefd[0]);
        return -1;
    }
    // Reading comes before waitpid: a child that fills the pipe blocks until someone reads, and
    // waiting first would hang both.
    if (output) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
        ::close(pipefd[0]);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    // A program killed by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeClip(const std::string& name, const std::vector<std::string>& args) {
    const fs::path dir = KIVO_FIXTURE_DIR;
    fs::create_directories(dir);
    const fs::path target = dir / name;
    if (fs::exists(target)) return target.string();

    // Build under a private name and rename: another test program may be
    // making the same clip at the same moment.
    const fs::path part = dir / (".part-" + std::to_string(::getpid()) + "-" + name);
    std::vector<std::string> argv = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-nostdin"};
    argv.insert(argv.end(), args.begin(), args.end());
    // ffmpeg picks the muxer from the extension; keep the real one last.
    const std::string ext = target.extension().string();
    // For a.avi and process 12 this is .part-12-a.avi.avi.
    fs::path partWithExt = part;
    partWithExt += ext;
    argv.push_back(partWithExt.string());
    std::string out;
    const int rc = RunProgram(argv, &out);
    if (rc != 0) {
        // Records the failure without stopping the test; the returned path then names no file.
        ADD_FAILURE() << "ffmpeg failed making " << name << ": " << out;
        return target.string();
    }
    fs::rename(partWithExt, target);
    return target.string();
}

std::string MakeDerivedClip(const std::string& name, const std::vector<std::string>& sources,
                            const std::function<std::string(const std::vector<std::string>&)>& make) {
    // The folder is not created here; it exists once MakeClip has made the sources.
    const fs::path target = fs::path(KIVO_FIXTURE_DIR) / name;
    if (fs::exists(target)) return target.string();
    std::vector<std::string> bytes;
    for (const std::string& source : sources) bytes.push_back(ReadFile(source));
    // Written under a private name and renamed, as MakeClip does.
    const fs::path part = fs::path(KIVO_FIXTURE_DIR) / (".part-" + std::to_string(::getpid()) + "-" + name);
    WriteFile(part.string(), make(bytes));
    fs::rename(part, target);
    return target.string();
}

std::string BinDir() { return KIVO_BIN_DIR; }
std::string SourceDir() { return KIVO_SOURCE_DIR; }

std::string MakeProgramFolder(const fs::path& folder) {
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(BinDir())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "kivo.ini" || name == "kivo.db" || name == "kivo.log") continue;
        // A linked file shares its contents with the one in BinDir(), so tests must not modify it
        // in place.
        std::error_code ec;
        // A link costs nothing; a copy where the two folders are on different disks.
        fs::create_hard_link(entry.path(), folder / name, ec);
        if (ec) fs::copy_file(entry.path(), folder / name, fs::copy_options::overwrite_existing);
    }
    return (folder / "kivo").string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace kivo::test
