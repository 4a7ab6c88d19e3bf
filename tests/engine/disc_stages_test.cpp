// The stages after the last movie, from the menu to the end of the run,
// driven tick by tick through the real process runner and batch interpreter
// with scripted tools, and the real menu renderer and authoring files.
#include "engine/disc_stages.h"

#include "engine/authoring_files.h"
#include "engine/scripted_run.h"
#include "engine/tool_commands.h"
#include "jobs/menu_record.h"
#include "menu/menu_layout.h"
#include "platform/power_off.h"

#include <filesystem>

using namespace kivo;
using test::Texts;
using test::Writes;

namespace fs = std::filesystem;

namespace {

// The files a full menu stage leaves in the output folder. Tests write stale copies under these
// names first, so leftovers of an earlier run cannot pass for new results.
const Texts MenuFiles = {"kivo_menu.jpg",        "kivo_menu_highlight.png", "kivo_menu_select.png",
                         "kivo_menu.mpv",        "kivo_menu.mpg",           "buttons.xml",
                         "kivo_menu_buttons.mpg"};

// Stands in for the service that switches the machine off: it only counts the requests and answers
// with `accept`. It is registered by its address, so it must be unregistered before it goes out of
// scope.
struct PowerRecorder : PowerOffService {
    bool accept = true;
    int requests = 0;
    bool PowerOff() override {
        ++requests;
        return accept;
    }
};

// Fixture for starting a run directly at one of the disc stages. Plan scripts what a tool does
// when it is called, BeginAt puts the run at a stage, and ticks carry it on. The checks then read
// the output folder, the recorded calls and what the window was given.
class DiscStages : public test::ScriptedRun {
protected:
    void SetUp() override {
        // The base set-up comes first; the layout reset after it matters because MenuLayout() is
        // shared by the program and would otherwise keep the items of an earlier test.
        ScriptedRun::SetUp();
        InitMenuLayout(MenuLayout(), true);
    }
    // Two movies whose program streams lie in the output folder.
    void TwoMovies() {
        // The slots have gaps on purpose: with two movies in slots 2 and 5, code that walked only
        // slots 1 to the count would miss beta. List positions and slot numbers differ as well.
        for (const auto& [slot, name] : {std::pair{2, "alpha.avi"}, std::pair{5, "beta.avi"}}) {
            aviData& m = Movie(slot, name);
            ShowMenuItem(MenuLayout(), m.listPos, m.videoPath);
        }
        // The three sizes differ so that a sum tells which streams went into it: 100 + 200 = 300
        // KB with beta_SUBS.MPG, 100 + 50 = 150 KB with beta.MPG.
        test::WriteFile(out + "alpha.MPG", std::string(100 * 1024, 'a'));
        test::WriteFile(out + "beta.MPG", std::string(50 * 1024, 'b'));
        test::WriteFile(out + "beta_SUBS.MPG", std::string(200 * 1024, 's'));
        Movies().slots[5].hasSubs = true;
    }
    // The menu batch's tools, each doing what its line needs.
    void MenuTools(const std::string& mpeg2enc = "cat > \"$out\"",
                   const std::string& mplex = "cat \"$last\" > \"$out\"", const std::string& spumux = "sleep 1; cat") {
        // The tools form a chain: jpeg2yuv puts the picture on its standard output, mpeg2enc turns
        // its input into a file, mplex copies that file on, and spumux filters input to output.
        // The one-second sleep in the default spumux makes a tick that did not wait for the batch
        // show up in the checks.
        Plan("jpeg2yuv", {"cat \"$last\""});
        Plan("mpeg2enc", {mpeg2enc});
        Plan("mplex", {mplex});
        Plan("spumux", {spumux});
    }
    // dvdauthor that writes a disc of `kb` KB (with its VIDEO_TS.IFO) and then says `says`.
    std::string Authors(int kb, const std::string& says = "", bool ifo = true) const {
        // The path is quoted for the shell that runs the step. The parts are joined with
        // semicolons, so a later part runs even if an earlier one fails.
        const std::string ts = "\"" + out + "AUTHOR/VIDEO_TS\"";
        std::string step = "mkdir -p " + ts + "; " + Writes(kb, ts + "/VTS_01_1.VOB");
        // The IFO is only 4 bytes long, so the disc still measures `kb` whole KB. Leaving it out
        // gives a disc whose streams are there but which has no VIDEO_TS.IFO.
        if (ifo) step += "; echo ifo > " + ts + "/VIDEO_TS.IFO";
        if (!says.empty()) step += "; echo '" + says + "'";
        return step;
    }
    std::string MovieFile(const std::string& name) const { return out + name; }
};

}  // namespace

