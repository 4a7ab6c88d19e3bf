#include "foundation/process_runner.h"

#include "foundation/window_bridge.h"
#include "platform/command_line.h"
#include "platform/file_names.h"
#include "platform/processes.h"
#include "platform/paths.h"
#include "platform/pty_console.h"
#include "platform/text_case.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kivo {

namespace {

std::string Trim(const std::string& s) { return TrimText(s); }

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && SameTextNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// How long the destructor gives a terminated tool to go before it frees the console.
constexpr int EndWaitMs = 2000;

}  // namespace

std::string BatchInterpreterPath() { return ProgramFolder() + "kivobatch" + ProgramSuffix; }

// ---------------------------------------------------------------- windows

WindowHandle GetConsoleWindowHandle() { return SharedConsole() ? ConsoleWindowHandle : 0; }

WindowHandle FindTopWindow(const std::string& caption, bool exact) {
    if (!GetConsoleWindowHandle()) return 0;
    // A caption buffer of 255 characters leaves 254 to compare.
    const std::string title = std::string(ConsoleTitle).substr(0, 254);
    if (exact) return title == caption ? ConsoleWindowHandle : 0;
    return UpperCase(title).find(UpperCase(caption)) != std::string::npos ? ConsoleWindowHandle : 0;
}

void HideConsoleWindow(WindowHandle window) {
    if (window == ConsoleWindowHandle) Window().HideConsole();
}

namespace {

void ShowWindow(WindowHandle window, int mode) {
    if (window != ConsoleWindowHandle) return;
    if (mode == SW_HIDE) Window().HideConsole();
    else if (mode == SW_MINIMIZE || mode == SW_SHOWMINIMIZED || mode == 7 /* SW_SHOWMINNOACTIVE */)
        Window().MinimizeConsole();
    else Window().ShowConsole();
}

}  // namespace

bool MinimizeWindowByCaption(const std::string& caption, bool exact) {
    const WindowHandle w = FindTopWindow(caption, exact);
    if (!w) return false;
    ShowWindow(w, SW_SHOWMINIMIZED);
    return true;
}

void DismissApplicationError() {
    // No tool here opens a crash box, and the console never carries that caption.
    const WindowHandle w = FindTopWindow("Application Error", false);
    if (w) ShowWindow(w, SW_SHOWNORMAL);
}

// ---------------------------------------------------------------- console text

bool ReadConsoleTail(std::string& text, int rows) {
    text.clear();
    const auto console = SharedConsole();
    if (!console) return false;
    text = console->Tail(rows);
    return true;
}

namespace {

std::mutex ownTextsLock;
std::vector<std::string> ownTexts;

// The positions of `flat` that `path` covers when it stands there from `at`
// on; empty when it does not. rowBreak[k] tells that a row ended between
// flat[k - 1] and flat[k]: rows are read back trimmed, so the blanks of the
// path that stood at the end of that row are gone from the text.
std::vector<std::size_t> PathAt(const std::string& flat, const std::vector<bool>& rowBreak, std::size_t at,
                                const std::string& path) {
    std::vector<std::size_t> covered;
    std::size_t i = at, j = 0, breakTaken = 0;
    while (j < path.size()) {
        if (i > at && i < flat.size() && rowBreak[i] && breakTaken != i) {
            breakTaken = i;
            std::size_t pathBlanks = 0, rowBlanks = 0;
            while (j + pathBlanks < path.size() && path[j + pathBlanks] == ' ') ++pathBlanks;
            while (i + rowBlanks < flat.size() && flat[i + rowBlanks] == ' ') ++rowBlanks;
            // The next row begins with the blanks that did not fit on this one.
            if (rowBlanks <= pathBlanks) j += pathBlanks - rowBlanks;
            continue;
        }
        if (i >= flat.size() || flat[i] != path[j]) return {};
        covered.push_back(i++);
        ++j;
    }
    return covered;
}

// The text with every character of an own path turned into a blank, CR and
// LF kept, so that offsets stay those of the text. The console wraps a long
// line at its width, so a path is also found across the row breaks.
std::string WithoutOwnPaths(const std::string& text) {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(ownTextsLock);
        paths = ownTexts;
    }
    if (paths.empty()) return text;
    std::string flat;
    std::vector<std::size_t> where;  // offset in `text` of each character of `flat`
    std::vector<bool> rowBreak;      // a row ended just before this character of `flat`
    flat.reserve(text.size());
    where.reserve(text.size());
    bool lineEnd = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lineEnd = true;
            continue;
        }
        flat += text[i];
        where.push_back(i);
        rowBreak.push_back(lineEnd);
        lineEnd = false;
    }
    std::string scan = text;
    for (const auto& path : paths) {
        for (std::size_t at = flat.find(path[0]); at != std::string::npos; at = flat.find(path[0], at + 1))
            for (std::size_t k : PathAt(flat, rowBreak, at, path)) scan[where[k]] = ' ';
    }
    return scan;
}

}  // namespace

void SetOwnConsolePaths(std::vector<std::string> paths) {
    // A short text would blank tools' own words; only paths are the run's own.
    std::erase_if(paths, [](const std::string& p) { return p.size() < 2 || p.find(PathDelim) == std::string::npos; });
    std::lock_guard lock(ownTextsLock);
    ownTexts = std::move(paths);
}

