#pragma once
// KIVOUnit1: the window as the core sees it.
// The one interface through which the core (everything outside src/ui) talks
// to the main window, by role: the questions it asks the user, the notices of
// what changed, the console and run-timer services, and what the movie list's
// changes set off in the field analyses and the menu the window owns. The
// core never includes Qt Widgets; the window implements all four as one
// WindowBridge, and tests install a recorder.
//
// Every call is made on the user-interface thread, but for the console calls
// (see ConsoleServices). Worker threads hand their results to that thread first.
//
// The bodies here are the headless window's: they show nothing and answer
// every question the way that lets a run go on.
#include <array>
#include <string>
#include <vector>

namespace kivo {

// Plain: a box without an icon, under the program's own title rather than
// the window's caption.
enum class MsgType { Error, Warning, Information, Confirmation, Plain };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

// What the core asks the user: message boxes, the timed question, the folder
// and file dialogs, and the please-wait box.
class UserQuestions {
public:
    virtual ~UserQuestions() = default;

    // A modal message box; returns the button pressed.
    virtual MsgResult ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) {
        (void)type; (void)text;
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                                 : MsgResult::Ok;
    }

    // An OK/Cancel question that answers itself with defaultResult (1 OK,
    // 2 Cancel) once `seconds` have run out; returns 1 or 2. Without a
    // window nobody can answer, so the default is taken at once (anything
    // but 1 counts as Cancel, the answer no caller acts on).
    virtual int TimedConfirm(const std::string& message, int seconds, bool okButton,
                             bool cancelButton, int defaultResult) {
        (void)message; (void)seconds; (void)okButton; (void)cancelButton;
        return defaultResult == 1 ? 1 : 2;
    }

    // The folder browser: returns the chosen folder, or "" when cancelled.
    virtual std::string BrowseForFolder(const std::string& title, const std::string& startFolder) {
        (void)title; (void)startFolder;
        return {};
    }

    // The file-open dialog. Each filter is one "Text (*.ext *.EXT)" entry,
    // the first one selected. Returns the chosen paths (one unless
    // multiSelect), none when cancelled.
    virtual std::vector<std::string> OpenFileDialog(const std::string& title, const std::string& startFolder,
                                                    const std::vector<std::string>& filters, bool multiSelect) {
        (void)title; (void)startFolder; (void)filters; (void)multiSelect;
        return {};
    }

    // The file-save dialog, opened on startPath (a folder, or a folder and a
    // file name); filters as for OpenFileDialog. Returns the path, or "" when
    // cancelled.
    virtual std::string SaveFileDialog(const std::string& title, const std::string& startPath,
                                       const std::vector<std::string>& filters) {
        (void)title; (void)startPath; (void)filters;
        return {};
    }

    // The modeless please-wait box with a ten-step bar: a position outside
    // 0..10 resets and greys the bar. A box already shown takes the new texts.
    virtual void ShowWaitMessage(const std::string& caption, const std::string& text, int position,
                                 bool showCancel) {
        (void)caption; (void)text; (void)position; (void)showCancel;
    }
    virtual void CloseWaitMessage() {}
};

// What the core tells the window that changed, so that it shows it.
class ChangeNotices {
public:
    virtual ~ChangeNotices() = default;

    // One finished line for the "Output Log" page (the log file is written
    // by LogLine, not here).
    virtual void AppendLogLine(const std::string& line) { (void)line; }

    // The progress bar, 0 to 100.
    virtual void SetProgress(int percent) { (void)percent; }

    // The texts of the movie grid (Movies().grid) changed; row -1 means all rows.
    virtual void MovieGridChanged(int row) { (void)row; }

    // The grid's selected row (1..10), the list position the list buttons act
    // on, moved to `row`.
    virtual void SelectGridRow(int row) { (void)row; }

    // The plan fields changed: target size (Options().targetSize), total time,
    // planned bitrate and its warning colour (PlanView()).
    virtual void PlanChanged() {}

    // Controls for the idle (true) or the running (false) state.
    virtual void EnableControls(bool idle) { (void)idle; }

    // The five field-status buttons ("Reload", "Rescan", "T/N", "I/P",
    // "T/B"): off while field analyses run, on again when the last one ends.
    virtual void EnableFieldStatusButtons(bool enabled) { (void)enabled; }

    // The Encode button's caption: "&Encode" at rest, "Cancel Encoding"
    // while a run is active.
    virtual void SetEncodeCaption(const std::string& caption) { (void)caption; }

    // The "Output Log" page comes to the front (a run's first movie).
    virtual void ShowLogPage() {}

    // Closes the main window as the user's close would, with the exit steps
    // and their questions; true once it has really closed. The headless
    // window has nothing to close and answers false.
    virtual bool CloseMainWindow() { return false; }

    // Lets the window repaint and handle input while the caller keeps the
    // user-interface thread busy.
    virtual void ProcessEvents() {}
};

