// The movie stages from the next movie to the judged video stream, driven
// tick by tick through the real process runner with scripted tools: small
// shell programs that write what the test's plan says, in place of DGIndex
// and the encoder.
#include "engine/video_stages.h"

#include "analysis/analyzer_slots.h"
#include "engine/run_tick.h"
#include "engine/scripted_run.h"
#include "engine/stage_bodies.h"
#include "engine/start_and_cancel.h"
#include "engine/tool_commands.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "platform/paths.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

using namespace kivo;
namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

// The encoder: each call takes the next step of quenc.plan beside it:
// "write <KB>" (zeros), "clip <seconds>" (a real MPEG-2 stream made by
// ffmpeg), "sleep <seconds>" or "none"; its arguments go to quenc.calls.
const char* const ScriptedEncoder = R"(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/quenc.calls"
out=""
while [ $# -gt 0 ]; do [ "$1" = "-o" ] && out="$2"; shift; done
step=$(head -n 1 "$dir/quenc.plan"); sed -i 1d "$dir/quenc.plan"
set -- $step
case "$1" in
  write) head -c $(($2 * 1024)) /dev/zero > "$out" ;;
  clip) ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=64x48:rate=25 -t "$2" -c:v mpeg2video -b:v 200k -f mpeg2video "$out" ;;
  sleep) sleep "$2" ;;
esac
)";

// DGIndex: after a second, writes a finished project file of the movie it
// was given that indexes the whole movie (fourth field 990000 of a
// 1000000-byte movie).
const char* const ScriptedIndexer = R"(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/dgindex.calls"
sleep 1
for a in "$@"; do case "$a" in -IF=!*) if=${a#-IF=!}; if=${if%!} ;; -OF=!*) of=${a#-OF=!}; of=${of%!} ;; esac; done
printf 'DGIndexProjectFile16\r\n1\r\n%s\r\n\r\n7 5 0 990000 0 1 2\r\n\r\nFINISHED  100.00%% VIDEO\r\n' "$if" > "$of.D2V"
)";

// Fixture for the tests below. It puts the scripted encoder and indexer where the settings expect
// the real tools, so the stages build and start true command lines while the test decides what
// comes out. Some tests call a stage directly on their own encodeRec. Others start a run with the
// button and advance it by timer ticks.
class VideoStages : public test::ScriptedRun {
protected:
    // The base class goes first because Tool and the settings below rely on what it prepares. Some
    // tests call TearDown and SetUp again inside a loop to get a clean start for each case.
    void SetUp() override {
        ScriptedRun::SetUp();
        // The run ends after the video: no audio, no program stream, no disc.
        Options().encodeAudio = false;
        // With multiplexing and the disc off as well, the log after the video holds just the
        // closing lines, which the tests can then count.
        Options().multiplex = false;
        Options().authorDvd = false;
        // Only the settings the expected scripts and command lines show.
        videoRec& v = VideoSettings();
        // Starts from a default record so that nothing set by an earlier case, such as noise
        // reduction, shows up in the expected scripts.
        v = videoRec{};
        v.palOutput = true;
        v.outWidth = 720;
        v.outHeight = 576;
        v.videoKbps = 1000;
        v.maxKbps = 8000;
        v.passes = 2;
        v.encoder = encQUENC;
        PathSettings().videoEncoderExe = Tool("quenc", ScriptedEncoder);
        PathSettings().dgIndexExe = Tool("dgindex", ScriptedIndexer);
        // Slots are numbered from 1. One still holding a movie number from an earlier test would
        // keep that movie waiting in the dispatch stage.
        for (int s = 1; s <= AnalyzerSlotCount; ++s) ClearAnalyzerSlot(s);
    }
    void TearDown() override {
        ScriptedRun::TearDown();
        // A test may end with a slot still occupied, as the cancel test does, so the slots are
        // cleared here too.
        for (int s = 1; s <= AnalyzerSlotCount; ++s) ClearAnalyzerSlot(s);
    }

