#include "foundation/process_runner.h"

#include "foundation/window_bridge.h"
#include "platform/console_screen.h"
#include "platform/paths.h"
#include "platform/pty_console.h"
#include "support/fixtures.h"
#include "support/recording_window.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace kivo;
using kivo::test::TempDir;

namespace {

class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindow(&window);
        SetProgramFolderForTesting(test::BinDir() + "/");
    }
    void TearDown() override {
        SetProgramFolderForTesting("");
        SetWindow(nullptr);
    }
    static bool WaitUntilIdle(TExecute& r, int ms = 10000) {
        for (int i = 0; i < ms / 10 && r.IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !r.IsActive();
    }
    // "/bin/sh" -c "<script>", quoted the way the stage machine quotes a tool.
    static std::string Sh(const std::string& script) { return "\"/bin/sh\" -c \"" + script + "\""; }
    static std::string Tail(TExecute& r, int rows) {
        std::string text;
        EXPECT_TRUE(r.GetConsoleLines(text, rows));
        return text;
    }
    test::RecordingWindow window;
};

bool ProcessGone(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t ReadPid(const std::string& file) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace

TEST_F(Runner, ActivityFollowsTheProcessAndStaysIdleAfterItsEnd) {
    TExecute r;
    EXPECT_FALSE(r.IsActive());
    EXPECT_EQ(r.GetProcessHandle(), 0);
    r.Run("", Sh("sleep 0.3"), false);
    EXPECT_TRUE(r.IsActive());
    EXPECT_NE(r.GetProcessHandle(), 0);
    ASSERT_TRUE(WaitUntilIdle(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(r.IsActive());
    // A second start after the end is fine.
    r.Run("", Sh("exit 0"), true);
    EXPECT_TRUE(WaitUntilIdle(r));
}

// The status of an ended tool stays readable, also twice, and does not
// reap it: the terminate of an ended tool still reaches what it left running
// (TerminateEndsTheGroupAfterItsLeaderHasExited).
TEST_F(Runner, TheExitStatusOfTheEndedToolIsKept) {
    TempDir dir;
    const std::string bat = dir.file("tmpbatch.bat");
    ASSERT_TRUE(WriteBatchFile(Sh("exit 5"), "", bat));
    TExecute r;
    EXPECT_EQ(r.ExitStatus(), -1);
    r.Run("", Sh("sleep 0.3; exit 3"), true);
    EXPECT_EQ(r.ExitStatus(), -1);
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(r.ExitStatus(), 3);
    EXPECT_EQ(r.ExitStatus(), 3);
    r.Run("", Sh("exit 0"), false);
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(r.ExitStatus(), 0);
    r.Run("", Sh("exec sleep 30"), true);
    r.Terminate(0);
    ASSERT_TRUE(WaitUntilIdle(r, 3000));
    EXPECT_EQ(r.ExitStatus(), 128 + SIGKILL);
    r.SetExecutable(bat);
    r.SetCommandline("");
    r.Execute();
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(r.ExitStatus(), 5);
}

TEST_F(Runner, ErrorWordsInTheLastRowsAreFound) {
    TExecute r;
    r.Run("", Sh("printf 'ok\\nError: x\\nnext\\n'"), true);
    ASSERT_TRUE(WaitUntilIdle(r));
    std::string err;
    r.GetConsoleError(err);
    EXPECT_EQ(err, "Error: x\r\nnext\r\n");
}

TEST_F(Runner, ProgressRowOverwrittenByCarriageReturn) {
    TExecute r;
    r.Run("", Sh("printf 'frame=  10 time=00:00:01.00 bitrate=99\\rframe=  20 time=00:00:02.00\\r'"), true);
    ASSERT_TRUE(WaitUntilIdle(r));
    // The shorter row leaves the end of the longer one, as on a console.
    EXPECT_EQ(Tail(r, 1), "frame=  20 time=00:00:02.00 bitrate=99\r\n");
}

TEST_F(Runner, LongLineWrapsPast80Columns) {
    TExecute r;
    r.Run("", Sh("printf '%0100d\\n' 7"), true);
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(Tail(r, 3), std::string(80, '0') + "\r\n" + std::string(19, '0') + "7\r\n");
}

TEST_F(Runner, OutputWrittenJustBeforeExitIsRead) {
    TExecute r;
    // Plenty in flight through the terminal when the tool ends.
    r.Run("", Sh("i=0; while [ $i -lt 3000 ]; do echo row $i; i=$((i+1)); done; printf 'unable to finish'"), true);
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(Tail(r, 2), "row 2999\r\nunable to finish\r\n");
    // Every row read back ends with CR LF, the unfinished last one too.
    std::string err;
    r.GetConsoleError(err);
    EXPECT_EQ(err, "unable to finish\r\n");
}

// The error search reads the last six rows; a path that began on a row above
// them is still the run's own where its rest stands in them.
TEST_F(Runner, RunsOwnPathBegunAboveTheLastRowsIsNoError) {
    const std::string folder = "/home/terry/" + std::string(70, 'd') + "/";
    const std::string movie = folder + "Tom & Jerry - the Movie";
    SetOwnConsolePaths({folder, movie});
    // A row break just before "erry", and the path's start on the row above;
    // the cursor's empty row is the last of the six.
    for (const std::string& line : {"STAT: Processing" + std::string(54, '.') + movie, "STAT: Processing " + movie}) {
        TExecute r;
        r.Run("", Sh("printf '%s.MPG...\\nok\\nok\\nok\\nok\\n' '" + line + "'"), true);
        ASSERT_TRUE(WaitUntilIdle(r));
        std::string err;
        r.GetConsoleError(err);
        EXPECT_EQ(err, "") << Tail(r, 6);
    }
    // The tool's own words below the path still count.
    TExecute r;
    r.Run("", Sh("printf 'STAT: Processing %s.MPG...\\nok\\nERR: cannot write\\nok\\n' '" + movie + "'"), true);
    ASSERT_TRUE(WaitUntilIdle(r));
    std::string err;
    r.GetConsoleError(err);
    EXPECT_EQ(err, "ERR: cannot write\r\nok\r\n");
    SetOwnConsolePaths({});
}

// The console keeps what earlier tools wrote, but a tool is judged by what
// it wrote itself: a retry that prints little must not fail on the error
// words of the try before it, nor on a progress row it writes over.
TEST_F(Runner, EachStartIsJudgedByItsOwnOutputOnly) {
    const struct {
        const char* name;
        std::string before, after;
        std::string error, lastRow;
    } cases[] = {
        {"a quiet tool after an error", "printf 'Error: x\\nmore\\n'", "exit 0", "", "\r\n"},
        {"one clean line after an error", "printf 'Unknown encoder\\n'", "echo fine", "", "\r\n"},
        {"over a progress row with an error word", "printf 'Error at frame=  10 time=00:00:01.00\\r'",
         "printf 'ok\\n'", "", "\r\n"},
        {"a row without its line end", "printf 'unable to finish'", "printf 'fine'", "", "fine\r\n"},
        {"its own error still counts", "printf 'Error: old\\n'", "printf 'ok\\nError: new\\n'",
         "Error: new\r\n", "\r\n"},
    };
    for (const auto& c : cases) {
        TExecute r;
        r.Run("", Sh(c.before), true);
        ASSERT_TRUE(WaitUntilIdle(r));
        std::string err;
        r.GetConsoleError(err);
        EXPECT_NE(err, "") << c.name;
        r.Run("", Sh(c.after), true);
        ASSERT_TRUE(WaitUntilIdle(r));
        r.GetConsoleError(err);
        EXPECT_EQ(err, c.error) << c.name;
        EXPECT_EQ(Tail(r, 1), c.lastRow) << c.name;
        // The earlier tool's text is still on the console.
        const std::string old = c.before.substr(8, 5);
        const auto rows = SharedConsole()->Snapshot();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(old) != std::string::npos;
        })) << c.name;
    }
}

