#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "analysis/analysis_thread.h"
#include "analysis/field_database.h"
#include "analysis/field_scan.h"
#include "jobs/movie_probe.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "support/field_clips.h"
#include "support/fixtures.h"
#include "support/small_disk.h"
#include "support/unstreamable_clips.h"
#include "scripted_frame_server.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::ProgramFolderScope;
using test::WriteFile;

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\r\n";
    return text;
}

// --- the parsers ----------------------------------------------------------------

struct CombCase {
    const char* name;
    std::string log;
    // result is the parser's return value. It is false when no group of the log counted, even
    // though each line could be read.
    bool result, telecined, interlaced;
};

std::string Repeat(const std::string& group, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += group;
    return s;
}

// A line reads combed-moving. This group has 2 combed frames (the first two) and 4 moving ones
// (all but the last). The next two groups have 5 moving frames with 5 and 0 combed; the still
// group has 5 combed but only 2 moving.
const std::string kTelecineGroup = Lines({"true-true", "true-true", "false-true", "false-true", "false-false"});
const std::string kInterlacedGroup = Lines({"true-true", "true-true", "true-true", "true-true", "true-true"});
const std::string kProgressiveGroup = Lines({"false-true", "false-true", "false-true", "false-true", "false-true"});
const std::string kStillGroup = Lines({"true-true", "true-true", "true-false", "true-false", "true-false"});

// A group with fewer than 3 moving frames is ignored. Of the others, 3 or 4 moving frames make a
// telecine group and more than 2 combed frames an interlaced one, so one group can be both. The
// shares are taken over the counted groups only: 12 of 20 (60 %) is enough for telecined but not
// for interlaced, which passes at 13 of 20 (65 %).
TEST(ParseCombLog, CountsGroupsOfFiveAgainstTheThresholds) {
    const CombCase cases[] = {
        {"telecine group: combed 2, moving 4", kTelecineGroup, true, true, false},
        {"five combed moving frames", kInterlacedGroup, true, false, true},
        {"moving 2 is ignored whatever its combing", kStillGroup, false, false, false},
        {"11 of 20 telecine (55 %)", Repeat(kTelecineGroup, 11) + Repeat(kProgressiveGroup, 9), true, false, false},
        {"12 of 20 telecine (60 %)", Repeat(kTelecineGroup, 12) + Repeat(kProgressiveGroup, 8), true, true, false},
        {"12 of 20 interlaced (60 %)", Repeat(kInterlacedGroup, 12) + Repeat(kProgressiveGroup, 8), true, false, false},
        {"13 of 20 interlaced", Repeat(kInterlacedGroup, 13) + Repeat(kProgressiveGroup, 7), true, false, true},
        {"ignored groups do not count", Repeat(kStillGroup, 30) + kTelecineGroup, true, true, false},
        {"a last group of only 3 lines counts", Lines({"true-true", "true-true", "true-true"}), true, true, true},
        {"moving 3 is a telecine group", Lines({"false-true", "false-true", "false-true", "false-false", "false-false"}), true, true, false},
        {"LF line ends", "false-true\nfalse-true\nfalse-true\nfalse-true\nfalse-true\n", true, false, false},
        {"case matters: True is not true", Lines({"True-True", "TRUE-TRUE", "true-True", "x-true", "-"}), false, false, false},
        {"empty log", "", false, false, false},
    };
    TempDir dir;
    for (const CombCase& c : cases) {
        WriteFile(dir.file("c.log"), c.log);
        // Starting from the opposite values shows that the parser writes both flags itself, also
        // when it returns false for a log without counted groups.
        bool telecined = !c.telecined;
        bool interlaced = !c.interlaced;
        EXPECT_EQ(ParseCombLog(dir.file("c.log"), telecined, interlaced), c.result) << c.name;
        EXPECT_EQ(telecined, c.telecined) << c.name;
        EXPECT_EQ(interlaced, c.interlaced) << c.name;
    }
}

// One bad line rejects the whole log, even after a complete group; an empty line is bad too, as it
// has no dash. With both flags starting true, a verdict written too early would show: the telecine
// group would clear interlaced, the interlaced group telecined.
TEST(ParseCombLog, ALineWithoutDashOrAMissingLogLeavesTheFlags) {
    TempDir dir;
    for (const std::string& log : {kTelecineGroup + Lines({"truetrue"}), kInterlacedGroup + "\r\n"}) {
        WriteFile(dir.file("c.log"), log);
        bool telecined = true, interlaced = true;
        EXPECT_FALSE(ParseCombLog(dir.file("c.log"), telecined, interlaced));
        EXPECT_TRUE(telecined);
        EXPECT_TRUE(interlaced);
    }
    bool telecined = true, interlaced = false;
    EXPECT_FALSE(ParseCombLog(dir.file("none.log"), telecined, interlaced));
    EXPECT_TRUE(telecined);
    EXPECT_FALSE(interlaced);
}