    // Names the encoder once for the tests. Each string is one step, and each start of the encoder
    // uses up one.
    void Plan(const Texts& steps) { ScriptedRun::Plan("quenc", steps); }
    // The run started by the button, through the movie's subtitles (it has
    // none) to the wait for its field analysis.
    void BeginMovie() {
        btnEncodeClick();
        ASSERT_TRUE(RunActive());
        // The first tick runs the start stage, which leads to the subtitles. The second passes
        // through those, and the run then stands at dispatch. It has not yet chosen between
        // indexing and encoding, so a test can still change settings here.
        Timer1Timer();
        Timer1Timer();
        ASSERT_EQ(Encoding().stage, esDispatch);
    }
};

}  // namespace

// Calls the two stages directly on a local run record, without the button or the timer, and checks
// only which stage each one chooses.
TEST_F(VideoStages, FirstStagesFollowTheScopeAndTheSource) {
    struct Case {
        bool video, audio, mux, mpeg;
        std::uint8_t afterStart, afterDispatch;
    };
    // The subtitle stage comes first when video or multiplexing is wanted; audio alone goes
    // straight to dispatch. There video has priority and goes through the index for MPEG input.
    // Without video, MPEG input with audio wanted is demuxed, and the remaining rows go on to
    // multiplexing.
    const Case cases[] = {
        {true, false, false, false, esSubs, esVideo},    {true, false, false, true, esSubs, esIndex},
        {false, true, false, true, esDispatch, esDemux}, {false, false, true, false, esSubs, esMux},
        {false, false, false, false, esDispatch, esMux}, {false, true, true, true, esSubs, esDemux},
    };
    for (const Case& c : cases) {
        // A fresh list makes slot 1 hold just this case's movie.
        Movies() = MovieList{};
        Movie(1, "a.avi").info.isMpeg = c.mpeg;
        Options().encodeVideo = c.video;
        Options().encodeAudio = c.audio;
        Options().multiplex = c.mux;
        encodeRec run;
        StartStage(run);
        EXPECT_EQ(run.stage, c.afterStart) << c.video << c.audio << c.mux << c.mpeg;
        // The subtitle stage is skipped over here, since dispatch can be called on the record as
        // it stands. No analyzer slot holds the movie, so a single call is enough.
        DispatchStage(run);
        EXPECT_EQ(run.stage, c.afterDispatch) << c.video << c.audio << c.mux << c.mpeg;
    }
}

TEST_F(VideoStages, EachMovieStartsWithItsSeparatorAndFreshFlags) {
    // Slot 2 is filled first and so takes list position 1. The order of processing must follow the
    // positions, not the slot numbers.
    Movie(2, "a.avi");
    Movie(1, "b.avi").hasSubs = true;  // slot 1 at list position 2
    encodeRec run;
    // Leftovers like those of an earlier movie. If they survived, the next movie would start with
    // the alternate method or an old subtitle result.
    run.videoAlternate = run.audioAlternate = true;
    run.subsResult = 5;
    StartStage(run);
    EXPECT_EQ(run.slot, 2);
    EXPECT_EQ(run.mpvPath, out + "a.MPV");
    // The first movie is set off by 63 equals signs, later ones by 120 dashes.
    EXPECT_EQ(window().logTexts, (Texts{std::string(63, '='), "", "Movie #1 = a.avi"}));
    EXPECT_EQ(window().logPageShown, 1);
    window().logTexts.clear();
    // Raised again between the two movies, so its clearing below can only be the work of the
    // second call.
    run.videoAlternate = true;
    StartStage(run);
    EXPECT_EQ(run.slot, 1);
    EXPECT_FALSE(run.videoAlternate || run.audioAlternate || Movies().slots[1].hasSubs);
    EXPECT_EQ(run.subsResult, 0);
    EXPECT_EQ(window().logTexts, (Texts{std::string(120, '-'), "", "Movie #2 = b.avi"}));
    EXPECT_EQ(window().logPageShown, 1);
    // The log was cleared in between but the progress list was not, so it holds one reset to 0 for
    // each movie.
    EXPECT_EQ(window().progress, (std::vector<int>{0, 0}));
}

