// The movie probe on media made by the real ffmpeg and read by the real
// library; a table source only for answers no ffmpeg file gives.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include "jobs/media_info.h"
#include "jobs/movie_probe.h"
#include "support/field_clips.h"
#include "support/recording_window.h"
#include "support/fixtures.h"
#include "support/flash_beep.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test::MakeClip;

// The sine source has one channel; "-ac 2" makes it stereo, so that the test can expect 2
// channels.
std::string AviMpeg4Mp3() {
    return MakeClip("probe_mpeg4_mp3.avi", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-f", "lavfi", "-i",
                                            "sine=d=2", "-c:v", "mpeg4", "-c:a", "libmp3lame", "-ac", "2"});
}
// Codec tag, channel count and bitrate are all set explicitly, so the test can compare them with
// exact values.
std::string AviXvidAc3() {
    return MakeClip("probe_xvid_ac3.avi",
                    {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2", "-c:v",
                     "libxvid", "-vtag", "XVID", "-c:a", "ac3", "-ac", "6", "-b:a", "448k"});
}
std::string WmvWma() {
    return MakeClip("probe_wmv2_wma.wmv", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30000/1001:d=2", "-f", "lavfi",
                                           "-i", "sine=d=2", "-c:v", "wmv2", "-c:a", "wmav2"});
}
// "-f vob" writes an MPEG-2 program stream, whose streams do not start at time 0. The test for the
// stream delays relies on that.
std::string MpegPsMp2() {
    return MakeClip("probe_mpeg2_mp2.mpg",
                    {"-f", "lavfi", "-i", "testsrc2=s=720x576:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2", "-c:v",
                     "mpeg2video", "-aspect", "16:9", "-c:a", "mp2", "-b:a", "192k", "-f", "vob"});
}
std::string MpegPsAc3() {
    return MakeClip("probe_mpeg2_ac3.mpg",
                    {"-f", "lavfi", "-i", "testsrc2=s=720x480:r=30000/1001:d=2", "-f", "lavfi", "-i", "sine=d=2",
                     "-c:v", "mpeg2video", "-aspect", "4:3", "-c:a", "ac3", "-f", "vob"});
}
std::string Mpeg2Es() {
    return MakeClip("probe_mpeg2_es.m2v",
                    {"-f", "lavfi", "-i", "testsrc2=s=352x288:r=24000/1001:d=2", "-c:v", "mpeg2video"});
}
// The file name is part of the test data: the probe takes the delay of -120 ms from it.
std::string DelayedAc3() {
    return MakeClip("probe_tone DELAY -120ms.ac3", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "ac3"});
}

// Values fixed by the encoder's arguments are compared exactly, such as the period 1000000 / 25 =
// 40000 us. Duration and frame count get a margin, because the container may round them.
TEST(MovieProbe, AviWithMpeg4AndMp3) {
    aviRec rec;
    ASSERT_TRUE(ProbeMovie(AviMpeg4Mp3(), rec, ProbeVideo | ProbeAudio));
    EXPECT_EQ(rec.videoStreams, 1);
    EXPECT_EQ(rec.audioStreams, 1);
    // MPEG-4 is not MPEG in the probe's sense.
    EXPECT_FALSE(rec.isMpeg);
    EXPECT_FALSE(rec.isWmv);
    EXPECT_EQ(rec.videoCodec, "FMP4");
    EXPECT_EQ(rec.width, 320u);
    EXPECT_EQ(rec.height, 240u);
    EXPECT_EQ(rec.frameTimeUs, 40000);
    EXPECT_NEAR(rec.frameCount, 50u, 1u);
    EXPECT_EQ(rec.aspect, 43);
    EXPECT_NEAR(rec.durationMs, 2000u, 100u);
    // Whole seconds, cut and not rounded: 1999 ms would give 1.
    EXPECT_EQ(rec.durationSec, rec.durationMs / 1000);
    EXPECT_GT(rec.fileSize, 1000.0f);
    EXPECT_FALSE(rec.interlaced);
    EXPECT_FALSE(rec.telecined);
    EXPECT_TRUE(rec.topFieldFirst);
    EXPECT_FALSE(rec.durationFromAudio);
    EXPECT_EQ(rec.audioCodec, "MP3");
    EXPECT_EQ(rec.sampleRate, 44100u);
    EXPECT_EQ(rec.channels, 2);
    EXPECT_GT(rec.audioKbps, 0u);
    EXPECT_GT(rec.videoKbps, 0u);
    EXPECT_NEAR(rec.audioDurationMs, 2000u, 100u);
}