TEST_F(DiscStages, TheMenuBatchIsWaitedForInTheTickAndItsFilesAreChecked) {
    TwoMovies();
    // Three bytes of old content: a size above 3 after the tick shows that the file was replaced
    // and not just found.
    for (const std::string& f : MenuFiles) test::WriteFile(out + f, "old");
    MenuTools();
    BeginAt(esMenu);
    Timer1Timer();  // one tick: the batch has ended when it returns
    EXPECT_FALSE(ProcessRunner()->IsActive());
    EXPECT_EQ(Encoding().stage, esAuthor);
    // The text after the check is evaluated only when the check fails, that is when there is a
    // box, so boxes[0] is not read from an empty list.
    EXPECT_TRUE(window().boxes.empty()) << window().boxes[0].text;
    for (const std::string& f : MenuFiles) EXPECT_GT(Size(f), 3u) << f;  // each written anew
    Texts expected = {"", "Rendering Menu Files: " + out + "kivo_menu.jpg"};
    // The batch lines are expected twice, once before the dump row and once after it, and in the
    // same order both times.
    const Texts batch = MenuBatchLines(out, PathSettings().dvdAuthorExe, true);
    expected.insert(expected.end(), batch.begin(), batch.end());
    expected.push_back("Dumping File: tmpbatch.bat");
    expected.insert(expected.end(), batch.begin(), batch.end());
    expected.push_back("");
    EXPECT_EQ(window().logTexts, expected);
    // The buttons of both movies.
    EXPECT_NE(test::ReadFile(out + "buttons.xml").find("name=\"mb2\""), std::string::npos);
}

TEST_F(DiscStages, TheFirstMissingOrEmptyMenuFileEndsTheRun) {
    // The second box of each case. The first names the file that failed; although two boxes
    // appear, a broken tool step counts as one error.
    const std::string aborting = "Error Rendering Menus.\r\nAborting...";
    const struct {
        const char* name;
        std::string mpeg2enc, mplex, spumux;
        bool batchWritable;
        Texts boxes;
        int errors;
    } cases[] = {
        // Later files are not looked at once one is missing.
        {"no video stream",
         "",
         "cat \"$last\" > \"$out\"",
         "cat",
         true,
         {"Menu encoding error\n\r(kivo_menu.mpv)", aborting},
         1},
        {"empty program stream",
         "cat > \"$out\"",
         ": > \"$out\"",
         "cat",
         true,
         {"Menu multiplexing error\n\r(kivo_menu.mpg)", aborting},
         1},
        // The redirection leaves an empty file when spumux writes nothing.
        {"empty buttons stream",
         "cat > \"$out\"",
         "cat \"$last\" > \"$out\"",
         "echo 'ERR: bad xml' >&2",
         true,
         {"Menu buttons multiplexing error\n\r(kivo_menu_buttons.mpg)", aborting},
         1},
        {"no batch file",
         "cat > \"$out\"",
         "cat \"$last\" > \"$out\"",
         "cat",
         false,
         {"Menu encoding error\n\r(kivo_menu.mpv)", aborting},
         2},
    };
    for (const auto& c : cases) {
        // Boxes and error counts are compared exactly, so each case has to start from a fresh
        // state and not from what the case before it left.
        NextCase();
        TwoMovies();
        // The stale files are not empty, so a check for existence and size alone would accept
        // them. When mpeg2enc writes nothing, the old kivo_menu.mpv must still be reported as an
        // error.
        for (const std::string& f : MenuFiles) test::WriteFile(out + f, "old");
        // A folder with the batch's name makes writing the batch fail. The boxes are then the same
        // as for a missing video stream, but the error count is 2 and not 1.
        if (!c.batchWritable) fs::create_directory(out + "tmpbatch.bat");
        MenuTools(c.mpeg2enc, c.mplex, c.spumux);
        BeginAt(esMenu);
        Timer1Timer();
        EXPECT_EQ(BoxTexts(), c.boxes) << c.name;
        EXPECT_EQ(Encoding().errorCount, c.errors) << c.name;
        EXPECT_EQ(Encoding().stage, esFinish) << c.name;
        // The run goes on to its normal end after the abort; the stage has jumped to esFinish, so
        // dvdauthor is not called in between.
        TickToEnd();
        EXPECT_EQ(Calls("dvdauthor"), 0u) << c.name;
        EXPECT_TRUE(Logged("ALL DONE with " + std::to_string(c.errors) + " ERROR(S) ! (please read the log file)"));
    }
}

