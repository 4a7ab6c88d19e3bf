#include "engine/start_and_cancel.h"

#include "engine/run_tick.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "support/fixtures.h"
#include "support/listed_movie.h"
#include "support/locked_folder.h"
#include "support/recording_window.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using namespace kivo;
namespace fs = std::filesystem;

namespace {

class EncodeButton : public ::testing::Test {
protected:
    // Also called by hand between the rows of a table, so it has to work a second time on the same
    // folders. It resets the program's records but not the window, whose recordings go on growing.
    void SetUp() override {
        Movies() = MovieList{};
        Encoding() = encodeRec{};
        Options() = RunOptions{};
        VideoSettings() = videoRec{};
        Hidden() = HiddenSettings{};
        out = Folder("out") + "/";
        films = Folder("films") + "/";
        const std::string tools = Folder("tools") + "/";
        PathSettings() = pathsRec{};
        PathSettings().outputFolder = out;
        // Pairs of a member pointer and a file name, so that one loop fills four path fields. The
        // start looks for these programs on disk, and an empty file is enough for it.
        for (auto [field, name] : {std::pair{&pathsRec::dgIndexExe, "dgindex"},
                                   {&pathsRec::videoEncoderExe, "quenc"},
                                   {&pathsRec::ffmpegExe, "ffmpeg"},
                                   {&pathsRec::dvdAuthorExe, "dvdauthor"}}) {
            PathSettings().*field = tools + name;
            test::WriteFile(tools + name, "");
        }
    }
    // Several tests leave a run going or a process runner installed, and both are global and would
    // reach the next test.
    void TearDown() override {
        SetProcessRunner(nullptr);
        EndRun();
        Movies() = MovieList{};
        PathSettings() = pathsRec{};
    }
    // Missing parents are made too, and a folder that exists is no error. The returned path has no
    // slash at its end, so callers add one where they need it.
    std::string Folder(const std::string& relative) {
        const fs::path p = root.path() / relative;
        fs::create_directories(p);
        return p.string();
    }
    // 250 frames at 25 per second make a movie of ten seconds.
    int List(int slot, const std::string& path) { return test::ListMovie(slot, path, 250, PalFrameTime); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : window.boxes) texts.push_back(b.text);
        return texts;
    }

    // A file of the user's that the refused start must leave as it is.
    std::string Kept(const std::string& path) {
        test::WriteFile(path, "user's own");
        keptFiles.push_back(path);
        return path;
    }

    test::RecordingWindow window;
    test::TempDir root;
    std::vector<std::string> keptFiles;
    std::string out, films;
};

}  // namespace

