// The sound the audio script serves from a movie keeps its place against
// the picture the video script serves from it: each script's output starts
// at 0, so a gap between the movie's first picture and its first sound
// must be cut from the sound or padded with silence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framesrv/script_clip.h"
#include "support/fixtures.h"
#include "support/flash_beep.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"

namespace kivo::framesrv {
namespace {

TEST(SoundStart, AGapFromADamagedHeaderLeavesTheSoundAsItIs) {
    // Timestamps read from the movie: a gap of days (or none a number can
    // hold) moves nothing; a real one moves the sound by its samples.
    const struct {
        double seconds;
        std::string step;  // the filter placed in front, "" for none
    } cases[] = {
        {1e15, ""},
        {-1e15, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {24 * 3600 + 1, ""},
        {0.5, "adelay=delays=24000S:all=1"},
        {-2, "atrim=start_sample=96000"},
    };
    for (const auto& c : cases) {
        detail::AudioTrack sound;
        sound.sampleRate = 48000;
        sound.seconds = 60;
        detail::StartSoundAt(sound, c.seconds);
        if (c.step.empty()) {
            EXPECT_TRUE(sound.prefix.empty()) << c.seconds;
            EXPECT_EQ(sound.seconds, 60.0) << c.seconds;
        } else {
            ASSERT_FALSE(sound.prefix.empty()) << c.seconds;
            EXPECT_EQ(sound.prefix.front(), c.step);
        }
    }
}

TEST(SoundStart, TheServedSoundKeepsItsOffsetToTheServedPicture) {
    const struct {
        const char* name;
        std::string movie;
        std::string videoSource;  // the video script's source line, as it is written for the movie
        bool frameClock = false;  // the movie read on its frame clock (FindSyncMarks)
    } cases[] = {
        {"picture from frame 12 of an AVI", test::LatePictureAvi(), "avisource(\"%\",audio=false)"},
        {"WMV as ffmpeg makes it", test::PlainWmv(), "directshowsource(\"%\", fps=25, convertfps=true,audio=false)"},
        {"picture 0.5 s after the sound of a WMV", test::LatePictureWmv(),
         "directshowsource(\"%\", fps=25, convertfps=true,audio=false)"},
        {"sound 0.5 s after the picture of a WMV", test::LateSoundWmv(),
         "directshowsource(\"%\", fps=25, convertfps=true,audio=false)"},
        // No gap: nothing to mend.
        {"AVI holding its first frame over empty chunks", test::HeldFirstFrameAvi(), "avisource(\"%\",audio=false)"},
        {"AVI of AC3 sound", test::Ac3At44kAvi(), "avisource(\"%\",audio=false)"},
        // Pictures stored out of their showing order: the decoder stamps each
        // one the pictures it holds back late.
        {"H.264 AVI with B-frames", test::ReorderedAvi("libx264", "24000/1001", "ac3"), "avisource(\"%\",audio=false)",
         true},
        {"MPEG-4 AVI with B-frames", test::ReorderedAvi("mpeg4", "24000/1001", "libmp3lame"),
         "avisource(\"%\",audio=false)", true},
        {"H.264 AVI with B-frames, by the alternate method", test::ReorderedAvi("libx264", "24000/1001", "ac3"),
         "directshowsource(\"%\",audio=false)", true},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const test::SyncMarks movie = test::FindSyncMarks(c.movie, c.frameClock);
        ASSERT_EQ(movie.Offsets().size(), 3u) << c.name << ": " << movie.Text();

        std::string source = c.videoSource;
        source.replace(source.find('%'), 1, c.movie);
        std::vector<std::string> video = test::ScriptHeader(true);
        video.insert(video.end(), {source, "converttoyv12()"});
        test::WriteFile(dir.file("m.AVS"), test::ScriptText(video));
        std::vector<std::string> audio = test::ScriptHeader(false);
        audio.insert(audio.end(), {"directShowSource(\"" + c.movie + "\", video=false)", "ssrc(48000)"});
        test::WriteFile(dir.file("m_AUDIO.AVS"), test::ScriptText(audio));
        ASSERT_EQ(test::RenderScript(dir.file("m.AVS"), dir.file("picture.mkv")), 0) << c.name;
        ASSERT_EQ(test::RenderScript(dir.file("m_AUDIO.AVS"), dir.file("sound.wav")), 0) << c.name;

        // Counted from the first frame and the first sample, as the encoders
        // read them. An encoder that keeps a frame clock of its own fills a
        // picture that starts later than 0 with copies of its first frame,
        // so the served picture starts at 0.
        test::SyncMarks served;
        const test::SyncMarks picture = test::FindSyncMarks(dir.file("picture.mkv"));
        const test::SyncMarks sound = test::FindSyncMarks(dir.file("sound.wav"));
        ASSERT_TRUE(picture.pictureStart && sound.soundStart) << c.name;
        EXPECT_NEAR(*picture.pictureStart, 0, 0.002) << c.name;
        for (double t : picture.flashes) served.flashes.push_back(t - *picture.pictureStart);
        for (double t : sound.beeps) served.beeps.push_back(t - *sound.soundStart);
        EXPECT_LE(test::WorstSyncDrift(movie, served), 0.010)
            << c.name << "\nmovie: " << movie.Text() << "\nserved: " << served.Text();
    }
}

}  // namespace
}  // namespace kivo::framesrv
