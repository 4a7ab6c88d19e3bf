// A tool and everything it started end when the program is killed: the
// program is a stand-in that starts the tool through the process runner and
// is killed with SIGKILL while the real ffmpeg works under the tool.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framesrv/ffmpeg_runner.h"
#include "platform/child_process.h"
#include "support/fixtures.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

struct ProcessStat {
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0;
    pid_t session = 0;
};

std::optional<ProcessStat> StatOf(pid_t pid) {
    const std::string text = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    ProcessStat s;
    s.pid = pid;
    long parent = 0, group = 0, session = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld %ld %ld", &s.state, &parent, &group, &session) != 4)
        return std::nullopt;
    s.parent = static_cast<pid_t>(parent);
    s.session = static_cast<pid_t>(session);
    return s;
}

// The live processes (zombies left aside: whoever inherits them reaps them).
std::vector<ProcessStat> LiveProcesses() {
    std::vector<ProcessStat> all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (const auto s = StatOf(static_cast<pid_t>(std::stol(name))); s && s->state != 'Z') all.push_back(*s);
    }
    return all;
}

std::vector<pid_t> InSession(pid_t session) {
    std::vector<pid_t> pids;
    for (const ProcessStat& s : LiveProcesses())
        if (s.session == session) pids.push_back(s.pid);
    return pids;
}

bool RunsRealFfmpeg(pid_t pid) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == framesrv::RealFfmpegPath();
}

template <typename Condition>
bool WaitFor(Condition condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ToolLifetime, TheToolAndItsChildrenEndWithTheProgram) {
    test::TempDir dir;
    const std::string bin = test::BinDir();
    const std::string front = "\"" + bin + "/ffmpeg\"";
    // Played at its own pace, so that it still runs when the program is killed.
    const std::string live = " -v error -re -f lavfi -i testsrc2=s=160x120:r=25:d=30 -f null -";
    const std::string clip = test::MakeClip("lifetime_30s.avi", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=30",
                                                                 "-c:v", "mpeg4", "-an"});
    test::WriteFile(dir.file("served.avs"), "avisource(\"" + clip + "\",audio=false)\r\n");
    test::WriteFile(dir.file("live.bat"), front + live + "\r\n");
    const struct {
        const char* what;
        std::string commandLine;
    } cases[] = {
        {"the front replaced by the real ffmpeg", front + live},
        {"the real ffmpeg under the front", front + " -v error -re -i \"" + dir.file("served.avs") + "\" -f null -"},
        {"a batch's command", "\"" + dir.file("live.bat") + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnOptions options;
        options.program = KIVO_TOOL_PARENT;
        options.argv = {options.program, bin, c.commandLine};
        options.newProcessGroup = true;
        ChildProcess program = ChildProcess::Spawn(options);

        // The tool leads a session of its own; the real ffmpeg runs in it.
        pid_t session = 0;
        const bool working = WaitFor(
            [&] {
                for (const ProcessStat& s : LiveProcesses())
                    if (s.parent == program.Pid()) session = s.session;
                if (session == 0) return false;
                for (pid_t pid : InSession(session))
                    if (RunsRealFfmpeg(pid)) return true;
                return false;
            },
            20);
        EXPECT_TRUE(working);

        program.Kill(SIGKILL);
        program.WaitForEnd(-1);
        if (session != 0) {
            EXPECT_TRUE(WaitFor([&] { return InSession(session).empty(); }, 10))
                << InSession(session).size() << " processes of the tool still run";
            ::kill(-session, SIGKILL);
        }
        program.Release();
    }
}

// The death signal follows the thread that forked, not the program: a tool
// started from a thread that has ended since must still run.
TEST(ToolLifetime, AToolOutlivesTheThreadThatStartedIt) {
    ChildProcess child;
    std::thread([&] {
        SpawnOptions options;
        options.program = "/bin/sleep";
        options.argv = {options.program, "30"};
        child = ChildProcess::Spawn(options);
    }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(child.Running());
    child.Kill(SIGKILL);
    child.WaitForEnd(-1);
    child.Release();
}

}  // namespace
}  // namespace kivo