// Six channels of AC3 in an AVI take the path that reads the count from the file's header, and
// that count has to agree with the encoder's.
TEST(MovieProbe, AviWithXvidAndSixChannelAc3) {
    aviRec rec;
    ASSERT_TRUE(ProbeMovie(AviXvidAc3(), rec, ProbeVideo | ProbeAudio));
    EXPECT_EQ(rec.videoCodec, "XVID");
    EXPECT_EQ(rec.audioCodec, "AC3");
    EXPECT_EQ(rec.audioKbps, 448u);
    EXPECT_EQ(rec.channels, 6);
    EXPECT_FALSE(rec.isMpeg);
}

TEST(MovieProbe, WmvCountsAsInterlacedUntilAnalysed) {
    aviRec rec;
    ASSERT_TRUE(ProbeMovie(WmvWma(), rec, ProbeVideo | ProbeAudio));
    EXPECT_TRUE(rec.isWmv);
    EXPECT_FALSE(rec.isMpeg);
    EXPECT_EQ(rec.videoCodec, "WMV2");
    EXPECT_EQ(rec.audioCodec, "WMA2");
    EXPECT_EQ(rec.frameTimeUs, 33366);
    // The library gives no interlacement text for WMV2.
    EXPECT_TRUE(rec.interlaced);

    // SetFrameRate overwrites the period and the frame count but keeps the duration, so the
    // duration is saved here to check the other two. With true the rate is 25, and 2000 ms become
    // 2000 x 25 / 1000 = 50 frames.
    const std::uint32_t duration = rec.durationMs;
    SetFrameRate(rec, true);
    EXPECT_EQ(rec.frameTimeUs, 40000);
    EXPECT_EQ(rec.frameCount, static_cast<std::uint32_t>(duration * 25 / 1000));
    EXPECT_EQ(rec.durationMs, duration);
}

TEST(MovieProbe, ProgramStreamWithMpeg2AndMp2) {
    aviRec rec;
    ASSERT_TRUE(ProbeMovie(MpegPsMp2(), rec, ProbeVideo | ProbeAudio));
    EXPECT_TRUE(rec.isMpeg);
    EXPECT_EQ(rec.videoCodec, "MPG2");
    EXPECT_EQ(rec.aspect, 169);  // the library's "16:9"
    EXPECT_EQ(rec.width, 720u);
    EXPECT_EQ(rec.height, 576u);
    EXPECT_EQ(rec.frameTimeUs, 40000);
    EXPECT_EQ(rec.audioCodec, "MP2");
    EXPECT_EQ(rec.audioKbps, 192u);
    // Program streams start their streams about half a second in.
    EXPECT_NEAR(rec.videoDelayMs, 540, 60);
    EXPECT_NEAR(rec.audioDelayMs, 540, 60);
    // The video rate of an MPEG movie is its overall rate less the audio.
    ASSERT_GT(rec.durationSec, 0u);
    // Bytes per second, divided by 1000 and times 8, give kilobits per second, cut to a whole
    // number. The same formula in the same order is needed, since the result is compared exactly.
    const auto overall = static_cast<std::uint32_t>(std::trunc(double(rec.fileSize) / rec.durationSec / 1000 * 8));
    EXPECT_EQ(rec.videoKbps, overall - 192u);
}

TEST(MovieProbe, ProgramStreamWithMpeg2AndAc3AtNtscRate) {
    aviRec rec;
    ASSERT_TRUE(ProbeMovie(MpegPsAc3(), rec, ProbeVideo | ProbeAudio));
    EXPECT_TRUE(rec.isMpeg);
    EXPECT_EQ(rec.videoCodec, "MPG2");
    // The stream's own "4:3" counts for MPEG-2. Judged by its size, 720 / 480 = 1.5, the picture
    // would be 16:9.
    EXPECT_EQ(rec.aspect, 43);
    EXPECT_EQ(rec.frameTimeUs, 33366);
    EXPECT_EQ(rec.audioCodec, "AC3");
    EXPECT_GT(rec.audioDelayMs, 400);
}