TEST_F(DiscStages, DvdauthorRunsOnDvdXmlIntoAnEmptiedVideoTsAndIsMeasuredAgainstTheStreams) {
    const struct {
        int subtitleMode;
        std::uint32_t expectedKB;  // alpha.MPG and beta_SUBS.MPG, or beta.MPG with permanent subtitles
    } cases[] = {{0, 300}, {1, 150}};
    for (const auto& c : cases) {
        NextCase();
        TwoMovies();
        // Beta has a subtitled stream beside its plain one. Mode 0 takes beta_SUBS.MPG, mode 1
        // takes beta.MPG, and both the expected size and DVD.XML must follow the same choice.
        Options().subtitleMode = c.subtitleMode;
        fs::create_directories(out + "AUTHOR/VIDEO_TS");
        // A leftover of 4000 KB from an earlier disc. If it were not removed before dvdauthor
        // runs, the measured size would be 4255 KB and not 255.
        test::WriteFile(out + "AUTHOR/VIDEO_TS/VTS_09_1.VOB", std::string(4000 * 1024, 'o'));
        Plan("dvdauthor", {Authors(255)});
        BeginAt(esAuthor, 5);
        TickUntil(esFinish);
        const std::string expected = std::to_string(c.expectedKB);
        // The limit itself is not too small: 85 % of 300 is 255, and 255 < 255 is false. For 150
        // KB the limit is 127.5, well below the 255 KB written.
        const bool small = 255 < c.expectedKB * 0.85;
        Texts log = {std::string(120, '-'), "", "Starting DVD AUTHORING process",
                     ToolCommandLine(tools + "dvdauthor", DvdAuthorArgumentsFor(out + "DVD.XML"))};
        if (small) log.push_back("WARNING: Authored VIDEO_TS structure is smaller than expected!");
        log.push_back("Encoded size = 255 KB (expected " + expected + " KB)");
        EXPECT_EQ(LogFrom(std::string(120, '-')), log) << c.subtitleMode;
        EXPECT_FALSE(fs::exists(out + "AUTHOR/VIDEO_TS/VTS_09_1.VOB"));
        EXPECT_EQ(Lines("dvdauthor.calls"), Texts{"-x " + out + "DVD.XML"});
        // This looks for the stream that must not be used. The search is exact enough, since
        // "beta.MPG" does not occur inside "beta_SUBS.MPG".
        EXPECT_EQ(test::ReadFile(out + "DVD.XML").find(c.subtitleMode == 0 ? "beta.MPG" : "beta_SUBS.MPG"),
                  std::string::npos);
        EXPECT_TRUE(window().boxes.empty());
    }
}

