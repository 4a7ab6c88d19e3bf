#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kivo {

namespace {

// The kernel opens a pidfd close-on-exec, so programs started later do not inherit it.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int PidfdSignal(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

// The pointers refer to the strings' own buffers, so items must outlive the result and stay
// unchanged. Both arrays are built before the fork because the child may not allocate memory.
std::vector<char*> CStrings(const std::vector<std::string>& items) {
    std::vector<char*> out;
    out.reserve(items.size() + 1);
    for (const auto& s : items) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ChildSetup(const SpawnOptions& o, char* const* argv, char* const* envp, int nullFd,
                             int reportFd, pid_t parent) {
    auto fail = [&](int err) {
        (void)!::write(reportFd, &err, sizeof err);
        ::_exit(127);
    };
    // The child ends with the program however the program ends (a kill -9
    // or a crash too), instead of writing on into the output folder of a run
    // that is gone; a tool of ours ends its own children the same way. The
    // setting survives the exec (it is dropped only for set-user-ID and
    // set-group-ID programs).
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // The program ended before that: nobody is left to send the signal.
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
    }
    // A session of its own: a new process group, and no controlling
    // terminal, so a tool that asks on /dev/tty fails instead of waiting
    // for an answer on the terminal the program was started from.
    if (o.newProcessGroup && ::setsid() < 0) fail(errno);
    if (o.idlePriority) ::setpriority(PRIO_PROCESS, 0, 19);
    const int in = o.stdinFd >= 0 ? o.stdinFd : nullFd;
    if (::dup2(in, 0) < 0) fail(errno);
    if (o.stdoutFd >= 0 && ::dup2(o.stdoutFd, 1) < 0) fail(errno);
    if (o.stderrFd >= 0 && ::dup2(o.stderrFd, 2) < 0) fail(errno);
    // Nothing of ours but the three standard handles reaches the tool.
    ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
    ::execve(o.program.c_str(), argv, envp);
    fail(errno);
    ::_exit(127);
}

// The death signal follows the thread that forked the child, not the
// program: a child forked by a worker thread would be killed when that
// thread ends. Every fork happens on this one thread, which lives as long as
// the program (it is never ended or destroyed).
class ForkingThread {
public:
    static ForkingThread& Instance() {
        static ForkingThread* const instance = new ForkingThread;
        return *instance;
    }

    void Run(const std::function<void()>& job) {
        const std::lock_guard<std::mutex> one(callers_);
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = &job;
        changed_.notify_all();
        changed_.wait(lock, [this] { return job_ == nullptr; });
    }

private:
    ForkingThread() {
        std::thread([this] { Loop(); }).detach();
    }

    [[noreturn]] void Loop() {
        // The program's own signals are for its other threads.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return job_ != nullptr; });
            (*job_)();
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex callers_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;
};

}  // namespace

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
    return EnvironmentWith({{name, value}});
}

std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : values) {
            // The "=" keeps a name from matching a longer one: setting A replaces "A=1" but leaves
            // "AB=3" alone.
            const std::string prefix = name + "=";
            if (std::strncmp(*e, prefix.c_str(), prefix.size()) == 0) replaced = true;
        }
        if (!replaced) env.emplace_back(*e);
    }
    for (const auto& [name, value] : values) env.push_back(name + "=" + value);
    return env;
}

ChildProcess::~ChildProcess() { Close(); }

void ChildProcess::Close() {
    if (pidfd_ >= 0) {
        // If the child has ended, this reaps it, closes the pidfd and sets it to -1; the next test
        // then has nothing left to close.
        Release();
        // Still running: let it go; it ends with the program at the latest.
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    pidfd_ = -1;
    pid_ = 0;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), groupLeader_(other.groupLeader_) {
    // The emptied source must not close the pidfd or reap the child when it is destroyed.
    other.pid_ = 0;
    other.pidfd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is given up first, or its pidfd would leak.
        Close();
        pid_ = other.pid_;
        pidfd_ = other.pidfd_;
        groupLeader_ = other.groupLeader_;
        other.pid_ = 0;
        other.pidfd_ = -1;
    }
    return *this;
}

ChildProcess ChildProcess::Spawn(const SpawnOptions& o) {
    ChildProcess child;
    std::exception_ptr error;
    ForkingThread::Instance().Run([&] {
        try {
            child = SpawnHere(o);
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error) std::rethrow_exception(error);
    return child;
}

ChildProcess ChildProcess::SpawnHere(const SpawnOptions& o) {
    if (o.program.empty()) throw std::runtime_error(std::strerror(ENOENT));
    std::vector<std::string> argvStrings = o.argv.empty() ? std::vector<std::string>{o.program} : o.argv;
    const std::vector<std::string>& envStrings = o.environment;
    std::vector<char*> argv = CStrings(argvStrings);
    std::vector<char*> envp = CStrings(envStrings);
    char* const* envArg = envStrings.empty() ? environ : envp.data();

    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nullFd < 0) throw std::runtime_error(std::string("/dev/null: ") + std::strerror(errno));
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(nullFd);
        throw std::runtime_error(std::strerror(err));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ChildSetup(o, argv.data(), envArg, nullFd, report[1], parent);
    }
    const int forkErr = errno;
    ::close(report[1]);
    ::close(nullFd);
    if (pid < 0) {
        ::close(report[0]);
        throw std::runtime_error(std::strerror(forkErr));
    }
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);

    ChildProcess child;
    child.pid_ = pid;
    child.groupLeader_ = o.newProcessGroup;
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        child.pid_ = 0;
        throw std::runtime_error(std::strerror(childErr));
    }
    child.pidfd_ = PidfdOpen(pid);
    if (child.pidfd_ < 0) {
        const int err = errno;
        ::kill(pid, SIGKILL);
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        child.pid_ = 0;
        throw std::runtime_error(std::string("pidfd: ") + std::strerror(err));
    }
    return child;
}

bool ChildProcess::Running() const { return pidfd_ >= 0 && !WaitForEnd(0); }

bool ChildProcess::WaitForEnd(int timeoutMs) const {
    if (pidfd_ < 0) return true;
    // A pidfd polls as readable once its process has ended and waiting does not consume that, so
    // later calls return at once.
    pollfd p{pidfd_, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

void ChildProcess::Kill(int sig) const {
    // This test must come first: after Release pid_ is 0, and kill with -0 would signal the
    // caller's own process group.
    if (pidfd_ < 0) return;
    // The leader is not reaped until Release, so its group id still names
    // our own group (a batch's children included), never a recycled one,
    // also after the leader has ended and left children of its own running.
    if (groupLeader_) ::kill(-pid_, sig);
    if (Running()) PidfdSignal(pidfd_, sig);
}

namespace {

// For a killed process si_status holds the signal number, so SIGKILL (9) gives 137.
int StatusOf(const siginfo_t& info) { return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status; }

}  // namespace

int ChildProcess::ExitStatus() const {
    if (pidfd_ < 0) return -1;
    // Zeroed because waitid with WNOHANG succeeds even when nothing has ended, and si_pid
    // remaining 0 is what tells the two apart.
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0 || info.si_pid == 0) return -1;
    return StatusOf(info);
}

int ChildProcess::Release() {
    if (pidfd_ < 0) return -1;
    siginfo_t info{};
    int r;
    do {
        // Without WNOWAIT this call reaps the child. Its pid may be reused from then on, so pid_
        // is cleared below.
        r = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0 || info.si_pid == 0) return -1;
    ::close(pidfd_);
    pidfd_ = -1;
    pid_ = 0;
    return StatusOf(info);
}

}  // namespace kivo