// Whether a missing audio stream is a failure depends on the parts asked for: with video and audio
// together the video decides, with audio alone the result is false.
TEST(MovieProbe, ElementaryStreamAtFilmRateWithoutAudio) {
    aviRec rec;
    // A movie without audio probed with both parts still succeeds.
    ASSERT_TRUE(ProbeMovie(Mpeg2Es(), rec, ProbeVideo | ProbeAudio));
    EXPECT_EQ(rec.audioStreams, 0);
    EXPECT_TRUE(rec.isMpeg);
    EXPECT_EQ(rec.videoCodec, "MPG2");
    EXPECT_EQ(rec.aspect, 43);
    EXPECT_EQ(rec.frameTimeUs, 41708);
    EXPECT_EQ(rec.audioKbps, 0u);
    EXPECT_EQ(rec.channels, 0);

    // Audio alone on a file without audio: false, with the audio fields cleared.
    aviRec audioOnly;
    // Values planted in advance, so that the checks below prove that the probe clears them and
    // does not merely leave defaults.
    audioOnly.audioCodec = "AC3";
    audioOnly.audioKbps = 448;
    EXPECT_FALSE(ProbeMovie(Mpeg2Es(), audioOnly, ProbeAudio));
    EXPECT_EQ(audioOnly.audioCodec, "???");
    EXPECT_EQ(audioOnly.audioKbps, 0u);
}

TEST(MovieProbe, SoftPulldownFilmLastsAsLongAsItsFilmFrames) {
    // Film frames flagged for 3:2 pulldown are shown at the film rate; an
    // elementary stream has no timestamps to say so, a program stream has.
    const auto filmFrames = static_cast<std::uint32_t>(std::lround(test::PulldownFilmEsSeconds * 24000 / 1001));
    aviRec es;
    ASSERT_TRUE(ProbeMovie(test::PulldownFilmEs(), es, ProbeVideo | ProbeAudio));
    EXPECT_EQ(es.frameTimeUs, FilmFrameTime);
    EXPECT_EQ(es.frameCount, filmFrames);
    EXPECT_NEAR(es.durationMs, filmFrames * 1001.0 / 24, 1);
    EXPECT_EQ(es.durationSec, 10u);
    const auto overall = static_cast<std::uint32_t>(std::trunc(double(es.fileSize) / 10 / 1000 * 8));
    EXPECT_EQ(es.videoKbps, overall);

    aviRec ps;
    ASSERT_TRUE(ProbeMovie(test::PulldownFilmPs(), ps, ProbeVideo | ProbeAudio));
    EXPECT_EQ(ps.frameTimeUs, FilmFrameTime);
    EXPECT_NEAR(ps.durationMs, test::SyncClipSeconds * 1000, 60);
}

TEST(MovieProbe, AnMpegStreamsFieldOrderComesFromTheStream) {
    // A bottom-first capture coded top first judders at every movement. Only
    // MPEG streams are read so: other movies keep top field first until
    // their scan.
    using test::FieldContainer;
    using test::FieldKind;
    const struct {
        const char* name;
        std::string movie;
        bool interlaced, topFieldFirst;
    } cases[] = {
        {"bottom-first MPEG-2", test::FieldKindClip(FieldKind::Interlaced, false, FieldContainer::MpegPs, false), true,
         false},
        {"top-first MPEG-2", test::FieldKindClip(FieldKind::Interlaced, true, FieldContainer::MpegPs, true), true, true},
        {"progressive MPEG-2", test::FieldKindClip(FieldKind::Progressive, true, FieldContainer::MpegPs, false), false,
         true},
        {"bottom-first AVI", test::FieldKindClip(FieldKind::Interlaced, false, FieldContainer::Avi, false), true, true},
    };
    for (const auto& c : cases) {
        aviRec rec;
        ASSERT_TRUE(ProbeMovie(c.movie, rec, ProbeVideo)) << c.name;
        EXPECT_EQ(rec.interlaced, c.interlaced) << c.name;
        EXPECT_EQ(rec.topFieldFirst, c.topFieldFirst) << c.name;
        EXPECT_FALSE(rec.telecined) << c.name;
    }
}

