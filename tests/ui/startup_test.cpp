// The start-up and exit sequences on the real window with scripted boxes:
// the order of the start-up, a failed check or error that ends the program
// without reading or writing kivo.ini, missing tools reported without
// stopping, the exit questions and the save, the window's place, the
// scaling for the screen's dots per inch, and the about box.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "analysis/analyzer_slots.h"
#include "engine/run_tick.h"
#include "foundation/log.h"
#include "foundation/system_helpers.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/program_state.h"
#include "jobs/settings_records.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/scripted_form.h"
#include "ui/masked_edit.h"
#include "ui/startup.h"
#include "ui/wait_box.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Takes a scripted main window through FormShow and FormClose in a temporary program folder, then
// checks the boxes, the log and kivo.ini that result. Much of the state involved is global to the
// process: the program folder, working directory, environment, process runner, AviSynth check, run
// flag and analyzer count. The fixture therefore sets up a complete folder before each test and
// puts the globals back afterwards, and a test breaks one thing in it before calling FormShow. The
// exit tests need a FormShow first, since a start-up that ended early makes FormClose skip its
// questions and the save. Window placement, the scaling and the about box are tested without a
// start-up.
const std::string Version = KIVO_VERSION_FOR_TESTS;

// A program folder with every file the start-up checks (the tools and the
// plug-ins are empty files: nothing runs them here), the registry and the
// log in it too.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolderForTesting(program.path().string());
        // The old working directory has to be noted before the move into the program folder, as
        // TearDown returns to it.
        cwd = fs::current_path();
        fs::current_path(program.path());
        // getenv gives null for an unset variable, and a std::string can't be built from null,
        // hence the test before the assignment.
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) savedConfig = config;
        setenv("XDG_CONFIG_HOME", program.file("config").c_str(), 1);
        for (const char* file : {"dgindex", "quenc", "ffmpeg", "kivo_pal.mpg", "kivo_ntsc.mpg"})
            WriteFile(program.file(file), "");
        fs::create_directory(program.file("avisynth plugins"));
        for (const char* file : PluginFiles) WriteFile(program.file("avisynth plugins/") + file, "");
        // "PalOutput=0" is what the start-up test later recognises as a menu that isn't PAL, and
        // the output path shows whether the file was read at all. Tests that need an unread or
        // unchanged file compare against this content.
        WriteFile(program.file("kivo.ini"), "[General]\r\nOutput_Path=" + program.path().string() +
                                                "/out/\r\nAuto_Save_List=0\r\n"
                                                "[Video]\r\nPalOutput=0\r\n");
        waitBox = std::make_unique<TfrmMessageNoButton>();
        form = std::make_unique<test::ScriptedForm>();
        // The form is announced only when it is complete; TearDown goes the other way and
        // withdraws it before destroying it.
        SetWindow(form.get());
    }
    // The order matters: the global window pointer is cleared before the form goes, and the
    // working directory is left before the temporary folder is destroyed with the fixture's
    // members.
    void TearDown() override {
        SetProcessRunner(nullptr);
        SetAviSynthCheck(nullptr);
        CloseLog();
        SetWindow(nullptr);
        form.reset();
        waitBox.reset();
        RunningAnalyzers = 0;
        State().runActive = false;
        fs::current_path(cwd);
        // An empty saved value stands for a variable that wasn't set, so it is removed again
        // rather than set to nothing.
        if (savedConfig.empty()) unsetenv("XDG_CONFIG_HOME");
        else setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        SetProgramFolderForTesting("");
    }

    // Reads the file anew at each call, so a test can look at the log at several points of one
    // sequence.
    std::string Log() const { return ReadFile(program.file("kivo.log")); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : form->boxes) texts.push_back(box.text);
        return texts;
    }

    test::TempDir program;
    fs::path cwd;
    std::string savedConfig;
    std::unique_ptr<TfrmMessageNoButton> waitBox;
    std::unique_ptr<test::ScriptedForm> form;
};

