#pragma once
// Platform layer: the shared console.
// The program's one shared console on Linux: a pseudo-terminal whose other
// end every tool writes to, drained all the time by a reader thread into a
// ConsoleScreen. Tools see a terminal (so they print progress rows with CR
// as they do on a console), and the program reads the screen back the way a
// console's screen buffer is read.
#include "platform/console_screen.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivo {

class PtyConsole {
public:
    // Opens the pseudo-terminal and starts the reader; throws std::runtime_error.
    PtyConsole();
    ~PtyConsole();
    PtyConsole(const PtyConsole&) = delete;
    PtyConsole& operator=(const PtyConsole&) = delete;

    // The terminal end that children get as standard output and error.
    int OutputFd() const { return slave_; }

    // Returns once everything written to the console before the call is on
    // the screen (a tool that has just ended may still have bytes in flight
    // inside the terminal driver). Gives up after `timeoutMs`.
    bool Drain(int timeoutMs = 2000);

    // The last rows up to the cursor, drained first (see ConsoleScreen::Tail).
    std::string Tail(int rows);
    // Before a tool starts: what earlier tools wrote is taken in first, then
    // the tail read afterwards is the new tool's (ConsoleScreen::BeginOutput).
    void BeginOutput();

    // For the console window: the rows of the screen and the cursor's row.
    std::vector<std::string> Snapshot(int* cursorRow = nullptr) const;
    // Grows with every change of the screen, so a window repaints only then.
    std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

    // Writes text to the console as a tool would (tests, notices).
    void WriteText(const std::string& text);

private:
    void ReaderLoop();

    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable synced_;
    ConsoleScreen screen_;
    std::uint64_t syncSent_ = 0;
    std::atomic<std::uint64_t> generation_{0};
    std::thread reader_;
};

// The shared console of the program: AllocConsole opens it (once; true when
// it is open afterwards), FreeConsole closes it, SharedConsole gives it or
// null when none is open. Called on the user-interface thread.
bool AllocConsole();
void FreeConsole();
std::shared_ptr<PtyConsole> SharedConsole();

}  // namespace kivo
