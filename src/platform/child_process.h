#pragma once
// Platform layer: child processes.
// Starting a program without a shell and watching it by pidfd. The pidfd
// keeps the child's process id from being recycled while we hold it: the
// child is reaped only by Release, so a signal to its process group can
// never reach another program's processes.
#include <sys/types.h>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

struct SpawnOptions {
    std::string program;            // the file to execute (see FindProgram)
    std::vector<std::string> argv;  // argv[0] included
    // The complete environment ("NAME=value"); empty: the program's own.
    std::vector<std::string> environment;
    int stdinFd = -1;   // -1: /dev/null, so a tool that asks a question fails instead of hanging
    int stdoutFd = -1;  // -1: inherited
    int stderrFd = -1;  // -1: inherited
    bool newProcessGroup = false;   // in a session and process group of its own
    bool idlePriority = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program; returns once it runs the program. Throws
    // std::runtime_error with the reason when it cannot be started (also
    // when the exec fails: the child reports that back before it exits).
    // The child is killed when this program ends, however it ends, from
    // whichever thread it was started.
    static ChildProcess Spawn(const SpawnOptions& options);

    bool Started() const { return pidfd_ >= 0; }
    pid_t Pid() const { return pid_; }
    int PidFd() const { return pidfd_; }
    // True while the process runs (a zero wait on the pidfd).
    bool Running() const;
    // Waits up to timeoutMs (-1: no limit) for the end; true when it ended.
    bool WaitForEnd(int timeoutMs) const;
    // Signals the process while it runs and, when it leads a process group,
    // the whole group until the process is released (also after the leader
    // has ended, for the children it left running).
    void Kill(int signal) const;
    // The exit status of the ended process (128 + signal for a killed one),
    // read without reaping it, so Kill still reaches only its own group; -1
    // while it runs and before a start.
    int ExitStatus() const;
    // Reaps the ended process and closes the pidfd; returns the exit status
    // (128 + signal for a killed one), or -1 when it had not ended.
    int Release();

private:
    static ChildProcess SpawnHere(const SpawnOptions& options);
    void Close();

    pid_t pid_ = 0;
    int pidfd_ = -1;
    bool groupLeader_ = false;
};

// The program's environment with NAME set to value.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value);
// The program's environment with every (NAME, value) pair set.
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace kivo