TEST_F(DiscStages, DvdauthorIsJudgedByItsConsoleAndByTheDiscItLeaves) {
    // Two separate checks are crossed here: error words on the console and the presence of
    // VIDEO_TS.IFO. With an error line the box quotes that line; without one, the missing IFO
    // gives its own message.
    const struct {
        const char* name;
        bool errorLog;
        std::string step;
        const char* box;  // "" when it passes
    } cases[] = {
        {"error line", true, Authors(255, "ERR:  Cannot open VOB"),
         "DVD AUTHORING ERROR:\r\nERR:  Cannot open VOB\r\n"},
        {"no IFO, no error word", true, Authors(255, "INFO: done", false),
         "DVD AUTHORING ERROR:\r\nVIDEO_TS.IFO was not written"},
        {"no IFO, no capture", false, Authors(255, "", false), "DVD AUTHORING ERROR:\r\nVIDEO_TS.IFO was not written"},
        {"error line, no capture", false, Authors(255, "ERR:  odd"), ""},
    };
    for (const auto& c : cases) {
        NextCase();
        TwoMovies();
        // Image and clean-up are both switched on so that a failed run has something to hold back.
        // They also make esIso the next stage of a run that passes.
        Options().createIso = true;
        Options().deleteTempFiles = true;
        // Without the error log the console text is not judged, so the "ERR:" line of the last
        // case passes. The IFO is looked for either way.
        Hidden().ErrorLog = c.errorLog;
        Plan("dvdauthor", {c.step});
        BeginAt(esAuthor, 5);
        TickUntil(esIso);
        const bool failed = *c.box != '\0';
        EXPECT_EQ(BoxTexts(), failed ? Texts{c.box} : Texts{}) << c.name;
        // A passing case ends here, with the run standing at esIso before any mkisofs call; the
        // checks below concern a failed run only.
        if (!failed) {
            EXPECT_EQ(Encoding().stage, esIso) << c.name;
            continue;
        }
        EXPECT_TRUE(Logged(c.box)) << c.name;
        // No image and nothing cleaned up.
        TickToEnd();
        EXPECT_EQ(Calls("mkisofs"), 0u) << c.name;
        EXPECT_TRUE(Logged("WARNING: Temporary files will NOT be deleted due to detected encoder errors."));
        EXPECT_TRUE(Exists("alpha.MPG") && Exists("DVD.XML")) << c.name;
        EXPECT_TRUE(Logged("ALL DONE with 1 ERROR(S) ! (please read the log file)")) << c.name;
    }
}

TEST_F(DiscStages, MkisofsMakesTheImageOfTheAuthoredFolder) {
    TwoMovies();
    fs::create_directories(out + "AUTHOR/VIDEO_TS");
    test::WriteFile(out + "AUTHOR/VIDEO_TS/VTS_01_1.VOB", std::string(200 * 1024, 'v'));
    // The old image is larger than the new one, so the final size of 210 KB shows that it was
    // replaced and that its 900 KB did not enter the figure.
    test::WriteFile(out + "DVD.ISO", std::string(900 * 1024, 'o'));
    Plan("mkisofs", {Writes(210)});
    BeginAt(esIso, 5);
    TickUntil(esFinish);
    // The expected 200 KB is the size of the authored folder, not of the movie streams, which
    // would add up to 300 KB with subtitles.
    EXPECT_EQ(LogFrom(""),
              (Texts{"", "Creating ISO image file", "WARNING: Sometimes mkisofs does not create the correct ISO file",
                     "If this is your case, please use the created VIDEO_TS structure",
                     "And burn you DVD-VIDEO with a CD/DVD burner software.", "",
                     ToolCommandLine(tools + "mkisofs", MkisofsArgumentsFor(out)),
                     "Encoded size = 210 KB (expected 200 KB)"}));
    EXPECT_EQ(Lines("mkisofs.calls"), Texts{"-dvd-video -o " + out + "DVD.ISO " + out + "AUTHOR/"});
    EXPECT_EQ(Size("DVD.ISO"), 210u * 1024);
}