// Each line is a vote: diffa greater speaks for top field first, diffa smaller for bottom, equal
// values for neither. Top needs a strict majority, so 1 to 1 and 0 to 0 both give bottom. The
// first case guards the comparison itself: as texts, "9.5" would sort after "10.25". A failed
// parse leaves the flag as it was.
TEST(ParseFieldOrderLog, ComparesTheDifferencesAsNumbers) {
    struct Case {
        const char* name;
        std::string log;
        bool result;
        bool topFieldFirst;  // expected, from a start value of the opposite where it changes
        bool start;
    };
    const Case cases[] = {
        {"9.5 < 10.25 as numbers, not texts", Lines({"9.5-10.25"}), true, false, true},
        {"10.25 > 9.5", Lines({"10.25-9.5"}), true, true, false},
        {"equal values count for nothing", Lines({"7.0-7.0", "7.0-7.0", "10.25-9.5"}), true, true, false},
        {"more diffa greater", Lines({"3.1-2.0", "4.0-1.5", "1.0-2.0"}), true, true, false},
        {"more diffa smaller", Lines({"1.0-3.1", "1.5-4.0", "2.0-1.0"}), true, false, true},
        {"a tie is bottom field first", Lines({"1.0-2.0", "2.0-1.0"}), true, false, true},
        {"an empty log is bottom field first", "", true, false, true},
        {"a line without dash", Lines({"10.25-9.5", "10.25"}), false, true, true},
        {"a part that is no number", Lines({"10.25-9.5", "abc-1.0"}), false, true, true},
        {"the frame server's output", Lines({"0.000000-0.000000", "12.500000-3.250000"}), true, true, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir.file("f.log"), c.log);
        bool tff = c.start;
        EXPECT_EQ(ParseFieldOrderLog(dir.file("f.log"), tff), c.result) << c.name;
        EXPECT_EQ(tff, c.topFieldFirst) << c.name;
    }
    bool tff = true;
    EXPECT_FALSE(ParseFieldOrderLog(dir.file("none.log"), tff));
    EXPECT_TRUE(tff);
}

// --- the script ------------------------------------------------------------------

TEST(WriteScanScript, WritesBothPassesWithTheSamplingInterval) {
    TempDir dir;
    ProgramFolderScope program("/opt/kivo");
    ASSERT_TRUE(WriteScanScript("/films/clip.avi", 10000, dir.file("clip_scan.avs"), false, "/out/clip_scan.log"));
    // The whole text is compared because the order of the lines matters. In AviSynth the last
    // FrameEvaluate runs first for each frame: diff is computed, IsMoving turns it into b,
    // IsCombedTIVTC sets a, and only then does WriteFile log a, the dash and b. With 10000 frames
    // the interval is 10000 / 50 = 200.
    EXPECT_EQ(ReadFile(dir.file("clip_scan.avs")),
              Lines({"loadplugin(\"/opt/kivo/avisynth plugins/tivtc.dll\")",
                     "AVISOURCE(\"/films/clip.avi\",audio=false).converttoyv12",
                     "file=\"/out/clip_scan.log\"",
                     "global unused_ = blankclip(pixel_type=\"yv12\", length=10).TFM()",
                     "global sep=\"-\"",
                     "function IsMoving(){",
                     "global b = (diff < 1.0) ? false : true",
                     "}",
                     "c = SelectRangeEvery(every=200,length=5)",
                     "global clip = c",
                     "c = WriteFile(c, file, \"a\", \"sep\", \"b\")",
                     "c = FrameEvaluate(c, \"global a = IsCombedTIVTC(clip, cthresh=9)\")",
                     "c = FrameEvaluate(c, \"IsMoving\")",
                     "c = FrameEvaluate(c,\"global diff = 0.50*YDifferenceFromPrevious(clip) + "
                     "0.25*UDifferenceFromPrevious(clip) + 0.25*VDifferenceFromPrevious(clip)\")",
                     "crop(c,0,0,16,16)"}));
    ASSERT_TRUE(WriteScanScript("/films/clip.avi", 10000, dir.file("clip_scan.avs"), true, "/out/clip_scan.log"));
    // This pass samples ten times more sparsely, every 2000 frames. Splitting frames into fields
    // doubles the frame count, so d is looped twice to give c one frame for each field. diffa
    // measures the movement with the bottom field first, diffb with the top field first; the wrong
    // order jumps back and forth and gives the larger difference.
    EXPECT_EQ(ReadFile(dir.file("clip_scan.avs")),
              Lines({"loadplugin(\"/opt/kivo/avisynth plugins/tivtc.dll\")",
                     "AVISOURCE(\"/films/clip.avi\",audio=false).converttoyv12",
                     "file=\"/out/clip_scan.log\"",
                     "global unused_ = blankclip(pixel_type=\"yv12\", length=10).TFM()",
                     "global sep=\"-\"",
                     "d = SelectRangeEvery(every=2000,length=5)",
                     "global abff = d.assumebff().separatefields()",
                     "global atff = d.assumetff().separatefields()",
                     "c = d.loop(2)",
                     "c = WriteFile(c, file, \"diffa\", \"sep\", \"diffb\")",
                     "c = FrameEvaluate(c,\"global diffa = 0.50*YDifferenceFromPrevious(abff) + "
                     "0.25*UDifferenceFromPrevious(abff) + 0.25*VDifferenceFromPrevious(abff)\")",
                     "c = FrameEvaluate(c,\"global diffb = 0.50*YDifferenceFromPrevious(atff) + "
                     "0.25*UDifferenceFromPrevious(atff) + 0.25*VDifferenceFromPrevious(atff)\")",
                     "crop(c,0,0,16,16)"}));
}