TEST_F(EncodeButton, RefusedStartsShowWhyAndLeaveTheProgramIdle) {
    const std::string inOutput = "KIVO encoding cannot start: One or more INPUTS (movies) are in the OUTPUT FOLDER.";
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string box;  // "" for a silent refusal
    };
    const Case cases[] = {
        {"no scope at all",
         [&] {
             List(1, films + "a.avi");
             Options().encodeVideo = Options().encodeAudio = Options().multiplex = Options().authorDvd = false;
         },
         ""},
        {"a movie in the output folder", [&] { List(1, out + "a.avi"); }, inOutput},
        {"the output folder spelt another way",
         [&] {
             List(1, films + "a.avi");
             List(2, out + "b.avi");
             PathSettings().outputFolder = root.path().string() + "/films/../out";
         },
         inOutput},
        {"a removed movie's slot is no exception: the movie at position 1 lies in slot 3",
         [&] { List(3, out + "a.avi"); }, inOutput},
        {"a movie in another movie's picture folder",
         [&] {
             Folder("out/b");
             List(1, films + "b.avi");
             List(2, out + "b/c.avi");
         },
         "KIVO encoding cannot start: " + out + "b/c.avi lies in a folder that the run empties."},
        {"a movie in the authored VIDEO_TS",
         [&] {
             Folder("out/AUTHOR/VIDEO_TS");
             List(1, out + "AUTHOR/VIDEO_TS/a.avi");
         },
         "KIVO encoding cannot start: " + out + "AUTHOR/VIDEO_TS/a.avi lies in a folder that the run empties."},
        {"a movie's audio in its own picture folder",
         [&] {
             Folder("out/a");
             List(1, films + "a.avi");
             Movies().slots[1].audioPath = out + "a/a.ac3";
         },
         "KIVO encoding cannot start: " + out + "a/a.ac3 lies in a folder that the run empties."},
        {"two movies of one name",
         [&] {
             Folder("other");
             List(1, films + "Holiday.avi");
             List(2, root.path().string() + "/other/HOLIDAY.mpg");
         },
         "KIVO encoding cannot start: two movies are named Holiday."},
        // The sound is given, not found beside the movie: it may lie in the
        // output folder under the name of a stream the run writes there.
        {"a sound file under the name of the movie's audio stream",
         [&] {
             List(1, films + "es.m2v");
             Movies().slots[1].audioPath = Kept(out + "es.MP2");
         },
         "KIVO encoding cannot start: " + out + "es.MP2 has the name of a file that the run writes."},
        {"a sound file under another movie's stream name, through a link",
         [&] {
             List(1, films + "a.avi");
             List(2, films + "es.m2v");
             Kept(out + "a.AC3");
             fs::create_symlink(out + "a.AC3", films + "es.ac3");
             Movies().slots[2].audioPath = films + "es.ac3";
         },
         "KIVO encoding cannot start: " + films + "es.ac3 has the name of a file that the run writes."},
        {"a sound file under the demultiplexer's name",
         [&] {
             List(1, films + "es.m2v");
             Movies().slots[1].audioPath = Kept(out + "es T80 DELAY 0ms.ac3");
         },
         "KIVO encoding cannot start: " + out + "es T80 DELAY 0ms.ac3 has the name of a file that the run writes."},
        {"a sound file named as the disc's image",
         [&] {
             List(1, films + "es.m2v");
             Movies().slots[1].audioPath = Kept(out + "DVD.ISO");
         },
         "KIVO encoding cannot start: " + out + "DVD.ISO has the name of a file that the run writes."},
        {"an output folder that is not there",
         [&] {
             List(1, films + "a.avi");
             PathSettings().outputFolder = out + "not made/";
         },
         "KIVO encoding cannot start: the OUTPUT FOLDER " + out + "not made/ cannot be written (No such file or directory)."},
        {"a tool program missing",
         [&] {
             List(1, films + "a.avi");
             PathSettings().videoEncoderExe = root.path().string() + "/tools/nothing";
         },
         "The following files were not found: \r\n" + root.path().string() + "/tools/nothing\r\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        window.boxes.clear();
        c.setup();
        btnEncodeClick();
        EXPECT_FALSE(RunActive()) << c.name;
        EXPECT_FALSE(window.timerOn) << c.name;
        EXPECT_TRUE(window.enabling.empty()) << c.name;
        if (c.box.empty()) {
            EXPECT_TRUE(window.boxes.empty()) << c.name;
        } else {
            ASSERT_EQ(window.boxes.size(), 1u) << c.name;
            EXPECT_EQ(window.boxes[0].text.substr(0, c.box.size()), c.box) << c.name;
        }
        for (const std::string& kept : keptFiles) EXPECT_EQ(test::ReadFile(kept), "user's own") << c.name;
        keptFiles.clear();
    }
}

