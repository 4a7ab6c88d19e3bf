#pragma once
// A window for core tests: records every call the core makes of the window
// and answers its questions from scripted queues. An empty queue gives the
// headless window's answer, so a test scripts only the answers it cares about.
//
// It installs itself as the core's window while it lives. All calls but the
// console ones come on the test's thread; the console calls may come from the
// process runner's controller thread and are only counted.
#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "foundation/window_bridge.h"

namespace kivo::test {

class RecordingWindow : public WindowBridge {
public:
    struct Box {
        MsgType type;
        std::string text;
        MsgButtons buttons;
    };
    struct TimedQuestion {
        std::string message;
        int seconds;
        bool okButton;
        bool cancelButton;
        int defaultResult;
    };
    struct FolderQuestion {
        std::string title;
        std::string startFolder;
    };
    struct FileQuestion {
        bool save;  // the save dialog, else the open dialog
        std::string title;
        std::string start;
        std::vector<std::string> filters;
        bool multiSelect;
    };
    struct WaitBox {
        std::string caption;
        std::string text;
        int position;
        bool showCancel;
    };

    RecordingWindow() { SetWindow(this); }
    ~RecordingWindow() override {
        if (&Window() == this) SetWindow(nullptr);
    }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    // Questions to the user.
    MsgResult ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) override {
        boxes.push_back({type, text, buttons});
        const MsgResult answer = Next(boxAnswers, [&] { return UserQuestions::ShowMessage(type, text, buttons); });
        if (onBox) onBox();
        return answer;
    }
    int TimedConfirm(const std::string& message, int seconds, bool okButton, bool cancelButton,
                     int defaultResult) override {
        timedQuestions.push_back({message, seconds, okButton, cancelButton, defaultResult});
        return Next(timedAnswers, [&] {
            return UserQuestions::TimedConfirm(message, seconds, okButton, cancelButton, defaultResult);
        });
    }
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override {
        folderQuestions.push_back({title, startFolder});
        return Next(folderAnswers, [&] { return UserQuestions::BrowseForFolder(title, startFolder); });
    }
    std::vector<std::string> OpenFileDialog(const std::string& title, const std::string& startFolder,
                                            const std::vector<std::string>& filters, bool multiSelect) override {
        fileQuestions.push_back({false, title, startFolder, filters, multiSelect});
        return Next(openAnswers,
                    [&] { return UserQuestions::OpenFileDialog(title, startFolder, filters, multiSelect); });
    }
    std::string SaveFileDialog(const std::string& title, const std::string& startPath,
                               const std::vector<std::string>& filters) override {
        fileQuestions.push_back({true, title, startPath, filters, false});
        return Next(saveAnswers, [&] { return UserQuestions::SaveFileDialog(title, startPath, filters); });
    }
    void ShowWaitMessage(const std::string& caption, const std::string& text, int position,
                         bool showCancel) override {
        waitBoxes.push_back({caption, text, position, showCancel});
    }
    void CloseWaitMessage() override { ++waitClosed; }

    // Change notices.
    void AppendLogLine(const std::string& line) override {
        log.push_back(line);
        const auto blanks = line.find("  ");
        logTexts.push_back(blanks == std::string::npos ? line : line.substr(blanks + 2));
    }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void MovieGridChanged(int row) override { gridRows.push_back(row); }
    void SelectGridRow(int row) override { selectedRows.push_back(row); }
    void PlanChanged() override { ++plans; }
    void EnableControls(bool idle) override { enabling.push_back(idle); }
    void EnableFieldStatusButtons(bool enabled) override { fieldButtons.push_back(enabled); }
    void SetEncodeCaption(const std::string& caption) override { captions.push_back(caption); }
    void ShowLogPage() override { ++logPageShown; }
    bool CloseMainWindow() override {
        ++closeRequests;
        return Next(closeAnswers, [] { return false; });
    }
    void ProcessEvents() override {
        ++events;
        if (onEvents) onEvents();
    }

