#pragma once
// executor (TExecute).
// The process runner: starts the external tools one at a time with their
// output on the program's one shared console, tells when a tool has ended,
// terminates it, and reads error lines and progress back from the console's
// screen. On Linux the console is a pseudo-terminal with a virtual screen
// (platform/pty_console.h) shown by the "KIVO Console" window; a process is a
// fork/exec in its own process group at idle priority, watched by pidfd.
#include "platform/child_process.h"

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kivo {

// A window of the program as the runner names it; 0 is none.
using WindowHandle = std::uintptr_t;
// The "KIVO Console" window, the one window the searches can find.
inline constexpr WindowHandle ConsoleWindowHandle = 1;

// Show modes of the runner (the values the callers pass).
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MINIMIZE = 6;

// Raised by the runner with the system's own texts.
class ExecuteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TExecute {
public:
    TExecute();
    // A tool still running is terminated (and briefly waited for) before
    // the controller thread is joined and the console is freed.
    ~TExecute();
    TExecute(const TExecute&) = delete;
    TExecute& operator=(const TExecute&) = delete;

    const std::string& Executable() const { return executable; }
    void SetExecutable(const std::string& path);
    const std::string& Commandline() const { return commandline; }
    void SetCommandline(const std::string& text);
    bool ProcessControlErrors() const { return processControlErrors; }
    void SetProcessControlErrors(bool on);
    bool StartSuspended() const { return startSuspended; }
    void SetStartSuspended(bool on);
    // Variables (name, value) set for the next start only, beside the
    // program's own environment; the start uses them up. Refused while a
    // process runs, like the other settings of a start.
    void SetStartEnvironment(std::vector<std::pair<std::string, std::string>> variables);
    void SetShowWindow(int mode) { showWindowMode = mode; }
    int ShowWindowMode() const { return showWindowMode; }
    bool Minimized() const { return minimized; }

    void Run(const std::string& exe, const std::string& cmdline, bool capture);
    void Execute();
    bool IsActive() const;
    // The exit status of the last process once it has ended (128 + signal
    // when it was killed; a batch gives its last command's); -1 while it
    // runs and before the first start. A tool that stops on an error, a full
    // disk among them, may leave an output of a passing size behind.
    int ExitStatus() const { return processInfo.ExitStatus(); }
    // The pidfd of the current or last process; 0 before the first.
    int GetProcessHandle() const;
    // Ends the tool's process group at once (a batch's children too, and what
    // a tool that has ended left running in it); returns without waiting. The
    // exit code cannot be chosen on Linux.
    void Terminate(std::uint32_t exitCode);
    [[noreturn]] void RaiseError(const std::string& message);

    void SetWindowCaption(const std::string& caption);
    void GetWindowCaption(std::string& caption);
    void SetMinimized(bool on);

    void GetConsoleError(std::string& errorText);
    bool GetConsoleLines(std::string& text, int rows);

private:
    void JoinController();

    std::thread controllerThread;
    int controllerStop = -1;  // eventfd that lets the destructor end the thread early
    WindowHandle consoleWindow = 0;
    struct ControlBlock {
        WindowHandle consoleWindow = 0;
        int processHandle = -1;
        std::mutex* lockRef = nullptr;
    } controlBlock;
    std::mutex lock;
    std::string executable;
    std::string commandline;
    std::string windowCaption;
    std::string currentDirectory;
    std::vector<std::pair<std::string, std::string>> startEnvironment;
    ChildProcess processInfo;
    bool startSuspended = false;
    bool terminateOnDestroy = true;
    bool processControlErrors = false;
    bool minimized = false;
    WindowHandle processWindow = 0;
    int showWindowMode = SW_MINIMIZE;
};

// The console window's caption.
inline constexpr const char* ConsoleTitle = "KIVO Console";

// Only the program's own windows are searched (the console window): no tool
// on Linux opens a window we could mean, and a search by caption could
// minimise an unrelated program's window. 0 when none matches.
WindowHandle FindTopWindow(const std::string& caption, bool exact);
void HideConsoleWindow(WindowHandle window);
WindowHandle GetConsoleWindowHandle();
bool ReadConsoleTail(std::string& text, int rows);
// The error lines of a tool's console text: from the first line (ended by a
// CR) that holds an error word on. Error words inside the paths set by
// SetOwnConsolePaths (the run's folders and movies, echoed by the tools as
// they work) do not count: a movie named "Tom & Jerry" is no error.
void FindErrorLines(const std::string& text, std::string& errorText);
// The paths whose text is never read for error words (texts without a
// folder separator are ignored: they could hide a tool's own words).
void SetOwnConsolePaths(std::vector<std::string> paths);
void ProgramNameOf(const std::string& executable, const std::string& commandline, std::string& name);
bool MinimizeWindowByCaption(const std::string& caption, bool exact);
void DismissApplicationError();
bool WriteBatchFile(const std::string& executable, const std::string& arguments, const std::string& path);

// The interpreter that runs batch files (".bat") as a child process; in the
// program folder by default.
std::string BatchInterpreterPath();

}  // namespace kivo
