// Movie loading on clips made by the real ffmpeg and probed by the real
// library; the boxes and file dialogs are answered by the recording window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "jobs/media_info.h"
#include "jobs/movie_loading.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "list_helpers.h"
#include "support/fixtures.h"
#include "support/recording_window.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test::MakeClip;

// 2 s of a small video without audio at `rate` (an ffmpeg rate text) in AVI.
std::string AviAt(const std::string& name, const std::string& rate) {
    return MakeClip("loading_" + name + ".avi",
                    {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=" + rate + ":d=2", "-c:v", "mpeg4", "-an"});
}

// 161 x 121: the picture kept in full colour, so that no encoder rounds it.
std::string OddSizeAvi() {
    return MakeClip("loading_odd.avi", {"-f", "lavfi", "-i", "testsrc2=s=162x122:r=25:d=2", "-vf",
                                        "format=yuv444p,crop=161:121", "-c:v", "ffv1", "-an"});
}

// A picture one pixel wide or high, which no repair can make even.
std::string OnePixelAvi(const std::string& size) {
    std::string crop = size;
    crop[crop.find('x')] = ':';
    return MakeClip("loading_" + size + ".avi", {"-f", "lavfi", "-i", "testsrc2=s=162x122:r=25:d=1", "-vf",
                                                 "format=yuv444p,crop=" + crop, "-c:v", "ffv1", "-an"});
}

// The same picture in an ASF (WMV) container, whose header has another layout.
std::string OddSizeAsf() {
    return MakeClip("loading_odd.wmv", {"-f", "lavfi", "-i", "testsrc2=s=162x122:r=25:d=2", "-vf",
                                        "format=yuv444p,crop=161:121", "-c:v", "ffv1", "-an", "-f", "asf"});
}

// A WMV movie that declares 24 frames per second.
std::string Wmv24() {
    return MakeClip("loading_24.wmv", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=24:d=2", "-c:v", "wmv2", "-an"});
}

// An MPEG-2 elementary stream: no audio of its own.
std::string MpegVideoOnly() {
    // The raw video stream has no container that could carry audio, so the loader has to find the
    // audio elsewhere: in a companion file or through a dialog.
    return MakeClip("loading_es.m2v", {"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25:d=2", "-c:v", "mpeg2video"});
}

std::string Mp2Tone() { return MakeClip("loading_tone.mp2", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "mp2"}); }

std::string Mp3Tone() { return MakeClip("loading_tone.mp3", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "libmp3lame"}); }

// A copy of `clip` under `name` in the folder.
std::string CopyAs(const test::TempDir& dir, const std::string& clip, const std::string& name) {
    // The name goes into the path byte for byte, so a test can pass quotes, line breaks or bytes
    // that are not UTF-8.
    const std::string path = dir.file(name);
    fs::copy_file(clip, path, fs::copy_options::overwrite_existing);
    return path;
}

// Compares whole log lines, so a line with extra text before or after does not count.
bool Logged(const test::RecordingWindow& w, const std::string& text) {
    return std::find(w.logTexts.begin(), w.logTexts.end(), text) != w.logTexts.end();
}

class MovieLoading : public ::testing::Test {
protected:
    // The list, the video settings and the options outlive a test, so all three are reset here.
    // AddMovie stores its path in the settings, and the file dialog starts from that path; other
    // tests change the output standard and the automatic field scan. The window member already
    // exists at this point, so its gridRows begin with the -1 of this clearing.
    void SetUp() override {
        test::EmptyList();
        VideoSettings() = DefaultVideoRec();
        Options() = RunOptions{};
    }
    test::RecordingWindow window;
    test::TempDir dir;
};

// A clip passes when its frame period is that of 25, 24000/1001 or 30000/1001 frames per second.
// Plain 24 gives 1000000 / 24 = 41666 us, which is 42 us away from the film period 41708, and
// plain 30 gives 33333 us, 33 us away from 33366. Both lie outside the snapping distance and are
// refused.
TEST_F(MovieLoading, FrameRatesTheListAcceptsAndRefuses) {
    struct Case {
        const char* name;
        const char* rate;
        bool accepted;
        const char* fps;             // the grid's Fps cell
        std::int32_t refusedPeriod;  // in the log line of a refusal
    };
    const Case cases[] = {
        {"25", "25", true, "25", 0},
        {"film", "24000/1001", true, "23.976", 0},
        {"ntsc", "30000/1001", true, "29.97", 0},
        {"24", "24", false, "", 41666},
        {"30", "30", false, "", 33333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list and empty records, so an accepted movie lands in row
        // 1 and a refusal leaves exactly one box to look at.
        test::EmptyList();
        window.boxes.clear();
        window.logTexts.clear();
        const std::string clip = AviAt(c.name, c.rate);
        EXPECT_EQ(AddMovie(clip, clip, true), c.accepted);
        if (c.accepted) {
            ASSERT_EQ(Movies().count, 1);
            EXPECT_EQ(Movies().grid[1][gcFps], c.fps);
            EXPECT_EQ(Movies().grid[1][gcFilename], fs::path(clip).filename().string());
            EXPECT_TRUE(window.boxes.empty());
        } else {
            EXPECT_EQ(Movies().count, 0);
            // The log names the period in microseconds, while the box names the file and the
            // reason.
            EXPECT_TRUE(
                Logged(window, "ERROR : " + clip + ": Invalid frame rate flag = " + std::to_string(c.refusedPeriod)));
            ASSERT_EQ(window.boxes.size(), 1u);
            EXPECT_EQ(window.boxes[0].type, MsgType::Error);
            EXPECT_EQ(window.boxes[0].text, clip + " is an invalid AVI File!\r\n(invalid frame rate)");
        }
    }
}

// A period at most 14 us from an accepted one is pulled onto it: 41694 is 41708 - 14 and snaps,
// 41693 is 15 away and stays. Snapping itself refuses nothing; it hands back a distant value
// unchanged, and AcceptedFrameTime then turns it down, a period of 0 included.
TEST_F(MovieLoading, PeriodsSnapWithinFourteenMicroseconds) {
    struct Case {
        std::int32_t period, snapped;
        bool accepted;
    };
    const Case cases[] = {
        {40014, 40000, true},  {39986, 40000, true},  {40015, 40015, false}, {41694, 41708, true},
        {41693, 41693, false}, {41722, 41708, true},  {33352, 33366, true},  {33380, 33366, true},
        {33381, 33381, false}, {41666, 41666, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapFrameTime(c.period), c.snapped) << c.period;
        EXPECT_EQ(AcceptedFrameTime(SnapFrameTime(c.period)), c.accepted) << c.period;
    }
    // The last argument is the first distance that no longer snaps: 100 is 10 away from 90 and
    // snaps, 101 is 11 away and stays.
    EXPECT_EQ(SnapValue(100, 90, 11), 90);
    EXPECT_EQ(SnapValue(101, 90, 11), 101);
}

TEST_F(MovieLoading, AddedMovieFillsItsRowLogsAndShowsItsMenuItem) {
    const std::string clip = AviAt("25", "25");
    ASSERT_TRUE(AddMovie(clip, clip, true));
    const aviData& movie = Movies().slots[1];
    EXPECT_EQ(movie.listPos, 1);
    EXPECT_EQ(movie.videoPath, clip);
    // The same path for video and audio means that the movie uses the sound inside its own file.
    EXPECT_EQ(movie.audioPath, clip);
    EXPECT_EQ(VideoSettings().moviePath, clip);
    const GridRow& row = Movies().grid[1];
    EXPECT_EQ(row[gcNumber], "1");
    // Compared with the probed record and not with a fixed text, because the codec name comes from
    // the media library.
    EXPECT_EQ(row[gcCodec], movie.info.videoCodec);
    EXPECT_EQ(row[gcFields], "---");
    EXPECT_EQ(row[gcWidth], "160");
    EXPECT_EQ(row[gcHeight], "120");
    // The clip sets no aspect of its own; 160 / 120 is 1.33, which counts as 4:3.
    EXPECT_EQ(row[gcAspect], "4:3");
    EXPECT_EQ(row[gcTime], "00:00:02");
    // "Auto Scan Fields" is ticked: the movie's field analysis starts.
    EXPECT_EQ(window.followed, (std::vector<std::string>{"StartFieldAnalyses 1 1 1", "ShowMenuItem 1 " + clip}));
    // An added movie ends the log with a block of four lines: a title, the path, the video facts
    // and the audio facts. Lines logged earlier do not matter here.
    const std::vector<std::string> tail(window.logTexts.end() - 4, window.logTexts.end());
    EXPECT_EQ(tail[0], "Added Movie:");
    EXPECT_EQ(tail[1], "[" + clip + "]");
    EXPECT_EQ(tail[2], movie.info.videoCodec + ", 160x120, 4:3, 25 fps, " + std::to_string(movie.info.frameCount) +
                           " frames, " + std::to_string(movie.info.videoKbps) + " kbps, 00:00:02, Delay = 0 ms");
    // The clip is silent, so the audio line is still written, with zeros for channels, rate and
    // bitrate.
    EXPECT_EQ(tail[3], movie.info.audioCodec + ", 0 channels, 0 Hz, 0 kbps, Delay = 0 ms");

    // Without the automatic scan the flags are cleared and wait for a scan.
    Options().autoScanFields = false;
    // A copy under another name is needed, since the list refuses a path it already holds.
    const std::string second = CopyAs(dir, clip, "second.avi");
    // Drops the calls recorded for the first movie, so that the comparison below sees those of the
    // second alone.
    window.followed.clear();
    ASSERT_TRUE(AddMovie(second, second, true));
    const aviRec& info = Movies().slots[2].info;
    EXPECT_FALSE(info.telecined || info.interlaced || info.topFieldFirst);
    EXPECT_EQ(Movies().grid[2][gcFields], "---");
    EXPECT_EQ(window.followed, std::vector<std::string>{"ShowMenuItem 2 " + second});
}

// Loading stops at the first failure, so each case gives one box even where video and audio are
// both bad. A folder with a movie's name counts as not found, because a path has to lead to a
// file. The last two cases use the same unreadable text file, once as the movie and once as the
// audio beside a good clip, and differ in their box.
TEST_F(MovieLoading, MissingAndUnreadableFilesAreRefusedWithTheirBoxes) {
    const std::string clip = AviAt("25", "25");
    const std::string text = dir.file("notes.avi");
    test::WriteFile(text, "not a movie");
    fs::create_directory(dir.file("folder.avi"));
    struct Case {
        std::string video, audio, box;
    };
    const Case cases[] = {
        {dir.file("gone.avi"), dir.file("gone.avi"), dir.file("gone.avi") + " was not found!"},
        {dir.file("folder.avi"), dir.file("folder.avi"), dir.file("folder.avi") + " was not found!"},
        {clip, dir.file("gone.mp2"), dir.file("gone.mp2") + " was not found!"},
        {text, text, "Error loading video file or bad movie file.\r\n" + text},
        {clip, text, "Error loading audio file!\r\n" + text},
    };
    for (const Case& c : cases) {
        window.boxes.clear();
        aviData movie;
        EXPECT_FALSE(LoadMovie(c.video, c.audio, movie)) << c.box;
        ASSERT_EQ(window.boxes.size(), 1u) << c.box;
        EXPECT_EQ(window.boxes[0].text, c.box);
        EXPECT_EQ(window.boxes[0].type, MsgType::Error);
    }
}

// Names are checked on real copies, so a refusal is due to the name and not to a missing file. The
// accepted UTF-8 name mixes sequences of two, three and four bytes, while the lone byte e9 is no
// valid sequence. For the length, 245 + 10 bytes of "_AUDIO.AVS" make 255, and 246 + 10 make 256,
// one too many. The movie's own name, 246 + 4 = 250 bytes, still fits, so the copy can be made.
TEST_F(MovieLoading, PathsNoCommandLineCanCarryAreRefused) {
    const std::string avi = AviAt("25", "25");
    const std::string mpeg = MpegVideoOnly();
    struct Case {
        std::string name;
        std::string clip;
        const char* why;  // nullptr: accepted
    };
    const Case cases[] = {
        {"say \"hi\".avi", avi, "a double quote"},
        {"two\nlines.avi", avi, "a line break"},
        {"wow!.avi", avi, nullptr},  // only DGIndex reads "!", and it indexes MPEG movies alone
        {"wow!.m2v", mpeg, "an exclamation mark"},
        {"caf\xe9.avi", avi, "bytes that are not UTF-8 text"},  // a Latin-1 name
        {"caf\xc3\xa9 \xe6\xbc\xa2\xf0\x9f\x8e\xac.avi", avi, nullptr},
        {".avi", avi, "its name without extension is \"\""},
        {"..avi", avi, "its name without extension is \".\""},
        {"...avi", avi, "its name without extension is \"..\""},
        // Its longest work file, name + "_AUDIO.AVS", just fits 255 bytes, or not.
        {std::string(245, 'n') + ".avi", avi, nullptr},
        {std::string(246, 'n') + ".avi", avi, "is 246 bytes long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.boxes.clear();
        const std::string path = CopyAs(dir, c.clip, c.name);
        aviData movie;
        // Video and audio are the same path here, and a bad name must still be reported once, not
        // once for each role.
        EXPECT_EQ(LoadMovie(path, path, movie), c.why == nullptr);
        if (c.why) {
            ASSERT_EQ(window.boxes.size(), 1u);
            // rfind with start 0 can match only at the beginning, so the box must open with the
            // path and the phrase; the reason may stand anywhere after it.
            EXPECT_EQ(window.boxes[0].text.rfind(path + " cannot be used:", 0), 0u) << window.boxes[0].text;
            EXPECT_NE(window.boxes[0].text.find(c.why), std::string::npos) << window.boxes[0].text;
        }
    }
    // An external audio file with a double quote is refused as well.
    window.boxes.clear();
    const std::string audio = CopyAs(dir, Mp2Tone(), "a\"b.mp2");
    aviData movie;
    EXPECT_FALSE(LoadMovie(avi, audio, movie));
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(window.boxes[0].text.find("a double quote"), std::string::npos);
}

// An AVI at 24 frames per second is refused, but a WMV gets the period of the chosen output
// standard in place of its own. Going through LoadMovie leaves the list alone, so the same clip
// can be loaded twice.
TEST_F(MovieLoading, WmvTakesTheOutputFormatsRateWhateverItDeclares) {
    const std::string clip = Wmv24();
    for (const bool pal : {true, false}) {
        VideoSettings().palOutput = pal;
        aviData movie;
        ASSERT_TRUE(LoadMovie(clip, clip, movie));
        EXPECT_TRUE(movie.info.isWmv);
        EXPECT_EQ(movie.info.frameTimeUs, pal ? PalFrameTime : NtscFrameTime);
    }
}

// Each odd side is rounded down to the next even number, 161 to 160 and 121 to 120. The file is
// changed only after a Yes, so the original bytes are kept for comparison after both answers.
TEST_F(MovieLoading, OddFrameSizeIsRepairedInTheAviHeaderWhenAllowed) {
    const std::string path = CopyAs(dir, OddSizeAvi(), "odd.avi");
    const std::string original = test::ReadFile(path);
    const std::string question =
        "odd.avi has an INVALID frame size of 161x121.\r\nBoth width and height must be multiple of 2.\r\n\r\n"
        "Do you allow Kivo to re-write the AVI file header to correct this problem?";

    // No: nothing added, the file untouched.
    window.boxAnswers = {MsgResult::No};
    EXPECT_FALSE(AddMovie(path, path, true));
    EXPECT_EQ(Movies().count, 0);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, question);
    EXPECT_EQ(window.boxes[0].type, MsgType::Confirmation);
    EXPECT_EQ(window.boxes[0].buttons, MsgButtons::YesNo);
    // Asking must not write anything: the file is compared byte by byte after the No.
    EXPECT_EQ(test::ReadFile(path), original);

    // Yes: the even size in the list and in four header words, nothing else.
    window.boxAnswers = {MsgResult::Yes};
    ASSERT_TRUE(AddMovie(path, path, true));
    EXPECT_EQ(Movies().grid[1][gcWidth], "160");
    EXPECT_EQ(Movies().grid[1][gcHeight], "120");
    const std::string repaired = test::ReadFile(path);
    // Equal sizes are required first, because the loop below reads both strings with the same
    // index.
    ASSERT_EQ(repaired.size(), original.size());
    // Reads a 16-bit little-endian number. The casts matter, since 160 is above 127 and a signed
    // char would turn it negative.
    auto word = [&](std::size_t at) {
        return static_cast<unsigned char>(repaired[at]) | static_cast<unsigned char>(repaired[at + 1]) << 8;
    };
    // In this AVI layout 64 and 68 are the width and height of the main header, and 160 and 162
    // are the right and bottom edges of the first stream's frame rectangle.
    EXPECT_EQ(word(64), 160);
    EXPECT_EQ(word(160), 160);
    EXPECT_EQ(word(68), 120);
    EXPECT_EQ(word(162), 120);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < original.size(); ++i) changed += original[i] != repaired[i];
    // Four words of two bytes give at most 8 changed bytes. Here the low bytes alone differ, as
    // 161 to 160 leaves the high byte at 0.
    EXPECT_LE(changed, 8u);
    // The repaired file is still a movie the probe reads in full.
    aviRec again;
    ASSERT_TRUE(ProbeMovie(path, again, ProbeVideo | ProbeAudio));
    EXPECT_EQ(again.frameTimeUs, PalFrameTime);
    EXPECT_NEAR(again.durationMs, 2000u, 100u);
}

TEST_F(MovieLoading, ARepairedMovieIsTakenAgainWithoutTheQuestion) {
    const std::string path = CopyAs(dir, OddSizeAvi(), "odd.avi");
    window.boxAnswers = {MsgResult::Yes};
    ASSERT_TRUE(AddMovie(path, path, true));
    ASSERT_EQ(window.boxes.size(), 1u);
    const std::string repaired = test::ReadFile(path);

    // The next load (a kivo.ini or list reload does the same) probes the
    // stream format's odd size again, but the header says it was repaired.
    test::EmptyList();
    window.boxes.clear();
    window.boxAnswers = {MsgResult::No};
    ASSERT_TRUE(AddMovie(path, path, true));
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_EQ(Movies().grid[1][gcWidth], "160");
    EXPECT_EQ(Movies().grid[1][gcHeight], "120");
    EXPECT_EQ(Movies().slots[1].info.width, 160u);
    EXPECT_EQ(test::ReadFile(path), repaired);
}

TEST_F(MovieLoading, AOnePixelSideIsRefusedAndNotWritten) {
    for (const char* size : {"1x120", "160x1"}) {
        SCOPED_TRACE(size);
        test::EmptyList();
        window.boxes.clear();
        const std::string path = CopyAs(dir, OnePixelAvi(size), "thin.avi");
        const std::string original = test::ReadFile(path);
        aviData probed;
        ASSERT_TRUE(LoadMovie(path, path, probed));
        ASSERT_EQ(std::to_string(probed.info.width) + "x" + std::to_string(probed.info.height), size);

        window.boxAnswers = {MsgResult::Yes};
        EXPECT_FALSE(AddMovie(path, path, true));
        EXPECT_EQ(Movies().count, 0);
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].type, MsgType::Error);
        EXPECT_EQ(window.boxes[0].text, std::string("thin.avi has an INVALID frame size of ") + size +
                                            ".\r\nBoth width and height must be multiple of 2.");
        EXPECT_EQ(test::ReadFile(path), original);
    }
}

