#include <gtest/gtest.h>

#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "list_helpers.h"
#include "platform/paths.h"
#include "support/recording_window.h"

namespace kivo {
namespace {

aviRec Movie(std::uint32_t durationMs, std::int32_t frameTimeUs, const std::string& audioCodec = "MP2",
             std::uint32_t audioKbps = 192) {
    aviRec info;
    info.durationMs = durationMs;
    info.durationSec = durationMs / 1000;
    info.frameTimeUs = frameTimeUs;
    info.audioCodec = audioCodec;
    info.audioKbps = audioKbps;
    info.sampleRate = 48000;
    info.width = 720;
    info.height = 576;
    info.videoKbps = 1000;
    info.aspect = 43;
    return info;
}

class PlannerTest : public ::testing::Test {
protected:
    // PlanView is cleared as well because an empty list leaves its warning flag alone; a flag
    // raised in one test would otherwise show up in the next.
    void SetUp() override {
        SetStartupDefaults();
        test::EmptyList();
        PlanView() = PlanFields{};
    }
    // Changes the flag alone and plans nothing, so a test that reads PlanView has to call
    // updateTimeBitrate afterwards.
    void Pal(bool pal) { VideoSettings().palOutput = pal; }
};

TEST_F(PlannerTest, BitrateForTargetSize) {
    struct Case {
        std::uint32_t seconds;
        const char* audio;
        int kbps;
    };
    // The size is in units of 1024 x 1024 bytes and a kilobit is 1000 bits: 4300 units over 7200 s
    // give 5009.9 kbps, less 192 for audio is 4817.9, rounded to 4818. The 3600 s row would come
    // to about 9860 and is held at 8000; a time of 0 gives 0 instead of a division by zero.
    const std::vector<Case> cases = {
        {7200, "192", 4818}, {7200, "160", 4850}, {36000, "160", 842}, {3600, "160", 8000}, {0, "160", 0},
    };
    // With a movie listed the average audio rate equals the option's bitrate; for an empty list it
    // would be 0.
    test::PutMovie("/m/a.avi", Movie(7200000, 40000));
    for (const auto& c : cases) {
        Options().audioBitrate = c.audio;
        EXPECT_EQ(VideoKbpsForSize(c.seconds, 4300), c.kbps) << c.seconds << " " << c.audio;
    }
    // Audio alone beyond the target plans nothing.
    EXPECT_EQ(VideoKbpsForSize(7200, 10), 0);
}

TEST_F(PlannerTest, PlayingTimeOnTheDisc) {
    struct Case {
        std::int32_t frameTime;
        bool telecined, pal;
        std::uint32_t seconds;
    };
    const std::vector<Case> cases = {
        {41708, false, true, 5178},  {41708, false, false, 5400},  // FILM sped up for PAL only
        {33366, true, true, 5178},   {33366, true, false, 5400},   // telecined NTSC too
        {33366, false, true, 5400},  {40000, false, true, 5400},   // progressive 29.97 and PAL never
    };
    for (const auto& c : cases) {
        test::EmptyList();
        aviRec info = Movie(5400000, c.frameTime);
        info.telecined = c.telecined;
        const int slot = test::PutMovie("/m/a.avi", info);
        Pal(c.pal);
        EXPECT_EQ(MovieSeconds(slot), c.seconds) << c.frameTime << c.telecined << c.pal;
        // The speed-up is expected in exactly the rows whose playing time shrinks.
        EXPECT_EQ(NeedsPalSpeedUp(slot), c.seconds != 5400);
    }
    test::EmptyList();
    Pal(true);
    // 5400000 ms x 23.976 / 25 = 5178816 ms. The table above shows the same time cut to whole
    // seconds, 5178.
    EXPECT_EQ(MovieDurationMs(test::PutMovie("/m/f.avi", Movie(5400000, 41708))), 5178816u);
    // The longest time the record holds rounds up to 2^32 as a float: it stays the longest.
    test::EmptyList();
    EXPECT_EQ(MovieDurationMs(test::PutMovie("/m/l.avi", Movie(4294967295u, 40000))), 4294967295u);
}

TEST_F(PlannerTest, AverageAudioWeighsByProbedDuration) {
    Options().audioMode = 1;  // AC3
    Options().audioBitrate = "192";
    EXPECT_EQ(AverageAudioKbps(), 0u);
    test::PutMovie("/m/a.avi", Movie(3600000, 40000, "AC3", 448));  // copied unchanged
    test::PutMovie("/m/b.avi", Movie(1800000, 40000, "MP2", 224));  // encoded at 192
    // (3600 s x 448 + 1800 s x 192) / 5400 s = 362.67, cut to 362 and not rounded. The MP2 movie
    // counts with the 192 it will be encoded at, not with its own 224.
    EXPECT_EQ(AverageAudioKbps(), 362u);
    Options().audioMode = 0;  // MP2: nothing is copied
    EXPECT_EQ(AverageAudioKbps(), 192u);
}

// Two movies, one FILM with AC3 and one PAL with MP2, under both output
// standards and both audio modes; figures worked out by hand.
TEST_F(PlannerTest, TwoMoviePlan) {
    struct Case {
        bool pal;
        int audioMode;
        std::uint32_t total;
        const char* time;
        std::uint32_t audio;
        int kbps;
    };
    // With PAL output the FILM movie shrinks from 3600 s to 3452 s, which makes 5252 s with the
    // other 1800. The sped-up AC3 cannot be copied, so the audio counts 192 in both PAL rows and
    // the audio mode makes no difference there. In the NTSC rows the 448 kbps copy raises the
    // average to 362 and costs the video 170 kbps.
    const std::vector<Case> cases = {
        {true, 1, 5252, "01:27:32", 192, 6676},   // FILM sped up: its AC3 is re-encoded
        {false, 1, 5400, "01:30:00", 362, 6318},  // AC3 copied at 448
        {true, 0, 5252, "01:27:32", 192, 6676},
        {false, 0, 5400, "01:30:00", 192, 6488},
    };
    test::PutMovie("/m/film.avi", Movie(3600000, 41708, "AC3", 448));
    test::PutMovie("/m/pal.mpg", Movie(1800000, 40000, "MP2", 224));
    Options().audioBitrate = "192";
    for (const auto& c : cases) {
        Pal(c.pal);
        Options().audioMode = c.audioMode;
        // A new window for each case starts its count at zero, so the check below proves that one
        // update reports one plan.
        test::RecordingWindow window;
        updateTimeBitrate();
        EXPECT_EQ(TotalSeconds(), c.total);
        EXPECT_EQ(AverageAudioKbps(), c.audio);
        EXPECT_EQ(PlanView().timeText, c.time);
        EXPECT_EQ(VideoSettings().videoKbps, c.kbps) << c.pal << c.audioMode;
        EXPECT_EQ(PlanView().bitRateText, std::to_string(c.kbps));
        EXPECT_EQ(window.plans, 1);
    }
}

TEST_F(PlannerTest, TypedBitrateBecomesTargetSize) {
    struct Case {
        const char* typed;
        const char* audio;
        const char* size;
        const char* replanned;
    };
    // The typed rate is turned into a whole target size, and the plan is then worked out again
    // from that size, so the rate can come back 1 kbps off. For 4000 with 160 audio, 4160 kbps
    // over 7200 s need 3570.6, stored as 3571, and that size yields 4001. The limits of 500 and
    // 8000 apply to the typed number, not to the result, which is why 499 can appear. Empty text
    // is handled like a number that is too low.
    const std::vector<Case> cases = {
        {"5000", "192", "4456", "5000"},
        {"4000", "160", "3571", "4001"},
        {"100", "160", "566", "499"},    // raised to 500 first
        {"9000", "160", "7004", "8000"},  // lowered to 8000 first
        {"", "160", "566", "499"},
    };
    test::PutMovie("/m/a.avi", Movie(7200000, 40000));
    for (const auto& c : cases) {
        Options().audioBitrate = c.audio;
        editBitRateExit(c.typed);
        EXPECT_EQ(Options().targetSize, c.size) << c.typed;
        EXPECT_EQ(PlanView().bitRateText, c.replanned) << c.typed;
    }
    btnDefaultSpaceClick();
    EXPECT_EQ(Options().targetSize, "4300");
    // The audio bitrate is still the 160 of the last case, hence 4850 and not the 4818 that
    // belongs to 192.
    EXPECT_EQ(PlanView().bitRateText, "4850");
}

TEST_F(PlannerTest, EmptyListPlansNothing) {
    // A playing time of 0 needs no space, so the typed rate ends up as a target size of 0 whatever
    // was entered.
    editBitRateExit("5000");
    EXPECT_EQ(Options().targetSize, "0");
    EXPECT_EQ(PlanView().bitRateText, "0");
    EXPECT_EQ(PlanView().timeText, "00:00:00");
    test::PutMovie("/m/a.avi", Movie(7200000, 40000));
    // An empty target size plans 0 even with a movie listed.
    Options().targetSize = "";
    updateTimeBitrate();
    EXPECT_EQ(VideoSettings().videoKbps, 0);
}

TEST_F(PlannerTest, WarningWhenASourceIsAsDenseAsThePlan) {
    // One movie plans 4850 kbps over 704x576 (about 11.96 bits per pixel),
    // two plan 2345 (about 5.78).
    aviRec plain = Movie(7200000, 40000);
    plain.videoKbps = 1000;
    aviRec dense = Movie(7200000, 40000);
    dense.width = 352;
    dense.height = 288;
    dense.videoKbps = 1300;  // about 12.8 bits per pixel
    Options().audioBitrate = "160";
    test::PutMovie("/m/plain.avi", plain);
    updateTimeBitrate();
    EXPECT_FALSE(PlanView().bitRateWarning);
    // One dense source is enough to raise the warning, although the plain movie beside it is far
    // below the plan.
    const int denseSlot = test::PutMovie("/m/dense.avi", dense);
    updateTimeBitrate();
    EXPECT_TRUE(PlanView().bitRateWarning);
    test::TakeOut(denseSlot);
    updateTimeBitrate();
    EXPECT_FALSE(PlanView().bitRateWarning);

    // With the list emptied the colour stays as it was.
    test::PutMovie("/m/dense.avi", dense);
    updateTimeBitrate();
    EXPECT_TRUE(PlanView().bitRateWarning);
    // The rate still drops to 0, so the update did run; only the warning keeps its last value.
    test::EmptyList();
    updateTimeBitrate();
    EXPECT_TRUE(PlanView().bitRateWarning);
    EXPECT_EQ(PlanView().bitRateText, "0");
}

TEST_F(PlannerTest, WarningStartsAtTheSameDensityAsThePlan) {
    // The plan gives 4850 kbps over the output picture; a source of the same
    // picture size at 4850 kbps is as dense, at 4849 it is not.
    Options().audioBitrate = "160";
    for (const auto& [kbps, red] : std::vector<std::pair<std::uint32_t, bool>>{{4849, false}, {4850, true}}) {
        test::EmptyList();
        aviRec info = Movie(7200000, 40000);
        // The same picture size as the output, so that the two densities differ by the bitrate
        // alone.
        info.width = 704;
        info.height = 576;
        info.videoKbps = kbps;
        test::PutMovie("/m/a.avi", info);
        // Starts from the opposite of the expected value, so a plan that left the flag untouched
        // would fail in both cases.
        PlanView().bitRateWarning = !red;
        updateTimeBitrate();
        // Stops the test if the plan is another one, since 4849 and 4850 would then no longer lie
        // on either side of the limit.
        ASSERT_EQ(VideoSettings().videoKbps, 4850);
        EXPECT_EQ(PlanView().bitRateWarning, red) << kbps;
    }
}

TEST_F(PlannerTest, ChapterList) {
    const int slot = test::PutMovie("/m/a.avi", Movie(1800000, 40000));
    EXPECT_EQ(ChapterList(slot, 5),
              "00:00:00.00,00:05:00.00,00:10:00.00,00:15:00.00,00:20:00.00,00:25:00.00");
    // An interval of 0 or less gives the opening mark alone and must not loop for ever. A mark
    // that would fall on the last minute is left out: 30 in a movie of 30 minutes adds nothing,
    // while 29 adds one.
    EXPECT_EQ(ChapterList(slot, 0), "00:00:00.00");
    EXPECT_EQ(ChapterList(slot, 30), "00:00:00.00");
    EXPECT_EQ(ChapterList(slot, 29), "00:00:00.00,00:29:00.00");
    EXPECT_EQ(ChapterList(slot, -5), "00:00:00.00");
    // The minutes are those on the disc: 1890 s of FILM are 30 minutes with PAL output.
    const int film = test::PutMovie("/m/f.avi", Movie(1890000, 41708));
    EXPECT_EQ(ChapterList(film, 15), "00:00:00.00,00:15:00.00");
}

TEST_F(PlannerTest, PerMovieDecisions) {
    aviData movie;
    movie.info = Movie(1000, 40000);
    movie.info.aspect = 43;
    struct Wide {
        bool wideOutput, force;
        int aspect;
        bool wide;
    };
    // wideOutput is the main switch: without it neither a 16:9 source nor forceWide gives a wide
    // picture. With it on, 169 and 235 are encoded wide by themselves, and 43 only when forced.
    for (const auto& c : std::vector<Wide>{{true, false, 43, false}, {true, false, 169, true}, {true, true, 43, true},
                                           {false, true, 169, false}, {true, false, 235, true}}) {
        VideoSettings().wideOutput = c.wideOutput;
        VideoSettings().forceWide = c.force;
        movie.info.aspect = static_cast<std::uint8_t>(c.aspect);
        EXPECT_EQ(EncodeWide(movie), c.wide) << c.wideOutput << c.force << c.aspect;
    }
    EXPECT_EQ(AspectText(true), "16:9");
    EXPECT_EQ(AspectText(false), "4:3");
    EXPECT_EQ(FormatWord(true), "pal");
    EXPECT_EQ(FormatWord(false), "ntsc");
    EXPECT_EQ(PlaceholderMenuPath(true), ProgramFolder() + "kivo_pal.mpg");
    EXPECT_EQ(PlaceholderMenuPath(false), ProgramFolder() + "kivo_ntsc.mpg");

    Options().audioMode = 0;
    EXPECT_EQ(AudioExt(), ".MP2");
    EXPECT_FALSE(IsAc3Output());
    Options().audioMode = 1;
    EXPECT_EQ(AudioExt(), ".AC3");
    EXPECT_TRUE(IsAc3Output());
}

TEST_F(PlannerTest, DemuxAndAudioInput) {
    // Ends in a slash because the name of the demuxed file is joined straight on to it.
    PathSettings().outputFolder = "/out/";
    struct Case {
        std::string video, audio, codec;
        bool mpeg, demux;
        std::string input;
    };
    // Audio is demuxed when its path equals the video path exactly and the movie is MPEG or its
    // codec is exactly "AC3", with PCM as the exception. The new file takes the video's base name
    // and the codec as its extension. In "/mo.vies/film" the dot belongs to the folder, so the
    // base name is still "film".
    const std::vector<Case> cases = {
        {"/movies/film.mpg", "/movies/film.mpg", "MP2", true, true, "/out/film_DEMUXED.MP2"},
        {"/movies/film.avi", "/movies/film.avi", "AC3", false, true, "/out/film_DEMUXED.AC3"},
        {"/movies/film.avi", "/movies/film.avi", "MP3", false, false, "/movies/film.avi"},
        {"/movies/film.avi", "/movies/film.avi", "ac3", false, false, "/movies/film.avi"},  // exact text only
        {"/movies/film.mpg", "/movies/film.ac3", "AC3", true, false, "/movies/film.ac3"},   // external audio
        {"/movies/film.mpg", "/Movies/film.mpg", "MP2", true, false, "/Movies/film.mpg"},   // case-sensitive
        {"/mo.vies/film", "/mo.vies/film", "MP2", true, true, "/out/film_DEMUXED.MP2"},
        // LPCM cannot be copied into a file of its own: the movie is read.
        {"/movies/film.vob", "/movies/film.vob", "PCM", true, false, "/movies/film.vob"},
    };
    for (const auto& c : cases) {
        aviData movie;
        movie.videoPath = c.video;
        movie.audioPath = c.audio;
        movie.info.audioCodec = c.codec;
        movie.info.isMpeg = c.mpeg;
        EXPECT_EQ(NeedsDemux(movie), c.demux) << c.audio;
        EXPECT_EQ(AudioInputPath(movie), c.input) << c.audio;
    }
}

TEST_F(PlannerTest, Ac3CopyNeedsAc3OutputNoSpeedUpAndATrackTheDiscCarries) {
    struct Case {
        std::string codec;
        int audioMode;
        std::int32_t frameTime;
        bool pal;
        std::uint32_t rate, kbps;
        bool copy;
    };
    const std::vector<Case> cases = {
        {"AC3", 1, 40000, true, 48000, 448, true},   {"AC3", 0, 40000, true, 48000, 448, false},
        {"MP2", 1, 40000, true, 48000, 448, false},  {"AC3", 1, 41708, true, 48000, 448, false},
        {"AC3", 1, 41708, false, 48000, 448, true},  {"AC3 ", 1, 40000, true, 48000, 448, false},
        // DVD-Video carries AC3 only at 48 kHz and up to 448 kbit/s; a rate
        // or bitrate the probe could not read is not known to be one of those.
        {"AC3", 1, 40000, true, 44100, 192, false},  {"AC3", 1, 40000, true, 32000, 192, false},
        {"AC3", 1, 40000, true, 48000, 640, false},  {"AC3", 1, 40000, true, 48000, 192, true},
        {"AC3", 1, 40000, true, 0, 192, false},      {"AC3", 1, 40000, true, 48000, 0, false},
    };
    for (const auto& c : cases) {
        test::EmptyList();
        aviRec info = Movie(1000, c.frameTime, c.codec, c.kbps);
        info.sampleRate = c.rate;
        const int slot = test::PutMovie("/m/a.avi", info);
        Options().audioMode = c.audioMode;
        Pal(c.pal);
        EXPECT_EQ(CanCopyAc3(slot), c.copy) << c.codec << c.audioMode << c.frameTime << c.pal << c.rate << c.kbps;
    }
}

}  // namespace
}  // namespace kivo
