#pragma once
// The real main window for window tests whose boxes, wait box and file
// dialogs answer from scripted queues instead of showing (an empty queue
// gives the headless answer), and whose "Se&t Paths" only counts: for tests
// of handlers and sequences that ask the user on their way.
#include <deque>
#include <string>
#include <vector>

#include "support/recording_window.h"
#include "ui/main_window.h"

namespace kivo::test {

class ScriptedForm : public TForm1 {
public:
    MsgResult ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) override {
        boxes.push_back({type, text, buttons});
        if (boxAnswers.empty()) return UserQuestions::ShowMessage(type, text, buttons);
        const MsgResult answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    void ShowWaitMessage(const std::string& caption, const std::string& text, int position, bool showCancel) override {
        waitBoxes.push_back({caption, text, position, showCancel});
    }
    void CloseWaitMessage() override { ++waitClosed; }
    std::vector<std::string> OpenFileDialog(const std::string& title, const std::string& startFolder,
                                            const std::vector<std::string>& filters, bool multiSelect) override {
        fileQuestions.push_back({false, title, startFolder, filters, multiSelect});
        if (openAnswers.empty()) return {};
        std::vector<std::string> answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    void btnAdvCfgClick() override { ++pathsOpened; }

    std::vector<RecordingWindow::Box> boxes;
    std::deque<MsgResult> boxAnswers;
    std::vector<RecordingWindow::WaitBox> waitBoxes;
    int waitClosed = 0;
    std::vector<RecordingWindow::FileQuestion> fileQuestions;
    std::deque<std::vector<std::string>> openAnswers;
    int pathsOpened = 0;
};

}  // namespace kivo::test
