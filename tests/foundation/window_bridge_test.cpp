/*
 * Checks the single exchangeable window through which the program logs and asks questions.
 * SetWindow directs the calls of Window() to an installed object, and null brings back the silent
 * one. The recording window used by other tests is itself tested here: it takes answers from its
 * queues, falls back to the headless answers once they are empty, and keeps what it was asked.
 */
#include "foundation/window_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_window.h"

namespace {

TEST(WindowBridge, InstalledWindowReceivesCallsAndNullRestoresSilentOne) {
    kivo::test::RecordingWindow w;
    w.boxAnswers.push_back(kivo::MsgResult::No);
    kivo::SetWindow(&w);
    kivo::Window().AppendLogLine("x");
    EXPECT_EQ(kivo::Window().ShowMessage(kivo::MsgType::Confirmation, "q", kivo::MsgButtons::YesNo),
              kivo::MsgResult::No);
    kivo::SetWindow(nullptr);
    // This must reach the silent window; the recorder is still alive and would show the line if it
    // were still installed.
    kivo::Window().AppendLogLine("not recorded");
    EXPECT_EQ(w.log, std::vector<std::string>{"x"});
    // The silent window takes the first button, so a headless run never refuses.
    EXPECT_EQ(kivo::Window().ShowMessage(kivo::MsgType::Confirmation, "q", kivo::MsgButtons::YesNo),
              kivo::MsgResult::Yes);
}

// The tests' window answers from its queues in order, then as the headless
// window does, so an unscripted question never changes what a test sees.
TEST(RecordingWindow, ScriptedAnswersFirstThenTheHeadlessOnes) {
    using kivo::MsgButtons;
    using kivo::MsgResult;
    using kivo::MsgType;
    kivo::test::RecordingWindow w;
    // A plain bridge that is asked directly and not installed, so its answers serve as the
    // reference and its questions are not recorded.
    kivo::WindowBridge headless;
    ASSERT_EQ(&kivo::Window(), &w);  // installed while it lives
    // Each kind of question has its own queue, so the message boxes cannot use up an answer meant
    // for a dialog.
    w.boxAnswers = {MsgResult::No, MsgResult::Cancel};
    w.timedAnswers = {2};
    w.folderAnswers = {"/chosen"};
    w.openAnswers = {{"/a.avi", "/b.avi"}};
    w.saveAnswers = {"/list.lst"};

    EXPECT_EQ(kivo::Window().ShowMessage(MsgType::Confirmation, "q1", MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(kivo::Window().ShowMessage(MsgType::Warning, "q2", MsgButtons::OkCancel), MsgResult::Cancel);
    // Both box answers are spent by now, so for each button set the recorder must agree with the
    // reference.
    for (MsgButtons buttons : {MsgButtons::Ok, MsgButtons::OkCancel, MsgButtons::YesNo, MsgButtons::YesNoCancel})
        EXPECT_EQ(kivo::Window().ShowMessage(MsgType::Information, "later", buttons),
                  headless.ShowMessage(MsgType::Information, "later", buttons));
    EXPECT_EQ(kivo::Window().TimedConfirm("t", 5, true, true, 1), 2);
    // With the queue empty, the last argument decides: a default of 1 comes back as 1, while 0
    // gives 2.
    EXPECT_EQ(kivo::Window().TimedConfirm("t", 5, true, true, 1), 1);
    EXPECT_EQ(kivo::Window().TimedConfirm("t", 5, true, true, 0), 2);
    EXPECT_EQ(kivo::Window().BrowseForFolder("Folder", "/start"), "/chosen");
    // An empty path or list stands for a cancelled dialog.
    EXPECT_EQ(kivo::Window().BrowseForFolder("Folder", "/start"), "");
    EXPECT_EQ(kivo::Window().OpenFileDialog("Open", "/in", {"Movies (*.avi)"}, true),
              (std::vector<std::string>{"/a.avi", "/b.avi"}));
    EXPECT_TRUE(kivo::Window().OpenFileDialog("Open", "/in", {}, false).empty());
    EXPECT_EQ(kivo::Window().SaveFileDialog("Save", "/out/KIVO.lst", {"Lists (*.lst)"}), "/list.lst");
    EXPECT_EQ(kivo::Window().SaveFileDialog("Save", "/out/KIVO.lst", {"Lists (*.lst)"}), "");

    // What was asked is kept with its details.
    ASSERT_EQ(w.boxes.size(), 6u);
    EXPECT_EQ(w.boxes[1].type, MsgType::Warning);
    EXPECT_EQ(w.boxes[1].text, "q2");
    EXPECT_EQ(w.boxes[1].buttons, MsgButtons::OkCancel);
    ASSERT_EQ(w.timedQuestions.size(), 3u);
    EXPECT_EQ(w.timedQuestions[2].defaultResult, 0);
    // Opening and saving share one list in order of asking: entries 0 and 1 are the open dialogs,
    // 2 and 3 the save dialogs.
    ASSERT_EQ(w.fileQuestions.size(), 4u);
    EXPECT_FALSE(w.fileQuestions[0].save);
    EXPECT_TRUE(w.fileQuestions[0].multiSelect);
    EXPECT_EQ(w.fileQuestions[0].filters, std::vector<std::string>{"Movies (*.avi)"});
    EXPECT_TRUE(w.fileQuestions[2].save);
    EXPECT_EQ(w.fileQuestions[2].start, "/out/KIVO.lst");

    // A log line keeps its text after the time and the two blanks apart.
    kivo::Window().AppendLogLine("12:00:01  Fields = NIB");
    kivo::Window().AppendLogLine("no time");
    EXPECT_EQ(w.logTexts, (std::vector<std::string>{"Fields = NIB", "no time"}));
}

}  // namespace
