#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "analysis/analysis_thread.h"
#include "analysis/field_database.h"
#include "analysis/field_scan.h"
#include "framesrv/scan_script.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/field_clips.h"
#include "support/fixtures.h"
#include "scripted_frame_server.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::ProgramFolderScope;
using test::ScriptedFrameServer;
using test::WriteFile;

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

TEST(MovieFingerprint, XorsEveryThirdWordOfTheFirst1324Bytes) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t fingerprint;
    };
    std::string words(2000, '\0');
    auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) words[offset + i] = static_cast<char>(value >> (8 * i));
    };
    put(0, 0x11111111);
    put(12, 0x00000100);
    put(1320, 0x80000000);  // word index 330, the last one read
    put(4, 0xFFFFFFFF);     // word 1: not read
    put(1332, 0x00000007);  // word 333: past the bound
    const Case cases[] = {
        {"zeros", std::string(1324, '\0'), 0},
        {"01 00 00 00", Bytes({1, 0, 0, 0}), 1},
        {"3 bytes", Bytes({1, 2, 3}), 0},
        {"7 bytes: the cut word is not read", Bytes({1, 0, 0, 0, 9, 9, 9}), 1},
        {"words 0, 3 and 330", words, 0x11111111u ^ 0x100u ^ 0x80000000u},
        {"all ones", std::string(1324, '\xFF'), 0xFFFFFFFFu},  // 111 words: odd count
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("m.bin"), c.bytes);
        EXPECT_EQ(MovieFingerprint(dir.file("m.bin")), c.fingerprint) << c.name;
    }
    EXPECT_EQ(MovieFingerprint(dir.file("missing.avi")), 0u);
}

TEST(FieldDatabase, StoresThreeLetterCodesUnderUnsignedKeys) {
    TempDir dir;
    ProgramFolderScope program(dir.path().string());
    EXPECT_EQ(FieldDatabasePath(), dir.file("kivo.db"));

    bool t = false, i = false, f = true;
    EXPECT_FALSE(LookupFieldDatabase(7, t, i, f));  // no file yet
    EXPECT_FALSE(t);
    EXPECT_FALSE(i);
    EXPECT_TRUE(f);

    EXPECT_TRUE(StoreFieldDatabase(4294967295u, true, true, false));
    EXPECT_TRUE(StoreFieldDatabase(12, false, false, true));
    EXPECT_EQ(ReadFile(dir.file("kivo.db")), "[kivo_db]\r\n4294967295=TIB\r\n12=NP-\r\n");
    EXPECT_TRUE(LookupFieldDatabase(4294967295u, t, i, f));
    EXPECT_TRUE(t);
    EXPECT_TRUE(i);
    EXPECT_FALSE(f);
    // An entry is replaced, never added twice.
    EXPECT_TRUE(StoreFieldDatabase(12, true, true, true));
    EXPECT_EQ(ReadFile(dir.file("kivo.db")), "[kivo_db]\r\n4294967295=TIB\r\n12=TIT\r\n");
}

TEST(FieldDatabase, ReadsStoredLettersExactly) {
    TempDir dir;
    ProgramFolderScope program(dir.path().string());
    WriteFile(dir.file("kivo.db"), "[KIVO_DB]\r\n1=NP-\r\n2=tit\r\n3=---\r\n4=TI\r\n5=\r\n6=XIT\r\n");
    struct Case {
        uint32_t key;
        bool found, telecined, interlaced, topFieldFirst;
    };
    const Case cases[] = {
        {1, true, false, false, false},  // "-" is not "T"
        {2, true, false, false, false},  // lower case letters are not the codes
        {3, false, false, false, true},  // the default counts as absent
        {4, false, false, false, true},  // cut short: scanned again
        {5, false, false, false, true},
        {6, true, false, true, true},
        {99, false, false, false, true},
    };
    for (const Case& c : cases) {
        bool t = false, i = false, f = true;
        EXPECT_EQ(LookupFieldDatabase(c.key, t, i, f), c.found) << c.key;
        EXPECT_EQ(t, c.telecined) << c.key;
        EXPECT_EQ(i, c.interlaced) << c.key;
        EXPECT_EQ(f, c.topFieldFirst) << c.key;
    }
}