TEST_F(Runner, CaptureOffGivesTheFixedNotice) {
    TExecute r;
    r.Run("", Sh("echo Error here"), false);
    ASSERT_TRUE(WaitUntilIdle(r));
    std::string err;
    r.GetConsoleError(err);
    EXPECT_EQ(err, "Can not get \"console error\" string: ProcessControlErrors Flag is innactive!");
}

TEST_F(Runner, ChildSeesATerminalNoInputAndIdlePriority) {
    TExecute r;
    r.Run("", Sh("read x; r=$?; [ -t 1 ] && y=yes; (exec 3</dev/tty) 2>/dev/null || c=none; echo r=$r t=$TERM n=$(nice) tty=$y ctty=$c"), true);
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(Tail(r, 2), "r=1 t=dumb n=19 tty=yes ctty=none\r\n");
}

TEST_F(Runner, ChildFindsItsUnsplitCommandLineInTheEnvironment) {
    // Splitting folds the run of blanks in "!My  Movie.mpg!" (the words
    // become the shell's $0 and $1 here); the unsplit text keeps it.
    TExecute r;
    const std::string line = "\"/bin/sh\"  -c \"printenv KIVO_COMMAND_LINE\" -IF=!My  Movie.mpg!";
    r.Run("", line, true);
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(Tail(r, 2), line + "\r\n");
}