// The field order interval is ten times the finished combing interval, not a fifth of the frame
// count: 2549 / 50 is rounded down to 50 and gives 500, where 2549 / 5 would give 509. At the
// largest count the result, 858993450, still fits in 32 bits.
TEST(WriteScanScript, IntervalIsAFiftiethButAtLeastFifty) {
    TempDir dir;
    struct Case { uint32_t frames; const char* combing; const char* fieldOrder; };
    const Case cases[] = {{1, "every=50,", "every=500,"},
                          {1000, "every=50,", "every=500,"},
                          {2549, "every=50,", "every=500,"},
                          {10000, "every=200,", "every=2000,"},
                          {4294967295u, "every=85899345,", "every=858993450,"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteScanScript("/m.avi", c.frames, dir.file("s.avs"), false, "/m.log"));
        EXPECT_NE(ReadFile(dir.file("s.avs")).find(c.combing), std::string::npos) << c.frames;
        ASSERT_TRUE(WriteScanScript("/m.avi", c.frames, dir.file("s.avs"), true, "/m.log"));
        EXPECT_NE(ReadFile(dir.file("s.avs")).find(c.fieldOrder), std::string::npos) << c.frames;
    }
    // A count of 0 is refused before the script file is created.
    EXPECT_FALSE(WriteScanScript("/m.avi", 0, dir.file("zero.avs"), false, "/m.log"));
    EXPECT_FALSE(fs::exists(dir.file("zero.avs")));
    EXPECT_FALSE(WriteScanScript("/m.avi", 100, dir.file("no/such/folder/s.avs"), false, "/m.log"));
}

// --- the scan on real clips ----------------------------------------------------

struct ScanResult {
    bool ok;
    bool telecined, interlaced, topFieldFirst;
    std::vector<int> progress;
    bool noMotion;
};

// Records the job's messages as the window would receive them.
class Recorder : public AnalyzerNotify {
public:
    explicit Recorder(TThreadParams* job = nullptr) : job_(job) {}
    void PostAnalyzerMessage(int code, int slot) override {
        std::lock_guard<std::mutex> lock(mutex_);
        codes.push_back(code);
        slots.push_back(slot);
        // The message carries only a code and a slot, so the percentage is read from the job at
        // the moment the message arrives.
        if (code == AnalyzerProgress && job_) progress.push_back(job_->progress);
    }
    std::mutex mutex_;
    std::vector<int> codes, slots, progress;
    TThreadParams* job_;
};

// notifyWindow is left untouched, so a test that wants messages has to set it. The frame count is
// the caller's claim, which need not match what the movie really holds.
void FillJob(TThreadParams& job, const std::string& movie, uint32_t frames, const std::string& folder) {
    job.analyzerSlot = 3;
    job.movieSlot = 2;
    job.moviePath = movie;
    job.frameCount = frames;
    job.workFolder = folder + "/";
}

ScanResult Scan(const std::string& movie, uint32_t frames) {
    TempDir dir;
    TThreadParams job;
    FillJob(job, movie, frames, dir.path().string());
    Recorder recorder(&job);
    job.notifyWindow = &recorder;
    job.telecined = false;
    job.interlaced = false;
    job.topFieldFirst = true;
    ScanResult r{ScanMovie(job), job.telecined, job.interlaced, job.topFieldFirst, recorder.progress, job.noMotion};
    // A completed scan leaves no file behind.
    if (r.ok) {
        EXPECT_TRUE(fs::is_empty(dir.path())) << movie;
    }
    return r;
}

