#include "analysis/analyzer_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/field_database.h"
#include "foundation/window_bridge.h"
#include "framesrv/scan_script.h"
#include "jobs/movie_list.h"
#include "jobs/program_state.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "support/field_clips.h"
#include "support/fixtures.h"
#include "support/listed_movie.h"
#include "support/recording_window.h"
#include "scripted_frame_server.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Also keeps every text a row's "Frm" cell showed, as the grid was told of it.
class AnalyzerWindow : public test::RecordingWindow {
public:
    void MovieGridChanged(int row) override {
        RecordingWindow::MovieGridChanged(row);
        if (row >= 1) cells[row].push_back(Movies().grid[row][gcFields]);
    }

    // Keyed by grid row, oldest text first. Repeated texts are kept, so a test can count how often
    // one was shown.
    std::map<int, std::vector<std::string>> cells;
};

// Holds every frame request of the stand-in frame server until released, so
// that analyses stay running while the test acts.
class FrameHold {
public:
    // Atomic because the exit test polls it without taking the mutex.
    std::atomic<int> waiting{0};  // frame requests being held now
    // Runs on a thread other than the test's. The predicate lets a request through at once when
    // Release came first, and the limit of 20 seconds keeps a test that never releases from
    // hanging for good.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting;
        released_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
        --waiting;
    }
    // Opens the gate for good: open_ is never set back, so a test may call this before starting
    // analyses to have requests answered without delay. The inner block frees the mutex before the
    // notification, so woken threads need not wait for it.
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

// The real frame server, paced by the window: a frame is served only once
// the window has handled every message posted before it was asked for. The
// window reads a progress message's percentage when it handles it, and a
// scan can move on by several steps before a busy window gets to it; paced,
// every percentage the scan posts is the one the cell shows.
class PacedFrameServer : public ScanFrameServer {
public:
    PacedFrameServer() : real_(RealFrameServer()) {}

    // Called by the window's loop after each round of message handling.
    void Drained() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++drains_;
        }
        drained_.notify_all();
    }

    std::unique_ptr<ScanFrames> Open(const std::string& scriptPath, uint32_t& errorCode,
                                     const std::atomic<bool>& abort) override {
        std::unique_ptr<ScanFrames> frames = real_.Open(scriptPath, errorCode, abort);
        if (!frames) return nullptr;
        return std::make_unique<Frames>(*this, std::move(frames), abort);
    }

private:
    static ScanFrameServer& RealFrameServer() {
        SetScanFrameServer(nullptr);
        return CurrentScanFrameServer();
    }
    // Waits for a round that began after the call (the one running at the
    // call may have taken the messages before the latest post) or an abort.
    void WaitForTheWindow(const std::atomic<bool>& abort) {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t target = drains_ + 2;
        while (drains_ < target && !abort) drained_.wait_for(lock, std::chrono::milliseconds(50));
    }

    class Frames : public ScanFrames {
    public:
        Frames(PacedFrameServer& server, std::unique_ptr<ScanFrames> real, const std::atomic<bool>& abort)
            : server_(server), real_(std::move(real)), abort_(abort) {}
        uint32_t Length() override { return real_->Length(); }
        bool GetStream() override { return real_->GetStream(); }
        bool BeginStreaming() override { return real_->BeginStreaming(); }
        bool GetFrameOpen() override { return real_->GetFrameOpen(); }
        bool GetFrame(uint32_t e) override {
            server_.WaitForTheWindow(abort_);
            return real_->GetFrame(e);
        }
        std::string FrameError() const override { return real_->FrameError(); }
        int DeclaredTopFieldFirst() override { return real_->DeclaredTopFieldFirst(); }

    private:
        PacedFrameServer& server_;
        std::unique_ptr<ScanFrames> real_;
        const std::atomic<bool>& abort_;
    };

    ScanFrameServer& real_;
    std::mutex mutex_;
    std::condition_variable drained_;
    uint64_t drains_ = 0;
};

