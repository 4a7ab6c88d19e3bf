/*
 * Checks the log at the two places its lines arrive: kivo.log in the current folder and the window
 * given to SetWindow. The recording window keeps shown lines and message boxes, so a test can
 * compare them with the file's bytes. Lines must reach the screen even when the file is closed or
 * fails, and such a failure may show one box only. The log and the window outlive a single test,
 * so the fixture sets and clears them each time.
 */
#include "foundation/log.h"

#include "foundation/window_bridge.h"
#include "support/fixtures.h"
#include "support/recording_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <vector>

namespace {

using kivo::test::ReadFile;
using kivo::test::TempDir;
using kivo::test::WriteFile;

// Runs the log inside a fresh current folder with a recording window.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        kivo::SetWindow(&window_);
    }
    void TearDown() override {
        // Closes the log while the window is still set, also for tests that leave it open or never
        // opened it. The old folder comes back before dir_ is destroyed, so the process does not
        // stand in a folder being removed.
        kivo::CloseLog();
        kivo::SetWindow(nullptr);
        std::filesystem::current_path(old_);
    }
    std::string Log() const { return ReadFile(dir_.file("kivo.log")); }

    TempDir dir_;
    kivo::test::RecordingWindow window_;
    std::filesystem::path old_;
};

// The locale's time (14:03:07, or 2:03:07 PM), two blanks, the text.
const std::regex timeStamped(R"(\d{1,2}[:.]\d\d[:.]\d\d(?: [^ ]+)?  (.*))");

TEST_F(LogTest, LinesAreTimeStampedFlushedAndMirroredOnScreen) {
    kivo::OpenLog();
    kivo::LogLine("Added Movie:");
    kivo::LogLine("");
    // Flushed at once: the file holds the lines before any close.
    const std::string text = Log();
    ASSERT_EQ(window_.log.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(window_.log[0], m, timeStamped)) << window_.log[0];
    EXPECT_EQ(m[1], "Added Movie:");
    // An empty text still makes a line: the time and two blanks, with nothing captured after them.
    ASSERT_TRUE(std::regex_match(window_.log[1], m, timeStamped));
    EXPECT_EQ(m[1], "");
    EXPECT_EQ(text, window_.log[0] + "\r\n" + window_.log[1] + "\r\n");
    EXPECT_TRUE(window_.boxes.empty());
}

TEST_F(LogTest, EveryStartAppends) {
    kivo::OpenLog();
    kivo::LogLine("first start");
    kivo::CloseLog();
    kivo::OpenLog();
    kivo::LogLine("second start");
    kivo::CloseLog();
    const std::string text = Log();
    const auto first = text.find("first start"), second = text.find("second start");
    ASSERT_NE(first, std::string::npos);
    // npos is the largest value, so without this check a missing second line would pass the
    // comparison below.
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
}

TEST_F(LogTest, LogThatCannotBeOpenedWarnsAndKeepsTheScreenLog) {
    // A folder in the way of the file cannot be opened even by root.
    std::filesystem::create_directory(dir_.file("kivo.log"));
    kivo::OpenLog();
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_NE(window_.boxes[0].text.find("kivo.log"), std::string::npos);
    kivo::LogLine("still shown");
    ASSERT_EQ(window_.log.size(), 1u);
    EXPECT_NE(window_.log[0].find("still shown"), std::string::npos);
    // With no file open, a flush must not bring a second warning.
    kivo::FlushLog();
    EXPECT_EQ(window_.boxes.size(), 1u);
}

TEST_F(LogTest, WriteFailureWarnsOnceAndKeepsTheScreenLog) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Opening /dev/full works but writing to it fails for lack of space, so this warning comes
    // from the write, not from the opening.
    std::filesystem::create_symlink("/dev/full", dir_.file("kivo.log"));
    kivo::OpenLog();
    kivo::LogLine("one");
    kivo::LogLine("two");
    EXPECT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.log.size(), 2u);
}

TEST_F(LogTest, DumpSkipsEmptyLinesAndScriptComments) {
    kivo::OpenLog();
    WriteFile(dir_.file("movie.AvS"), "# comment\r\n\r\n  # indented\r\nLanczosResize(720,576)\r\n");
    WriteFile(dir_.file("run.bat"), "#kept\n\nline two\n");
    kivo::DumpFileToLog(dir_.file("movie.AvS"));
    kivo::DumpFileToLog(dir_.file("run.bat"));
    kivo::DumpFileToLog(dir_.file("missing.avs"));
    // A folder cannot be opened as a file either: not even the header.
    std::filesystem::create_directory(dir_.file("folder.avs"));
    kivo::DumpFileToLog(dir_.file("folder.avs"));
    // Three lines from each readable file: header, indented comment and LanczosResize, then
    // header, #kept and line two. In the script a # drops the line just when it stands in the
    // first column.
    ASSERT_EQ(window_.log.size(), 6u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(window_.log[0], m, timeStamped));
    EXPECT_EQ(m[1], "Dumping File: movie.AvS");
    EXPECT_EQ(window_.log[1], "  # indented");
    EXPECT_EQ(window_.log[2], "LanczosResize(720,576)");
    ASSERT_TRUE(std::regex_match(window_.log[3], m, timeStamped));
    EXPECT_EQ(m[1], "Dumping File: run.bat");
    EXPECT_EQ(window_.log[4], "#kept");
    EXPECT_EQ(window_.log[5], "line two");
    const std::string text = Log();
    EXPECT_NE(text.find("\r\n  # indented\r\nLanczosResize(720,576)\r\n"), std::string::npos);
}

TEST_F(LogTest, LinesBeforeOpenReachOnlyTheScreen) {
    kivo::LogLine("early");
    EXPECT_EQ(window_.log.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("kivo.log")));
}

}  // namespace