// The stream is encoded with 16:9, yet MPEG-1 is reported as 4:3. For MPEG-2 the text would
// decide.
TEST(MovieProbe, Mpeg1StreamIsFourThreeWhateverItsText) {
    const std::string m1v = MakeClip("probe_mpeg1_wide.m1v", {"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25:d=1",
                                                               "-c:v", "mpeg1video", "-aspect", "16:9"});
    aviRec rec;
    ASSERT_TRUE(ProbeMovie(m1v, rec, ProbeVideo | ProbeAudio));
    EXPECT_TRUE(rec.isMpeg);
    EXPECT_EQ(rec.videoCodec, "MPG1");
    EXPECT_EQ(rec.aspect, 43);
}

// An audio-only probe reads the delay from the name and leaves the video fields alone, so it can
// fill in the sound of a movie that is already known.
TEST(MovieProbe, ExternalAudioFileTakesTheDelayFromItsName) {
    aviRec rec;
    rec.videoCodec = "XVID";
    ASSERT_TRUE(ProbeMovie(DelayedAc3(), rec, ProbeAudio));
    EXPECT_EQ(rec.audioCodec, "AC3");
    EXPECT_EQ(rec.audioDelayMs, -120);
    EXPECT_EQ(rec.videoCodec, "XVID");  // the video part did not run
    // The same file as a movie has no video.
    aviRec movie;
    EXPECT_FALSE(ProbeMovie(DelayedAc3(), movie, ProbeVideo | ProbeAudio));
    EXPECT_EQ(movie.videoStreams, 0);
    // The size is written before the missing video ends the probe, so a failed probe can still
    // change the record.
    EXPECT_GT(movie.fileSize, 0.0f);
}

// Two kinds of failure differ in what they leave behind. A file that opens but has no video gets
// its stream count, size and flag written; a file that cannot be opened leaves the record
// untouched. The planted values 7, true and 77 show which fields were reached.
TEST(MovieProbe, TextAndMissingFiles) {
    test::TempDir dir;
    const std::string text = dir.file("notes.txt");
    test::WriteFile(text, "just some words\r\n");
    // The library opens it and finds no video: the count and size are written.
    aviRec rec;
    rec.videoStreams = 7;
    rec.durationFromAudio = true;
    rec.width = 77;
    EXPECT_FALSE(ProbeMovie(text, rec, ProbeVideo | ProbeAudio));
    EXPECT_EQ(rec.videoStreams, 0);
    EXPECT_FALSE(rec.durationFromAudio);
    // The 15 characters of the text plus the two of the line break.
    EXPECT_EQ(rec.fileSize, 17.0f);
    EXPECT_EQ(rec.width, 77u);  // the probe stopped before the picture

    aviRec untouched;
    untouched.width = 77;
    untouched.audioCodec = "AC3";
    EXPECT_FALSE(ProbeMovie(dir.file("missing.avi"), untouched, ProbeVideo | ProbeAudio));
    EXPECT_EQ(untouched.width, 77u);
    EXPECT_EQ(untouched.audioCodec, "AC3");
    EXPECT_EQ(QueryDuration(dir.file("missing.avi"), ProbeVideo), 0u);
}

TEST(MovieProbe, NonAsciiFileNameOpensWhateverTheLocale) {
    test::TempDir dir;
    const std::string copy = dir.file("Am\xc3\xa9lie.avi");
    fs::copy_file(AviMpeg4Mp3(), copy);
    // Copied into a string, because the text behind the returned pointer may change with the next
    // setlocale call.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    aviRec rec;
    // The result is held back until the locale is restored, so a failing check cannot leave the
    // "C" locale to later tests.
    const bool ok = ProbeMovie(copy, rec, ProbeVideo | ProbeAudio);
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_TRUE(ok);
    EXPECT_EQ(rec.width, 320u);
}