struct VerdictCase {
    const char* name;
    std::string movie;
    uint32_t frames;
    bool telecined, interlaced, topFieldFirst;
};

// Scans the case's movie and checks the verdict.
ScanResult ExpectVerdict(const VerdictCase& c) {
    const ScanResult r = Scan(c.movie, c.frames);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.telecined, c.telecined) << c.name;
    EXPECT_EQ(r.interlaced, c.interlaced) << c.name;
    EXPECT_EQ(r.topFieldFirst, c.topFieldFirst) << c.name;
    return r;
}

// At the smallest interval, 50, a count of 150 samples frames 0 to 4, 50 to 54 and 100 to 104,
// which makes three groups; 180 frames make four.
TEST(ScanMovie, GivesTheRightVerdictForEachKindOfClip) {
    const VerdictCase cases[] = {
        {"progressive 25p", test::Progressive25Clip(), 150, false, false, true},
        // Its last frame is sampled: a count past its last picture failed the scan.
        {"progressive 25p WMV with sound", test::ProgressiveWmvWithSoundClip(), 100, false, false, true},
        {"interlaced top field first", test::InterlacedClip(true), 150, false, true, true},
        {"interlaced bottom field first", test::InterlacedClip(false), 150, false, true, false},
        {"telecined 29.97", test::TelecinedClip(), 180, true, false, true},
        {"interlaced MPEG-2 program stream", test::InterlacedMpegClip(), 150, false, true, true},
        {"the same with a timestamp jump", test::InterlacedMpegClipWithABreak(), 300, false, true, true},
    };
    for (const VerdictCase& c : cases) {
        const ScanResult r = ExpectVerdict(c);
        // Progress restarts at 0 in each pass and never reaches 100.
        ASSERT_FALSE(r.progress.empty()) << c.name;
        EXPECT_EQ(r.progress.front(), 0) << c.name;
        EXPECT_EQ(std::count(r.progress.begin(), r.progress.end(), 100), 0) << c.name;
        const bool twoPasses = c.interlaced;
        // Each pass is expected to report 0 at least twice, so an interlaced movie with its second
        // pass shows at least four zeros.
        EXPECT_EQ(std::count(r.progress.begin(), r.progress.end(), 0) >= (twoPasses ? 4 : 2), true) << c.name;
    }
}

TEST(ScanMovie, GrainAndFineDetailAreNoCombing) {
    // Grain, fine detail and the codecs' noise make pixels that stand out of
    // the lines above and below in every picture of such material; counted
    // as combing, the progressive and telecined movies were judged
    // interlaced. Combing that moving fields make must still be found in it.
    const std::vector<std::string> xvidQ4 = {"-c:v", "mpeg4", "-q:v", "4", "-vtag", "XVID"};
    const VerdictCase cases[] = {
        {"progressive 25p pan, MPEG-4 at q 4",
         test::GrainyPanClip("field_grainy_pan25.avi", "25", 720, 576, "null", xvidQ4), 100, false, false, true},
        {"progressive 25p slow zoom, WMV2",
         test::SlowZoomClip("field_slow_zoom25.wmv", {"-c:v", "wmv2", "-b:v", "1500k"}), 100, false, false, true},
        {"telecined 29.97 pan, MPEG-4 with B-frames",
         test::GrainyPanClip("field_grainy_pan_telecined.avi", "24000/1001", 720, 480, "telecine=pattern=23",
                             {"-c:v", "mpeg4", "-q:v", "4", "-bf", "2", "-vtag", "XVID"}),
         120, true, false, true},
        // Coarse steps of the codec's dark blocks alternate lines within a block.
        {"dark progressive 25p pan, WMV2",
         test::MakeClip("field_dark_pan25.wmv",
                        {"-f", "lavfi", "-i",
                         test::DetailedStillGraph("25") +
                             ",crop=w=720:h=576:x='(iw-720)/2*(1+sin(t/2))':y=100,gblur=sigma=0.8,"
                             "lutyuv=y='16+(val-16)*40/219',noise=alls=4:allf=t",
                         "-t", "5", "-c:v", "wmv2", "-b:v", "3000k", "-an"}),
         125, false, false, true},
        {"interlaced bottom field first pan, MPEG-2 at a DVD rate",
         test::GrainyPanClip("field_grainy_pan_bff.mpg", "50", 720, 576, "interlace=scan=bff",
                             {"-c:v", "mpeg2video", "-b:v", "6000k", "-maxrate", "8000k", "-bufsize", "1835k",
                              "-flags", "+ildct+ilme", "-top", "0", "-f", "vob"}),
         100, false, true, false},
    };
    for (const VerdictCase& c : cases) ExpectVerdict(c);
}