TEST_F(VideoStages, ARunThatMakesNoStreamsTakesTheSubtitlesOfTheStreamMadeBefore) {
    // Without the subtitle stage a movie authored from the streams of an
    // earlier run has subtitles when that run left its "_SUBS.MPG".
    struct Case {
        bool video, audio, mux, subsStream;
        bool hasSubs;
    };
    const Case cases[] = {
        {false, false, false, true, true},  {false, true, false, true, true}, {false, false, false, false, false},
        {true, false, false, true, false},  // the subtitle stage decides
    };
    for (const Case& c : cases) {
        Movies() = MovieList{};
        Movie(1, "a.avi");
        fs::remove(out + "a_SUBS.MPG");
        if (c.subsStream) test::WriteFile(out + "a_SUBS.MPG", "pack");
        Options().encodeVideo = c.video;
        Options().encodeAudio = c.audio;
        Options().multiplex = c.mux;
        encodeRec run;
        StartStage(run);
        EXPECT_EQ(Movies().slots[1].hasSubs, c.hasSubs) << c.video << c.audio << c.mux << c.subsStream;
    }
    // With both streams there, the newer is the movie's last encode.
    Options().encodeVideo = Options().encodeAudio = Options().multiplex = false;
    for (const bool subsNewer : {true, false}) {
        Movies() = MovieList{};
        Movie(1, "a.avi");
        test::WriteFile(out + "a_SUBS.MPG", "pack");
        test::WriteFile(out + "a.MPG", "pack");
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(out + "a.MPG", now - std::chrono::hours(subsNewer ? 2 : 1));
        fs::last_write_time(out + "a_SUBS.MPG", now - std::chrono::hours(subsNewer ? 1 : 2));
        encodeRec run;
        StartStage(run);
        EXPECT_EQ(Movies().slots[1].hasSubs, subsNewer);
    }
    fs::remove(out + "a.MPG");
    // Another letter case is another file.
    Movies() = MovieList{};
    Movie(1, "a.avi");
    fs::remove(out + "a_SUBS.MPG");
    test::WriteFile(out + "a_subs.mpg", "pack");
    Options().encodeVideo = Options().encodeAudio = false;
    encodeRec run;
    StartStage(run);
    EXPECT_FALSE(Movies().slots[1].hasSubs);
}

TEST_F(VideoStages, AMovieWaitsForItsFieldAnalysis) {
    Movie(1, "a.avi");
    // A slot that names the movie is all it takes to make it wait. Slot 4 shows that it need not
    // be the first one.
    AnalyzerSlot(4).params.movieSlot = 1;
    encodeRec run;
    StartStage(run);
    EXPECT_EQ(window().logTexts.back(), "Waiting for KIVO Analyzer...");
    // Dispatch has to leave the stage unchanged for as long as the slot is taken, so that each
    // tick simply asks again.
    for (int i = 0; i < 3; ++i) {
        run.stage = esDispatch;
        DispatchStage(run);
        EXPECT_EQ(run.stage, esDispatch);
    }
    ClearAnalyzerSlot(4);
    DispatchStage(run);
    EXPECT_EQ(run.stage, esVideo);
    // The message belongs to the start stage. The repeated dispatch calls must not add to it, or a
    // long analysis would fill the log with one line per tick.
    EXPECT_EQ(std::count(window().logTexts.begin(), window().logTexts.end(), "Waiting for KIVO Analyzer..."), 1);
}

