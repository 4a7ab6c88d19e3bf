// The paths dialog on a record: what reaches the record on "&Ok", "&Cancel"
// and "&Reset", the folder browser and the program pickers answered by the
// recording window, and "Se&t Paths" on the main window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "jobs/settings_records.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/modal_answers.h"
#include "support/recording_window.h"
#include "ui/main_window.h"
#include "ui/paths_dialog.h"

namespace kivo {
namespace {

// Runs the paths dialog modally on a record and then compares that record, or the questions and
// boxes caught by the recording window, with what the buttons should have left. The sample record
// made here carries stale "/old/base/" folders on purpose, so a test can tell the program folder's
// own values from those in the record. Answers for the browser and the pickers must be queued
// before the dialog opens, because the call that opens it returns only after it closes. Two tests
// use a real main window instead, one for the picker's owner and one for the "Se&t Paths" button.
pathsRec SomePaths() {
    pathsRec p;
    p.baseFolder = "/old/base/";
    p.pluginFolder = "/old/base/plugins/";
    p.outputFolder = "/out/";
    p.dgIndexExe = "/tools/dg/dgindex";
    p.videoEncoderExe = "/tools/enc/quenc";
    p.ffmpegExe = "/tools/ff/ffmpeg";
    p.dvdAuthorExe = "/tools/author/dvdauthor";
    return p;
}

class PathsDialog : public ::testing::Test {
protected:
    // The temporary path has no trailing slash, while the dialog shows folders with one; Base()
    // adds it for the comparisons.
    void SetUp() override { SetProgramFolderForTesting(program.path().string()); }
    void TearDown() override { SetProgramFolderForTesting(""); }

    // Runs the dialog on `paths`; `act` works the open dialog, then "&Ok"
    // (ok) or "&Cancel" ends it.
    void Run(pathsRec& paths, std::function<void(TfrmUpdatePaths&)> act, bool ok) {
        // The handler has to be registered before EditPaths, which blocks until a closing button
        // is clicked. It holds `act` and `ok` by value, so it doesn't depend on the locals of Run.
        test::OnModal([act, ok](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmUpdatePaths*>(modal);
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
            (ok ? dialog->btnOk : dialog->btnCancel)->click();
        });
        EditPaths(paths);
    }
    std::string Base() const { return program.path().string() + "/"; }