// Zero stands for a duration that cannot be given: the file lacks the requested stream, or neither
// part was asked for.
TEST(MovieProbe, QueryDurationOfVideoAndAudio) {
    EXPECT_EQ(QueryDuration(Mpeg2Es(), ProbeVideo), 2u);
    EXPECT_NEAR(QueryDuration(DelayedAc3(), ProbeAudio), 2000u, 100u);
    EXPECT_EQ(QueryDuration(DelayedAc3(), ProbeVideo), 0u);  // no video stream
    EXPECT_EQ(QueryDuration(Mpeg2Es(), ProbeAudio), 0u);     // no audio stream
    EXPECT_EQ(QueryDuration(Mpeg2Es(), 0), 0u);
}

// The second argument is the count to fall back on. It is 2 here while the header says 6, so the
// answer must come from the file.
TEST(AviHeader, ChannelsOfTheSecondStream) {
    test::RecordingWindow window;
    const std::string avi = AviXvidAc3();
    EXPECT_EQ(AviHeaderChannels(avi, 2), 6);

    // Read from the header's fixed places, not from the library.
    test::TempDir dir;
    std::string bytes = test::ReadFile(avi);
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    // Walks the AVI header by its chunk sizes: s1 is the size of the main header, s2 that of the
    // first stream's list and s3 that of the second stream's header.
    const std::uint32_t s1 = le32(28), s2 = le32(s1 + 36), s3 = le32(s1 + s2 + 56);
    // Past these three chunks and their fixed labels lies the second stream's format, whose 16-bit
    // channel count begins here.
    const std::size_t at = s1 + s2 + s3 + 70;
    ASSERT_LT(at + 2, bytes.size());
    // Low byte first, so the two bytes together read as 4.
    bytes[at] = 4;
    bytes[at + 1] = 0;
    test::WriteFile(dir.file("four.avi"), bytes);
    EXPECT_EQ(AviHeaderChannels(dir.file("four.avi"), 6), 4);
    // A zero count or a short file keeps the library's count.
    bytes[at] = 0;
    test::WriteFile(dir.file("zero.avi"), bytes);
    EXPECT_EQ(AviHeaderChannels(dir.file("zero.avi"), 6), 6);
    // 100 bytes still contain s1 and s2, but the file ends before the place where s3 would be.
    test::WriteFile(dir.file("short.avi"), bytes.substr(0, 100));
    EXPECT_EQ(AviHeaderChannels(dir.file("short.avi"), 6), 6);
    EXPECT_TRUE(window.boxes.empty());

    // A file that is no AVI and one that cannot be opened each show a box of their own, and both
    // keep the given count.
    EXPECT_EQ(AviHeaderChannels(MpegPsAc3(), 6), 6);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, MpegPsAc3() + " it is not a valid video file");
    EXPECT_EQ(window.boxes[0].type, MsgType::Error);

    EXPECT_EQ(AviHeaderChannels(dir.file("gone.avi"), 5), 5);
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[1].text, "Could not open " + dir.file("gone.avi"));
}

// Reads digits from the first character and stops at the first other one, so a sign or a blank in
// front gives 0. Larger numbers wrap at 2^32: 4294967306 - 4294967296 = 10.
TEST(NumberTexts, ParseLeadingInt) {
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"", 0},          {"123", 123},         {"448000", 448000},    {"540.000000", 540},
        {"-120", 0},      {" 12", 0},           {"6 channels", 6},     {"192 kbps", 192},
        {"abc", 0},       {"4294967295", 4294967295u},
        {"4294967296", 0},  // wraps as unsigned 32-bit arithmetic
        {"4294967306", 10},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseLeadingInt(text), value) << text;
}