TEST_F(VideoStages, AnEncodedStreamIsJudgedAndLoggedAndTheRunEndsAfterTheVideo) {
    Movie(1, "a.avi");
    Plan({"write 900"});
    BeginMovie();
    TickToEnd();
    std::string args;
    // The expected arguments come from the same function the run uses, so this test pins where the
    // command line appears in the log, not how it is spelled.
    QuencArguments(out, 1, out + "a.AVS", args);
    // The expected 1000 KB follow from 1000 kbit/s for 8 seconds, divided by 8 bits. The encoder
    // wrote only zeros, which hold no readable stream, so the duration is logged as 00:00:00. That
    // does not fail the try: the run still ends without an error.
    const Texts expected = {
        "",
        "Starting VIDEO STAGE:",
        "Aproximated video aspect ratio: 4:3. Encoding as 4:3.",
        "Encoding as 4:3 (4:3 sources should be encoded as 4:3) !",
        "PAL input",
        "PAL output, resolution 720x576",
        "Dumping File: a.AVS",
        "loadplugin(\"" + tools + "avisynth plugins/decomb521.dll\")",
        "Import(\"" + tools + "avisynth plugins/resize.avsi\")",
        "avisource(\"" + films + "a.avi\",audio=false)",
        "WIDTH=720",
        "HEIGHT=576",
        "WIDESCREEN=0",
        "converttoyuy2()",
        "assumeFPS(25)",
        "converttoyv12()",
        "converttoyv12()",
        "\"" + tools + "quenc\" " + args,
        "Encoded size = 900 KB (expected 1000 KB)",
        "Encoded duration = 00:00:00 (expected 00:00:08)",
        std::string(120, '-'),
        "ALL DONE!",
    };
    // The elapsed time and the closing lines follow.
    Texts logged = LogFrom("Starting VIDEO STAGE:");
    // The blank first entry lies before the line where LogFrom starts, so it is not counted. The 4
    // are the elapsed time and the three lines after it.
    ASSERT_EQ(logged.size(), expected.size() - 1 + 4);
    // The time itself varies from run to run, so only the 14 characters before it are compared.
    EXPECT_EQ(logged[expected.size() - 1].substr(0, 14), "Elapsed time =");
    logged.resize(expected.size() - 1);
    EXPECT_EQ(logged, Texts(expected.begin() + 1, expected.end()));
    EXPECT_EQ(fs::file_size(out + "a.MPV"), 900u * 1024);
    EXPECT_EQ(Calls("quenc"), 1u);
    EXPECT_FALSE(RunActive());
    EXPECT_EQ(window().captions.back(), "&Encode");
    // The run turned the button into its cancel button. At the end it must carry its old caption
    // again and be enabled.
    EXPECT_EQ(window().enabling.back(), true);
}

TEST_F(VideoStages, StreamsAreJudgedBySizeWithOneRetryByTheAlternateMethod) {
    // Expected 1000 KB: 100 KB or less fails, below 850 KB warns.
    const std::string retry = "Video Error: Re-encoding video using ALTERNATE ENCODING METHOD";
    const std::string warning = "WARNING: Encoded file a.MPV is smaller than expected!";
    struct Case {
        Texts plan;
        bool oldStream;  // a stream of an earlier run lies in the output folder
        std::size_t calls;
        bool retried, failed, warned;
    };
    // The pairs 100 and 101 sit on either side of the failure limit, and 850 is the first size
    // without a warning. A second failure is final, so no row starts the encoder more than twice.
    // In the last row the old 900 KB stream would pass as a good result if it were still there
    // when the new one is judged.
    const Case cases[] = {
        {{"write 101"}, false, 1, false, false, true},
        {{"write 850"}, false, 1, false, false, false},
        {{"write 100", "write 900"}, false, 2, true, false, false},
        {{"write 100", "write 100"}, false, 2, true, true, false},
        {{"none", "none"}, true, 2, true, true, false},
    };
    for (const Case& c : cases) {
        // A new fixture for each case gives the encoder an empty call record and a fresh plan. The
        // first TearDown matches the SetUp that GoogleTest has already run.
        TearDown();
        SetUp();
        window().logTexts.clear();
        window().boxes.clear();
        Movie(1, "a.avi");
        Plan(c.plan);
        if (c.oldStream) test::WriteFile(out + "a.MPV", std::string(900 * 1024, 'x'));
        BeginMovie();
        TickToEnd();
        const std::string name = c.plan.front() + (c.oldStream ? " over an old stream" : "");
        EXPECT_EQ(Calls("quenc"), c.calls) << name;
        EXPECT_EQ(Logged(retry), c.retried) << name;
        EXPECT_EQ(Logged(warning), c.warned) << name;
        EXPECT_EQ(Logged("ERROR: no output generated - Video encoding ERROR!"), c.failed) << name;
        EXPECT_EQ(Logged(c.failed ? "ALL DONE with 1 ERROR(S) ! (please read the log file)" : "ALL DONE!"), true)
            << name;
        // The box appears only when the retry has failed too. A try that was saved by the
        // alternate method leaves just its line in the log.
        EXPECT_EQ(window().boxes.size(), c.failed ? 1u : 0u) << name;
        if (c.failed) {
            EXPECT_EQ(window().boxes[0].text, "VIDEO Encoding ERROR !") << name;
        }
        if (c.retried) {
            // The retry wrote the script anew with the generic source.
            EXPECT_TRUE(Logged("directshowsource(\"" + films + "a.avi\",audio=false)")) << name;
            // The failed try's size and duration lines come after the retry line.
            const std::string firstKB = c.plan[0] == "none" ? "0" : c.plan[0].substr(6);
            EXPECT_EQ(LogFrom(retry).at(1), "Encoded size = " + firstKB + " KB (expected 1000 KB)") << name;
        }
    }
}