class AnalyzerSlotsTest : public ::testing::Test {
protected:
    // Some tests change the output folder and DisplayCodecErrors, so both are set again here and
    // not left to the test before.
    void SetUp() override {
        SetWindow(&window);
        SetProgramFolderForTesting(program.path().string());
        ClearMovieList();
        Movies().count = 0;
        ClearAnalyzerSlots();
        RunningAnalyzers = 0;
        PathSettings().outputFolder = out.path().string() + "/";
        Hidden().DisplayCodecErrors = false;
    }
    void TearDown() override {
        // Must come first: a thread held in Wait cannot end, and StopAnalyzers would wait for it.
        // Messages that the ended analyses left behind are handled next, while the window is still
        // set.
        hold.Release();
        StopAnalyzers(20000);
        DrainAnalyzerMessages();
        SetScanFrameServer(nullptr);
        SetProgramFolderForTesting("");
        SetWindow(nullptr);
    }

    // Puts a movie into `slot` at the next position.
    int AddMovie(int slot, const std::string& path, uint32_t frames, int32_t frameTimeUs) {
        return test::ListMovie(slot, path, frames, frameTimeUs);
    }
    std::string Cell(int row) { return Movies().grid[row][gcFields]; }

    // Handles messages as the window does until no analysis is left running.
    void WaitForAnalyses() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (RunningAnalyzers > 0 && std::chrono::steady_clock::now() < deadline) {
            DrainAnalyzerMessages();
            paced.Drained();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(RunningAnalyzers, 0);
    }

    AnalyzerWindow window;
    PacedFrameServer paced;
    TempDir program, out;
    FrameHold hold;
    // The answer to each frame request; with this default the tests expect "NP-". The server's
    // callback reads it without a lock, so a test that needs another value sets it before starting
    // an analysis.
    std::string combLine = "false-true";
    // Declared after hold and combLine, which its callback uses, so it is destroyed before them.
    test::ScriptedFrameServer held{[this](const framesrv::ScanScript&, uint32_t) {
                                        hold.Wait();
                                        return combLine;
                                    },
                                    20};
};

// The cases show that the flags alone do not decide the text. A telecined movie gets "T" at
// NtscFrameTime but "N" at PalFrameTime or FilmFrameTime, and the third letter gives the field
// order only for an interlaced movie: a progressive one shows "-" even with topFieldFirst set.
TEST_F(AnalyzerSlotsTest, FieldStatusTextFromTheFlagsAndTheFrameRate) {
    struct Case {
        bool telecined, interlaced, tff;
        int32_t frameTime;
        const char* text;
    };
    const Case cases[] = {
        {true, true, true, NtscFrameTime, "TIT"},   {true, true, true, PalFrameTime, "NIT"},
        {false, false, true, PalFrameTime, "NP-"},  {false, false, false, PalFrameTime, "NP-"},
        {true, false, false, NtscFrameTime, "TP-"}, {false, true, false, FilmFrameTime, "NIB"},
        {true, true, false, FilmFrameTime, "NIB"},
    };
    const int row = AddMovie(4, "/films/clip.avi", 100, PalFrameTime);
    for (const Case& c : cases) {
        aviRec& info = Movies().slots[4].info;
        info.telecined = c.telecined;
        info.interlaced = c.interlaced;
        info.topFieldFirst = c.tff;
        info.frameTimeUs = c.frameTime;
        // Takes the movie's slot, while the cell is looked up by its row; slot 4 is used so that
        // the two differ.
        ShowFieldStatus(4);
        EXPECT_EQ(Cell(row), c.text);
        EXPECT_EQ(window.logTexts.back(), std::string("Fields for [clip.avi] = ") + c.text);
    }
}

