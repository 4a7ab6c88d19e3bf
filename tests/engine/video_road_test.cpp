// The video road with the real tools: clips made by ffmpeg go through the
// Encode button's start and the stages to a judged video stream, encoded by
// the quenc stand-in from the script the frame server runs (MPEG input
// indexed by the dgindex stand-in first).
#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "engine/start_and_cancel.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/movie_probe.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/recording_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

using namespace kivo;

namespace {

// The two field flags sit beside the ffmpeg arguments because the test doesn't run the field
// analysis: it writes these flags into the movie record itself.
struct Clip {
    const char* name;
    std::vector<std::string> ffmpegArgs;
    bool telecined, interlaced;
};

// The rows differ in what the frame rate step has to do for 25 fps output. The film clip runs at
// 23.976 fps. The telecine pattern turns 4 film frames into 5, so that clip reaches 29.97 fps. The
// interlace filter pairs 50 frames per second into 25 interlaced ones.
const Clip Clips[] = {
    {"road_pal25.avi",
     {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=5", "-c:v", "mpeg4", "-q:v", "4", "-an"},
     false, false},
    {"road_film.avi",
     {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=24000/1001:duration=5", "-c:v", "mpeg4", "-q:v", "4", "-an"},
     false, false},
    {"road_telecined.mpg",
     {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=24000/1001:duration=5", "-vf", "telecine=pattern=23", "-c:v",
      "mpeg2video", "-b:v", "6000k", "-flags", "+ildct+ilme", "-top", "1", "-f", "vob", "-an"},
     true, false},
    {"road_interlaced.m2v",
     {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=5", "-vf", "interlace=scan=tff", "-c:v",
      "mpeg2video", "-b:v", "6000k", "-flags", "+ildct+ilme", "-top", "1", "-f", "mpeg2video"},
     false, true},
    {"road_clip.wmv",
     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=5", "-c:v", "wmv2", "-b:v", "1000k", "-an",
      "-f", "asf"},
     false, false},
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Clip& clip, std::ostream* os) { *os << clip.name; }

// The field order follows the interlaced flag because the one interlaced clip is made with
// scan=tff. The telecined clip leaves it false.
void SetFieldFlags(aviRec& info, const Clip& clip) {
    info.telecined = clip.telecined;
    info.interlaced = clip.interlaced;
    info.topFieldFirst = clip.interlaced;
}

class VideoRoad : public ::testing::TestWithParam<Clip> {
protected:
    // The defaults are loaded first so that the settings below have the last word. The real
    // process runner is installed, so the stages start actual programs.
    void SetUp() override {
        SetProgramFolderForTesting(test::BinDir() + "/");
        SetStartupDefaults();
        PathSettings().outputFolder = out.path().string() + "/";
        // With audio, multiplexing and the disc switched off, the video stream is what the run is
        // left to produce.
        Options().encodeAudio = Options().multiplex = Options().authorDvd = false;
        videoRec& v = VideoSettings();
        v.palOutput = true;
        v.outWidth = 720;
        v.outHeight = 576;
        v.videoKbps = 4000;
        v.maxKbps = 8000;
        v.encoder = encQUENC;
        SetProcessRunner(std::make_unique<TExecute>());
        InstallStageBodies();
    }
    // Both settings outlive the fixture, so they are put back before the next clip.
    void TearDown() override {
        SetProcessRunner(nullptr);
        SetProgramFolderForTesting("");
    }

    test::RecordingWindow window;
    test::TempDir out;
};

}  // namespace

TEST_P(VideoRoad, TheMovieBecomesAStreamAtTheOutputSizeAndRate) {
    const Clip& clip = GetParam();
    const std::string path = test::MakeClip(clip.name, clip.ffmpegArgs);
    // The message shows the first box the window recorded. The check for an empty list keeps a
    // failure without a box from indexing past its end.
    ASSERT_TRUE(AddMovie(path, path, false)) << (window.boxes.empty() ? "" : window.boxes[0].text);
    // What the field analysis would have found.
    SetFieldFlags(Movies().slots[SlotAtPosition(1)].info, clip);

    btnEncodeClick();
    ASSERT_TRUE(RunActive()) << (window.boxes.empty() ? "" : window.boxes[0].text);
    // The deadline turns a tool that never ends into the failure of the ASSERT_FALSE below, with
    // the log, instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (RunActive() && std::chrono::steady_clock::now() < deadline) {
        // The test makes the timer's calls itself. The pause between ticks leaves the tools time
        // to work.
        Timer1Timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string log;
    for (const std::string& line : window.logTexts) log += line + "\n";
    ASSERT_FALSE(RunActive()) << log;
    const auto has = [&](const std::string& text) {
        return std::find(window.logTexts.begin(), window.logTexts.end(), text) != window.logTexts.end();
    };
    EXPECT_TRUE(has("ALL DONE!")) << log;
    // A run whose first try failed can still end with "ALL DONE!" after the alternate method, so
    // that line alone would not show that the normal script worked.
    EXPECT_FALSE(has("Video Error: Re-encoding video using ALTERNATE ENCODING METHOD")) << log;
    // The stream lasts as long as the movie plays on the disc.
    const auto duration = std::find_if(window.logTexts.begin(), window.logTexts.end(),
                                       [](const std::string& t) { return t.rfind("Encoded duration = ", 0) == 0; });
    // This has to be an ASSERT because the next line dereferences the iterator.
    ASSERT_NE(duration, window.logTexts.end()) << log;
    // "Encoded duration = " is 19 characters long, so the measured hh:mm:ss starts at 19 and ends
    // at 26. " (expected " takes 11 more, which puts the expected time at 38.
    EXPECT_EQ(duration->substr(19, 8), duration->substr(38, 8)) << *duration;

    std::string probe;
    ASSERT_EQ(test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,width,height,r_frame_rate", "-of", "default=noprint_wrappers=1",
                                out.file(ChangeFileExt(clip.name, ".MPV"))},
                               &probe),
              0);
    // One string settles codec, size and rate together. The 25/1 must also hold for the film and
    // telecined clips, which do not start at 25 fps.
    EXPECT_EQ(probe, "codec_name=mpeg2video\nwidth=720\nheight=576\nr_frame_rate=25/1\n") << log;
}

// GoogleTest accepts only letters, digits and underscores in these names, so "road_pal25.avi"
// becomes "road_pal25_avi". The cast is needed because isalnum is undefined for negative char
// values.
INSTANTIATE_TEST_SUITE_P(Clips, VideoRoad, ::testing::ValuesIn(Clips), [](const ::testing::TestParamInfo<Clip>& param) {
    std::string name = param.param.name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});
