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

// A stand-in movie of 8 bytes whose fingerprint differs for every k.
std::string Movie(int k) { return Bytes({k, 0, 0, 0, 0, 0, 0, 0}); }
// Decimal text of the unsigned fingerprint, as kivo.db spells its keys. For Movie(5) the beginning
// gives the word 5, the middle (byte 4) gives 0 and the size is 8, so the key is 5 ^ 8 = 13.
std::string Key(const std::string& moviePath) { return std::to_string(MovieFingerprint(moviePath)); }

// The expected values follow one rule: every third whole word from the beginning (0, 3, up to 330)
// is XORed with every third word from the middle and with the file size. The middle is rounded
// down to a multiple of 4. In a 4-byte file it falls on byte 0, so the single word is read twice
// and cancels out: 1 ^ 1 ^ 4 = 4.
TEST(MovieFingerprint, XorsTheWordsOfTheBeginningAndOfTheMiddleWithTheSize) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t fingerprint;
    };
    // With 2000 bytes the middle is byte 1000, and each value is met from one side at most: byte
    // 1320 is word 80 from the middle and byte 1024 is word 256 from the start, neither a multiple
    // of 3.
    std::string words(2000, '\0');
    auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) words[offset + i] = static_cast<char>(value >> (8 * i));
    };
    put(0, 0x11111111);
    put(12, 0x00000100);
    put(1320, 0x80000000);  // word index 330, the last one of the beginning
    put(4, 0xFFFFFFFF);     // word 1: not read
    put(1332, 0x00000007);  // word 333: past the bound
    put(1024, 0x00F00000);  // word 6 from the middle (byte 1000)
    const Case cases[] = {
        {"1324 zero bytes: the size alone", std::string(1324, '\0'), 1324},
        {"01 00 00 00: its one word twice, and the size", Bytes({1, 0, 0, 0}), 4},
        {"3 bytes: no whole word", Bytes({1, 2, 3}), 3},
        {"7 bytes: the cut word is not read", Bytes({1, 0, 0, 0, 9, 9, 9}), 7},
        {"words 0, 3 and 330, the middle's word 6", words,
         0x11111111u ^ 0x100u ^ 0x80000000u ^ 2000u ^ 0x00F00000u},
        // 111 words of ones at the beginning, an even 56 from byte 660 on.
        {"all ones", std::string(1324, '\xFF'), 0xFFFFFFFFu ^ 1324u},
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("m.bin"), c.bytes);
        EXPECT_EQ(MovieFingerprint(dir.file("m.bin")), c.fingerprint) << c.name;
    }
    EXPECT_EQ(MovieFingerprint(dir.file("missing.avi")), 0u);
}