// The first box is the question about the frame size, which is answered with Yes; the second
// reports that the header could not be written. The AVI offsets mean nothing in an ASF file, so it
// must stay byte for byte as it was and the movie is not added.
TEST_F(MovieLoading, OddFrameSizeInAnotherContainerIsRefusedAndNotWritten) {
    const std::string path = CopyAs(dir, OddSizeAsf(), "odd.wmv");
    const std::string original = test::ReadFile(path);
    window.boxAnswers = {MsgResult::Yes};
    EXPECT_FALSE(AddMovie(path, path, true));
    EXPECT_EQ(Movies().count, 0);
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[1].text, "Error writing file header");
    EXPECT_EQ(window.boxes[1].type, MsgType::Error);
    EXPECT_EQ(test::ReadFile(path), original);
}

TEST_F(MovieLoading, DuplicatesAndTheEleventhMovieAreRefusedWithoutABox) {
    const std::string clip = AviAt("25", "25");
    // These eight paths lead to no files. PutMovie fills the slots directly, so nothing is probed
    // and two places remain.
    for (int i = 1; i <= 8; ++i) test::PutMovie("/m/" + std::to_string(i) + ".avi");
    const std::string ninth = CopyAs(dir, clip, "ninth.avi");
    const std::string tenth = CopyAs(dir, clip, "tenth.avi");
    const std::string eleventh = CopyAs(dir, clip, "eleventh.avi");
    // Five files for two free places: the duplicate is skipped, the tenth
    // fills the list, the rest are ignored.
    window.openAnswers = {{ninth, ninth, tenth, eleventh, dir.file("gone.avi")}};
    btnAddClick();
    EXPECT_EQ(Movies().count, 10);
    EXPECT_EQ(Movies().grid[9][gcFilename], "ninth.avi");
    EXPECT_EQ(Movies().grid[10][gcFilename], "tenth.avi");
    // The last path does not exist and would raise a "was not found!" box if it were tried. No box
    // means that loading stopped once the list was full, and that the duplicate was skipped
    // silently.
    EXPECT_TRUE(window.boxes.empty());
    ASSERT_EQ(window.fileQuestions.size(), 1u);
    const auto& dialog = window.fileQuestions[0];
    EXPECT_EQ(dialog.title, "Select Movie(s)");
    EXPECT_EQ(dialog.start, DefaultVideoRec().moviePath);
    EXPECT_TRUE(dialog.multiSelect);
    EXPECT_EQ(dialog.filters, std::vector<std::string>{"Movies (Avi, Mpeg) (*.avi *.wmv *.mpg *.mpv *.m1v *.m2v "
                                                       "*.AVI *.WMV *.MPG *.MPV *.M1V *.M2V)"});
    // The wait box counted the three files tried; it is closed and the plan redone.
    ASSERT_EQ(window.waitBoxes.size(), 3u);
    EXPECT_EQ(window.waitBoxes[0].text, "Loading Movies\r\n\r\nPlease wait.");
    EXPECT_EQ(window.waitBoxes[1].position, 2);
    EXPECT_EQ(window.waitBoxes[2].position, 4);
    EXPECT_EQ(window.waitClosed, 1);
    EXPECT_GE(window.plans, 1);

    // A full list opens no dialog; the eleventh offered to AddMovie is still
    // probed, then refused.
    btnAddClick();
    // The count is still 1 from the first click, so the second click asked for no files.
    EXPECT_EQ(window.fileQuestions.size(), 1u);
    EXPECT_FALSE(AddMovie(eleventh, eleventh, true));
    EXPECT_EQ(Movies().count, 10);
}