// Point and comma both serve as the decimal mark, and a second mark ends the number, so "1.2.3"
// reads as 1.2.
TEST(NumberTexts, ParseLeadingFloat) {
    const std::vector<std::pair<std::string, float>> cases = {
        {"", 0.0f},          {"25.000", 25.0f}, {"23.976", 23.976f}, {"23,976", 23.976f}, {".5", 0.5f},
        {"29.970", 29.97f},  {"12 fps", 12.0f}, {"1.2.3", 1.2f},    {"x1", 0.0f},        {"149938", 149938.0f},
    };
    for (const auto& [text, value] : cases) EXPECT_FLOAT_EQ(ParseLeadingFloat(text), value) << text;
    // EXPECT_FLOAT_EQ allows a small difference; this line demands the very same value for both
    // marks.
    EXPECT_EQ(ParseLeadingFloat("23,976"), ParseLeadingFloat("23.976"));
}

// Width divided by height picks the code: below 1.5 is 43, from 1.5 up to and including 2 is 169,
// above 2 is 235. 1152 / 576 is exactly 2 and stays 169, while one more pixel of width gives 235.
// A height of 0 must not be divided by and gives 43.
TEST(ProbeRules, AspectFromSize) {
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, int>> cases = {
        {720, 576, 43}, {1024, 576, 169}, {720, 304, 235}, {720, 480, 169},  // 1.5 itself
        {1152, 576, 169}, {1153, 576, 235}, {320, 240, 43}, {720, 0, 43},   // height 0
    };
    for (const auto& [w, h, code] : cases) EXPECT_EQ(AspectFromSize(w, h), code) << w << "x" << h;
}

// The word needs a blank before it, then a number with an optional sign, then "ms" in either case
// with or without a blank. When a part is missing or the number does not fit, the delay is 0.
TEST(ProbeRules, DelayFromFileName) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"/m/film DELAY -120ms.ac3", -120}, {"/m/film delay 40 ms.mp2", 40}, {"/m/film DELAY x ms.mp2", 0},
        {"/m/film DELAY 40.mp2", 0},        {"/m/film.mp2", 0},              {"/m/film DELAY +25MS.ac3", 25},
        {"/m/filmDELAY 40ms.ac3", 0},       {"/m/film DELAY 99999999999ms.ac3", 0},
    };
    for (const auto& [path, delay] : cases) EXPECT_EQ(DelayFromFileName(path), delay) << path;
}

TEST(ProbeRules, SetFrameRateSwitchesAWmvBetweenStandards) {
    aviRec rec;
    rec.durationMs = 5400000;
    // Two rounds show that switching back and forth loses nothing. The frame count is derived anew
    // from the unchanged duration, 5400000 x 25 / 1000 = 135000, and not from the previous count.
    for (int round = 0; round < 2; ++round) {
        SetFrameRate(rec, true);
        EXPECT_EQ(rec.frameTimeUs, 40000);
        EXPECT_EQ(rec.frameCount, 135000u);
        SetFrameRate(rec, false);
        EXPECT_EQ(rec.frameTimeUs, 33366);
        EXPECT_EQ(rec.frameCount, 161837u);
    }
    EXPECT_EQ(rec.durationMs, 5400000u);
}

// Answers from a table: one file, keyed by (kind, parameter).
class TableSource : public MediaInfoSource {
public:
    // A key that is not in the table answers with an empty text, just as for a value the library
    // does not know.
    std::map<std::pair<int, std::string>, std::string> answers;
    int videoCount = 1, audioCount = 1;
    // Counted so that a test can check that each opened handle is closed again.
    int opens = 0, closes = 0;

    // The path is ignored, so tests can name files that do not exist. The extension still matters
    // to the probe.
    MediaInfoHandle Open(const std::string&) override {
        ++opens;
        return this;
    }
    void Close(MediaInfoHandle) override { ++closes; }
    int Count(MediaInfoHandle, int kind) override {
        return kind == miVideo ? videoCount : kind == miAudio ? audioCount : 1;
    }
    std::string Get(MediaInfoHandle, int kind, int, const std::string& parameter) override {
        const auto it = answers.find({kind, parameter});
        return it == answers.end() ? std::string() : it->second;
    }
};