TEST_F(Startup, StartsUpInTheOrderOfItsSteps) {
    // Starts away from the first page, so that the index 0 checked at the end proves the start-up
    // turned the page.
    form->PageControl1->setCurrentIndex(3);
    ASSERT_TRUE(form->FormShow());
    // The text after << is evaluated only when the check fails, that is when there is a box, so
    // boxes[0] is never read from an empty list.
    EXPECT_TRUE(form->boxes.empty()) << form->boxes[0].text;

    ASSERT_FALSE(form->waitBoxes.empty());
    EXPECT_EQ(form->waitBoxes[0].caption, "KIVO");
    EXPECT_EQ(form->waitBoxes[0].text, "Initializing\r\n\r\nPlease wait.");
    EXPECT_EQ(form->waitBoxes[0].position, 0);
    EXPECT_FALSE(form->waitBoxes[0].showCancel);
    EXPECT_EQ(form->waitClosed, 1);
    EXPECT_EQ(form->windowTitle().toStdString(), "KIVO " + Version);
    EXPECT_EQ(form->movieGrid.editSpace->toolTip(),
              "Target Space to be used [MB]\n(1 MB = 1024 KB; 1 KB = 1024 Bytes)\n1 DVDR = 4300 MB");
    EXPECT_EQ(form->movieGrid.editBitRate->toolTip(),
              "Video bitrate to use [Kbps]\n1 Kbps = 1000 bps (bits per second)");

    // The log: the caption started, the status block of the load.
    const std::string log = Log();
    EXPECT_NE(log.find("  KIVO " + Version + " Started\r\n"), std::string::npos) << log;
    // Offsets in the log stand for time: the smaller one was written first.
    EXPECT_LT(log.find(" Started\r\n"), log.find("HACKS STATUS:"));

    // kivo.ini was read, and without "Auto Save List" the list and the menu
    // are made here, for the format it names.
    EXPECT_EQ(form->general.EditOutput1->text().toStdString(), program.path().string() + "/out/");
    EXPECT_EQ(form->GridCell(1, 0), "Filename");
    // The grid has nine columns, so the 10 here is a row: the first argument of GridCell is the
    // column and the second the row.
    EXPECT_EQ(form->GridCell(0, 10), "10");
    EXPECT_EQ(MenuLayout().title.caption, "KIVO Menu");
    EXPECT_FALSE(MenuLayout().isPal);

    // The run state, the first page, and the process runner last.
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 500);
    EXPECT_EQ(Encoding().stage, esStart);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    // Fatal, because the next line dereferences the runner.
    ASSERT_NE(ProcessRunner(), nullptr);
    EXPECT_TRUE(ProcessRunner()->ProcessControlErrors());
}

// A missing plug-in is the late kind of failure: FormShow returns false, but the settings are
// loaded and the process runner exists. Without AviSynth the start-up stops before either.
TEST_F(Startup, AMissingPluginEndsTheProgramAfterTheRestOfTheStartUp) {
    fs::remove(program.file("avisynth plugins/TIVTC.dll"));
    EXPECT_FALSE(form->FormShow());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The following files were not found: \r\n" +
                                                   program.file("avisynth plugins/TIVTC.dll") + "\r\n"});
    // The steps after the check ran all the same.
    EXPECT_EQ(form->general.EditOutput1->text().toStdString(), program.path().string() + "/out/");
    EXPECT_NE(ProcessRunner(), nullptr);
}

TEST_F(Startup, AMissingToolIsReportedAndTheStartUpGoesOn) {
    fs::remove(program.file("quenc"));
    fs::remove(program.file("kivo_ntsc.mpg"));
    ASSERT_TRUE(form->FormShow());
    ASSERT_EQ(form->boxes.size(), 2u);
    EXPECT_EQ(form->boxes[0].type, MsgType::Warning);
    // Both missing tools are gathered into one box, each on its own line, and the second box adds
    // the consequence. The result stays true, unlike with a missing plug-in.
    EXPECT_EQ(form->boxes[0].text, "The following files were not found: \r\n" + program.file("quenc") + "\r\n" +
                                       program.file("kivo_ntsc.mpg") + "\r\n");
    EXPECT_EQ(form->boxes[1].type, MsgType::Error);
    EXPECT_EQ(form->boxes[1].text,
              "Execution will continue but you should replace the missing files,\r\nor encoding WILL FAIL!");
    EXPECT_NE(ProcessRunner(), nullptr);
    EXPECT_EQ(form->waitClosed, 1);
}