TEST_F(MovieLoading, CancelledDialogStillClosesTheWaitBoxAndReplans) {
    // No answer is queued, so the dialog comes back as cancelled. Closing the wait box and
    // planning run on this path as well, although no wait box was opened.
    btnAddClick();
    EXPECT_EQ(window.fileQuestions.size(), 1u);
    EXPECT_TRUE(window.waitBoxes.empty());
    EXPECT_EQ(window.waitClosed, 1);
    EXPECT_EQ(window.plans, 1);
}

// The order is MPA, then MP2, then WAV. The files are created from the last choice to the first,
// so each new one has to displace the one found before. The result carries the spelling on disk,
// as in "FILM.MPA" for "film.m2v". The contents are no real audio, so the lookup goes by name
// alone.
TEST_F(MovieLoading, CompanionAudioIsLookedUpIgnoringCaseInItsOrder) {
    const std::string movie = dir.file("film.m2v");
    EXPECT_EQ(FindCompanionAudio(movie), "");
    test::WriteFile(dir.file("film.wav"), "x");
    EXPECT_EQ(FindCompanionAudio(movie), dir.file("film.wav"));
    test::WriteFile(dir.file("film.Mp2"), "x");
    EXPECT_EQ(FindCompanionAudio(movie), dir.file("film.Mp2"));
    test::WriteFile(dir.file("FILM.MPA"), "x");
    EXPECT_EQ(FindCompanionAudio(movie), dir.file("FILM.MPA"));
}