TEST_F(EncodeButton, MoviesThatTheRunLeavesAloneMayStart) {
    // Another letter case is another folder on Linux, and a subfolder of the
    // output folder is not emptied by the run.
    Folder("OUT");
    Folder("out/other");
    List(1, root.path().string() + "/OUT/a.avi");
    List(2, out + "other/b.avi");
    List(3, films + "c.avi");
    Movies().slots[3].audioPath = films + "c.ac3";
    // A sound in the output folder under a name the run does not write:
    // the MP2 stream is "d.MP2", and "d.mp2" is another file on Linux.
    List(4, films + "d.m2v");
    Movies().slots[4].audioPath = out + "d.mp2";
    test::WriteFile(out + "d.mp2", "");
    btnEncodeClick();
    EXPECT_TRUE(window.boxes.empty()) << (window.boxes.empty() ? "" : window.boxes[0].text);
    EXPECT_TRUE(RunActive());
    EXPECT_TRUE(window.timerOn);
    EXPECT_EQ(window.enabling, std::vector<bool>{false});
    EXPECT_EQ(window.captions, std::vector<std::string>{"Cancel Encoding"});
    EXPECT_EQ(Encoding().stage, esStart);
    EXPECT_EQ(Encoding().slot, 0);
}

// The empty list is noticed before anything else, so with a run active the click does not even ask
// about cancelling.
TEST_F(EncodeButton, AnEmptyListDoesNothingInEitherState) {
    btnEncodeClick();
    EXPECT_FALSE(RunActive());
    BeginRun();
    btnEncodeClick();
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_TRUE(RunActive());
}

TEST_F(EncodeButton, DiskSpaceEstimateByTheKeptCopies) {
    struct Case {
        bool delTemp, author, mux, iso;
        std::uint32_t expected;
    };
    // (192 + 4808) kbps for an hour: 2250 MB of streams.
    const Case cases[] = {
        {true, true, true, true, 4500},    {false, true, true, true, 18000}, {false, false, false, false, 4500},
        {false, false, false, true, 4500}, {false, true, false, false, 11250}, {false, false, true, false, 9000},
    };
    for (const Case& c : cases) {
        RunOptions o;
        o.deleteTempFiles = c.delTemp;
        o.authorDvd = c.author;
        o.multiplex = c.mux;
        o.createIso = c.iso;
        EXPECT_EQ(DiskSpaceEstimateMB(192, 4808, 3600, o), c.expected)
            << c.delTemp << c.author << c.mux << c.iso;
    }
}

TEST_F(EncodeButton, LowDiskSpaceWarnsAndTheAnswerDecides) {
    List(1, films + "a.avi");
    Movies().slots[1].info.durationMs = 3600000;
    VideoSettings().videoKbps = 4000;
    // An output folder of the real file system has room for that.
    EXPECT_TRUE(CheckDiskSpace(out));
    EXPECT_TRUE(window.boxes.empty());
    // A folder whose free space cannot be read has none.
    const std::string missing = out + "not made/";
    window.boxAnswers = {MsgResult::Cancel, MsgResult::Ok};
    EXPECT_FALSE(CheckDiskSpace(missing));
    EXPECT_TRUE(CheckDiskSpace(missing));
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[0].type, MsgType::Warning);
    EXPECT_EQ(window.boxes[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(window.boxes[0].text, "KIVO detect probable not enough disk space.\r\nContinue at your own risk!");
    EXPECT_EQ(window.logTexts, (std::vector<std::string>{"WARNING: Not enough disk space on destination drive.",
                                                         "Cancelled.",
                                                         "WARNING: Not enough disk space on destination drive."}));
    // At the button, on a folder that can be written but has no room: the
    // answer decides whether the run starts.
    const std::string full = Folder("full") + "/";
    test::SmallDisk disk(full, 64);
    if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    PathSettings().outputFolder = full;
    window.boxes.clear();
    window.logTexts.clear();
    window.boxAnswers = {MsgResult::Cancel};
    btnEncodeClick();
    EXPECT_FALSE(RunActive());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "KIVO detect probable not enough disk space.\r\nContinue at your own risk!");
    EXPECT_EQ(window.logTexts,
              (std::vector<std::string>{"WARNING: Not enough disk space on destination drive.", "Cancelled."}));
    window.boxAnswers = {MsgResult::Ok};
    btnEncodeClick();
    EXPECT_EQ(window.boxes.size(), 2u);
    EXPECT_TRUE(RunActive());
}