TEST_F(Startup, WithoutTheScriptReaderTheProgramEndsBeforeItsSettingsAreRead) {
    // Replaces the installation check with one that answers no; TearDown takes it out again.
    SetAviSynthCheck([] { return false; });
    const std::string before = ReadFile(program.file("kivo.ini"));
    EXPECT_FALSE(form->FormShow());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Avisynth is not installed!\r\nKivo cannot continue.\r\n\r\n"
                                                   "Please re-install KIVO with AviSynth."});
    EXPECT_TRUE(PathSettings().outputFolder.empty()) << "kivo.ini is not read";
    EXPECT_EQ(ProcessRunner(), nullptr);
    EXPECT_EQ(form->waitClosed, 0) << "the wait box stays until the program has ended";
    EXPECT_NE(Log().find(" Started"), std::string::npos);

    // The window closes without the exit steps: no save, no closing lines.
    bool close = false;
    form->FormClose(close);
    EXPECT_TRUE(close);
    EXPECT_EQ(ReadFile(program.file("kivo.ini")), before);
    EXPECT_EQ(Log().find("KIVO Ends"), std::string::npos);
}

TEST_F(Startup, AnErrorInTheStartUpEndsItLikeAFailedCheck) {
    // The registry's folder cannot be made under a file.
    WriteFile(program.file("plain"), "");
    // TearDown restores this variable, so pointing it at a plain file affects this test only.
    setenv("XDG_CONFIG_HOME", program.file("plain").c_str(), 1);
    const std::string before = ReadFile(program.file("kivo.ini"));
    EXPECT_FALSE(form->FormShow());
    ASSERT_EQ(form->boxes.size(), 1u);
    EXPECT_EQ(form->boxes[0].type, MsgType::Error);
    // Only the start of the message is looked for, as the path after it depends on the temporary
    // folder.
    EXPECT_NE(form->boxes[0].text.find("Unable to write to "), std::string::npos) << form->boxes[0].text;
    EXPECT_EQ(ProcessRunner(), nullptr);
    EXPECT_TRUE(PathSettings().outputFolder.empty());
    bool close = false;
    form->FormClose(close);
    EXPECT_TRUE(close);
    EXPECT_EQ(ReadFile(program.file("kivo.ini")), before);
}

TEST_F(Startup, TheExitAsksAboutARunThenAboutAnalysesAndSavesOnYes) {
    ASSERT_TRUE(form->FormShow());
    const std::string encoding = "KIVO Encoding is running - are you sure you want to exit?";
    const std::string analyzer = "KIVO Analyzer is Running - are you sure you want to exit?";
    const std::string saved = ReadFile(program.file("kivo.ini"));
    // Starts as true, so a false afterwards shows that the answer No refused the close.
    bool close = true;

    // No to the run's question keeps the program, without the second question.
    State().runActive = true;
    // Only the counter is raised; no analysis really runs, and the exit question depends on the
    // count alone.
    RunningAnalyzers = 1;
    form->boxAnswers = {MsgResult::No};
    form->FormClose(close);
    EXPECT_FALSE(close);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{encoding});
    EXPECT_EQ(form->boxes[0].type, MsgType::Confirmation);
    EXPECT_EQ(form->boxes[0].buttons, MsgButtons::YesNo);

    form->boxes.clear();
    // Answers are used in the order of the questions: Yes to the run, then No to the analysis,
    // which is enough to keep the window open.
    form->boxAnswers = {MsgResult::Yes, MsgResult::No};
    form->FormClose(close);
    EXPECT_FALSE(close);
    // The extra parentheses keep the comma of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{encoding, analyzer}));
    EXPECT_EQ(ReadFile(program.file("kivo.ini")), saved) << "a window that stays open saves nothing";
    EXPECT_EQ(Log().find("KIVO Ends"), std::string::npos);

    // Only an analysis runs: only its question; Yes stops it and saves.
    State().runActive = false;
    form->boxes.clear();
    form->boxAnswers = {MsgResult::Yes};
    // A recognisable value set after kivo.ini was read, so finding "17" in the file proves that
    // the exit wrote the options.
    Options().chapters = "17";
    form->FormClose(close);
    EXPECT_TRUE(close);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{analyzer});
    // Slots are numbered from 1, and the stop request must reach every one of them, not just as
    // many as the counter says.
    for (int s = 1; s <= AnalyzerSlotCount; ++s) EXPECT_TRUE(AnalyzerSlot(s).params.abort) << s;
    EXPECT_EQ(IniFile(program.file("kivo.ini")).ReadString("Author", "Chapters", ""), "17");
    const std::string log = Log();
    EXPECT_NE(log.find("  KIVO Ends\r\n"), std::string::npos);
    EXPECT_TRUE(log.ends_with("  " + std::string(60, '_') + "\r\n")) << log;
    // The slots outlive the fixture and TearDown doesn't touch their flags, so they are cleared
    // here.
    for (int s = 1; s <= AnalyzerSlotCount; ++s) AnalyzerSlot(s).params.abort = false;
}