TEST_F(MovieLoading, MpegWithoutAudioTakesItsCompanionAndItsDuration) {
    const std::string movie = CopyAs(dir, MpegVideoOnly(), "clip.m2v");
    // The companion shares the name "clip" and differs in its extension, which is what the lookup
    // goes by.
    const std::string companion = CopyAs(dir, Mp2Tone(), "clip.mp2");
    window.openAnswers = {{movie}};
    btnAddClick();
    ASSERT_EQ(Movies().count, 1);
    const aviData& added = Movies().slots[1];
    // The audio path now differs from the video path, which marks the sound as coming from an
    // external file.
    EXPECT_EQ(added.audioPath, companion);
    EXPECT_EQ(added.info.audioCodec, "MP2");
    EXPECT_GT(added.info.audioKbps, 0u);
    EXPECT_NEAR(added.info.durationMs, 2000u, 100u);
    EXPECT_EQ(Movies().grid[1][gcTime], "00:00:02");
    // The MPEG movie shows the field flags of its stream; no audio dialog.
    EXPECT_EQ(window.followed.front(), "ShowFieldStatus 1");
    // The one dialog is the choice of the movie; a found companion makes the question for an audio
    // file unnecessary.
    EXPECT_EQ(window.fileQuestions.size(), 1u);
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(MovieLoading, MpegWithoutAnyAudioIsTakenOutAgain) {
    const std::string movie = CopyAs(dir, MpegVideoOnly(), "clip.m2v");
    // The audio dialog is cancelled.
    window.openAnswers = {{movie}, {}};
    // The movie is in the list while its audio is asked for, with its row selected, and is removed
    // when no file is chosen. Afterwards the count is back to 0 and slot 1 is free again.
    btnAddClick();
    EXPECT_EQ(Movies().count, 0);
    EXPECT_EQ(FirstFreeSlot(), 1);
    ASSERT_EQ(window.fileQuestions.size(), 2u);
    EXPECT_EQ(window.fileQuestions[1].title, "Select Elementary Audio File for:  clip.m2v");
    EXPECT_EQ(window.selectedRows.front(), 1);
    EXPECT_EQ(window.followed.back(), "ResetMenuLayout 1");
    // It has a playing time of its own: no duration warning.
    EXPECT_TRUE(window.boxes.empty());
}

// A library that knows one MPEG movie without any playing time or audio, as
// some program streams are; ffmpeg writes none such.
class TimelessMpeg : public MediaInfoSource {
public:
    // The object serves as its own handle, so there is nothing to allocate and Close has nothing
    // to release.
    MediaInfoHandle Open(const std::string&) override { return this; }
    void Close(MediaInfoHandle) override {}
    // Reports no audio stream and one stream of any other kind, which sends the loader to the
    // audio dialog.
    int Count(MediaInfoHandle, int kind) override { return kind == miAudio ? 0 : 1; }
    // Any parameter without an answer gives an empty text, and that includes the playing times.
    // Rate and size are valid, so the movie is not refused for those.
    std::string Get(MediaInfoHandle, int kind, int, const std::string& parameter) override {
        if (kind != miVideo) return {};
        if (parameter == "Codec") return "MPEG-2V";
        if (parameter == "FrameRate") return "25.000";
        if (parameter == "Width") return "720";
        if (parameter == "Height") return "576";
        return {};
    }
};

TEST_F(MovieLoading, ZeroDurationIsWarnedAboutAlsoWhenTheMovieIsTakenOutAgain) {
    const std::string movie = dir.file("timeless.mpg");
    // The loader looks for the file on disk before it asks the library, so some file has to exist.
    // Its text is not what the library answers from.
    test::WriteFile(movie, "stands for a program stream");
    TimelessMpeg library;
    SetMediaInfoSourceForTesting(&library);
    window.openAnswers = {{movie}, {}};
    btnAddClick();
    // The library is a local object, so its pointer is withdrawn before the test ends and later
    // tests get the real library again.
    SetMediaInfoSourceForTesting(nullptr);
    EXPECT_EQ(Movies().count, 0);
    // The warning comes although the cancelled audio dialog removes the movie again, and it is the
    // only box.
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].type, MsgType::Warning);
    EXPECT_EQ(window.boxes[0].text,
              "timeless.mpg has a detect duration of 0 ms.\r\nTo be possible to convert-it, try one of the "
              "following:\r\n\r\n1. Load an external audio file with the correct duration;\r\nor\r\n2. Demux-it "
              "with a demuxer like DGINDEX and feed KIVO with the video elementary stream (MPV);\r\nor\r\n3. "
              "Remux-it with a muxer like TMPGENC and feed KIVO with the new program stream (MPG).");
}