TEST(ScanMovie, RightOnFootageOfLowLightLittleMotionAndStillScenes) {
    // Each kind in both field orders where it has them, the containers and
    // the two rates taken in turn. Judged by absolute levels, a night scene
    // came out progressive (or failed), an interview failed for want of
    // motion, an NTSC movie's first still-looking group leant telecined, and a
    // movie that starts on a still shot was coded bottom field first.
    using test::FieldContainer;
    using test::FieldKind;
    struct Case {
        FieldKind kind;
        bool topFieldFirst;
        FieldContainer container;
        bool ntsc;
    };
    const Case cases[] = {
        {FieldKind::Interlaced, true, FieldContainer::MpegPs, true},
        {FieldKind::Dark, true, FieldContainer::Avi, false},
        {FieldKind::Dark, false, FieldContainer::MpegPs, true},
        {FieldKind::DarkProgressive, true, FieldContainer::Wmv, false},
        {FieldKind::TalkingHead, true, FieldContainer::Wmv, true},
        {FieldKind::TalkingHead, false, FieldContainer::MpegPs, false},
        {FieldKind::TalkingHeadProgressive, true, FieldContainer::Avi, true},
        {FieldKind::StillThenMotion, true, FieldContainer::Avi, true},
        {FieldKind::StillThenMotion, false, FieldContainer::Wmv, false},
    };
    for (const Case& c : cases) {
        const std::string movie = test::FieldKindClip(c.kind, c.topFieldFirst, c.container, c.ntsc);
        aviRec rec;
        ASSERT_TRUE(ProbeMovie(movie, rec, ProbeVideo)) << movie;
        const bool interlaced = test::KindIsInterlaced(c.kind);
        ExpectVerdict({movie.c_str(), movie, rec.frameCount, false, interlaced, !interlaced || c.topFieldFirst});
    }
}

TEST(ScanMovie, GrainOnAStillShotDoesNotOutvoteTheMotionAfterIt) {
    // MPEG-2 keeps the grain of the still part: each of its pictures changed
    // as much as a movement does, uncombed, and its runs voted progressive
    // three to one.
    for (const bool tff : {true, false}) {
        const std::string movie = test::GrainyStillThenMotionClip(tff, "mpg", test::InterlacedMpeg2Coding(tff));
        aviRec rec;
        ASSERT_TRUE(ProbeMovie(movie, rec, ProbeVideo)) << movie;
        ExpectVerdict({movie.c_str(), movie, rec.frameCount, false, true, tff});
    }
}

TEST(ScanMovie, AMovieWithoutMotionIsProgressiveWithoutAnError) {
    // Without motion the fields cannot be judged, and a picture without
    // motion shows no combing: coded progressive, it looks as it should. The
    // scan failed for them, and the user saw an error for a normal movie.
    const std::string pal = "720x576";
    const std::vector<std::string> xvid = {"-c:v", "mpeg4", "-q:v", "3", "-vtag", "XVID"};
    const std::vector<std::string> wmv = {"-c:v", "wmv2", "-b:v", "5000k"};
    const std::vector<std::string> mpegBff = {"-c:v",        "mpeg2video", "-b:v", "6000k", "-flags",
                                              "+ildct+ilme", "-top",       "0",    "-f",    "vob"};
    struct Case {
        const char* name;
        std::string movie;
        bool topFieldFirst;  // the order the stream declares stands
        bool noMotion;
    };
    const Case cases[] = {
        {"still picture, MPEG-4 AVI",
         test::MotionlessClip("field_still_25.avi", test::StillPictureGraph(pal, "25"), xvid), true, true},
        {"still picture, WMV2", test::MotionlessClip("field_still_25.wmv", test::StillPictureGraph(pal, "25"), wmv),
         true, true},
        {"still picture coded interlaced bottom field first, MPEG-2",
         test::MotionlessClip("field_still_bff_25.mpg", test::StillPictureGraph(pal, "25"), mpegBff), false, true},
        {"slide show at 29.97, WMV2",
         test::MotionlessClip("field_slides_2997.wmv", test::SlideShowGraph("720x480", "30000/1001"), wmv), true, true},
        // Grain moves: the scan measures it, and finds no combing in it.
        {"still photograph with film grain, MPEG-2",
         test::MotionlessClip("field_still_grain_25.mpg",
                              test::StillPictureGraph(pal, "25") + ",noise=alls=14:allf=t+u",
                              {"-c:v", "mpeg2video", "-b:v", "6000k", "-f", "vob"}),
         true, false},
    };
    for (const Case& c : cases) {
        aviRec rec;
        ASSERT_TRUE(ProbeMovie(c.movie, rec, ProbeVideo)) << c.name;
        const ScanResult r = ExpectVerdict({c.name, c.movie, rec.frameCount, false, false, c.topFieldFirst});
        EXPECT_EQ(r.noMotion, c.noMotion) << c.name;
    }
}