// --- the thread, with a stand-in frame server -------------------------------------

class Messages : public AnalyzerNotify {
public:
    void PostAnalyzerMessage(int code, int slot) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (code != AnalyzerProgress) codes.push_back(code);
        slots.push_back(slot);
    }
    std::mutex mutex;
    std::vector<int> codes;  // finished and failed, in order
    std::vector<int> slots;
};

class AnalyzeThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolderForTesting(program.path().string());
        SetScanFrameServer(&server);
        WriteFile(out.file("movie.avi"), Bytes({5, 0, 0, 0}));
        job.analyzerSlot = 4;
        job.movieSlot = 2;
        job.moviePath = out.file("movie.avi");
        job.workFolder = out.path().string() + "/";
        job.frameCount = 2500;
        job.notifyWindow = &messages;
        job.useDatabase = true;
    }
    void TearDown() override {
        SetScanFrameServer(nullptr);
        SetProgramFolderForTesting("");
    }
    std::string Database() { return ReadFile(program.file("kivo.db")); }

    TempDir program, out;
    std::string combLine = "false-true";
    std::string fieldLine = "2.0-1.0";
    ScriptedFrameServer server{[this](const framesrv::ScanScript& s, uint32_t) {
        return s.fieldOrderPass ? fieldLine : combLine;
    }};
    Messages messages;
    TThreadParams job;
};

TEST_F(AnalyzeThreadTest, ScansStoresAndReports) {
    job.telecined = job.interlaced = true;  // the thread starts from False, False, True
    job.topFieldFirst = false;
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_FALSE(job.failed);
    EXPECT_FALSE(job.telecined);
    EXPECT_FALSE(job.interlaced);
    EXPECT_TRUE(job.topFieldFirst);
    EXPECT_EQ(Database(), "[kivo_db]\r\n5=NP-\r\n");
    EXPECT_EQ(messages.codes, std::vector<int>{AnalyzerFinished});
    for (int slot : messages.slots) EXPECT_EQ(slot, 4);
    EXPECT_FALSE(fs::exists(out.file("movie_scan.avs")));
    EXPECT_FALSE(fs::exists(out.file("movie_scan.log")));
}

TEST_F(AnalyzeThreadTest, InterlacedBottomFieldFirstTelecinedIsStoredAsTIB) {
    // Every group: five combed frames of which four moved, so interlaced
    // (combed above 2) and telecined (moving 4); diffa smaller: bottom first.
    ScriptedFrameServer moving4(
        [](const framesrv::ScanScript& s, uint32_t e) -> std::string {
            return s.fieldOrderPass ? "1.0-2.0" : (e % 5 == 0 ? "true-false" : "true-true");
        },
        250);
    SetScanFrameServer(&moving4);
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_TRUE(job.telecined);
    EXPECT_TRUE(job.interlaced);
    EXPECT_FALSE(job.topFieldFirst);
    EXPECT_EQ(Database(), "[kivo_db]\r\n5=TIB\r\n");
}

TEST_F(AnalyzeThreadTest, ADatabaseHitSkipsTheScanUnlessRescanning) {
    WriteFile(program.file("kivo.db"), "[kivo_db]\r\n5=TIB\r\n");
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_EQ(server.opens, 0);
    EXPECT_TRUE(job.telecined);
    EXPECT_TRUE(job.interlaced);
    EXPECT_FALSE(job.topFieldFirst);
    EXPECT_EQ(Database(), "[kivo_db]\r\n5=TIB\r\n");

    // Rescan: scans whatever the database holds and overwrites the entry.
    job.useDatabase = false;
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_EQ(server.opens, 1);
    EXPECT_EQ(Database(), "[kivo_db]\r\n5=NP-\r\n");

    // Reload of a movie without an entry scans it and stores the result.
    job.useDatabase = true;
    WriteFile(job.moviePath, Bytes({6, 0, 0, 0}));
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_EQ(server.opens, 2);
    EXPECT_EQ(Database(), "[kivo_db]\r\n5=NP-\r\n6=NP-\r\n");
}