    test::TempDir program;
    test::RecordingWindow window;
    TfrmUpdatePaths shared;  // the one instance EditPaths uses
};

// The record says "/old/base/", yet both fixed rows must show the program folder, so those two
// edits are filled from the program's place and not from the record.
TEST_F(PathsDialog, TheDialogShowsTheRecordAndTheFixedFolders) {
    pathsRec paths = SomePaths();
    Run(
        paths,
        [&](TfrmUpdatePaths& d) {
            EXPECT_EQ(d.windowTitle(), "External Files Configuration");
            EXPECT_EQ(d.EditOutput->text(), "/out/");
            EXPECT_EQ(d.EditKivo->text().toStdString(), Base());
            EXPECT_EQ(d.EditPlugins->text().toStdString(), Base() + "avisynth plugins/");
            EXPECT_EQ(d.EditVideo->text(), "/tools/enc/quenc");
            EXPECT_EQ(d.EditFfmpeg->text(), "/tools/ff/ffmpeg");
            EXPECT_EQ(d.EditAuthor->text(), "/tools/author/dvdauthor");
            EXPECT_EQ(d.EditDgIndex->text(), "/tools/dg/dgindex");
            // The two fixed folders follow the program file, so their browse buttons stay
            // disabled.
            EXPECT_FALSE(d.btnKivo->isEnabled());
            EXPECT_FALSE(d.btnPlugins->isEnabled());
            EXPECT_TRUE(d.EditOutput->isReadOnly());
            EXPECT_GE(d.width(), 509);
            EXPECT_GE(d.height(), 302);
        },
        true);
}

TEST_F(PathsDialog, CancelKeepsTheRecordButTheFixedFolders) {
    // The second round presses "&Reset" first, to prove that a reset changes only the open dialog
    // until "&Ok" is pressed.
    for (const bool reset : {false, true}) {
        pathsRec paths = SomePaths();
        Run(
            paths,
            [reset](TfrmUpdatePaths& d) {
                if (reset) d.btnReset->click();
            },
            false);
        pathsRec expected = SomePaths();
        // These two fields change even on "&Cancel": the stale "/old/base/" is replaced by the
        // program folder, while the other five keep their values.
        expected.baseFolder = Base();
        expected.pluginFolder = Base() + "avisynth plugins/";
        EXPECT_EQ(paths.outputFolder, expected.outputFolder) << reset;
        EXPECT_EQ(paths.baseFolder, expected.baseFolder);
        EXPECT_EQ(paths.pluginFolder, expected.pluginFolder);
        EXPECT_EQ(paths.dgIndexExe, expected.dgIndexExe);
        EXPECT_EQ(paths.videoEncoderExe, expected.videoEncoderExe);
        EXPECT_EQ(paths.ffmpegExe, expected.ffmpegExe);
        EXPECT_EQ(paths.dvdAuthorExe, expected.dvdAuthorExe);
    }
}

TEST_F(PathsDialog, ResetThenOkGivesTheDefaultProgramsAndKeepsTheOutputFolder) {
    pathsRec paths = SomePaths();
    Run(
        paths, [](TfrmUpdatePaths& d) { d.btnReset->click(); }, true);
    const pathsRec defaults = DefaultPathsRec();
    EXPECT_EQ(paths.outputFolder, "/out/");
    EXPECT_EQ(paths.dgIndexExe, defaults.dgIndexExe);
    EXPECT_EQ(paths.videoEncoderExe, defaults.videoEncoderExe);
    EXPECT_EQ(paths.ffmpegExe, defaults.ffmpegExe);
    EXPECT_EQ(paths.dvdAuthorExe, defaults.dvdAuthorExe);
    // A literal expectation beside the comparisons with DefaultPathsRec, which alone would also
    // pass if the defaults themselves were wrong.
    EXPECT_EQ(paths.videoEncoderExe, Base() + "quenc");
}

TEST_F(PathsDialog, OutputFolderFromTheBrowserEndsWithOneSlash) {
    test::TempDir bang;
    struct Case {
        std::string answer;  // "" cancels
        std::string shown;   // the edit afterwards
        bool refused;
    };
    // A missing slash is added ("/media/disc" gives "/media/disc/"), but the root stays "/" and
    // doesn't become "//". A cancelled browser and a refused folder both leave "/out/"; only the
    // refusal shows a box.
    const Case cases[] = {
        {"/media/disc", "/media/disc/", false}, {"/", "/", false}, {"", "/out/", false},
        {"/media/wow!", "/out/", true},  // DGIndex's delimiter
        {"/media/say \"hi\"", "/out/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The recording window lives through all the cases, so its lists are emptied for the
        // counts below to belong to one case.
        window.boxes.clear();
        window.folderQuestions.clear();
        window.folderAnswers = {c.answer};
        pathsRec paths = SomePaths();
        Run(
            paths, [](TfrmUpdatePaths& d) { d.btnOutput->click(); }, true);
        ASSERT_EQ(window.folderQuestions.size(), 1u);
        EXPECT_EQ(window.folderQuestions[0].title, "Select output folder");
        EXPECT_EQ(window.folderQuestions[0].startFolder, "/out/");
        EXPECT_EQ(paths.outputFolder, c.shown);
        EXPECT_EQ(window.boxes.size(), c.refused ? 1u : 0u);
    }
}

TEST_F(PathsDialog, ProgramPickersStartInTheRowsFolderWithTheirTitles) {
    // Pointers to members let one loop body click each row's button and read the record field that
    // belongs to it.
    struct Case {
        QToolButton* TfrmUpdatePaths::*button;
        std::string pathsRec::*field;
        const char* title;
    };
    const Case cases[] = {
        {&TfrmUpdatePaths::btnVideo, &pathsRec::videoEncoderExe, "Select Video Encoder file"},
        {&TfrmUpdatePaths::btnFFmpeg, &pathsRec::ffmpegExe, "Select FFmpeg.exe file"},
        {&TfrmUpdatePaths::btnAuthor, &pathsRec::dvdAuthorExe, "Select DVD Author main file"},
        {&TfrmUpdatePaths::btnDgIndex, &pathsRec::dgIndexExe, "Select DGIndex.EXE file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        window.fileQuestions.clear();
        window.openAnswers = {{"/usr/local/bin/tool"}};
        pathsRec paths = SomePaths();
        // Copied before the run, since "&Ok" overwrites the field and the start folder is derived
        // from the old value.
        const std::string before = paths.*c.field;
        Run(
            paths, [&c](TfrmUpdatePaths& d) { (d.*c.button)->click(); }, true);
        EXPECT_EQ(paths.*c.field, "/usr/local/bin/tool");
        ASSERT_EQ(window.fileQuestions.size(), 1u);
        const auto& picker = window.fileQuestions[0];
        EXPECT_EQ(picker.title, c.title);
        // Cuts the old path after its last slash: "/tools/enc/quenc" has it at index 10, so the
        // first 11 characters, "/tools/enc/", are the expected start folder.
        EXPECT_EQ(picker.start, before.substr(0, before.rfind('/') + 1));
        EXPECT_FALSE(picker.multiSelect);
        // Native programs have no ".exe": every file can be picked.
        EXPECT_EQ(picker.filters, (std::vector<std::string>{"All files (*)", "Executable files (*.exe *.EXE)"}));
    }
}

TEST_F(PathsDialog, ProgramPickerCancelledEmptyOrUncarriableChangesNothing) {
    pathsRec paths = SomePaths();
    paths.ffmpegExe = "";
    // One inner list for each picker, in order: the empty one is a cancel, the second names a file
    // with a double quote in it.
    window.openAnswers = {{}, {"/usr/bin/ff\"mpeg"}};
    Run(
        paths,
        [](TfrmUpdatePaths& d) {
            d.btnFFmpeg->click();  // cancelled
            d.btnFFmpeg->click();  // a double quote
        },
        true);
    EXPECT_EQ(paths.ffmpegExe, "");
    // Two pickers but a single box: the cancel passes silently and only the quoted name is
    // reported.
    ASSERT_EQ(window.fileQuestions.size(), 2u);
    EXPECT_EQ(window.fileQuestions[0].start, "");  // the picker's own default folder
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(window.boxes[0].text.find("a double quote"), std::string::npos);
}

// On the real window the program picker opens over the paths dialog, the
// window it was asked from, not behind it under the main window.
TEST_F(PathsDialog, ProgramPickerOpensOverThePathsDialog) {
    TForm1 form;
    form.show();
    // The real window takes over from the recording one here, because only a picker that really
    // opens has a parent widget to look at.
    SetWindow(&form);
    QWidget* owner = nullptr;
    pathsRec paths = SomePaths();
    Run(
        paths,
        [&owner](TfrmUpdatePaths& d) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            // This handler is nested because the click below opens a second modal window and
            // doesn't return until the picker is rejected. The owner is noted while the picker
            // still exists.
            test::OnModal([&owner](QWidget* picker) {
                owner = picker->parentWidget();
                static_cast<QDialog*>(picker)->reject();
            });
            d.btnVideo->click();
        },
        true);
    // The form is destroyed at the end of this body, so the fixture's window is put back first.
    SetWindow(&window);
    EXPECT_EQ(owner, &shared);
    EXPECT_EQ(paths.videoEncoderExe, "/tools/enc/quenc");
}

TEST_F(PathsDialog, SetPathsRefreshesTheOutputAndEncoderFieldsOfTheMainWindow) {
    PathSettings() = SomePaths();
    TForm1 form;
    form.show();
    // Run isn't used here: the main window's own button opens the dialog, on the global record
    // rather than on a local one.
    test::OnModal([](QWidget* modal) {
        auto* d = qobject_cast<TfrmUpdatePaths*>(modal);
        ASSERT_NE(d, nullptr);
        d->btnReset->click();
        d->btnOk->click();
    });
    form.findChild<QPushButton*>("btnAdvCfg")->click();
    EXPECT_EQ(PathSettings().videoEncoderExe, Base() + "quenc");
    EXPECT_EQ(form.general.EditOutput1->text(), "/out/");
    // The main window shows only the file name, whereas the record holds the full path.
    EXPECT_EQ(form.video.EditVideo->text(), "quenc");
}

}  // namespace
}  // namespace kivo
