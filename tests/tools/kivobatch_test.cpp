// The batch interpreter, run the way the stage machine runs tmpbatch.bat:
// through the process runner, as its child.
#include "foundation/process_runner.h"

#include "foundation/window_bridge.h"
#include "platform/paths.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace kivo;
using kivo::test::TempDir;

namespace {

// Each test gets its own folder and runner. The runner still holds the console's text after a
// batch has ended, so a test calls RunBatch first and then asks the same runner for the error
// text.
class Batch : public ::testing::Test {
protected:
    // The value ends in a slash because code that uses ProgramFolder() appends a program's name
    // straight to it.
    void SetUp() override { SetProgramFolderForTesting(test::BinDir() + "/"); }
    void TearDown() override { SetProgramFolderForTesting(""); }

    // Writes the batch and runs it to its end; returns the console's last rows.
    std::string RunBatch(const std::string& text, int rows = 6) {
        const std::string bat = dir.file("tmpbatch.bat");
        test::WriteFile(bat, text);
        runner.SetExecutable(bat);
        runner.SetCommandline("");
        runner.SetProcessControlErrors(true);
        runner.Execute();
        runner.SetWindowCaption("tmpbatch");
        // Waits at most about 1000 * 10 ms = 10 s. The check after it is an EXPECT because gtest's
        // ASSERT macros only work in functions that return void; after a timeout the caller still
        // gets the rows printed so far.
        for (int i = 0; i < 1000 && runner.IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(runner.IsActive());
        std::string tail;
        runner.GetConsoleLines(tail, rows);
        return tail;
    }
    TempDir dir;
    // Declared after dir, so it is destroyed before it.
    TExecute runner;
};

}  // namespace

TEST_F(Batch, PipeAndRedirectionsOnNamesThatAShellWouldReadAsCode) {
    // Each name would run, expand or split something under a shell.
    const std::string in = dir.file("in $HOME & x; 'q' `id`.txt");
    const std::string mid = dir.file("mid | $(touch pwned) > y.txt");
    const std::string out = dir.file("out <z> ; rm -rf ~ &.txt");
    test::WriteFile(in, "abc\nxyz\n");
    // The second command has no blanks around its redirections and one blank before the line end,
    // so the quotes alone must separate the names from the signs.
    const std::string text = "\"/usr/bin/tr\" a-z A-Z < \"" + in + "\" | \"/bin/cat\" > \"" + mid + "\"\r\n" +
                             "\"/bin/cat\" <\"" + mid + "\">\"" + out + "\" \r\n" +
                             "\"/bin/echo\" done $HOME\r\n";
    const std::string tail = RunBatch(text);
    EXPECT_EQ(test::ReadFile(mid), "ABC\nXYZ\n");
    EXPECT_EQ(test::ReadFile(out), "ABC\nXYZ\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
    // The whole tail is compared: nothing of the redirected commands may show, $HOME stays as
    // written, and the line feed from echo reads back as CR LF.
    EXPECT_EQ(tail, "done $HOME\r\n");
}

TEST_F(Batch, ADoubleQuoteOpenAtALineBreakStopsTheBatchWithAnError) {
    // A Linux file name may hold line breaks; the text after one must not
    // run (here it would touch "pwned" in the current folder), and the
    // quoted name must not swallow the later lines either.
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string in = dir.file("in\ntouch pwned\r\nx.txt");
    const std::string out = dir.file("out.txt");
    test::WriteFile(in, "abc\n");
    const std::string tail =
        RunBatch("\"/bin/echo\" first\r\n\"/bin/cat\" < \"" + in + "\" > \"" + out + "\"\r\n\"/bin/echo\" second\r\n");
    // Restored before the checks, so that a failing one cannot leave later tests in the temporary
    // folder.
    std::filesystem::current_path(home);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(tail.find("first\r\n"), std::string::npos) << tail;  // the lines before it ran
    EXPECT_EQ(tail.find("second"), std::string::npos) << tail;      // the batch stopped there
    std::string err;
    runner.GetConsoleError(err);
    EXPECT_NE(err.find("line 2: ERROR"), std::string::npos) << err;

    // One stray quote, as the last line too: the status says the batch failed.
    for (const std::string& text : {std::string("\"/bin/echo\" \"stray\n\"/bin/echo\" third\n"),
                                    std::string("\"/bin/echo\" ok\n\"/bin/echo\" \"stray")}) {
        const std::string bat = dir.file("stray.bat");
        test::WriteFile(bat, text);
        std::string output;
        // Started directly instead of through the runner, because here the exit status itself is
        // checked.
        EXPECT_EQ(test::RunProgram({test::BinDir() + "/kivobatch", bat}, &output), 1) << text;
        EXPECT_NE(output.find("ERROR"), std::string::npos) << output;
        EXPECT_EQ(output.find("third"), std::string::npos) << output;
        // The broken line is neither run nor repeated in the message. The batch file's own name
        // also holds "stray", so the message cannot name the file either.
        EXPECT_EQ(output.find("stray"), std::string::npos) << output;
    }
}

TEST_F(Batch, ProgramOutputReachesTheConsoleAndMissingProgramsAreErrors) {
    // The empty line and the line of blanks must pass without an error.
    const std::string tail = RunBatch("\"/bin/echo\" first\n\n   \n\"/no/such/spumux\" -v 0\n\"/bin/echo\" after\n");
    std::string err;
    runner.GetConsoleError(err);
    EXPECT_NE(err.find("cannot find program \"/no/such/spumux\""), std::string::npos) << err;
    EXPECT_NE(tail.find("first\r\n"), std::string::npos);
    EXPECT_NE(tail.find("after\r\n"), std::string::npos);  // later lines still run
}

TEST_F(Batch, SyntaxErrorsAndUnreadableInputAreReported) {
    // A "<" without a name, a pipe with nothing before it, and an input file that does not exist.
    // One run reports all three, so unlike an open quote these errors do not stop the batch.
    RunBatch("\"/bin/cat\" <\n| \"/bin/cat\"\n\"/bin/cat\" < \"" + dir.file("absent.mpg") + "\"\n");
    std::string err;
    runner.GetConsoleError(err);
    EXPECT_NE(err.find("line 1: syntax error"), std::string::npos) << err;
    EXPECT_NE(err.find("line 2: syntax error"), std::string::npos) << err;
    EXPECT_NE(err.find("line 3: unable to open"), std::string::npos) << err;
}

TEST_F(Batch, TerminateEndsTheCommandsOfTheBatch) {
    const std::string pidFile = dir.file("pid");
    const std::string bat = dir.file("tmpbatch.bat");
    // The shell writes its process id and then becomes sleep through exec, which keeps the id, so
    // the file names the sleeping command itself. Its 30 s outlast the waits below (about 5 + 3 +
    // 3 s), so it cannot pass the test by ending on its own.
    test::WriteFile(bat, "\"/bin/sh\" -c \"echo $$ > '" + pidFile + "'; exec sleep 30\" | \"/bin/cat\"\r\n");
    // RunBatch would wait for the end, and this batch has to be stopped while it runs.
    runner.SetExecutable(bat);
    runner.SetCommandline("");
    runner.SetProcessControlErrors(true);
    runner.Execute();
    pid_t pid = 0;
    for (int i = 0; i < 500 && pid == 0; ++i) {
        std::ifstream f(pidFile);
        // The file may be missing or still empty; the read then fails, pid stays 0 and the loop
        // tries again.
        if (!(f >> pid)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Without a real id the last loop would look for /proc/0, find nothing and take the command
    // for ended.
    ASSERT_GT(pid, 0);
    runner.Terminate(0);
    for (int i = 0; i < 300 && runner.IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(runner.IsActive());
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // A killed process stays in /proc as a zombie, state Z after the name's closing bracket,
        // until its parent collects it. That counts as ended too.
        gone = !std::getline(stat, line) || line.find(") Z") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}