TEST_F(AnalyzerSlotsTest, ScansRealMoviesAndShowsTheirStatus) {
    // The real frame server on two clips in slots 3 and 7.
    SetScanFrameServer(&paced);
    const int telecined = AddMovie(3, test::TelecinedClip(), 180, NtscFrameTime);
    const int bff = AddMovie(7, test::InterlacedClip(false), 150, PalFrameTime);
    StartAnalyzers(1, 2, true);
    EXPECT_EQ(RunningAnalyzers, 2);
    EXPECT_EQ(window.fieldButtons, std::vector<bool>{false});
    EXPECT_NE(FindAnalyzerSlot(3), 0);
    EXPECT_NE(FindAnalyzerSlot(7), 0);
    EXPECT_EQ(FindAnalyzerSlot(5), 0);
    WaitForAnalyses();

    EXPECT_EQ(Cell(telecined), "TP-");
    EXPECT_EQ(Cell(bff), "NIB");
    EXPECT_TRUE(Movies().slots[3].info.telecined);
    EXPECT_TRUE(Movies().slots[7].info.interlaced);
    EXPECT_FALSE(Movies().slots[7].info.topFieldFirst);
    EXPECT_EQ(window.fieldButtons, (std::vector<bool>{false, true}));
    EXPECT_EQ(window.plans, 1);  // replanned once, after the last analysis
    EXPECT_EQ(FindAnalyzerSlot(3), 0);
    EXPECT_EQ(FreeAnalyzerSlot(), 1);
    // The cell went through the percentages: 0%, then the status; the
    // interlaced movie shows the series twice.
    const auto& shown = window.cells[bff];
    EXPECT_EQ(shown.front(), "0%");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "0%") >= 2, true);
    for (const auto& text : shown) EXPECT_NE(text, "100%");
    EXPECT_NE(ReadFile(program.file("kivo.db")).find("=NIB\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(program.file("kivo.db")).find("=TP-\r\n"), std::string::npos);
    EXPECT_NE(std::find(window.logTexts.begin(), window.logTexts.end(),
                        "Fields for [field_interlaced_bff.avi] = NIB"), window.logTexts.end());
}

TEST_F(AnalyzerSlotsTest, RescanOfAnEmptyListStartsNothing) {
    btnRescanClick();
    btnReloadClick();
    // A first row beyond the last is an empty range. No entry in fieldButtons means that the
    // buttons were not even switched off.
    StartAnalyzers(3, 2, true);
    EXPECT_EQ(RunningAnalyzers, 0);
    EXPECT_TRUE(window.fieldButtons.empty());
    EXPECT_EQ(FreeAnalyzerSlot(), 1);
}

TEST_F(AnalyzerSlotsTest, ReloadTakesTheDatabaseAndRescanOverwritesIt) {
    SetScanFrameServer(&held);
    hold.Release();
    const std::string movie = out.file("a.avi");
    // The length is given because the literal contains zero bytes; without it the string would end
    // after the first character.
    WriteFile(movie, std::string("\x09\0\0\0", 4));
    // Computed after the file is written, since the fingerprint needs the movie to exist with its
    // content.
    const std::string key = std::to_string(MovieFingerprint(movie));
    // The stored "TIT" differs from the "NP-" that a scan gives here, so the cell tells which of
    // the two sources was used.
    WriteFile(program.file("kivo.db"), "[kivo_db]\r\n" + key + "=TIT\r\n");
    const int row = AddMovie(1, movie, 2500, NtscFrameTime);
    btnReloadClick();
    WaitForAnalyses();
    EXPECT_EQ(Cell(row), "TIT");
    btnRescanClick();
    WaitForAnalyses();
    EXPECT_EQ(Cell(row), "NP-");
    // Comparing the whole file also shows that the old record was replaced and no second line was
    // added for the same key.
    EXPECT_EQ(ReadFile(program.file("kivo.db")), "[kivo_db]\r\n" + key + "=NP-\r\n");
}

TEST_F(AnalyzerSlotsTest, AFullSetOfSlotsSkipsTheNewMovie) {
    SetScanFrameServer(&held);
    for (int s = 1; s <= 10; ++s) {
        const std::string movie = out.file("m" + std::to_string(s) + ".avi");
        WriteFile(movie, "x");
        AddMovie(s, movie, 100, PalFrameTime);
    }
    StartAnalyzers(1, 10, true);
    EXPECT_EQ(RunningAnalyzers, 10);
    // 0 means that no analyzer slot is free, as FindAnalyzerSlot returns 0 for a movie without an
    // analysis.
    EXPECT_EQ(FreeAnalyzerSlot(), 0);
    // Movie 10 is removed (its analysis told to stop) and another takes its slot.
    Movies().slots[10].videoPath.clear();
    // The flag alone frees nothing: the thread is still held in the frame server, or waiting for
    // its turn, and keeps its analyzer slot. That is why the count below is still 10 and the new
    // movie gets no analysis.
    AnalyzerSlot(FindAnalyzerSlot(10)).params.abort = true;
    // With the count at 9, the next movie added goes to row 10.
    Movies().count = 9;
    const int row = AddMovie(10, out.file("new.avi"), 100, PalFrameTime);
    StartAnalyzers(row, row, true);
    EXPECT_EQ(RunningAnalyzers, 10);
    hold.Release();
    WaitForAnalyses();
    // The aborted analysis' end left the new movie alone: no analysis, "---".
    EXPECT_EQ(Cell(row), "---");
    // The other analyses still finish normally, so the abort affected only the one it was set for.
    EXPECT_EQ(Cell(1), "NP-");
    EXPECT_EQ(window.fieldButtons, (std::vector<bool>{false, true}));
}

TEST_F(AnalyzerSlotsTest, ARemovedMoviesAnalysisChangesNothingWhenItEnds) {
    SetScanFrameServer(&held);
    // Set before the start, so that the scan does not get the default answer and a result carried
    // over to the new movie could show in its flags.
    combLine = "true-true";
    WriteFile(out.file("old.avi"), "x");
    const int row = AddMovie(2, out.file("old.avi"), 100, PalFrameTime);
    StartAnalyzers(row, row, true);
    // Looked up while the old movie still owns slot 2; the number is needed to abort its analysis.
    const int s = FindAnalyzerSlot(2);
    ASSERT_NE(s, 0);
    // The remove button: abort, free the movie slot; a new movie takes it.
    AnalyzerSlot(s).params.abort = true;
    Movies().slots[2] = aviData{};
    Movies().count = 0;
    const int newRow = AddMovie(2, out.file("new.avi"), 100, PalFrameTime);
    // Given a known value, so that the check at the end notices if the old analysis writes to the
    // slot.
    Movies().slots[2].info.topFieldFirst = false;
    hold.Release();
    WaitForAnalyses();
    EXPECT_EQ(Cell(newRow), "---");
    EXPECT_FALSE(Movies().slots[2].info.interlaced);
    EXPECT_FALSE(Movies().slots[2].info.topFieldFirst);
    EXPECT_TRUE(window.boxes.empty());
    // An aborted analysis stores no record either, so the database file is never created.
    EXPECT_FALSE(fs::exists(program.file("kivo.db")));
}

TEST_F(AnalyzerSlotsTest, AFailedScanKeepsTheMoviesFlagsAndIsLoggedAndShownOnlyWhenAsked) {
    // Not a movie: the frame server cannot open the script's source.
    WriteFile(out.file("broken.avi"), std::string(3000, 'z'));
    struct Case {
        const char* name;
        std::string movie, workFolder;
        uint32_t frames;
        std::string pullText;  // the scan's own text, shown first in a plain box
    };
    const Case cases[] = {
        {"not a movie", out.file("broken.avi"), out.path().string() + "/", 150,
         out.file("broken_scan.avs") + " couldn't be read"},
        {"no work folder for the scan script", test::InterlacedClip(true), out.file("gone") + "/", 150,
         "Error writing " + out.file("gone") + "/field_interlaced_tff_scan.avs"},
        // A recording whose writer stopped before it wrote its header: the
        // library finds neither its length nor its frame count.
        {"no frame count", test::HeaderlessCaptureClip(), out.path().string() + "/", 0,
         test::HeaderlessCaptureClip() + " has no frame count: its fields cannot be scanned"},
    };
    for (const Case& c : cases) {
        for (bool display : {false, true}) {
            window.boxes.clear();
            window.logTexts.clear();
            Hidden().DisplayCodecErrors = display;
            PathSettings().outputFolder = c.workFolder;
            ClearMovieList();
            Movies().count = 0;
            const int row = AddMovie(5, c.movie, c.frames, PalFrameTime);
            // The flags the movie came with (the probe's or the list's).
            aviRec& info = Movies().slots[5].info;
            info.interlaced = true;
            info.topFieldFirst = true;
            StartAnalyzers(row, row, true);
            WaitForAnalyses();

            const std::string name = ExtractFileName(c.movie);
            const std::string text = "ERROR Processing " + name +
                                     ". Probably due to a codec installation or conflict\n\r"
                                     "Please read the \"advanced video\" page on the KIVO webpage ";
            std::vector<std::string> boxes;
            for (const auto& box : window.boxes) boxes.push_back(box.text);
            std::vector<std::string> expectedBoxes = {c.pullText};
            if (display) expectedBoxes.push_back(text);
            EXPECT_EQ(boxes, expectedBoxes) << c.name;
            if (!window.boxes.empty()) {
                EXPECT_EQ(window.boxes.front().type, MsgType::Plain) << c.name;
            }
            if (display) {
                EXPECT_EQ(window.boxes.back().type, MsgType::Error) << c.name;
            }
            const std::vector<std::string> expectedLog = {"", text, "", "Fields for [" + name + "] = NIT"};
            EXPECT_EQ(window.logTexts, expectedLog) << c.name;
            // Nothing was measured: the movie keeps its flags, and the cell shows them.
            EXPECT_EQ(Cell(row), "NIT") << c.name;
            EXPECT_TRUE(info.interlaced) << c.name;
            EXPECT_TRUE(info.topFieldFirst) << c.name;
            EXPECT_FALSE(info.telecined) << c.name;
        }
    }
}

TEST_F(AnalyzerSlotsTest, TheButtonsStayOffWhenTheLastAnalysisEndsDuringARun) {
    SetScanFrameServer(&held);
    hold.Release();
    WriteFile(out.file("a.avi"), "x");
    AddMovie(1, out.file("a.avi"), 100, PalFrameTime);
    State().runActive = true;  // a run started (BeginRun) and is going on
    btnRescanClick();
    WaitForAnalyses();
    // The second false is the end of the last analysis: outside a run it would be true, as in the
    // tests above.
    EXPECT_EQ(window.fieldButtons, (std::vector<bool>{false, false}));
}

TEST_F(AnalyzerSlotsTest, TheCountIsPartOfTheProgramState) {
    // Comparing addresses proves that both names mean the same variable and not a copy with an
    // equal value.
    EXPECT_EQ(&RunningAnalyzers, &State().runningAnalyzers);
}

TEST_F(AnalyzerSlotsTest, ManualOverrides) {
    const int pal = AddMovie(6, "/m/pal.avi", 100, PalFrameTime);
    const int ntsc = AddMovie(2, "/m/ntsc.avi", 100, NtscFrameTime);
    Movies().slots[6].info.topFieldFirst = true;

    btnChgIVTCClick(pal);  // 25 fps: nothing
    EXPECT_FALSE(Movies().slots[6].info.telecined);
    EXPECT_EQ(window.plans, 0);
    btnChgOrderClick(pal);  // progressive: nothing
    EXPECT_TRUE(Movies().slots[6].info.topFieldFirst);
    EXPECT_TRUE(window.logTexts.empty());
    // Now that the movie is interlaced, the order set above shows as "T", and the order button,
    // which did nothing before, turns it into "B".
    btnChgInterlacedClick(pal);
    EXPECT_EQ(Cell(pal), "NIT");
    btnChgOrderClick(pal);
    EXPECT_EQ(Cell(pal), "NIB");

    btnChgIVTCClick(ntsc);
    EXPECT_EQ(Cell(ntsc), "TP-");
    // Only the telecine change caused a new plan; the interlaced and order changes before it left
    // the count at 0.
    EXPECT_EQ(window.plans, 1);
    btnChgIVTCClick(ntsc);
    EXPECT_EQ(Cell(ntsc), "NP-");

    // A row past the list does nothing.
    const size_t logged = window.logTexts.size();
    // The list has two rows, so 3 lies behind its end and 0 before its first row.
    btnChgIVTCClick(3);
    btnChgInterlacedClick(3);
    btnChgOrderClick(0);
    EXPECT_EQ(window.logTexts.size(), logged);
    // Overrides never reach the database.
    EXPECT_FALSE(fs::exists(program.file("kivo.db")));
}

TEST_F(AnalyzerSlotsTest, StopAtExitEndsRunningAnalysesInBoundedTime) {
    SetScanFrameServer(&held);
    for (int s = 1; s <= 3; ++s) {
        WriteFile(out.file("x" + std::to_string(s) + ".avi"), "x");
        AddMovie(s, out.file("x" + std::to_string(s) + ".avi"), 100, PalFrameTime);
    }
    StartAnalyzers(1, 3, true);
    // Frame requests are serialised: one thread is inside one, the others wait for it.
    while (hold.waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Abort is read between frames: a thread stuck inside a frame request
    // is waited for only as long as the exit allows.
    const auto start = std::chrono::steady_clock::now();
    // The held request outlasts the 200 ms, so the call gives up and reports that analyses are
    // left.
    EXPECT_FALSE(StopAnalyzers(200));
    // Five seconds is generous for a slow machine but far below the 20 seconds for which Wait can
    // hold a request, so the test fails if the call waits for the request itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    hold.Release();
    // Stopping may be called again after a timeout; with the request released, the threads see the
    // abort and can be joined.
    EXPECT_TRUE(StopAnalyzers(10000));
    for (int s = 1; s <= 3; ++s) EXPECT_FALSE(AnalyzerSlot(s).threadHandle.joinable());
}

}  // namespace
}  // namespace kivo