TEST(ScanMovie, HardTelecineIsTelecinedHoweverTheFilmIsCoded) {
    // 3:2 pulldown as NTSC film is stored and captured. Interlaced DCT
    // quantises field by field and leaves a few combed cells in the clean
    // frames beside the woven pair, so groups counted three combed frames of
    // five and the movie came out interlaced or progressive; wmv2 starved at
    // 4 Mbit/s smears the combing of a fine zoom's woven frames away.
    using test::FieldContainer;
    using test::PulldownClip;
    using test::PulldownCoding;
    struct Case {
        const char* name;
        std::string movie;
    };
    const Case cases[] = {
        {"grainy, MPEG-2 with interlaced DCT",
         PulldownClip("pulldown32_grainy.mpg", test::kGrainyFilm, PulldownCoding(FieldContainer::MpegPs))},
        {"grainy, bottom field first, MPEG-2 with interlaced DCT",
         PulldownClip("pulldown32_grainy_bff.mpg", test::kGrainyFilm, PulldownCoding(FieldContainer::MpegPs, false),
                      false)},
        {"dark, MPEG-4 with interlaced DCT",
         PulldownClip("pulldown32_dark.avi", test::kDarkFilm, PulldownCoding(FieldContainer::Avi))},
        {"dark, bottom field first, MPEG-4 with interlaced DCT",
         PulldownClip("pulldown32_dark_bff.avi", test::kDarkFilm, PulldownCoding(FieldContainer::Avi, false), false)},
        {"grainy, wmv2 at 4 Mbit/s",
         PulldownClip("pulldown32_grainy.wmv", test::kGrainyFilm, PulldownCoding(FieldContainer::Wmv))},
        // Judged interlaced, bottom field first.
        {"heavy grain, bottom field first, wmv2 at 4 Mbit/s",
         PulldownClip("pulldown32_heavygrain_bff.wmv", test::kHeavyGrainFilm, PulldownCoding(FieldContainer::Wmv),
                      false)},
        {"fractal zoom, wmv2 at 4 Mbit/s",
         PulldownClip("pulldown32_zoom.wmv", test::kZoomFilm, PulldownCoding(FieldContainer::Wmv))},
    };
    for (const Case& c : cases) {
        aviRec rec;
        ASSERT_TRUE(ProbeMovie(c.movie, rec, ProbeVideo)) << c.movie;
        ExpectVerdict({c.name, c.movie, rec.frameCount, true, false, true});
    }
}

// Scans with the stand-in frame server, whose log line for output frame e
// of a script comes from `line`; 25 frames in every pass.
struct ScriptedScan {
    explicit ScriptedScan(test::ScriptedFrameServer::LineFor line) : server(std::move(line), 25) {
        SetScanFrameServer(&server);
    }
    ~ScriptedScan() { SetScanFrameServer(nullptr); }
    bool Run(uint32_t frames) {
        FillJob(job, dir.file("movie.mpg"), frames, dir.path().string());
        return ScanMovie(job);
    }
    test::ScriptedFrameServer server;
    TempDir dir;
    TThreadParams job;
};

TEST(ScanMovie, TheFieldOrderComesFromRunsThatMoved) {
    // Five runs: the first a still shot (not counted), the others combed in
    // motion. In the field-order pass, the still run's lines lean top first
    // and would decide by number; of the moving runs, run 1 says bottom
    // first and run 2 says nothing.
    ScriptedScan scan([](const framesrv::ScanScript& s, uint32_t e) -> std::string {
        if (!s.fieldOrderPass) return e < 5 ? "false-false" : "true-true";
        if (e < 10) return "9.0-5.0";
        return e < 15 ? "5.0-9.0" : "5.0-5.0";
    });
    ASSERT_TRUE(scan.Run(1000));
    EXPECT_TRUE(scan.job.interlaced);
    EXPECT_FALSE(scan.job.topFieldFirst);
    // The field-order pass samples runs of the combing pass, whose log it is
    // read against: every fifth one first (here only the still run 0, no
    // evidence), then all of them.
    std::vector<std::pair<bool, uint32_t>> passes;
    for (const auto& script : scan.server.scripts) passes.emplace_back(script.fieldOrderPass, script.every);
    EXPECT_EQ(passes, (std::vector<std::pair<bool, uint32_t>>{{false, 50}, {true, 250}, {true, 50}}));
}