    // The console and the run timer.
    void ShowConsole() override { ++consoleShown; }
    void MinimizeConsole() override { ++consoleMinimized; }
    void HideConsole() override { ++consoleHidden; }
    void EnableRunTimer(bool on) override {
        timerOn = on;
        timerSwitches.push_back(on);
    }
    // "now", or "when ended" (the pidfd in tickWatchFd).
    void RunNextTickNow() override { tickRequests.push_back("now"); }
    void RunNextTickWhenEnded(int pidfd) override {
        tickRequests.push_back("when ended");
        tickWatchFd = pidfd;
    }

    // What the list's changes set off: one text a call, in order, e.g.
    // "StartFieldAnalyses 2 2 1", "ShowMenuItem 3 /m/a.avi", "ResetMenuLayout 1".
    void StartFieldAnalyses(int first, int last, bool useDatabase) override {
        Follow("StartFieldAnalyses", {first, last, useDatabase ? 1 : 0});
    }
    void ShowFieldStatus(int movieSlot) override { Follow("ShowFieldStatus", {movieSlot}); }
    void AbortFieldAnalysis(int movieSlot) override { Follow("AbortFieldAnalysis", {movieSlot}); }
    void StopFieldAnalyses() override { Follow("StopFieldAnalyses", {}); }
    void ShowMenuItem(int position, const std::string& videoPath) override {
        Follow("ShowMenuItem", {position}, videoPath);
    }
    void CloseUpMenuItems(int position, int count) override { Follow("CloseUpMenuItems", {position, count}); }
    void SwapMenuCaptions(int a, int b) override { Follow("SwapMenuCaptions", {a, b}); }
    void ResetMenuLayout(bool isPal) override { Follow("ResetMenuLayout", {isPal ? 1 : 0}); }

    // What the settings file keeps of the window, and tells it.
    WindowPlacement MainWindowPlacement() override { return placement; }
    void PlaceMainWindow(const WindowPlacement& place) override { placed.push_back(place); }
    void SettingsChanged() override { ++settingsShown; }

    // What was asked, in order.
    std::vector<Box> boxes;
    std::vector<TimedQuestion> timedQuestions;
    std::vector<FolderQuestion> folderQuestions;
    std::vector<FileQuestion> fileQuestions;
    std::vector<WaitBox> waitBoxes;
    int waitClosed = 0;

    // What was shown: the log lines as given, and their texts after the time
    // and its two blanks (the whole line when it has none).
    std::vector<std::string> log;
    std::vector<std::string> logTexts;
    std::vector<int> progress;
    std::vector<int> gridRows;
    std::vector<int> selectedRows;
    std::vector<std::string> followed;
    int plans = 0;
    std::vector<bool> enabling;
    std::vector<bool> fieldButtons;
    std::vector<std::string> captions;
    int logPageShown = 0;
    int closeRequests = 0;
    int events = 0;

    std::atomic<int> consoleShown{0};
    std::atomic<int> consoleMinimized{0};
    std::atomic<int> consoleHidden{0};
    bool timerOn = false;
    std::vector<bool> timerSwitches;
    std::vector<std::string> tickRequests;
    int tickWatchFd = -1;
    // The window's place as the settings file reads it, and each place it was given.
    WindowPlacement placement;
    std::vector<WindowPlacement> placed;
    int settingsShown = 0;

    // What the test does while a box is open (before it returns) and while
    // the core lets the window handle its events, as a user could.
    std::function<void()> onBox;
    std::function<void()> onEvents;

    // The answers to give, first in first out.
    std::deque<MsgResult> boxAnswers;
    std::deque<int> timedAnswers;
    std::deque<std::string> folderAnswers;
    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::string> saveAnswers;
    std::deque<bool> closeAnswers;

private:
    void Follow(const char* call, std::initializer_list<int> numbers, const std::string& text = {}) {
        std::string line = call;
        for (int n : numbers) line += " " + std::to_string(n);
        if (!text.empty()) line += " " + text;
        followed.push_back(line);
    }

    template <class T, class Headless>
    static T Next(std::deque<T>& answers, Headless headless) {
        if (answers.empty()) return headless();
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

}  // namespace kivo::test
