#include "platform/pty_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace kivo {

namespace {

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// A write may take only part of the data or be interrupted by a signal, so it goes on until
// nothing is left.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::mutex sharedMutex;
std::shared_ptr<PtyConsole> shared;

}  // namespace

PtyConsole::PtyConsole() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) throw SystemError("Cannot open a pseudo-terminal");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        // The error text is built before close, which could overwrite errno.
        const auto err = SystemError("Cannot prepare the pseudo-terminal");
        ::close(master_);
        throw err;
    }
    // The program keeps the terminal end open itself, so the console never
    // hangs up between two tools.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        const auto err = SystemError("Cannot open the pseudo-terminal");
        ::close(master_);
        throw err;
    }
    // No output processing: the screen takes LF as a new line itself, and the
    // terminal driver's per-character pass would slow every tool's writes.
    termios t{};
    if (::tcgetattr(slave_, &t) == 0) {
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        // Without ICANON and ISIG, input is not held back until a line end, and a Ctrl-C byte
        // raises no signal.
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    winsize ws{};
    ws.ws_col = ConsoleScreen::Width;
    ws.ws_row = 25;
    ::ioctl(slave_, TIOCSWINSZ, &ws);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const auto err = SystemError("Cannot create the console's event");
        ::close(slave_);
        ::close(master_);
        throw err;
    }
    // Started last, because the loop uses master_ and wake_, and a throw after this point would
    // destroy a joinable thread.
    reader_ = std::thread([this] { ReaderLoop(); });
}

PtyConsole::~PtyConsole() {
    // The loop never reads this count back, so wake_ stays readable and either poll in ReaderLoop
    // sees it. The descriptors are closed only after the join, while nobody polls them.
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    if (reader_.joinable()) reader_.join();
    ::close(wake_);
    ::close(slave_);
    ::close(master_);
}

void PtyConsole::ReaderLoop() {
    std::vector<char> buffer(64 * 1024);
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the output, so a stop request wins even while tools keep writing.
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (;;) {
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    screen_.Write(buffer.data(), static_cast<std::size_t>(n));
                }
                // Raised after the screen has changed, so whoever sees the new count finds the new
                // text there.
                generation_.fetch_add(1, std::memory_order_acq_rel);
                synced_.notify_all();
                if (static_cast<std::size_t>(n) < buffer.size()) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            // EIO: nobody holds the terminal end; cannot happen while we hold
            // it, but never spin on it.
            if (n <= 0) {
                ::poll(&fds[1], 1, 50);
                if (fds[1].revents & POLLIN) return;
                break;
            }
        }
    }
}

// False when the mark cannot be written or does not show up within timeoutMs; that limit covers
// the wait, not the write.
bool PtyConsole::Drain(int timeoutMs) {
    std::uint64_t number;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        number = ++syncSent_;
    }
    // The mark travels behind every byte written before it, through the same
    // terminal driver, so its arrival means they have all arrived.
    const std::string mark = ConsoleScreen::SyncMark(number);
    // Written without holding mutex_: a full terminal buffer blocks this write until the reader
    // empties it, and the reader needs mutex_ to do so.
    if (!WriteAll(slave_, mark.data(), mark.size())) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // With ">=", a count of 5 also releases a caller waiting for 4.
    return synced_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return screen_.SyncSeen() >= number; });
}

std::string PtyConsole::Tail(int rows) {
    // Comes before the lock because Drain takes mutex_ itself. After a timeout the rows show what
    // has arrived so far.
    Drain();
    std::lock_guard<std::mutex> guard(mutex_);
    return screen_.Tail(rows);
}

void PtyConsole::BeginOutput() {
    Drain();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        screen_.BeginOutput();
    }
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

// Does not drain, so text just written may be absent; one lock covers the rows and the cursor, so
// they belong together.
std::vector<std::string> PtyConsole::Snapshot(int* cursorRow) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> rows;
    rows.reserve(ConsoleScreen::Height);
    for (int r = 0; r < ConsoleScreen::Height; ++r) rows.push_back(screen_.RowText(r));
    if (cursorRow) *cursorRow = screen_.CursorRow();
    return rows;
}

void PtyConsole::WriteText(const std::string& text) { WriteAll(slave_, text.data(), text.size()); }

bool AllocConsole() {
    std::lock_guard<std::mutex> guard(sharedMutex);
    if (shared) return true;
    try {
        shared = std::make_shared<PtyConsole>();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void FreeConsole() {
    std::shared_ptr<PtyConsole> old;
    {
        std::lock_guard<std::mutex> guard(sharedMutex);
        // Only the pointer is swapped under the lock. If this was the last owner, the destructor
        // joins the reader after sharedMutex is released.
        old.swap(shared);
    }
}

std::shared_ptr<PtyConsole> SharedConsole() {
    std::lock_guard<std::mutex> guard(sharedMutex);
    // Null when no console is allocated. The returned pointer keeps the console alive even after
    // FreeConsole.
    return shared;
}

}  // namespace kivo