TEST_F(DiscStages, MkisofsIsJudgedByItsConsoleAndByTheImage) {
    // Each way to fail is tested by itself. The first case leaves a full 210 KB image, so only its
    // console line fails it; the empty and the missing image share one message; the last case is
    // caught by its exit status alone.
    const struct {
        const char* name;
        std::string step;
        const char* box;
    } cases[] = {
        {"error line", Writes(210) + "; echo 'mkisofs: Unable to open disc image file'",
         "ISO MAKING ERROR:\r\nmkisofs: Unable to open disc image file\r\n"},
        {"empty image", ": > \"$out\"; echo 'Total extents written'", "ISO MAKING ERROR:\r\nDVD.ISO is empty"},
        {"no image", "", "ISO MAKING ERROR:\r\nDVD.ISO is empty"},
        // A full disk: the message holds no error word, the image is cut short.
        {"failed, no error word",
         Writes(210) + "; echo 'mkisofs: No space left on device. cannot fwrite 2048*1'; exit 28",
         "ISO MAKING ERROR:\r\nmkisofs ended with exit status 28"},
    };
    for (const auto& c : cases) {
        NextCase();
        TwoMovies();
        Plan("mkisofs", {c.step});
        BeginAt(esIso, 5);
        TickToEnd();
        EXPECT_EQ(BoxTexts(), Texts{c.box}) << c.name;
        EXPECT_TRUE(Logged(c.box)) << c.name;
        EXPECT_TRUE(Logged("ALL DONE with 1 ERROR(S) ! (please read the log file)")) << c.name;
    }
}

TEST_F(DiscStages, TheFinishCleansUpOnlyAnErrorFreeAuthoredRun) {
    // Files that belong to the run as a whole, whatever movies are in it. They share the fate of
    // the movies' own work files below.
    const Texts runFiles = {"tmpbatch.bat",         "DVD.XML",
                            "kivo_menu.jpg",        "kivo_menu.mpv",
                            "kivo_menu.mpg",        "kivo_menu_highlight.png",
                            "kivo_menu_select.png", "kivo_menu_buttons.mpg",
                            "buttons.xml"};
    // Files named after a movie, including a picture in a folder of its own. Beta's are in the
    // list so that the clean-up has to reach slot 5 too.
    const Texts workFiles = {"alpha.AVS", "alpha_AUDIO.AVS", "alpha.D2V",     "alpha.MPG",
                             "beta.ECL",  "beta.MPG",        "beta_SUBS.MPG", "beta/0001.png"};
    // The finished disc, the image and a file the run knows nothing about must survive in every
    // case, also when the clean-up runs.
    const Texts kept = {"AUTHOR/VIDEO_TS/VIDEO_TS.IFO", "DVD.ISO", "notes.txt"};
    // Deleting needs all three: the option on, authoring on and no error. Only an error brings the
    // warning; with either option off the files are kept without a word.
    const struct {
        bool deleteTemp, author;
        int errors;
        bool deleted, warned;
    } cases[] = {
        {true, true, 0, true, false},
        {true, true, 1, false, true},
        {true, false, 0, false, false},
        {false, true, 0, false, false},
    };
    for (const auto& c : cases) {
        NextCase();
        TwoMovies();  // slot 5 lies above the count of 2
        fs::create_directories(out + "beta");
        fs::create_directories(out + "AUTHOR/VIDEO_TS");
        for (const Texts* files : {&runFiles, &workFiles, &kept})
            for (const std::string& f : *files) test::WriteFile(out + f, "x");
        Options().deleteTempFiles = c.deleteTemp;
        Options().authorDvd = c.author;
        BeginAt(esFinish, 5);
        Encoding().errorCount = c.errors;
        TickToEnd();
        for (const Texts* files : {&runFiles, &workFiles})
            for (const std::string& f : *files)
                EXPECT_EQ(Exists(f), !c.deleted) << f << " " << c.deleteTemp << c.author;
        // The picture folder itself has to go, not just the picture in it.
        EXPECT_EQ(Exists("beta"), !c.deleted);
        for (const std::string& f : kept) EXPECT_TRUE(Exists(f)) << f;
        EXPECT_EQ(Logged("DELETING remaining temporary files"), c.deleted);
        EXPECT_EQ(Logged("WARNING: Temporary files will NOT be deleted due to detected encoder errors."), c.warned);
    }
}