TEST_F(AnalyzeThreadTest, AFailedScanReportsFailedThenFinishedAndStoresNothing) {
    combLine = "nonsense";
    EXPECT_EQ(AnalyzeThread(job), 0);
    EXPECT_TRUE(job.failed);
    EXPECT_EQ(messages.codes, (std::vector<int>{AnalyzerFailed, AnalyzerFinished}));
    EXPECT_FALSE(fs::exists(program.file("kivo.db")));
    // The log of the failing pass stays for the user to look at.
    EXPECT_TRUE(fs::exists(out.file("movie_scan.log")));
    EXPECT_TRUE(job.failureText.empty());  // a parse failure shows no text of its own
}

TEST_F(AnalyzeThreadTest, AnOpenFailureHandsItsTextOver) {
    SetScanFrameServer(nullptr);  // the real frame server: movie.avi is no movie
    EXPECT_EQ(AnalyzeThread(job), 0);
    EXPECT_EQ(job.failureText, out.file("movie_scan.avs") + " couldn't be read");
    EXPECT_EQ(messages.codes, (std::vector<int>{AnalyzerFailed, AnalyzerFinished}));
}

TEST_F(AnalyzeThreadTest, AnAbortedScanLeavesNoVerdictAndNoFailure) {
    server.beforeFrame = [this] { job.abort = true; };
    EXPECT_EQ(AnalyzeThread(job), 0);
    EXPECT_FALSE(fs::exists(program.file("kivo.db")));
    EXPECT_EQ(messages.codes, std::vector<int>{AnalyzerFinished});
}

TEST_F(AnalyzeThreadTest, NoMovieSlotPostsOnlyFinished) {
    job.movieSlot = 0;
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_EQ(server.opens, 0);
    EXPECT_EQ(messages.codes, std::vector<int>{AnalyzerFinished});
    EXPECT_EQ(messages.slots, std::vector<int>{4});
}

TEST_F(AnalyzeThreadTest, AnUnwritableDatabaseStillGivesTheVerdict) {
    fs::create_directory(program.file("kivo.db"));  // a folder where the file should be
    combLine = "true-true";
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_FALSE(job.failed);
    EXPECT_TRUE(job.interlaced);
    EXPECT_EQ(messages.codes, std::vector<int>{AnalyzerFinished});
}

TEST_F(AnalyzeThreadTest, TenJobsAtOnceKeepEveryEntry) {
    std::vector<std::unique_ptr<TThreadParams>> jobs;
    std::vector<std::thread> threads;
    for (int k = 1; k <= 10; ++k) {
        auto j = std::make_unique<TThreadParams>();
        const std::string movie = out.file("m" + std::to_string(k) + ".avi");
        WriteFile(movie, Bytes({k, 0, 0, 0}));
        j->analyzerSlot = k;
        j->movieSlot = k;
        j->moviePath = movie;
        j->workFolder = job.workFolder;
        j->frameCount = 2500;
        j->notifyWindow = &messages;
        jobs.push_back(std::move(j));
    }
    for (auto& j : jobs) threads.emplace_back([p = j.get()] { AnalyzeThread(*p); });
    for (auto& t : threads) t.join();
    IniFile db(program.file("kivo.db"));
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(db.ReadString("kivo_db", std::to_string(k), "---"), "NP-") << k;
    EXPECT_EQ(std::count(messages.codes.begin(), messages.codes.end(), AnalyzerFinished), 10);
}