TEST(ScanMovie, WithoutEvidenceTheDeclaredFieldOrderStands) {
    // Every moving line ties: the stream's own order, and only without one
    // bottom field first.
    for (const int declared : {1, 0, -1}) {
        ScriptedScan scan([](const framesrv::ScanScript& s, uint32_t) -> std::string {
            return s.fieldOrderPass ? "7.0-7.0" : "true-true";
        });
        scan.server.declaredTopFieldFirst = declared;
        ASSERT_TRUE(scan.Run(1000)) << declared;
        EXPECT_EQ(scan.job.topFieldFirst, declared == 1) << declared;
    }
}

TEST(ScanMovie, TooFewMovingRunsSampleTheMovieMoreDensely) {
    // An interview: at one run in 50 frames nothing moves; at one in 10 the
    // head's runs move and comb. Without any moving run, a still movie.
    for (const bool movesWhenDense : {true, false}) {
        ScriptedScan scan([&](const framesrv::ScanScript& s, uint32_t) -> std::string {
            if (s.fieldOrderPass) return "9.0-5.0";
            return movesWhenDense && s.every == 10 ? "true-true" : "false-false";
        });
        EXPECT_TRUE(scan.Run(1000));
        EXPECT_EQ(scan.job.noMotion, !movesWhenDense);
        std::vector<uint32_t> intervals;
        for (const auto& script : scan.server.scripts)
            if (!script.fieldOrderPass) intervals.push_back(script.every);
        EXPECT_EQ(intervals, (std::vector<uint32_t>{50, 10})) << movesWhenDense;
        if (movesWhenDense) {
            EXPECT_TRUE(scan.job.interlaced);
            EXPECT_TRUE(scan.job.topFieldFirst);
        }
    }
}

TEST(ScanMovie, WithoutMotionTheStreamsOrderStandsAndNoFieldOrderPassRuns) {
    // Combed but never moving lines (a still's noise) are no evidence either.
    for (const int declared : {1, 0, -1}) {
        ScriptedScan scan([](const framesrv::ScanScript&, uint32_t) -> std::string { return "true-false"; });
        scan.server.declaredTopFieldFirst = declared;
        ASSERT_TRUE(scan.Run(1000)) << declared;
        EXPECT_TRUE(scan.job.noMotion) << declared;
        EXPECT_FALSE(scan.job.interlaced) << declared;
        EXPECT_FALSE(scan.job.telecined) << declared;
        EXPECT_EQ(scan.job.topFieldFirst, declared != 0) << declared;
        for (const auto& script : scan.server.scripts) EXPECT_FALSE(script.fieldOrderPass) << declared;
        EXPECT_TRUE(scan.job.failureText.empty());
        EXPECT_TRUE(fs::is_empty(scan.dir.path())) << declared;
    }
}

TEST(ScanMovie, FailuresLeaveTheFilesOfTheFailingPass) {
    TempDir dir;
    TThreadParams job;
    FillJob(job, dir.file("gone.avi"), 1000, dir.path().string());
    // Old scan files are removed before a scan starts.
    WriteFile(dir.file("gone_scan.log"), "true-true\r\n");
    EXPECT_FALSE(ScanMovie(job));
    EXPECT_TRUE(fs::exists(dir.file("gone_scan.avs")));
    EXPECT_FALSE(fs::exists(dir.file("gone_scan.log")));
    EXPECT_EQ(job.failureText, dir.file("gone_scan.avs") + " couldn't be read");

    // Every failure says why, in the box shown before the log's codec hint.
    TThreadParams zero;
    FillJob(zero, test::Progressive25Clip(), 0, dir.path().string());
    EXPECT_FALSE(ScanMovie(zero));
    EXPECT_FALSE(fs::exists(dir.file("field_progressive25_scan.avs")));
    EXPECT_EQ(zero.failureText, test::Progressive25Clip() + " has no frame count: its fields cannot be scanned");

    TThreadParams noFolder;
    FillJob(noFolder, test::Progressive25Clip(), 150, dir.file("missing"));
    EXPECT_FALSE(ScanMovie(noFolder));
    EXPECT_EQ(noFolder.failureText, "Error writing " + dir.file("missing") + "/field_progressive25_scan.avs");
}