TEST_F(Startup, AConfirmedExitDuringARunEndsTheRunAndItsTool) {
    ASSERT_TRUE(form->FormShow());
    // A real process that would last 30 seconds. The wait below gives up after 5, so it can only
    // succeed if the exit stopped the tool.
    ProcessRunner()->Run("", "\"/bin/sleep\" 30", false);
    ASSERT_TRUE(ProcessRunner()->IsActive());
    // The flag and the timer imitate a run in progress without any stage being started.
    State().runActive = true;
    form->Timer1->start();
    bool close = false;
    form->boxAnswers = {MsgResult::Yes};
    form->FormClose(close);
    EXPECT_TRUE(close);
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(form->Timer1->isActive());
    // The process ends asynchronously, so the event loop has to keep turning while the test waits
    // for it.
    EXPECT_TRUE(QTest::qWaitFor([] { return !ProcessRunner()->IsActive(); }, 5000)) << "the tool still runs";
}

TEST_F(Startup, ASettingsFileThatCannotBeWrittenIsReportedOnceAndTheProgramStillEnds) {
    ASSERT_TRUE(form->FormShow());
    // A folder under the file's name makes the write fail. It is swapped in after FormShow, which
    // still needs the readable file.
    fs::remove(program.file("kivo.ini"));
    fs::create_directory(program.file("kivo.ini"));
    bool close = false;
    form->FormClose(close);
    EXPECT_TRUE(close);
    // No run or analysis is active, so there are no exit questions and the failed save accounts
    // for the only box.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to write to " + program.file("kivo.ini")});
    EXPECT_NE(Log().find("KIVO Ends"), std::string::npos);
}

TEST_F(Startup, TheWindowComesBackWhereItWasWithinTheScreen) {
    const QSize screen = form->screen()->geometry().size();
    WindowPlacement place;
    // Both values lie off the screen in different directions: the left edge is brought back to 10,
    // and the top is reduced until the frame ends at the bottom of the screen.
    place.left = -50;
    place.top = 100000;
    place.columnWidths = {30, 250, 45, 40, 40, 40, 55, 60, 65};
    form->PlaceMainWindow(place);
    EXPECT_EQ(form->x(), 10);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so 1 is
    // added to compare it with the screen height.
    EXPECT_EQ(form->frameGeometry().bottom() + 1, screen.height());
    EXPECT_EQ(form->movieGrid.StringGrid1->columnWidth(1), 250);
    const WindowPlacement now = form->MainWindowPlacement();
    EXPECT_EQ(now.left, 10);
    // Reading the placement back must return the widths as given, since this is what a later start
    // restores.
    EXPECT_EQ(now.columnWidths, place.columnWidths);
}

