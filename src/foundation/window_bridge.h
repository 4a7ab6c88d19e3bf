#pragma once
// The one interface through which the core (everything outside src/ui) talks
// to the main window: the on-screen log, message boxes and questions, the
// progress bar, control enabling, the folder browser. The core never includes
// Qt Widgets; the window implements this, and tests install a recorder.
//
// Every call is made on the user-interface thread. Worker threads hand their
// results to that thread first.
#include <string>

namespace kivo {

enum class MsgType { Error, Warning, Information, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

class WindowBridge {
public:
    virtual ~WindowBridge() = default;

    // One finished line for the "Output Log" page (the log file is written
    // by LogLine, not here).
    virtual void AppendLogLine(const std::string& line) { (void)line; }

    // A modal message box; returns the button pressed.
    virtual MsgResult ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) {
        (void)type; (void)text;
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                                 : MsgResult::Ok;
    }

    // The progress bar, 0 to 100.
    virtual void SetProgress(int percent) { (void)percent; }

    // Controls for the idle (true) or the running (false) state.
    virtual void EnableControls(bool idle) { (void)idle; }

    // The folder browser: returns the chosen folder, or "" when cancelled.
    virtual std::string BrowseForFolder(const std::string& title, const std::string& startFolder) {
        (void)title; (void)startFolder;
        return {};
    }

    // Lets the window repaint and handle input while the caller keeps the
    // user-interface thread busy.
    virtual void ProcessEvents() {}

    // The modeless please-wait box with a ten-step bar: a position outside
    // 0..10 resets and greys the bar. A box already shown takes the new texts.
    virtual void ShowWaitMessage(const std::string& caption, const std::string& text, int position,
                                 bool showCancel) {
        (void)caption; (void)text; (void)position; (void)showCancel;
    }
    virtual void CloseWaitMessage() {}

    // An OK/Cancel question that answers itself with defaultResult (1 OK,
    // 2 Cancel) once `seconds` have run out; returns 1 or 2. Without a
    // window nobody can answer, so the default is taken at once (anything
    // but 1 counts as Cancel, the answer no caller acts on).
    virtual int TimedConfirm(const std::string& message, int seconds, bool okButton,
                             bool cancelButton, int defaultResult) {
        (void)message; (void)seconds; (void)okButton; (void)cancelButton;
        return defaultResult == 1 ? 1 : 2;
    }

    // The texts of the movie grid (Movies().grid) changed; row -1 means all rows.
    virtual void MovieGridChanged(int row) { (void)row; }

    // The plan fields changed: target size (Options().targetSize), total time,
    // planned bitrate and its warning colour (PlanView()).
    virtual void PlanChanged() {}

    // The five field-status buttons ("Reload", "Rescan", "T/N", "I/P",
    // "T/B"): off while field analyses run, on again when the last one ends.
    virtual void EnableFieldStatusButtons(bool enabled) { (void)enabled; }

    // The "KIVO Console" window that shows the shared console's screen
    // (platform/pty_console.h). Unlike the calls above, HideConsole also
    // comes from the process runner's controller thread when a tool ends; a
    // window that hands it to its own thread must hand ShowConsole and
    // MinimizeConsole over the same way, so the calls keep their order.
    virtual void ShowConsole() {}
    virtual void MinimizeConsole() {}
    virtual void HideConsole() {}

    // The 500 ms run timer whose ticks call kivo::Timer1Timer (engine/run_tick.h).
    virtual void EnableRunTimer(bool on) { (void)on; }
};

// The window the core talks to. Until one is installed, a silent window
// that answers every box with its first button.
WindowBridge& Window();
// Installs `window` (not owned; nullptr restores the silent one).
void SetWindow(WindowBridge* window);

}  // namespace kivo