// Both recordings have 8000 bytes and share the first 4000, so only the words read from the middle
// on can tell them apart. The cut copy is all zeros, which leaves just its size, 2400.
TEST(MovieFingerprint, RecordingsThatBeginAlikeAndATruncatedCopyGetTheirOwn) {
    TempDir dir;
    const std::string leader(4000, '\0');  // the same black leader
    WriteFile(dir.file("a.mpg"), leader + std::string(4000, 'a'));
    WriteFile(dir.file("b.mpg"), leader + std::string(4000, 'b'));
    WriteFile(dir.file("a_cut.mpg"), leader.substr(0, 2400));  // a.mpg cut at 30 %
    const uint32_t a = MovieFingerprint(dir.file("a.mpg"));
    EXPECT_NE(a, MovieFingerprint(dir.file("b.mpg")));
    EXPECT_NE(a, MovieFingerprint(dir.file("a_cut.mpg")));

    // A movie above 4 GiB (sparse here): its size counts mod 2^32, its
    // middle lies past 2 GiB.
    const uint64_t size = (uint64_t{1} << 32) + 8;
    {
        std::ofstream big(dir.file("big.mpg"), std::ios::binary);
        // Seeking past the end before writing leaves a hole instead of 2 GiB of written zeros. The
        // inner block closes the stream before the file is resized.
        big.seekp(static_cast<std::streamoff>(size / 2));
        big.write("\x01\x02\x03\x04", 4);
    }
    std::error_code ec;
    fs::resize_file(dir.file("big.mpg"), size, ec);
    if (ec) GTEST_SKIP() << "no sparse file of 4 GiB here: " << ec.message();
    // Of the size 2^32 + 8 only the low 32 bits count, which is 8. The four bytes at the middle
    // form the little-endian word 0x04030201.
    EXPECT_EQ(MovieFingerprint(dir.file("big.mpg")), 8u ^ 0x04030201u);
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
    // The section name is in upper case here and the entries are still found, whereas the case of
    // the stored letters counts.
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
        // These are also the values expected after a miss, so unusable text such as "TI" must not
        // leave a half-read verdict behind.
        bool t = false, i = false, f = true;
        EXPECT_EQ(LookupFieldDatabase(c.key, t, i, f), c.found) << c.key;
        EXPECT_EQ(t, c.telecined) << c.key;
        EXPECT_EQ(i, c.interlaced) << c.key;
        EXPECT_EQ(f, c.topFieldFirst) << c.key;
    }
}

TEST(FieldDatabase, AnEntryStoredInADatabaseWithTwoByteOrderMarksIsFoundAgain) {
    TempDir dir;
    ProgramFolderScope program(dir.path().string());
    WriteFile(dir.file("kivo.db"), "\xEF\xBB\xBF\xEF\xBB\xBF[kivo_db]\r\n1=NP-\r\n");
    bool t = false, i = false, f = true;
    EXPECT_TRUE(LookupFieldDatabase(1, t, i, f));
    ASSERT_TRUE(StoreFieldDatabase(2, true, true, false));
    EXPECT_TRUE(LookupFieldDatabase(2, t, i, f));
    EXPECT_TRUE(t && i && !f);
    EXPECT_EQ(ReadFile(dir.file("kivo.db")), "[kivo_db]\r\n1=NP-\r\n2=TIB\r\n");
}

// --- the thread, with a stand-in frame server -------------------------------------

class Messages : public AnalyzerNotify {
public:
    // Called on the scanning threads, several at once in some tests, hence the lock. Progress is
    // kept out of codes so that the tests can compare the whole list exactly; slots still records
    // it, so the slot check covers each message.
    void PostAnalyzerMessage(int code, int slot) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (code != AnalyzerProgress) codes.push_back(code);
        slots.push_back(slot);
    }
    std::mutex mutex;
    std::vector<int> codes;  // finished and failed, in order
    std::vector<int> slots;
};

// Gives each test one movie, one job and a scripted frame server. A test changes the job or the
// two line strings before it calls AnalyzeThread. The defaults describe frames that move and are
// not combed, hence a progressive movie.
class AnalyzeThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolderForTesting(program.path().string());
        SetScanFrameServer(&server);
        WriteFile(out.file("movie.avi"), Movie(5));
        job.analyzerSlot = 4;
        job.movieSlot = 2;
        job.moviePath = out.file("movie.avi");
        job.workFolder = out.path().string() + "/";
        job.frameCount = 2500;
        job.notifyWindow = &messages;
        job.useDatabase = true;
        key = Key(job.moviePath);
    }
    // Both settings outlive the fixture, and the frame server pointer refers to a member of it or
    // to a test's local object, so they must be reset before the next test runs.
    void TearDown() override {
        SetScanFrameServer(nullptr);
        SetProgramFolderForTesting("");
    }
    std::string Database() { return ReadFile(program.file("kivo.db")); }

    TempDir program, out;
    std::string combLine = "false-true";
    std::string fieldLine = "2.0-1.0";
    // The callback reads the strings at each call, so a test can change them after the fixture is
    // built. They are declared above the server and therefore outlive it.
    ScriptedFrameServer server{[this](const framesrv::ScanScript& s, uint32_t) {
        return s.fieldOrderPass ? fieldLine : combLine;
    }};
    Messages messages;
    TThreadParams job;
    std::string key;  // the movie's fingerprint in kivo.db
};

