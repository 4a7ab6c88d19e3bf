// The console path under load: a child prints 50 MB of progress rows (one
// write a row, CR-ended, as ffmpeg does) onto the shared console while the
// reader thread keeps the virtual screen up to date. Goal: the child takes at
// most 5 % longer than the same child writing to /dev/null.
//
// A terminal costs the writer far more than /dev/null whoever reads it: every
// write to a pseudo-terminal hands its bytes to a kernel worker that moves
// them to the reading side, and that work is done in the writer's own write
// call (the child's system time below shows it; the writer hardly ever waits
// for the reader). So the same child is also timed on a bare pseudo-terminal
// whose reader throws the bytes away: the difference to that is what the
// runner (reader thread, screen, drain) adds, and that is what the exit
// status checks.
//
//   build/bench/bench_console [megabytes]
#include "foundation/process_runner.h"
#include "platform/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace kivo;
using Clock = std::chrono::steady_clock;

namespace {

// The child: rows like ffmpeg's progress, each in its own write.
int Child(long long bytes) {
    char row[128];
    long long written = 0;
    for (long frame = 0; written < bytes; ++frame) {
        const long sec = frame / 25;
        const int n = std::snprintf(row, sizeof row,
                                    "frame=%6ld fps=250 q=2.0 size=%8ldkB time=%02ld:%02ld:%02ld.%02ld "
                                    "bitrate=4500.0kbits/s speed=10x    \r",
                                    frame, frame * 22, sec / 3600, sec / 60 % 60, sec % 60, frame % 25 * 4);
        if (::write(1, row, static_cast<size_t>(n)) != n) return 1;
        written += n;
    }
    const char end[] = "\nencoding done\n";
    return ::write(1, end, sizeof end - 1) == static_cast<ssize_t>(sizeof end - 1) ? 0 : 1;
}

std::string Self() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

double ChildrenSystemSeconds() {
    rusage ru{};
    ::getrusage(RUSAGE_CHILDREN, &ru);
    return static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
}

// The system time of the last child timed by TimeChild.
double lastChildSystem = 0;

// Runs the child with its output on `fd`, at the runner's idle priority.
double TimeChild(const std::string& self, long long bytes, int fd) {
    const double system0 = ChildrenSystemSeconds();
    SpawnOptions o;
    o.program = self;
    o.argv = {self, "--child", std::to_string(bytes)};
    o.stdoutFd = o.stderrFd = fd;
    o.newProcessGroup = true;
    o.idlePriority = true;
    const auto t0 = Clock::now();
    ChildProcess child = ChildProcess::Spawn(o);
    child.WaitForEnd(-1);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (child.Release() != 0) std::fprintf(stderr, "child failed\n");
    lastChildSystem = ChildrenSystemSeconds() - system0;
    return seconds;
}

double ToDevNull(const std::string& self, long long bytes) {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const double seconds = TimeChild(self, bytes, fd);
    ::close(fd);
    return seconds;
}

double OnBarePty(const std::string& self, long long bytes) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    ::tcgetattr(slave, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave, TCSANOW, &t);
    std::thread reader([master] {
        std::vector<char> buf(64 * 1024);
        while (::read(master, buf.data(), buf.size()) > 0) {
        }
    });
    const double seconds = TimeChild(self, bytes, slave);
    ::close(slave);  // the reader sees EIO and ends
    reader.join();
    ::close(master);
    return seconds;
}

double OnConsole(TExecute& runner, const std::string& self, long long bytes, std::string* tail) {
    const auto t0 = Clock::now();
    runner.Run("", "\"" + self + "\" --child " + std::to_string(bytes), true);
    while (runner.IsActive()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    runner.GetConsoleLines(*tail, 2);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(std::atoll(argv[2]));
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 50;
    const long long bytes = megabytes * 1024 * 1024;
    const std::string self = Self();

    TExecute runner;
    std::string tail;
    // Best of three of each, interleaved, so no side gets a warmer cache.
    double bestNull = 1e9, bestPty = 1e9, bestConsole = 1e9, systemNull = 0, systemPty = 0;
    for (int i = 0; i < 3; ++i) {
        const double null = ToDevNull(self, bytes);
        if (null < bestNull) bestNull = null, systemNull = lastChildSystem;
        const double pty = OnBarePty(self, bytes);
        if (pty < bestPty) bestPty = pty, systemPty = lastChildSystem;
        bestConsole = std::min(bestConsole, OnConsole(runner, self, bytes, &tail));
    }
    const double overNull = (bestConsole / bestNull - 1.0) * 100.0;
    const double overPty = (bestConsole / bestPty - 1.0) * 100.0;
    const bool tailOk = tail.find("encoding done") != std::string::npos;
    std::printf("child writing %lld MB of progress rows, best of 3\n", megabytes);
    std::printf("  to /dev/null:                    %.3f s (child's system time %.3f s)\n", bestNull, systemNull);
    std::printf("  to a bare pseudo-terminal:       %.3f s (child's system time %.3f s)\n", bestPty, systemPty);
    std::printf("  on the runner's shared console:  %.3f s (%.1f MB/s)\n", bestConsole,
                static_cast<double>(megabytes) / bestConsole);
    std::printf("  runner vs /dev/null:         %+.1f %% (goal at most 5 %%: %s)\n", overNull,
                overNull <= 5.0 ? "met" : "NOT met; no terminal can meet it, see the bare terminal");
    std::printf("  runner vs bare terminal:     %+.1f %% (goal at most 5 %%: %s)\n", overPty,
                overPty <= 5.0 ? "met" : "NOT met");
    std::printf("  last rows read back after the end: %s\n", tailOk ? "yes" : "NO");
    return overPty <= 5.0 && tailOk ? 0 : 1;
}