class ProbeTable : public ::testing::Test {
protected:
    // The pointer leads to a member of the fixture, so TearDown has to withdraw it before the
    // fixture is destroyed.
    void SetUp() override { SetMediaInfoSourceForTesting(&source); }
    void TearDown() override { SetMediaInfoSourceForTesting(nullptr); }
    void Mpeg(const std::string& codec, const std::string& height, const std::string& aspect) {
        // Replaces the whole table, so no answer of an earlier case is left over.
        source.answers = {{{miVideo, "Codec"}, codec},
                          {{miVideo, "Height"}, height},
                          {{miVideo, "Width"}, "352"},
                          {{miVideo, "AspectRatio/String"}, aspect},
                          {{miVideo, "FrameRate"}, "25.000"},
                          {{miGeneral, "PlayTime"}, "1000"}};
    }
    TableSource source;
};

// The period is 1000000 divided by the rate, cut to a whole number: 23.97 gives 41718. An empty
// rate gives 0 instead of a division by zero, and so does 0.0000001, whose period of 10^13 us does
// not fit. The probe still succeeds with 0; refusing such a movie is left to the loading code.
TEST_F(ProbeTable, FramePeriodFromTheRateText) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"25", 40000}, {"29.97", 33366}, {"23.976", 41708}, {"23,976", 41708}, {"24", 41666},
        {"23.97", 41718}, {"", 0},       {"0.0000001", 0},  // a period beyond 32 bits counts as none
    };
    for (const auto& [rate, period] : cases) {
        source.answers = {{{miVideo, "FrameRate"}, rate}, {{miVideo, "Codec"}, "XVID"}};
        aviRec rec;
        ASSERT_TRUE(ProbeMovie("x.avi", rec, ProbeVideo));
        EXPECT_EQ(rec.frameTimeUs, period) << rate;
    }
}

// The height can overrule the codec text: "MPEG-1V" with 576 lines is treated as MPEG-2 and then
// keeps its aspect text. "MPEG-4V" does not count as MPEG, so its "16:9" is ignored and 352 / 576
// = 0.61 gives 43.
TEST_F(ProbeTable, MpegCodecAndAspectRules) {
    struct Case {
        std::string codec, height, aspect;
        std::string expectCodec;
        int expectAspect;
    };
    const std::vector<Case> cases = {
        {"MPEG-1V", "288", "16:9", "MPG1", 43},   // MPEG-1: 4:3 whatever its text
        {"MPEG-1V", "576", "16:9", "MPG2", 169},  // 576 lines: MPEG-2, keeps its text
        {"MPEG-2V", "576", "2.35:1", "MPG2", 235},
        {"MPEG-2V", "576", "4:3", "MPG2", 43},
        {"MPEG-2V", "576", "", "MPG2", 43},
        {"MPEG-4V", "576", "16:9", "MPEG-4V", 43},  // not MPEG: aspect from the size (352x576)
    };
    for (const auto& c : cases) {
        Mpeg(c.codec, c.height, c.aspect);
        aviRec rec;
        ASSERT_TRUE(ProbeMovie("x.mpg", rec, ProbeVideo));
        EXPECT_EQ(rec.videoCodec, c.expectCodec) << c.codec << " " << c.height;
        EXPECT_EQ(rec.aspect, c.expectAspect) << c.codec << " " << c.aspect;
    }
    // Checked after all cases, so a handle left open by any one of them shows up here.
    EXPECT_EQ(source.opens, source.closes);
}

TEST_F(ProbeTable, MpegVideoBitrateIsOverallLessAudio) {
    source.answers = {{{miGeneral, "FileSize"}, "100000000"}, {{miGeneral, "PlayTime"}, "1000000"},
                      {{miVideo, "Codec"}, "MPEG-2V"},        {{miVideo, "FrameRate"}, "25"},
                      {{miAudio, "BitRate"}, "192000"},       {{miAudio, "Codec/String"}, "MPEG-1 Audio layer 2"}};
    aviRec rec;
    ASSERT_TRUE(ProbeMovie("x.mpg", rec, ProbeVideo | ProbeAudio));
    // 100000000 bytes over 1000 s are 800 kbps, and 800 - 192 = 608.
    EXPECT_EQ(rec.videoKbps, 608u);
    EXPECT_EQ(rec.audioCodec, "MP2");

    // Audio above the overall rate leaves no video rate (not a wrapped number).
    source.answers[{miAudio, "BitRate"}] = "900000";
    aviRec loud;
    ASSERT_TRUE(ProbeMovie("x.mpg", loud, ProbeVideo | ProbeAudio));
    EXPECT_EQ(loud.videoKbps, 0u);
}