// A hand-edited kivo.ini: widths Qt takes no column to, and widths that
// together pass the grid's own.
TEST_F(Startup, StoredColumnWidthsAreTakenWithinWhatTheGridAllowsAndFitItsWidth) {
    QTableWidget* grid = form->movieGrid.StringGrid1;
    QHeaderView* header = grid->horizontalHeader();
    const int least = header->minimumSectionSize();
    auto total = [grid] {
        int sum = 0;
        for (int col = 0; col < 9; ++col) sum += grid->columnWidth(col);
        return sum;
    };

    // Placed before the grid has its width: fitted once it has one.
    WindowPlacement wide = form->MainWindowPlacement();
    wide.columnWidths = {16, 237, 34, 29, 29, 29, 40, 46, 3000};
    form->PlaceMainWindow(wide);
    form->show();
    QCoreApplication::processEvents();
    const int room = grid->viewport()->width();
    EXPECT_LE(total(), room);
    EXPECT_EQ(grid->columnWidth(8), grid->columnWidth(1)) << "the two widest share the room left";
    EXPECT_EQ(grid->columnWidth(2), 34);

    // Read at start-up as the program does it, once the window is shown.
    const int fourth = grid->columnWidth(3);
    WriteFile(program.file("kivo.ini"),
              "[General]\r\nAuto_Save_List=0\r\nCols0=-3\r\nCols1=5000\r\nCols2=0\r\nCols8=52\r\n");
    ASSERT_TRUE(form->FormShow());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->columnWidth(0), least);
    EXPECT_EQ(grid->columnWidth(2), least);
    EXPECT_EQ(grid->columnWidth(3), fourth) << "a column the file does not name keeps its width";
    EXPECT_LE(total(), room);
    EXPECT_GT(grid->columnWidth(1), 237) << "the wide column keeps what room there is";
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    struct Case {
        const char* name;
        std::array<int, 9> stored;
    };
    const Case cases[] = {
        {"negative and zero", {-40, 237, 0, 29, -1, 29, 40, 46, 52}},
        {"below the least", {1, 237, 2, 29, 29, 29, 40, 46, 52}},
        {"one column too wide", {16, 900, 34, 29, 29, 29, 40, 46, 52}},
        {"every column too wide", {300, 300, 300, 300, 300, 300, 300, 300, 300}},
        {"past what a section takes", {16, 237, 34, 29, 29, 29, 40, 46, 2000000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPlacement place = form->MainWindowPlacement();
        place.columnWidths = c.stored;
        form->PlaceMainWindow(place);
        QCoreApplication::processEvents();
        for (int col = 0; col < 9; ++col) {
            const int width = grid->columnWidth(col);
            const int stored = c.stored[static_cast<std::size_t>(col)];
            EXPECT_GE(width, least) << "column " << col;
            // A narrow column Qt allows keeps its stored width.
            if (stored >= least && stored <= 60) {
                EXPECT_EQ(width, stored) << "column " << col;
            }
        }
        EXPECT_LE(total(), room);
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        const QRect last = grid->visualRect(grid->model()->index(9, 0));
        EXPECT_LE(last.bottom(), grid->viewport()->height()) << "row 10 is out of sight";
    }
}

TEST(MainFormDpi, ScalesFromTheDesignedNinetySixDotsPerInch) {
    MainFormMetrics designed{590, 565, 550, 550, {16, 237, 34, 29, 29, 29, 40, 46, 52}};
    // Each measure is multiplied by 120/96 and the fraction dropped: 590 gives 737.5 and so 737,
    // 237 gives 296.25 and so 296, 550 gives 687.5 and so 687. Rounding to nearest would fail
    // here.
    const MainFormMetrics at120 = ScaleMainFormDpi(designed, 120);
    EXPECT_EQ(at120.maxHeight, 737);
    EXPECT_EQ(at120.columnWidths[0], 20);
    EXPECT_EQ(at120.columnWidths[1], 296);
    EXPECT_EQ(at120.width, 687);
    const MainFormMetrics at96 = ScaleMainFormDpi(designed, 96);
    EXPECT_EQ(at96.maxHeight, 590);
    EXPECT_EQ(at96.columnWidths, designed.columnWidths);
    EXPECT_EQ(ScaleMainFormDpi(designed, 144).maxHeight, 885);
    // Scaling also works downwards: 16 * 72 / 96 is 12.
    EXPECT_EQ(ScaleMainFormDpi(designed, 72).columnWidths[0], 12);
}

TEST_F(Startup, TheAboutBoxThanksTheMakersOfTheTools) {
    form->btnHelp->click();
    ASSERT_EQ(form->boxes.size(), 1u);
    EXPECT_EQ(form->boxes[0].type, MsgType::Information);
    EXPECT_EQ(form->boxes[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(form->boxes[0].text, AboutText(Version));
    // The comparison above uses AboutText on one side, so the literal beginning and end are
    // checked too; otherwise a change in the wording would go unnoticed.
    EXPECT_TRUE(form->boxes[0].text.starts_with("KIVO " + Version +
                                                "\r\n\r\n\r\nThank You to the makers of the tools:\r\n\r\n"
                                                "MEDIAINFO.DLL - THE Media Parser\r\nAVISYNTH  - frame server"));
    EXPECT_TRUE(form->boxes[0].text.ends_with("VSFILTER, \r\n\r\n\r\nAnd a Special THANK YOU TO ALL THE USERS"));
}

}  // namespace
}  // namespace kivo