// Nothing is combed here, so the field order pass is skipped and top field first keeps its start
// value, True. After a successful scan neither the script nor the log remains.
TEST_F(AnalyzeThreadTest, ScansStoresAndReports) {
    job.telecined = job.interlaced = true;  // the thread starts from False, False, True
    job.topFieldFirst = false;
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_FALSE(job.failed);
    EXPECT_FALSE(job.telecined);
    EXPECT_FALSE(job.interlaced);
    EXPECT_TRUE(job.topFieldFirst);
    EXPECT_EQ(Database(), "[kivo_db]\r\n" + key + "=NP-\r\n");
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
            // The first frame of each group is combed and still, the other four are combed and
            // moving. All groups read alike, so both shares are 100 %.
            return s.fieldOrderPass ? "1.0-2.0" : (e % 5 == 0 ? "true-false" : "true-true");
        },
        250);
    SetScanFrameServer(&moving4);
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_TRUE(job.telecined);
    EXPECT_TRUE(job.interlaced);
    EXPECT_FALSE(job.topFieldFirst);
    EXPECT_EQ(Database(), "[kivo_db]\r\n" + key + "=TIB\r\n");
}

TEST_F(AnalyzeThreadTest, ADatabaseHitSkipsTheScanUnlessRescanning) {
    WriteFile(program.file("kivo.db"), "[kivo_db]\r\n" + key + "=TIB\r\n");
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_EQ(server.opens, 0);
    EXPECT_TRUE(job.telecined);
    EXPECT_TRUE(job.interlaced);
    EXPECT_FALSE(job.topFieldFirst);
    EXPECT_EQ(Database(), "[kivo_db]\r\n" + key + "=TIB\r\n");

    // Rescan: scans whatever the database holds and overwrites the entry.
    job.useDatabase = false;
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_EQ(server.opens, 1);
    EXPECT_EQ(Database(), "[kivo_db]\r\n" + key + "=NP-\r\n");

    // Reload of a movie without an entry scans it and stores the result.
    job.useDatabase = true;
    // Same path, new contents: the fingerprint goes from 5 ^ 8 = 13 to 6 ^ 8 = 14, so the old
    // entry no longer matches. The member key was computed in SetUp and still names the old entry,
    // which must survive beside the new one.
    WriteFile(job.moviePath, Movie(6));
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_EQ(server.opens, 2);
    EXPECT_EQ(Database(), "[kivo_db]\r\n" + key + "=NP-\r\n" + Key(job.moviePath) + "=NP-\r\n");
}

TEST_F(AnalyzeThreadTest, AFailedScanReportsFailedThenFinishedAndStoresNothing) {
    combLine = "nonsense";
    EXPECT_EQ(AnalyzeThread(job), 0);
    EXPECT_TRUE(job.failed);
    EXPECT_EQ(messages.codes, (std::vector<int>{AnalyzerFailed, AnalyzerFinished}));
    EXPECT_FALSE(fs::exists(program.file("kivo.db")));
    // The log of the failing pass stays for the user to look at.
    EXPECT_TRUE(fs::exists(out.file("movie_scan.log")));
    // It is named in the box shown before the log's codec hint.
    EXPECT_EQ(job.failureText, "Error reading " + out.file("movie_scan.log"));
}

TEST_F(AnalyzeThreadTest, AnOpenFailureHandsItsTextOver) {
    SetScanFrameServer(nullptr);  // the real frame server: movie.avi is no movie
    EXPECT_EQ(AnalyzeThread(job), 0);
    EXPECT_EQ(job.failureText, out.file("movie_scan.avs") + " couldn't be read");
    EXPECT_EQ(messages.codes, (std::vector<int>{AnalyzerFailed, AnalyzerFinished}));
}