TEST_F(VideoStages, StreamsAreJudgedByTheirDuration) {
    // A 100 s movie fails at 89 s of stream and passes at 90 s; a stream far
    // longer than the movie (pictures repeated, or played slower than the
    // sound) fails as well: it passes at 110 s and fails at 111 s.
    for (const auto& [seconds, retried] :
         {std::pair{89, true}, std::pair{90, false}, std::pair{110, false}, std::pair{111, true}}) {
        TearDown();
        SetUp();
        window().logTexts.clear();
        VideoSettings().videoKbps = 400;  // 5000 KB expected; the clips are larger than a tenth of it
        Movie(1, "a.avi", 100);
        Plan({"clip " + std::to_string(seconds), "write 6000"});
        BeginMovie();
        TickUntil(esMux);
        EXPECT_TRUE(Logged("Encoded duration = 00:01:" + std::to_string(seconds - 60) + " (expected 00:01:40)"))
            << seconds;
        EXPECT_EQ(Logged("Video Error: Re-encoding video using ALTERNATE ENCODING METHOD"), retried) << seconds;
    }
}

// Runs the same movie twice in one output folder, so the second run meets the index the first one
// left behind.
TEST_F(VideoStages, MpegInputIsIndexedOnceAndAValidIndexIsKept) {
    Movie(1, "m.mpg").info.isMpeg = true;
    test::WriteFile(out + "m.D2V", "DGIndexProjectFile16\r\nunfinished\r\n");  // an interrupted index
    Plan({"write 900", "write 900"});
    BeginMovie();
    TickUntil(esWaitIndex);
    EXPECT_FALSE(fs::exists(out + "m.D2V"));  // deleted before DGIndex started
    std::string args;
    DgIndexArguments(out, 1, args);
    EXPECT_EQ(LogFrom("Starting MPEG file processing."),
              (Texts{"Starting MPEG file processing.", "Starting DGINDEX.", "\"" + tools + "dgindex\" " + args}));
    // The scripted indexer sleeps for a second before it writes, so the next tick still finds it
    // running and must not move on to the video.
    Timer1Timer();
    EXPECT_EQ(Encoding().stage, esWaitIndex);  // DGIndex still runs
    TickUntil(esVideo);
    EXPECT_TRUE(IsValidD2v(out, 1));
    TickToEnd();
    EXPECT_TRUE(Logged("mpeg2source(\"" + out + "m.D2V\")"));

    // Nothing is cleaned up except the log. The second planned encoder step is for this run.
    window().logTexts.clear();
    BeginMovie();
    TickUntil(esWaitIndex);
    EXPECT_EQ(LogFrom("Starting MPEG file processing."),
              (Texts{"Starting MPEG file processing.", "Detected valid d2v.", "Skipping DGINDEX.", ""}));
    Timer1Timer();  // nothing runs: on at once
    EXPECT_EQ(Encoding().stage, esVideo);
    TickToEnd();
    // Still a single call after two runs: the second one used the finished index as it was.
    EXPECT_EQ(Calls("dgindex"), 1u);
}