TEST_F(Runner, StartVariablesReachOneStartOnly) {
    TExecute r;
    r.SetStartEnvironment({{"VIDEO_FORMAT", "NTSC"}, {"TERM", "kept-dumb?"}});
    r.Run("", Sh("echo f=${VIDEO_FORMAT-none} t=$TERM"), true);
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(Tail(r, 2), "f=NTSC t=kept-dumb?\r\n");
    r.Run("", Sh("echo f=${VIDEO_FORMAT-none} t=$TERM"), true);
    ASSERT_TRUE(WaitUntilIdle(r));
    EXPECT_EQ(Tail(r, 2), "f=none t=dumb\r\n");
    // Refused while a tool runs, which is then ended, as the other settings.
    r.Run("", Sh("sleep 30"), true);
    try {
        r.SetStartEnvironment({{"VIDEO_FORMAT", "PAL"}});
        ADD_FAILURE();
    } catch (const ExecuteError& e) {
        EXPECT_STREQ(e.what(), "Cannot change the environment while process is active");
    }
    EXPECT_TRUE(WaitUntilIdle(r, 3000));
}

TEST_F(Runner, RefusalsTerminateTheRunningToolAndRaiseTheTexts) {
    struct Case {
        const char* text;
        void (*act)(TExecute&);
    };
    const Case cases[] = {
        {"Process is already active", [](TExecute& r) { r.Execute(); }},
        {"Cannot change Executable while process is active", [](TExecute& r) { r.SetExecutable("x"); }},
        {"Cannot change Commandline while process is active", [](TExecute& r) { r.SetCommandline("x"); }},
        // Also with the value it already has.
        {"Cannot change processing of console errors during execution!",
         [](TExecute& r) { r.SetProcessControlErrors(true); }},
        {"Cannot change StartSuspended while process is active", [](TExecute& r) { r.SetStartSuspended(true); }},
    };
    TExecute r;
    for (const auto& c : cases) {
        r.Run("", Sh("sleep 30"), true);
        r.SetStartSuspended(false);  // the same value is accepted while running
        ASSERT_TRUE(r.IsActive());
        try {
            c.act(r);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const ExecuteError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_TRUE(WaitUntilIdle(r, 3000)) << c.text;
    }
}

TEST_F(Runner, StartFailuresRaiseAtOnce) {
    TempDir dir;
    const std::string notExecutable = dir.file("tool");
    test::WriteFile(notExecutable, "#!/bin/sh\n");
    ::chmod(notExecutable.c_str(), 0644);
    const std::string cases[] = {"\"/no/such/tool\" -x  ", "\"" + notExecutable + "\" -i \"a b\"", "   "};
    TExecute r;
    for (const auto& cmd : cases) {
        try {
            r.Run("", cmd, true);
            ADD_FAILURE() << cmd;
        } catch (const ExecuteError& e) {
            std::string trimmed = cmd;
            while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
            while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
            const std::string expected = "Error creating process : " + trimmed;
            EXPECT_EQ(e.what(), expected);
        }
        EXPECT_FALSE(r.IsActive());
        EXPECT_EQ(r.GetProcessHandle(), 0);
    }
}

TEST_F(Runner, TerminateEndsTheWholeProcessGroup) {
    TempDir dir;
    const std::string pidFile = dir.file("pid");
    TExecute r;
    // Tool and child ignore the polite request to end.
    r.Run("", Sh("trap '' TERM; sleep 30 & echo $! > '" + pidFile + "'; wait"), true);
    const pid_t grandchild = ReadPid(pidFile);
    ASSERT_GT(grandchild, 0);
    r.Terminate(0);
    EXPECT_TRUE(WaitUntilIdle(r, 3000));
    EXPECT_TRUE(ProcessGone(grandchild));
    r.Terminate(0);  // idle: nothing to do
}

// The tool has ended but left a child of its own running in its group: the
// group is still ours (its leader is not reaped before the next start), and
// terminating the tool, or destroying the runner, ends that child too.
TEST_F(Runner, TerminateEndsTheGroupAfterItsLeaderHasExited) {
    for (const bool byDestruction : {false, true}) {
        TempDir dir;
        const std::string pidFile = dir.file("pid");
        pid_t orphan = 0;
        {
            TExecute r;
            r.Run("", Sh("sleep 30 & echo $! > '" + pidFile + "'"), true);
            orphan = ReadPid(pidFile);
            ASSERT_GT(orphan, 0);
            ASSERT_TRUE(WaitUntilIdle(r, 3000));
            if (!byDestruction) {
                r.Terminate(0);
                EXPECT_TRUE(ProcessGone(orphan));
            }
        }
        EXPECT_TRUE(ProcessGone(orphan)) << byDestruction;
    }
}

TEST_F(Runner, DestroyingTheRunnerEndsARunningTool) {
    TempDir dir;
    const std::string pidFile = dir.file("pid");
    pid_t child = 0;
    {
        TExecute r;
        r.Run("", Sh("echo $$ > '" + pidFile + "'; exec sleep 30"), true);
        child = ReadPid(pidFile);
        ASSERT_GT(child, 0);
    }
    EXPECT_TRUE(ProcessGone(child));
}

TEST_F(Runner, ConsoleShownMinimisedWhileCapturingAndHiddenAtTheEnd) {
    TExecute r;
    const int hiddenAtStart = window.consoleHidden;
    EXPECT_GE(hiddenAtStart, 1);  // the console starts hidden
    r.Run("", Sh("sleep 0.2"), true);
    EXPECT_GE(window.consoleMinimized, 1);
    EXPECT_TRUE(r.Minimized());
    std::string caption;
    r.GetWindowCaption(caption);
    EXPECT_EQ(caption, "KIVO Console");
    ASSERT_TRUE(WaitUntilIdle(r));
    for (int i = 0; i < 200 && window.consoleHidden == hiddenAtStart; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(window.consoleHidden, hiddenAtStart + 1);
    r.GetWindowCaption(caption);
    EXPECT_EQ(caption, "");  // idle

    // Without capture the console stays hidden and no other window is found
    // by caption; only the tool-window button's request shows or minimises
    // the console, where the tool writes, while the tool runs.
    const int minimisedBefore = window.consoleMinimized;
    r.SetShowWindow(SW_SHOWNORMAL);
    r.Run("", Sh("sleep 0.5"), false);
    EXPECT_EQ(window.consoleShown, 0);
    r.SetWindowCaption("sh");
    r.GetWindowCaption(caption);
    EXPECT_EQ(caption, "");
    r.SetMinimized(false);
    EXPECT_EQ(window.consoleShown, 1);
    r.SetMinimized(true);
    EXPECT_EQ(window.consoleMinimized, minimisedBefore + 1);
    ASSERT_TRUE(WaitUntilIdle(r));
    r.SetMinimized(false);
    EXPECT_EQ(window.consoleShown, 1);  // no tool, no window
}

TEST(ExecutorRoutines, ProgramNameOf) {
    struct Case {
        std::string exe, cmd, name;
    };
    const Case cases[] = {
        {"", "\"/opt/my tools/x.y.exe\" -a -b", "x.y"},
        {"/out/tmpbatch.bat", "", "tmpbatch"},
        {"  /out/tmpbatch.bat  ", "", "tmpbatch"},
        {"", "/usr/bin/notepad /out/My Movie.avs", "My Movie"},
        {"", "\"/usr/bin/dgindex\" -SD=! -IF=!/m/a.mpg!", "dgindex"},
        {"/folder/", "\"/usr/bin/ffmpeg\" -y", "ffmpeg"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string name = "old";
        ProgramNameOf(c.exe, c.cmd, name);
        EXPECT_EQ(name, c.name) << c.exe << "|" << c.cmd;
    }
}

TEST(ExecutorRoutines, FindErrorLines) {
    struct Case {
        std::string text, error;
    };
    const Case cases[] = {
        {"ok\r\nError: x\r\nnext\r\n", "Error: x\r\nnext\r\n"},
        {"no line end Error", ""},
        {"Unrecognized option 'x'\r\n", "Unrecognized option 'x'\r\n"},
        {"fine\r\nTerrain\r\n", "Terrain\r\n"},
        {"a\r\nfile not found\r\nlast without end ERROR", "file not found\r\nlast without end ERROR"},
        {"all good\r\nstill good\r\n", ""},
        {"x\rERROR", ""},  // the character after the CR belongs to the tested line
        {"Could Not open\r\n", "Could Not open\r\n"},
    };
    for (const auto& c : cases) {
        std::string err = "old";
        FindErrorLines(c.text, err);
        EXPECT_EQ(err, c.error) << c.text;
    }
}

TEST(ExecutorRoutines, ErrorWordsInsideTheRunsOwnPathsAreNoError) {
    SetOwnConsolePaths({"/home/terry/DVD/", "/home/terry/DVD/Tom & Jerry", "Error"});
    const std::string wrapped = "STAT: Processing /home/terry/DVD/Tom & Jerry.MPG, a line longer than the console,"
                                " so it wraps";
    struct Case {
        std::string text, error;
    };
    const Case cases[] = {
        {"STAT: Processing /home/terry/DVD/Tom & Jerry.MPG...\r\n", ""},
        // The console breaks a long line at its width, inside the path too.
        {wrapped.substr(0, 30) + "\r\n" + wrapped.substr(30) + "\r\n", ""},
        {"ERR:  Cannot open /home/terry/DVD/Tom & Jerry.MPG\r\n", "ERR:  Cannot open /home/terry/DVD/Tom & Jerry.MPG\r\n"},
        // Only the paths are blanked: the same words elsewhere stay errors,
        // and a text that is no path ("Error") hides nothing.
        {"/home/terry/DVD/Tom & Jerry.MPG: Error while writing\r\n", "/home/terry/DVD/Tom & Jerry.MPG: Error while writing\r\n"},
        {"/home/jerry/other.MPG\r\n", "/home/jerry/other.MPG\r\n"},
    };
    for (const auto& c : cases) {
        std::string err;
        FindErrorLines(c.text, err);
        EXPECT_EQ(err, c.error) << c.text;
    }
    SetOwnConsolePaths({});
    std::string err;
    FindErrorLines("STAT: Processing /home/terry/DVD/Tom & Jerry.MPG...\r\n", err);
    EXPECT_FALSE(err.empty());
}

// The console wraps a long line at its width and its rows are read back
// trimmed, so a blank of the path that falls on a row's last column is gone
// from the text: the path is still the run's own wherever the row breaks.
TEST(ExecutorRoutines, RunsOwnPathsAreFoundAcrossEveryRowBreak) {
    const std::string path = "/home/terry/DVD/Tom &  Jerry - the Movie";
    SetOwnConsolePaths({path});
    for (std::size_t lead = 30; lead < 80; ++lead) {
        const std::string line = "STAT: Processing" + std::string(lead - 16, '.') + path + ".MPG...\n";
        ConsoleScreen screen;
        screen.Write(line);
        std::string err;
        FindErrorLines(screen.Tail(6), err);
        EXPECT_EQ(err, "") << "path from column " << lead << ":\n" << screen.Tail(6);
    }
    SetOwnConsolePaths({});
}

TEST_F(Runner, WindowSearchesFindOnlyTheConsole) {
    EXPECT_EQ(FindTopWindow("KIVO Console", true), 0u);  // no console yet
    TExecute r;
    EXPECT_EQ(FindTopWindow("KIVO Console", true), ConsoleWindowHandle);
    EXPECT_EQ(FindTopWindow("kivo console", true), 0u);
    EXPECT_EQ(FindTopWindow("KIVO", true), 0u);
    EXPECT_EQ(FindTopWindow("console", false), ConsoleWindowHandle);
    EXPECT_EQ(FindTopWindow("Avisynth Monitor", true), 0u);
    EXPECT_EQ(FindTopWindow("Application Error", false), 0u);
    EXPECT_FALSE(MinimizeWindowByCaption("Avisynth Monitor", true));
    DismissApplicationError();
    EXPECT_EQ(window.consoleShown, 0);
}

TEST_F(Runner, WriteBatchFile) {
    TempDir dir;
    const std::string bat = dir.file("tmpbatch.bat");
    ASSERT_TRUE(WriteBatchFile("\"/usr/bin/spumux\"", " \"a.xml\" < \"a.MPG\" > \"a_SUBS.MPG\" ", bat));
    EXPECT_EQ(test::ReadFile(bat), "\"/usr/bin/spumux\"  \"a.xml\" < \"a.MPG\" > \"a_SUBS.MPG\" \r\n");
    const std::string missing = dir.file("missing/tmpbatch.bat");
    EXPECT_FALSE(WriteBatchFile("x", "y", missing));
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Unable to create" + missing);
    EXPECT_EQ(window.boxes[0].type, MsgType::Plain);
}