// When durationFromAudio is set, loading an audio file replaces the duration and recomputes the
// frame count: 2000 ms at 40000 us per frame is 50 frames. The margin of 3 frames matches the 100
// ms allowed on the duration. The movie's path leads to no file, as only the audio file is opened.
TEST_F(MovieLoading, DurationTakenFromTheAudioRefreshesTheTimeCellAndThePlan) {
    const int slot = test::PutMovie("/m/timeless.mpg");
    aviData& movie = Movies().slots[slot];
    movie.info.isMpeg = true;
    movie.info.durationFromAudio = true;
    movie.info.frameTimeUs = PalFrameTime;
    // Removes the -1 that the fixture's clearing left, so that the refresh of row 1 stands alone
    // below.
    window.gridRows.clear();
    ASSERT_TRUE(LoadAudioInfo(Mp2Tone(), movie, 1));
    EXPECT_NEAR(movie.info.durationMs, 2000u, 100u);
    EXPECT_NEAR(movie.info.frameCount, 50u, 3u);
    EXPECT_EQ(Movies().grid[1][gcTime], "00:00:02");
    EXPECT_EQ(window.gridRows, std::vector<int>{1});
    EXPECT_EQ(window.plans, 1);
    EXPECT_EQ(PlanView().timeText, "00:00:02");
    // Row 0 stands for no grid row: the probe alone.
    EXPECT_TRUE(LoadAudioInfo(Mp2Tone(), movie, 0));
    EXPECT_EQ(window.plans, 1);
}

// An audio probe that finds no stream clears the audio fields of the record it is given.
// LoadAudioInfo must therefore not pass such a result on: the movie keeps the values of its MP3
// file, and the log says so.
TEST_F(MovieLoading, AudioFileWithoutAudioLeavesTheMovieAsItWas) {
    const std::string clip = AviAt("25", "25");
    const std::string companion = Mp3Tone();
    aviData movie;
    ASSERT_TRUE(LoadMovie(clip, companion, movie));
    EXPECT_EQ(movie.info.audioCodec, "MP3");
    // A copy, not a reference, since the call below works on the same movie.
    const aviRec before = movie.info;
    const std::string silent = AviAt("ntsc", "30000/1001");
    EXPECT_FALSE(LoadAudioInfo(silent, movie, 0));
    EXPECT_EQ(movie.info.audioCodec, before.audioCodec);
    EXPECT_EQ(movie.info.audioKbps, before.audioKbps);
    EXPECT_EQ(movie.info.sampleRate, before.sampleRate);
    EXPECT_EQ(movie.info.audioStreams, before.audioStreams);
    EXPECT_TRUE(Logged(window, silent + " holds no audio stream: the movie keeps its audio"));
}

}  // namespace
}  // namespace kivo