// These encoders take their settings from a control file, so the command line names only that
// file. The scripted tool can stand in for all three because the command and the file are checked,
// not the stream.
TEST_F(VideoStages, TheEncoderByJobFileGetsItsControlFile) {
    const std::string ecl = "\"" + out + "a.ECL\"";
    for (const auto& [encoder, args] : {std::pair{encAQE, "-ecl " + ecl}, std::pair{encCCE270, "-batch -ecl " + ecl},
                                        std::pair{encECLCCE, "-batch -ecl " + ecl}}) {
        TearDown();
        SetUp();
        window().logTexts.clear();
        VideoSettings().encoder = encoder;
        Movie(1, "a.avi");
        Plan({"none"});
        BeginMovie();
        // The run stops while it waits for the encoder, so the missing stream is never judged and
        // the command is still the last line in the log.
        TickUntil(esWaitVideo);
        EXPECT_EQ(window().logTexts.back(), "\"" + tools + "quenc\" " + args) << encoder;
        EXPECT_TRUE(fs::exists(out + "a.ECL")) << encoder;
    }
}

// Calls the video stage directly and compares the lines it logs before the script, together with
// the border decision they announce.
TEST_F(VideoStages, LogLinesOfTheInputAndTheAspectDecision) {
    struct Case {
        std::int32_t period;
        bool telecined;
        std::uint8_t aspect;
        bool wideOutput, forceWide, noise;
        int passes;
        Texts expected;
        bool borders;
    };
    // Borders are added where the picture is wider than the chosen format: 16:9 in a 4:3 frame, or
    // 2.35:1 in a 16:9 one. A 4:3 movie forced to 16:9 gets a warning instead. Film to PAL has no
    // conversion line, while NTSC names one of two methods depending on the telecined flag. An
    // unknown frame time drops the input line, and an unknown aspect leaves its name blank.
    const Case cases[] = {
        {NtscFrameTime, true, 169, true, false, false, 2,
         {"Aproximated video aspect ratio: 16:9. Encoding as 16:9.", "NTSC input", "PAL output, resolution 720x576",
          "Conversion to PAL via IVTC"},
         false},
        {NtscFrameTime, false, 169, false, false, true, 1,
         {"Aproximated video aspect ratio: 16:9. Encoding as 4:3.", "ADDING borders", "NTSC input",
          "PAL output, resolution 720x576", "Conversion to PAL via BLEND MODE", "Video NR activated",
          "1 ENCODING PASS SELECTED! Final file size may be different from expected."},
         true},
        {FilmFrameTime, false, 235, true, false, false, 2,
         {"Aproximated video aspect ratio: 2.35:1. Encoding as 16:9.", "ADDING borders", "FILM input",
          "PAL output, resolution 720x576"},
         true},
        {PalFrameTime, false, 43, true, true, false, 2,
         {"Aproximated video aspect ratio: 4:3. Encoding as 16:9.",
          "Forcing 4:3 source encode as 16:9! Are you sure? May produce distorced images!", "PAL input",
          "PAL output, resolution 720x576"},
         false},
        {0, false, 0, false, false, false, 2,
         {"Aproximated video aspect ratio: . Encoding as 4:3.", "PAL output, resolution 720x576"}, false},
    };
    for (const Case& c : cases) {
        Movies() = MovieList{};
        aviData& m = Movie(1, "a.avi");
        m.info.frameTimeUs = c.period;
        m.info.telecined = c.telecined;
        m.info.aspect = c.aspect;
        VideoSettings().wideOutput = c.wideOutput;
        VideoSettings().forceWide = c.forceWide;
        VideoSettings().noiseReduction = c.noise;
        VideoSettings().passes = c.passes;
        Plan({"none"});
        window().logTexts.clear();
        encodeRec run;
        // The start stage normally fills in the slot and the stream path. It is not called here,
        // so the test does it.
        run.slot = 1;
        run.mpvPath = out + "a.MPV";
        VideoStage(run);
        const Texts logged = LogFrom("Starting VIDEO STAGE:");
        // Makes sure that the range below exists. More lines may follow, and these are left out of
        // the comparison.
        ASSERT_GE(logged.size(), c.expected.size() + 1) << c.period;
        EXPECT_EQ(Texts(logged.begin() + 1, logged.begin() + 1 + static_cast<long>(c.expected.size())), c.expected)
            << c.period << " " << int{c.aspect};
        EXPECT_EQ(run.addBorders, c.borders) << c.period;
        // The stage returns with the encoder started. Waiting up to 3 seconds for it keeps one
        // row's process from reaching into the plan of the next.
        for (int i = 0; i < 300 && ProcessRunner()->IsActive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(VideoStages, AScriptThatCannotBeWrittenEndsTheRunWithOneError) {
    Movie(1, "a.avi");
    BeginMovie();
    // The folder is changed only after the run is under way, so the first thing to meet it is the
    // writing of the script.
    PathSettings().outputFolder = root.file("no such folder") + "/";
    TickToEnd();
    EXPECT_TRUE(Logged("Cannot create " + root.file("no such folder") + "/a.AVS: No such file or directory"));
    EXPECT_TRUE(Logged("ALL DONE with 1 ERROR(S) ! (please read the log file)"));
    // The failure comes before the encoder is started, so there is no retry by the alternate
    // method either.
    EXPECT_EQ(Calls("quenc"), 0u);
    EXPECT_EQ(window().captions.back(), "&Encode");
    // The closing line has already reported the error, and the run record is reset after that. The
    // next run therefore starts counting from zero.
    EXPECT_EQ(Encoding().errorCount, 0);
}

TEST_F(VideoStages, AReviewedScriptIsLoggedAndRunAsTheUserSavedIt) {
    // This editor only appends one line, which makes the user's change easy to find in the log.
    Tool("notepad", "#!/bin/sh\necho 'edited()' >> \"$1\"\n");
    Options().advancedOptions = Options().reviewScripts = true;
    Movie(1, "a.avi");
    Plan({"write 900"});
    window().timedAnswers = {1};
    BeginMovie();
    TickUntil(esWaitVideo);
    EXPECT_EQ(window().timedQuestions.size(), 1u);
    const Texts logged = LogFrom("AVS script review activated.");
    ASSERT_GE(logged.size(), 3u);
    EXPECT_EQ(logged[1], "AVS script review concluded.");
    // The dump has to come after the review. Otherwise the log would show the generated script and
    // not the one that was encoded.
    EXPECT_EQ(logged[2], "Dumping File: a.AVS");
    EXPECT_TRUE(Logged("edited()"));
}

TEST_F(VideoStages, ACancelAtAnyStageEndsTheRunningToolAndTheRun) {
    // These are the three places where a run can stand waiting: for the analyzer, for DGIndex and
    // for the encoder.
    for (const std::uint8_t stage : {esDispatch, esWaitIndex, esWaitVideo}) {
        TearDown();
        SetUp();
        window().logTexts.clear();
        // Replaces the quick indexer with one that outlasts the test. With the encoder's planned
        // sleep, a tool is still busy at the moment of the cancel.
        Tool("dgindex", "#!/bin/sh\nsleep 30\n");
        // Only the index case may use MPEG input. With it, the encoder case would get stuck behind
        // the sleeping indexer.
        Movie(1, "a.mpg").info.isMpeg = stage == esWaitIndex;
        Plan({"sleep 30"});
        // The occupied slot is what holds the run at dispatch. No tool is running in this case.
        if (stage == esDispatch) AnalyzerSlot(1).params.movieSlot = 1;
        BeginMovie();
        TickUntil(stage);
        // One more tick proves that the run is really waiting in this stage and not just passing
        // through it.
        Timer1Timer();
        ASSERT_EQ(Encoding().stage, stage) << int{stage};
        // While a run is active the same button cancels it after a question, and this answer
        // confirms it.
        window().boxAnswers = {MsgResult::Yes};
        btnEncodeClick();
        // The wait ends after 3 seconds at the latest, far less than the 30 the tools would sleep.
        // A tool that was not ended is therefore still active at the check below.
        for (int i = 0; i < 300 && ProcessRunner()->IsActive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(ProcessRunner()->IsActive()) << int{stage};
        EXPECT_FALSE(RunActive()) << int{stage};
        EXPECT_EQ(Encoding().stage, esStart) << int{stage};
        EXPECT_EQ(Encoding().slot, 0) << int{stage};
        EXPECT_FALSE(window().timerOn) << int{stage};
        // A cancel is not counted as an error, even though no stream was finished. The closing
        // lines still appear in full.
        EXPECT_EQ(LogFrom("0 errors were detected during encoding.").size(), 5u) << int{stage};
    }
}