TEST_F(DiscStages, TheFinishSumsUpAndPutsTheRunAtRest) {
    Movie(1, "a.avi");
    // With the clean-up off, the log holds the summary rows alone and can be compared as a whole.
    Options().deleteTempFiles = false;
    BeginAt(esFinish);
    // A run begun before midnight and ending after it counts on.
    Encoding().startTime = std::chrono::system_clock::now() - std::chrono::seconds(150);
    Encoding().expectedKB = 7;
    TickToEnd();
    // The start time lies 150 seconds back, which the log shows as 00:02:30.
    EXPECT_EQ(window().logTexts,
              (Texts{std::string(120, '-'), "ALL DONE!", "Elapsed time =00:02:30", "", std::string(63, '='), ""}));
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(window().timerOn);
    // esStart is also the value of a run at rest, so the stage alone does not tell whether a run
    // is active; RunActive() does.
    EXPECT_EQ(Encoding().stage, esStart);
    EXPECT_EQ(Encoding().slot, 0);
    EXPECT_EQ(Encoding().errorCount, 0);
    EXPECT_EQ(window().captions, Texts{"&Encode"});
    EXPECT_EQ(window().enabling, std::vector<bool>{true});
    EXPECT_EQ(window().progress, std::vector<int>{0});
    EXPECT_TRUE(window().timedQuestions.empty());

    window().logTexts.clear();
    BeginAt(esFinish);
    Encoding().errorCount = 3;
    TickToEnd();
    // Row 0 is the line of dashes, so the summary is row 1. It must be logged before the error
    // count is set back to 0, or it would read as a run without errors.
    EXPECT_EQ(window().logTexts.at(1), "ALL DONE with 3 ERROR(S) ! (please read the log file)");
    EXPECT_EQ(Encoding().errorCount, 0);
}

TEST_F(DiscStages, ShutDownAsksAndPowersOffOnlyOnceTheWindowHasClosed) {
    // Power-off takes a run without errors, a confirmed question and a window that really closes.
    // A step that fails stops the ones after it: an error suppresses the question, a cancel the
    // close request, and a window that stays open the power-off.
    const struct {
        const char* name;
        int errors;
        std::deque<int> answer;  // none: the countdown runs out, and the default confirms
        bool closes, accepted;
        bool asked, closeRequested;
        int powerOffs;
        bool refusalReported;
    } cases[] = {
        {"confirmed", 0, {1}, true, true, true, true, 1, false},
        {"countdown ran out", 0, {}, true, true, true, true, 1, false},
        {"cancelled", 0, {2}, true, true, true, false, 0, false},
        {"run with an error", 1, {1}, true, true, false, false, 0, false},
        {"window stays open", 0, {1}, false, true, true, true, 0, false},
        {"power-off refused", 0, {1}, true, false, true, true, 1, true},
    };
    for (const auto& c : cases) {
        NextCase();
        PowerRecorder power;
        power.accept = c.accepted;
        SetPowerOffService(&power);
        Movie(1, "a.avi");
        Options().shutdown = true;
        window().timedAnswers = c.answer;
        window().closeAnswers = {c.closes};
        BeginAt(esFinish);
        Encoding().errorCount = c.errors;
        // Only the refused power-off is reported on standard error, so the stream is captured for
        // the whole run to the end.
        testing::internal::CaptureStderr();
        TickToEnd();
        const std::string err = testing::internal::GetCapturedStderr();
        // Unregistered before the first ASSERT, which would leave the function on failure and keep
        // a pointer to the dead recorder.
        SetPowerOffService(nullptr);
        // Must be an ASSERT: the block below reads the first question and needs it to exist.
        ASSERT_EQ(window().timedQuestions.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            const auto& q = window().timedQuestions[0];
            EXPECT_EQ(q.message, "Shuting down Windows.\r\n\r\n(timeout will confirm)");
            EXPECT_EQ(q.seconds, 60);
            EXPECT_TRUE(q.okButton && q.cancelButton);
            EXPECT_EQ(q.defaultResult, 1);
        }
        EXPECT_EQ(window().closeRequests, c.closeRequested ? 1 : 0) << c.name;
        EXPECT_EQ(power.requests, c.powerOffs) << c.name;
        EXPECT_EQ(err.find("power-off was refused") != std::string::npos, c.refusalReported) << c.name << ": " << err;
        // The question came after the run was put at rest.
        EXPECT_FALSE(RunActive()) << c.name;
    }
}