namespace {

// The error lines of `text`, its words read in `scan`: the text with the
// run's own paths blanked, of the same length.
void ErrorLinesOf(const std::string& text, const std::string& scan, std::string& errorText) {
    static const char* const words[] = {"ERR",       "UNABLE",  "COULD NOT", "CANNOT FIND",
                                        "NOT FOUND", "UNKNOWN", "ABORT",     "UNRECOGNIZED"};
    errorText.clear();
    std::size_t start = 0;
    for (;;) {
        const auto cr = scan.find('\r', start);
        if (cr == std::string::npos) return;
        const std::size_t cut = std::min(scan.size(), cr + 2);
        const std::string upper = UpperCase(scan.substr(start, cut - start));
        for (const char* w : words) {
            if (upper.find(w) != std::string::npos) {
                errorText = text.substr(start);
                return;
            }
        }
        start = cut;
    }
}

// Rows above the error rows that are read for the start of a path that ends
// in them (a path of up to 20 rows of the console's width).
constexpr int PathContextRows = 20;

}  // namespace

void FindErrorLines(const std::string& text, std::string& errorText) {
    ErrorLinesOf(text, WithoutOwnPaths(text), errorText);
}

void ProgramNameOf(const std::string& executable, const std::string& commandline, std::string& name) {
    std::string s = Trim(executable);
    if (ExtractFileName(s).empty()) s = Trim(commandline);
    if (!s.empty() && s[0] == '"') {
        s.erase(0, 1);
        const auto q = s.find('"');
        if (q != std::string::npos) s.resize(q);
    }
    name = FileNameStem(s);
}

bool WriteBatchFile(const std::string& executable, const std::string& arguments, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        Window().ShowMessage(MsgType::Plain, "Unable to create" + path, MsgButtons::Ok);
        return false;
    }
    const std::string line = executable + " " + arguments + "\r\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) throw std::runtime_error("I/O error writing " + path);
    return true;
}

// ---------------------------------------------------------------- TExecute