TEST_F(EncodeButton, CancelAnsweredNoLeavesTheRunGoing) {
    List(1, films + "a.avi");
    btnEncodeClick();
    // A stage in the middle of a run, so that a wrongly performed cancel would show as a return to
    // esStart.
    Encoding().stage = esWaitVideo;
    window.boxAnswers = {MsgResult::No};
    btnEncodeClick();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Are you sure you want to cancel encoding?");
    EXPECT_EQ(window.boxes[0].type, MsgType::Confirmation);
    EXPECT_EQ(window.boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(RunActive());
    EXPECT_TRUE(window.timerOn);
    EXPECT_EQ(Encoding().stage, esWaitVideo);
    EXPECT_TRUE(window.log.empty());
}

TEST_F(EncodeButton, ConfirmedCancelEndsTheToolAndTheRun) {
    List(1, films + "a.avi");
    SetProcessRunner(std::make_unique<TExecute>());
    btnEncodeClick();
    // Sleeps for 30 seconds, ten times longer than the loop below waits, so if it ends in time the
    // cancel has ended it.
    ProcessRunner()->Run("", "\"/bin/sleep\" 30", false);
    Encoding().stage = esWaitVideo;
    Encoding().slot = 1;
    // Set by hand to see the error summary in the log; the count survives the cancel.
    Encoding().errorCount = 2;
    window.boxAnswers = {MsgResult::Yes};
    btnEncodeClick();
    // The end of a process may be noticed a little later than the click, so this polls for up to 3
    // seconds (300 times 10 ms).
    for (int i = 0; i < 300 && ProcessRunner()->IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(ProcessRunner()->IsActive());
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(window.timerOn);
    EXPECT_EQ(Encoding().stage, esStart);
    EXPECT_EQ(Encoding().slot, 0);
    EXPECT_EQ(Encoding().errorCount, 2);  // the next start clears it
    EXPECT_EQ(window.captions, (std::vector<std::string>{"Cancel Encoding", "&Encode"}));
    EXPECT_EQ(window.enabling, (std::vector<bool>{false, true}));
    EXPECT_EQ(window.logTexts, (std::vector<std::string>{"2 errors were detected during encoding.", "",
                                                         std::string(120, '-'), "KIVO Cancelled !", " "}));
    EXPECT_EQ(window.progress, std::vector<int>{0});
}

TEST_F(EncodeButton, ACancelConfirmedAfterTheRunEndedDoesNothingMore) {
    List(1, films + "a.avi");
    btnEncodeClick();
    // Called while the question is on the screen. The Yes then arrives with no run left, so the
    // button has to look at the run again after the answer; otherwise it would log a cancel and
    // set the caption a second time.
    window.onBox = [] { EndRun(); };  // the run reaches its end while the question is open
    window.boxAnswers = {MsgResult::Yes};
    btnEncodeClick();
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(window.captions, std::vector<std::string>{"Cancel Encoding"});
}

TEST_F(EncodeButton, AnOutputFolderThatCannotBeWrittenRefusesTheStart) {
    const std::string locked = Folder("locked") + "/";
    List(1, films + "a.avi");
    PathSettings().outputFolder = locked;
    {
        test::LockedFolder lock(locked);
        if (!lock.Locked()) GTEST_SKIP() << "this file system cannot lock a folder";
        btnEncodeClick();
    }
    EXPECT_FALSE(RunActive());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].type, MsgType::Information);
    EXPECT_EQ(window.boxes[0].text,
              "KIVO encoding cannot start: the OUTPUT FOLDER " + locked + " cannot be written (Operation not permitted).");
    // Nothing was left in it, and a writable folder leaves nothing either.
    EXPECT_TRUE(fs::is_empty(locked));
    PathSettings().outputFolder = out;
    window.boxes.clear();
    btnEncodeClick();
    EXPECT_TRUE(RunActive());
    EXPECT_TRUE(fs::is_empty(out));
}