TEST(ScanMovie, ABrokenLogOrAFullDiskIsNamedInTheFailureText) {
    struct Case {
        const char* name;
        test::ScriptedFrameServer::LineFor line;
    };
    const Case cases[] = {
        {"combing log", [](const framesrv::ScanScript&, uint32_t) -> std::string { return "true"; }},
        {"field-order log",
         [](const framesrv::ScanScript& s, uint32_t) -> std::string { return s.fieldOrderPass ? "x-y" : "true-true"; }},
    };
    for (const Case& c : cases) {
        ScriptedScan scan(c.line);
        EXPECT_FALSE(scan.Run(1000)) << c.name;
        EXPECT_EQ(scan.job.failureText, "Error reading " + scan.dir.file("movie_scan.log")) << c.name;
    }

    // The script cannot be written out on a full disk.
    TempDir dir;
    test::SmallDisk disk(dir.path().string(), 8);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    WriteFile(dir.file("filler"), std::string(8 * 1024, 'x'));
    TThreadParams job;
    FillJob(job, test::Progressive25Clip(), 150, dir.path().string());
    EXPECT_FALSE(ScanMovie(job));
    EXPECT_EQ(job.failureText, "Error writing " + dir.file("field_progressive25_scan.avs"));
}

TEST(ScanMovie, ATruncatedMovieFailsAtTheFirstFrameItNoLongerHolds) {
    // A 25p AVI cut at 30 %: its header still counts 150 frames, and the
    // runs from frame 50 on are gone. Measuring its last picture again and
    // again would give a verdict (telecined) for a movie never seen.
    const std::string movie = test::MakeDerivedClip(
        "field_progressive25_cut.avi", {test::Progressive25Clip()},
        [](const std::vector<std::string>& bytes) { return bytes[0].substr(0, bytes[0].size() * 3 / 10); });
    TempDir dir;
    TThreadParams job;
    FillJob(job, movie, 150, dir.path().string());
    EXPECT_FALSE(ScanMovie(job));
    const std::string script = dir.file("field_progressive25_cut_scan.avs");
    // The first run (frames 0 to 4) is whole: the pull fails at the second,
    // whose motion is measured from the frame before it.
    // The movie's frame that failed, and why, follow the script's frame.
    const std::string reason = "Error getting frame 5 from " + script + " (reading " + movie +
                               ": frame 49 cannot be decoded: the movie's pictures end at frame ";
    EXPECT_EQ(job.failureText.substr(0, reason.size()), reason);
    EXPECT_EQ(job.failureText.back(), ')') << job.failureText;
    EXPECT_TRUE(fs::exists(script));
}

// Each movie gets one step further than the one before: no video stream to get, a stream that
// can't be prepared, a codec that can't be opened. The text therefore tells which step stopped the
// scan, followed by the script's path.
TEST(ScanMovie, AMovieWhoseVideoCannotBeStreamedNamesTheStepThatFailed) {
    struct Case {
        const char* name;
        std::string movie;
        const char* text;
    };
    const Case cases[] = {
        {"sound only", test::SoundOnlyClip(), "Error Getting Stream for "},
        {"a video stream of no frames", test::NoFramesClip(), "Error preparing stream for "},
        {"an unknown codec", test::UnknownCodecClip(), "Error preparing decompression for "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TThreadParams job;
        FillJob(job, c.movie, 100, dir.path().string());
        EXPECT_FALSE(ScanMovie(job)) << c.name;
        EXPECT_EQ(job.failureText, c.text + dir.file(FileNameStem(c.movie) + "_scan.avs")) << c.name;
    }
}

TEST(ScanMovie, AbortStopsThePullWithoutAVerdict) {
    TempDir dir;
    TThreadParams job;
    FillJob(job, test::InterlacedClip(true), 150, dir.path().string());
    // The window sets abort when the first progress arrives.
    class Aborter : public AnalyzerNotify {
    public:
        // Holds the job by reference, so the job must outlive it. It sets the flag from within the
        // message call, while the scan is still pulling frames.
        explicit Aborter(TThreadParams& j) : job(j) {}
        void PostAnalyzerMessage(int code, int) override {
            if (code == AnalyzerProgress) job.abort = true;
        }
        TThreadParams& job;
    } aborter(job);
    job.notifyWindow = &aborter;
    EXPECT_FALSE(ScanMovie(job));
    // The clip is interlaced, so a verdict drawn from the frames pulled so far could have set this
    // flag. The empty failure text distinguishes an abort from a failed open, and the log must not
    // stay behind.
    EXPECT_FALSE(job.interlaced);
    EXPECT_TRUE(job.failureText.empty());
    EXPECT_FALSE(fs::exists(dir.file("field_interlaced_tff_scan.log")));
}

}  // namespace
}  // namespace kivo