TExecute::TExecute() {
    SetShowWindow(SW_MINIMIZE);
    SetStartSuspended(false);
    terminateOnDestroy = true;
    SetCommandline("");
    SetProcessControlErrors(false);
    if (!AllocConsole()) throw ExecuteError("Error creating the console");
    consoleWindow = GetConsoleWindowHandle();
    windowCaption = ConsoleTitle;
    HideConsoleWindow(consoleWindow);
    processWindow = consoleWindow;
    controllerStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TExecute::~TExecute() {
    if (terminateOnDestroy) {
        // Also when the tool itself has ended: what it left running in its group goes too.
        Terminate(0);
        processInfo.WaitForEnd(EndWaitMs);
    }
    JoinController();
    processInfo.Release();
    if (controllerStop >= 0) ::close(controllerStop);
    FreeConsole();
}

void TExecute::JoinController() {
    if (!controllerThread.joinable()) return;
    if (processInfo.Running() && controllerStop >= 0) {
        // Only the destructor joins a thread whose tool still runs.
        const std::uint64_t one = 1;
        (void)!::write(controllerStop, &one, sizeof one);
    }
    controllerThread.join();
    std::uint64_t drained;
    if (controllerStop >= 0) (void)!::read(controllerStop, &drained, sizeof drained);
}

void TExecute::SetExecutable(const std::string& path) {
    if (IsActive()) RaiseError("Cannot change Executable while process is active");
    executable = path;
}

void TExecute::SetCommandline(const std::string& text) {
    if (IsActive()) RaiseError("Cannot change Commandline while process is active");
    commandline = text;
}

void TExecute::SetProcessControlErrors(bool on) {
    if (IsActive()) RaiseError("Cannot change processing of console errors during execution!");
    processControlErrors = on;
}

void TExecute::SetStartSuspended(bool on) {
    if (on != startSuspended && IsActive()) RaiseError("Cannot change StartSuspended while process is active");
    startSuspended = on;
}

void TExecute::SetStartEnvironment(std::vector<std::pair<std::string, std::string>> variables) {
    if (IsActive()) RaiseError("Cannot change the environment while process is active");
    startEnvironment = std::move(variables);
}

void TExecute::Run(const std::string& exe, const std::string& cmdline, bool capture) {
    SetExecutable(exe);
    SetCommandline(cmdline);
    SetProcessControlErrors(capture);
    Execute();
}

bool TExecute::IsActive() const { return processInfo.Running(); }

int TExecute::GetProcessHandle() const { return processInfo.Started() ? processInfo.PidFd() : 0; }

void TExecute::Terminate(std::uint32_t) {
    // The whole process group, even when its leader (the tool) has ended: a
    // child the tool left behind still runs in it. The ended leader is reaped
    // only at the next start, so the group cannot be another program's.
    processInfo.Kill(SIGKILL);
}

void TExecute::RaiseError(const std::string& message) {
    processInfo.Kill(SIGKILL);
    throw ExecuteError(message);
}

void TExecute::Execute() {
    if (IsActive()) RaiseError("Process is already active");
    JoinController();
    processInfo.Release();
    processInfo = ChildProcess();

    // What runs: the executable when it is given, else the command line's
    // first word; the command line gives the arguments either way.
    std::vector<std::string> args;
    if (!Trim(commandline).empty()) args = SplitCommandLine(commandline);
    std::string program;
    if (!Trim(executable).empty()) {
        program = executable;
        if (args.empty()) args.push_back(executable);
        else args[0] = executable;
    } else if (!args.empty()) {
        program = args[0];
    }
    SpawnOptions options;
    if (EndsWithNoCase(program, ".bat")) {
        // Batch files keep the system's text and run in our interpreter, as
        // the child like any tool, so activity, terminate and waits hold.
        options.program = BatchInterpreterPath();
        options.argv = {options.program, program};
    } else {
        options.program = FindProgram(program);
        options.argv = args;
    }
    std::vector<std::pair<std::string, std::string>> variables = {{"TERM", "dumb"}, {CommandLineVariable, commandline}};
    variables.insert(variables.end(), startEnvironment.begin(), startEnvironment.end());
    startEnvironment.clear();
    options.environment = EnvironmentWith(variables);
    options.newProcessGroup = true;
    options.idlePriority = true;
    const auto console = SharedConsole();
    if (console) {
        // The console keeps the earlier tools' text on screen; this tool's
        // errors and progress are read from its own rows only.
        console->BeginOutput();
        options.stdoutFd = options.stderrFd = console->OutputFd();
    }

    bool started = false;
    if (!options.program.empty()) {
        try {
            processInfo = ChildProcess::Spawn(options);
            started = true;
        } catch (const std::exception&) {
        }
    }
    if (!started) {
        processInfo = ChildProcess();
        throw ExecuteError("Error creating process : " + Trim(executable + commandline));
    }

    minimized = showWindowMode == SW_MINIMIZE;
    ProgramNameOf(executable, commandline, windowCaption);
    if (processControlErrors) {
        if (consoleWindow == 0) consoleWindow = GetConsoleWindowHandle();
        ShowWindow(consoleWindow, showWindowMode);
        processWindow = consoleWindow;
        controlBlock = {consoleWindow, processInfo.PidFd(), &lock};
        try {
            controllerThread = std::thread([block = controlBlock, stop = controllerStop] {
                pollfd fds[2] = {{block.processHandle, POLLIN, 0}, {stop, POLLIN, 0}};
                while (::poll(fds, stop >= 0 ? 2 : 1, -1) < 0) {
                }
                if (!(fds[0].revents & POLLIN)) return;
                WindowHandle window;
                {
                    std::lock_guard<std::mutex> guard(*block.lockRef);
                    window = block.consoleWindow;
                }
                if (window == 0) window = GetConsoleWindowHandle();
                HideConsoleWindow(window);
            });
        } catch (const std::exception&) {
            Terminate(0);
            RaiseError("Error creating Process controller thread");
        }
    } else {
        processWindow = FindTopWindow(windowCaption, false);
    }
    if (minimized) SetMinimized(true);
}

void TExecute::SetWindowCaption(const std::string& caption) {
    if (!IsActive()) return;
    windowCaption = caption;
    processWindow = FindTopWindow(caption, false);
}

void TExecute::GetWindowCaption(std::string& caption) {
    caption.clear();
    if (!IsActive()) return;
    if (processWindow == 0) processWindow = FindTopWindow(windowCaption, false);
    if (processWindow == ConsoleWindowHandle) caption = std::string(ConsoleTitle).substr(0, 255);
}

void TExecute::SetMinimized(bool on) {
    minimized = on;
    if (processWindow == 0) processWindow = FindTopWindow(windowCaption, false);
    WindowHandle window = processWindow;
    // A tool run without capture opens no window of its own here: what it
    // writes is on the shared console, so that is the window to show or hide.
    if (window == 0 && IsActive()) window = GetConsoleWindowHandle();
    ShowWindow(window, on ? SW_MINIMIZE : SW_SHOWNORMAL);
}

void TExecute::GetConsoleError(std::string& errorText) {
    if (!processControlErrors) {
        errorText = "Can not get \"console error\" string: ProcessControlErrors Flag is innactive!";
        return;
    }
    std::string tail;
    errorText.clear();
    if (!ReadConsoleTail(tail, 6)) return;
    // A path of the run's own may have begun on a row above the six: it is
    // recognised in the rows above them too. Those rows end with the six (rows
    // are read back trimmed, so the six are the end of the longer text) unless
    // something wrote to the console in between.
    std::string wider;
    if (ReadConsoleTail(wider, 6 + PathContextRows) && wider.size() >= tail.size() &&
        wider.compare(wider.size() - tail.size(), tail.size(), tail) == 0) {
        ErrorLinesOf(tail, WithoutOwnPaths(wider).substr(wider.size() - tail.size()), errorText);
        return;
    }
    FindErrorLines(tail, errorText);
}

bool TExecute::GetConsoleLines(std::string& text, int rows) { return ReadConsoleTail(text, rows); }

}  // namespace kivo