TEST_F(AnalyzeThreadTest, TwoMoviesOfOneNameAreScannedOneAfterTheOther) {
    // Same file name, different folders: the scan files would be shared.
    fs::create_directories(out.file("a"));
    fs::create_directories(out.file("b"));
    WriteFile(out.file("a/clip.avi"), Bytes({1, 0, 0, 0}));
    WriteFile(out.file("b/clip.avi"), Bytes({2, 0, 0, 0}));
    // Combed frames for the movie in folder a only; frames are handed out
    // slowly so that the two scans would overlap.
    ScriptedFrameServer byMovie(
        [](const framesrv::ScanScript& s, uint32_t) -> std::string {
            const bool a = s.moviePath.find("/a/") != std::string::npos;
            return s.fieldOrderPass ? "2.0-1.0" : (a ? "true-true" : "false-true");
        },
        100);
    byMovie.beforeFrame = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
    SetScanFrameServer(&byMovie);
    TThreadParams a, b;
    for (auto* j : {&a, &b}) {
        j->analyzerSlot = j == &a ? 1 : 2;
        j->movieSlot = j->analyzerSlot;
        j->moviePath = out.file(j == &a ? "a/clip.avi" : "b/clip.avi");
        j->workFolder = job.workFolder;
        j->frameCount = 2500;
        j->notifyWindow = &messages;
    }
    std::thread ta([&] { AnalyzeThread(a); });
    std::thread tb([&] { AnalyzeThread(b); });
    ta.join();
    tb.join();
    EXPECT_TRUE(a.interlaced);
    EXPECT_TRUE(a.topFieldFirst);
    EXPECT_FALSE(b.interlaced);
    EXPECT_FALSE(a.failed || b.failed);
    IniFile db(program.file("kivo.db"));
    EXPECT_EQ(db.ReadString("kivo_db", "1", "---"), "NIT");
    EXPECT_EQ(db.ReadString("kivo_db", "2", "---"), "NP-");
}

TEST(AnalyzerMailbox, KeepsPostingOrderAndWakesTheReceiver) {
    AnalyzerMailbox box;
    std::atomic<int> wakes{0};
    box.SetWakeUp([&] { ++wakes; });
    box.PostAnalyzerMessage(AnalyzerProgress, 2);
    box.PostAnalyzerMessage(AnalyzerFinished, 2);
    AnalyzerMessage m;
    ASSERT_TRUE(box.Take(m));
    EXPECT_EQ(m.message, WM_ANALYZER);
    EXPECT_EQ(m.wParam, AnalyzerProgress);
    EXPECT_EQ(m.lParam, 2);
    ASSERT_TRUE(box.Take(m));
    EXPECT_EQ(m.wParam, AnalyzerFinished);
    EXPECT_FALSE(box.Take(m));
    EXPECT_EQ(wakes, 2);
}

TEST(AnalyzerMailbox, ReplacingTheWakeUpWaitsForAPostInsideIt) {
    // At exit the window drops its wake-up before the application goes; a
    // thread that is inside the old call at that moment must be done with it
    // before the replacement returns.
    AnalyzerMailbox box;
    std::atomic<bool> inside{false};
    std::atomic<bool> done{false};
    box.SetWakeUp([&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        done = true;
    });
    std::thread poster([&] { box.PostAnalyzerMessage(AnalyzerFinished, 1); });
    while (!inside) std::this_thread::yield();
    box.SetWakeUp(nullptr);
    EXPECT_TRUE(done);
    poster.join();
    box.PostAnalyzerMessage(AnalyzerFinished, 2);  // queues without a wake-up
    AnalyzerMessage m;
    ASSERT_TRUE(box.Take(m));
    ASSERT_TRUE(box.Take(m));
    EXPECT_EQ(m.lParam, 2);
}

}  // namespace
}  // namespace kivo