// The console window and the run's timer.
class ConsoleServices {
public:
    virtual ~ConsoleServices() = default;

    // The "KIVO Console" window that shows the shared console's screen
    // (platform/pty_console.h). Unlike every other call, HideConsole also
    // comes from the process runner's controller thread when a tool ends; a
    // window that hands it to its own thread must hand ShowConsole and
    // MinimizeConsole over the same way, so the calls keep their order.
    virtual void ShowConsole() {}
    virtual void MinimizeConsole() {}
    virtual void HideConsole() {}

    // The 500 ms run timer whose ticks call kivo::Timer1Timer (engine/run_tick.h).
    virtual void EnableRunTimer(bool on) { (void)on; }
    // The timer's next tick comes now rather than at its time; the timer's
    // 500 ms count then starts again from that tick. Nothing while the timer
    // is off or a tick is running.
    virtual void RunNextTickNow() {}
    // The timer's next tick comes as soon as the process behind the pidfd
    // has ended (or at its time, whichever is first). The window keeps a
    // copy of the descriptor, so the caller may close its own; one process
    // is watched at a time, and the watch ends with the timer.
    virtual void RunNextTickWhenEnded(int pidfd) { (void)pidfd; }
};

// What the movie list's changes set off in the parts the main window owns
// above the job model: the field analyses of the listed movies (analysis/)
// and the DVD menu, whose item k belongs to list position k (menu/).
class ListFollowers {
public:
    virtual ~ListFollowers() = default;

    // Starts the field analyses of list positions first..last.
    virtual void StartFieldAnalyses(int first, int last, bool useDatabase) {
        (void)first;
        (void)last;
        (void)useDatabase;
    }
    // Shows the movie's field flags in the grid and logs them.
    virtual void ShowFieldStatus(int movieSlot) { (void)movieSlot; }
    // Every running analysis of the movie slot is told to stop; nothing waits
    // for them.
    virtual void AbortFieldAnalysis(int movieSlot) { (void)movieSlot; }
    // Before the list is replaced as a whole: every running analysis is told
    // to stop, and waited for.
    virtual void StopFieldAnalyses() {}

    // The movie added at `position`: its menu item shows, captioned with the
    // file name of videoPath without its extension.
    virtual void ShowMenuItem(int position, const std::string& videoPath) {
        (void)position;
        (void)videoPath;
    }
    // The movie at `position` left a list of `count`: the later captions move
    // up one place and item `count` hides.
    virtual void CloseUpMenuItems(int position, int count) {
        (void)position;
        (void)count;
    }
    // Two positions exchanged their movies: so do their captions.
    virtual void SwapMenuCaptions(int a, int b) {
        (void)a;
        (void)b;
    }
    // The list became empty: the menu layout returns to its defaults for the
    // output format.
    virtual void ResetMenuLayout(bool isPal) { (void)isPal; }
};

// One filter entry of the file dialogs: the description, then each extension
// (given without its dot, in lower case) in lower and in upper case, since the
// names on disk may be in either: FileFilter("Movies", {"avi"}) gives "Movies (*.avi *.AVI)".
std::string FileFilter(const std::string& description, const std::vector<std::string>& extensions);
// The entry that shows every file.
inline constexpr const char* AllFilesFilter = "All files (*)";

// The width in pixels of each of the movie grid's nine columns as the window
// is designed; the grid may widen a column whose header or values need more.
inline constexpr std::array<int, 9> DesignedColumnWidths = {16, 237, 34, 29, 29, 29, 40, 46, 52};

// The main window's place on the screen (its frame's left and top edges)
// and the widths of the movie grid's columns, in screen pixels.
struct WindowPlacement {
    int left = 10;
    int top = 10;
    std::array<int, 9> columnWidths = DesignedColumnWidths;
};

// What the settings file keeps of the window itself, and what a settings
// load tells it.
class SettingsViews {
public:
    virtual ~SettingsViews() = default;

    // Where the window is now and how wide the grid's columns are.
    virtual WindowPlacement MainWindowPlacement() { return {}; }
    // Moves the window to the place, kept whole on the screen
    // (ClampWindowPosition, jobs/settings_file.h), and sets the column widths.
    virtual void PlaceMainWindow(const WindowPlacement& place) { (void)place; }
    // The options, the settings records and the subtitle font were replaced
    // as a whole: every option control shows them again, with what depends
    // on them (the pass range, the advanced group, the path fields, the font
    // label).
    virtual void SettingsChanged() {}
};

// The whole window: what the core installs and reaches through Window().
class WindowBridge : public UserQuestions,
                     public ChangeNotices,
                     public ConsoleServices,
                     public ListFollowers,
                     public SettingsViews {};

// The window the core talks to. Until one is installed, a silent window
// that answers every box with its first button.
WindowBridge& Window();
// Installs `window` (not owned; nullptr restores the silent one).
void SetWindow(WindowBridge* window);

}  // namespace kivo