TEST_F(AnalyzeThreadTest, AnAbortedScanLeavesNoVerdictAndNoFailure) {
    // The flag is set from inside the frame pull. An abort returns 0 like a failure but posts no
    // AnalyzerFailed.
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
    // Five combed and moving frames per group are interlaced but not telecined, because only
    // groups with 3 or 4 moving frames count as telecine.
    combLine = "true-true";
    EXPECT_EQ(AnalyzeThread(job), 1);
    EXPECT_FALSE(job.failed);
    EXPECT_TRUE(job.interlaced);
    EXPECT_EQ(messages.codes, std::vector<int>{AnalyzerFinished});
}

// All jobs store into the one kivo.db, so each store must add its entry without losing those that
// other threads put there meanwhile. The movie names differ, which keeps the scan files apart.
TEST_F(AnalyzeThreadTest, TenJobsAtOnceKeepEveryEntry) {
    std::vector<std::unique_ptr<TThreadParams>> jobs;
    std::vector<std::thread> threads;
    for (int k = 1; k <= 10; ++k) {
        auto j = std::make_unique<TThreadParams>();
        const std::string movie = out.file("m" + std::to_string(k) + ".avi");
        WriteFile(movie, Movie(k));
        j->analyzerSlot = k;
        j->movieSlot = k;
        j->moviePath = movie;
        j->workFolder = job.workFolder;
        j->frameCount = 2500;
        j->notifyWindow = &messages;
        jobs.push_back(std::move(j));
    }
    // The raw pointer is captured by value. The jobs vector owns the objects and must stay alive
    // until the joins below.
    for (auto& j : jobs) threads.emplace_back([p = j.get()] { AnalyzeThread(*p); });
    for (auto& t : threads) t.join();
    IniFile db(program.file("kivo.db"));
    // Movie(8) gives 8 ^ 8 = 0, and key 0 is stored like any other.
    for (auto& j : jobs) EXPECT_EQ(db.ReadString("kivo_db", Key(j->moviePath), "---"), "NP-") << j->moviePath;
    EXPECT_EQ(std::count(messages.codes.begin(), messages.codes.end(), AnalyzerFinished), 10);
}

TEST_F(AnalyzeThreadTest, TwoMoviesOfOneNameAreScannedOneAfterTheOther) {
    // Same file name, different folders: the scan files would be shared.
    fs::create_directories(out.file("a"));
    fs::create_directories(out.file("b"));
    WriteFile(out.file("a/clip.avi"), Movie(1));
    WriteFile(out.file("b/clip.avi"), Movie(2));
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
    // The two movies have different verdicts, so if their scans shared the script or the log at
    // the same time, one of them could show the other's result.
    EXPECT_TRUE(a.interlaced);
    EXPECT_TRUE(a.topFieldFirst);
    EXPECT_FALSE(b.interlaced);
    EXPECT_FALSE(a.failed || b.failed);
    IniFile db(program.file("kivo.db"));
    EXPECT_EQ(db.ReadString("kivo_db", Key(a.moviePath), "---"), "NIT");
    EXPECT_EQ(db.ReadString("kivo_db", Key(b.moviePath), "---"), "NP-");
}

// Each post queues one message and calls the wake-up once. Take hands messages out first in, first
// out and returns false once the queue is empty; the code travels in wParam, the slot in lParam.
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
    // The sleep keeps the old call open long enough for the main thread to reach
    // SetWakeUp(nullptr) while it is still running.
    box.SetWakeUp([&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        done = true;
    });
    std::thread poster([&] { box.PostAnalyzerMessage(AnalyzerFinished, 1); });
    while (!inside) std::this_thread::yield();
    box.SetWakeUp(nullptr);
    // Setting done is the last step of the old call, so seeing it here shows that SetWakeUp
    // waited.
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