// The general section gives no playing time here, so the audio stream's is used and the flag
// records it. The frame count is 7200000 ms x 1000 / 41708 us = 172628, and the product 7200000000
// does not fit in 32 bits.
TEST_F(ProbeTable, MpegDurationFromTheAudioStream) {
    source.answers = {{{miGeneral, "FileSize"}, "1000000"}, {{miVideo, "Codec"}, "MPEG-2V"},
                      {{miVideo, "FrameRate"}, "23.976"},   {{miAudio, "PlayTime"}, "7200000"},
                      {{miAudio, "BitRate"}, "192000"},     {{miVideo, "Height"}, "480"}};
    aviRec rec;
    ASSERT_TRUE(ProbeMovie("x.mpg", rec, ProbeVideo | ProbeAudio));
    EXPECT_TRUE(rec.durationFromAudio);
    EXPECT_EQ(rec.durationMs, 7200000u);
    EXPECT_EQ(rec.durationSec, 7200u);
    EXPECT_EQ(rec.frameCount, 172628u);  // derived in 64 bits

    // The video part alone on a record that already knows its audio streams.
    aviRec known;
    // With the audio part left out, the probe goes by the stream count already in the record. It
    // takes the same duration but leaves the flag false.
    known.audioStreams = 1;
    ASSERT_TRUE(ProbeMovie("x.mpg", known, ProbeVideo));
    EXPECT_EQ(known.durationMs, 7200000u);
    EXPECT_FALSE(known.durationFromAudio);
}

// A play time of 2^32 ms or more has no 32-bit value: it reads as none, like
// an unreadable one, so the video stream's play time is asked next.
TEST_F(ProbeTable, PlaytimeBeyondThirtyTwoBitsReadsAsNone) {
    // Fractions are cut off, so 1500.75 reads as 1500. The text passes through a float, which
    // holds 4000000000 exactly but has no room for 4294967295.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"4000000000", 4000000000u}, {"1500.75", 1500u},
        {"4294967296", 0},           {"4294967295", 0},  // the float rounds up to 2^32
        {"5000000000.5", 0},         {std::string(60, '9'), 0},  // beyond the float's range
    };
    for (const auto& [text, ms] : cases) {
        source.answers = {{{miVideo, "Codec"}, "XVID"}, {{miGeneral, "PlayTime"}, text},
                          {{miVideo, "PlayTime"}, "1000"}};
        // The table source is its own handle, so its address can be passed without opening it.
        EXPECT_EQ(MediaInfoPlaytime(&source, miGeneral, 0), ms) << text;
        aviRec rec;
        ASSERT_TRUE(ProbeMovie("x.avi", rec, ProbeVideo));
        // The video stream's 1000 ms appear just where the general playing time reads as none.
        EXPECT_EQ(rec.durationMs, ms ? ms : 1000u) << text;
    }
}

TEST_F(ProbeTable, MultichannelAc3OutsideAviKeepsTheLibraryCount) {
    source.answers = {{{miVideo, "Codec"}, "XVID"},
                      {{miAudio, "Codec/String"}, "AC3"},
                      {{miAudio, "Channel(s)/String"}, "6 channels"}};
    test::RecordingWindow window;
    aviRec rec;
    // The name has no AVI extension, so the header is not read and the missing file goes
    // unnoticed.
    ASSERT_TRUE(ProbeMovie("/nowhere/x.mkv", rec, ProbeVideo | ProbeAudio));
    EXPECT_EQ(rec.channels, 6);
    EXPECT_TRUE(window.boxes.empty());
    // An AVI name makes the probe read the header: a missing file shows its box and keeps the count.
    ASSERT_TRUE(ProbeMovie("/nowhere/x.avi", rec, ProbeVideo | ProbeAudio));
    EXPECT_EQ(rec.channels, 6);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Could not open /nowhere/x.avi");
}

}  // namespace
}  // namespace kivo
