// The audio script's lines served on sound made by ffmpeg: sample rate,
// channels, length after timestretch, peak after normalize, fades, and
// where each of six channels lands in the stereo and AC3 output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framesrv/ffmpeg_runner.h"
#include "framesrv/served_script.h"
#include "support/fixtures.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"

namespace kivo::framesrv {
namespace {

using test::TempDir;

// Put before the source line in most scripts below; the alternate method is tested without it.
const std::string kNicAudio = "loadplugin(\"/opt/kivo/avisynth plugins/nicaudio.dll\")";

// Each test gets its own temporary folder for scripts and sound. The usual path is Write, then
// Render for the script's own samples or Encode for what is left after a real codec, and then
// measurements on the returned sound.
class AudioScript : public ::testing::Test {
protected:
    // Puts the common header before the lines and saves the script with the ending _AUDIO.AVS. The
    // fade test depends on that ending, since the matching video script is found by the shared
    // first part of the name. Writing the same name again replaces the script.
    std::string Write(const std::string& name, const std::vector<std::string>& lines) {
        std::vector<std::string> all = test::ScriptHeader(false);
        all.insert(all.end(), lines.begin(), lines.end());
        const std::string path = dir.file(name + "_AUDIO.AVS");
        test::WriteFile(path, test::ScriptText(all));
        return path;
    }
    // The script's sound as float samples.
    test::Sound Render(const std::string& script, const std::string& name) {
        // The WAV file takes the name given here, so a test that renders in a loop under one name
        // overwrites the earlier result.
        test::RenderScript(script, dir.file(name + ".wav"));
        return test::ReadWav(dir.file(name + ".wav"));
    }
    // Encoded by the real ffmpeg as the audio stage asks ("-ab", "-ac 2"),
    // then decoded again.
    test::Sound Encode(const std::string& script, const std::string& file, const std::vector<std::string>& codec) {
        const ServedScript served = ServeScript(script);
        // Errors alone are let through, so that the text shown on a failure is not buried in
        // progress lines.
        std::vector<std::string> args = {"-y", "-v", "error"};
        // The order matters to ffmpeg, which applies options to the next file named: inputs first,
        // then the stream selection and codec options, and the output file last.
        const auto in = served.InputArguments();
        args.insert(args.end(), in.begin(), in.end());
        const auto map = served.MapArguments();
        args.insert(args.end(), map.begin(), map.end());
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(dir.file(file));
        std::string errors;
        // An EXPECT is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns a sound.
        EXPECT_EQ(RunFfmpeg(args, nullptr, &errors), 0) << errors;
        return test::DecodeSound(dir.file(file), dir.file(file + ".wav"));
    }
    TempDir dir;
};

// An unknown channel name gives 0, which matches none of the six tones. The caller then expects
// silence at all of them, and a channel carrying a tone makes the test fail.
double TonesHz(const std::string& channel) {
    for (const auto& t : test::SixTones())
        if (channel == t.channel) return t.hz;
    return 0;
}

// The channel carries `hz` and none of the other tones (10 times weaker at most).
void ExpectOnlyTone(const test::Sound& s, size_t channel, std::vector<double> wanted) {
    // All six tones are measured in each channel, so both a missing and a leaked one are noticed.
    // The window from 0.5 to 2.5 s leaves out the edges of the three-second clips, where codecs
    // add padding. A wanted tone must exceed 0.01 and any other stay below 0.002.
    for (const auto& t : test::SixTones()) {
        const double level = s.Tone(channel, t.hz, 0.5, 2.5);
        // Comparing floating-point values exactly is fine here, because the wanted frequencies are
        // copied from the same table or written as whole numbers.
        const bool isWanted = std::find(wanted.begin(), wanted.end(), t.hz) != wanted.end();
        if (isWanted) EXPECT_GT(level, 0.01) << "channel " << s.channels[channel] << " lacks " << t.hz << " Hz";
        else EXPECT_LT(level, 0.002) << "channel " << s.channels[channel] << " carries " << t.hz << " Hz";
    }
}

TEST_F(AudioScript, SixChannelsLandInTheirPlacesInTheAc3Output) {
    // The getchannel line counts from 1. Applied to the order FL, FR, FC, LFE, SL, SR, the list 1,
    // 3, 2, 5, 6, 4 gives FL, FC, FR, SL, SR, LFE. The WAV case has no such line, yet all three
    // must end with each tone under its own channel name.
    struct Case {
        std::string name;
        std::vector<std::string> lines;
    } cases[] = {
        {"ac3",
         {kNicAudio,
          "nicac3source(\"" + test::SixToneClip("six_tones.ac3", {"-c:a", "ac3", "-b:a", "448k"}) +
              "\", channels=6, drc=0 )",
          "getchannel(1, 3, 2, 5, 6, 4)", "ssrc(48000)"}},
        // An AVI's own sound: the fallback keeps the plug-in line.
        {"avi",
         {kNicAudio,
          "directShowSource(\"" + test::SixToneClip("six_tones.avi", {"-c:a", "pcm_s16le"}, true) + "\", video=false)",
          "getchannel(1, 3, 2, 5, 6, 4)", "ssrc(48000)"}},
        // A WAV file: no channel line follows its source.
        {"wav",
         {kNicAudio, "wavsource(\"" + test::SixToneClip("six_tones.wav", {"-c:a", "pcm_s16le"}) + "\")",
          "ssrc(48000)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Sound s = Encode(Write(c.name, c.lines), c.name + ".AC3", {"-ab", "384k"});
        EXPECT_EQ(s.sampleRate, 48000);
        ASSERT_EQ(s.channels.size(), 6u);
        // The expected tone is looked up by the name the decoded file gives the channel, not by
        // its index, so the check does not depend on the order in which the decoder lists them.
        for (size_t ch = 0; ch < 6; ++ch) ExpectOnlyTone(s, ch, {TonesHz(s.channels[ch])});
    }
}

// The same swap of centre and front right for smaller layouts: 1, 3, 2 turns FL, FR, FC into FL,
// FC, FR, and with five channels the surrounds stay fourth and fifth.
TEST_F(AudioScript, ThreeAndFiveChannelsLandInTheirPlacesToo) {
    const struct {
        std::string name, layout;
        std::vector<std::string> channels;
        std::string map;
    } cases[] = {
        {"three", "3.0", {"FL", "FR", "FC"}, "getchannel(1, 3, 2)"},
        {"five", "5.0(side)", {"FL", "FR", "FC", "SL", "SR"}, "getchannel(1, 3, 2, 4, 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ac3 = test::ToneClip(c.name + "_tones.ac3", c.layout, c.channels, {"-c:a", "ac3"});
        const std::string script =
            Write(c.name, {kNicAudio,
                           "nicac3source(\"" + ac3 + "\", channels=" + std::to_string(c.channels.size()) + ", drc=0 )",
                           c.map, "ssrc(48000)"});
        const test::Sound s = Encode(script, c.name + ".AC3", {"-ab", "384k"});
        // Asserted before the loop, because a lost or added channel would make the comparison by
        // name meaningless.
        ASSERT_EQ(s.channels.size(), c.channels.size());
        for (size_t ch = 0; ch < s.channels.size(); ++ch) ExpectOnlyTone(s, ch, {TonesHz(s.channels[ch])});
    }
}

TEST_F(AudioScript, SixChannelsMixIntoTheirSidesOfTheStereoOutput) {
    const std::string script =
        Write("stereo", {kNicAudio,
                         "nicac3source(\"" + test::SixToneClip("six_tones.ac3", {"-c:a", "ac3", "-b:a", "448k"}) +
                             "\", channels=6, drc=0 )",
                         "getchannel(1, 3, 2, 5, 6, 4)", "ssrc(48000)"});
    // The script still delivers six channels; "-ac 2" makes ffmpeg do the mixing.
    const test::Sound s = Encode(script, "stereo.MP2", {"-ab", "224k", "-ac", "2"});
    ASSERT_EQ(s.channels.size(), 2u);
    // Left: front left, centre, left surround; right the same on its side.
    // The low-frequency channel is left out of a stereo mix.
    ExpectOnlyTone(s, 0, {440, 660, 880});
    // The 660 Hz of the centre belongs on both sides. The low-frequency tone is in neither list,
    // so its absence is checked as well.
    ExpectOnlyTone(s, 1, {550, 660, 990});
}

TEST_F(AudioScript, SixChannelsMixedToTwoInTheSourceKeepTheirSidesAndStayWithinFullScale) {
    const std::string six =
        Write("two", {kNicAudio,
                      "nicac3source(\"" + test::SixToneClip("six_tones.ac3", {"-c:a", "ac3", "-b:a", "448k"}) +
                          "\", channels=2, drc=0 )"});
    const test::Sound s = Render(six, "two");
    ASSERT_EQ(s.channels.size(), 2u);
    ExpectOnlyTone(s, 0, {440, 660, 880});
    ExpectOnlyTone(s, 1, {550, 660, 990});
    // One tone in phase on all six channels at 90 % of full scale: a plain
    // sum of the left side's channels would reach more than twice that.
    const std::string loud = test::MakeClip(
        "loud_six_in_phase.ac3", {"-f", "lavfi", "-i", "aevalsrc=0.9*sin(2*PI*440*t):s=48000:d=3", "-af",
                                  "pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "ac3", "-b:a", "448k"});
    const test::Sound mixed =
        Render(Write("loud", {kNicAudio, "nicac3source(\"" + loud + "\", channels=2, drc=0 )"}), "loud");
    ASSERT_EQ(mixed.channels.size(), 2u);
    EXPECT_LE(mixed.Peak(), 1.0);
    EXPECT_GT(mixed.Peak(), 0.8);
}

TEST_F(AudioScript, SourcesAreResampledTo48k) {
    // Made at 44100 Hz, so that a script that left out the resampling would be noticed by the rate
    // check.
    const std::string stereoAvi =
        test::ToneClip("stereo_tones.avi", "stereo", {"FL", "FR"}, {"-c:a", "pcm_s16le", "-ar", "44100"}, true);
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        // The expected output count, which can differ from the source: the downmix case reads a
        // six-channel file but asks for two.
        size_t channels;
    } cases[] = {
        {"mpa",
         {kNicAudio,
          "nicmpasource(\"" + test::StereoToneClip("tone44k.mpa", 44100, -6, {"-c:a", "mp2", "-f", "mp2"}) + "\")"},
         2},
        {"ac3_2ch",
         {kNicAudio, "nicac3source(\"" + test::StereoToneClip("tone48k.ac3", 48000, -6, {"-c:a", "ac3"}) +
                         "\", channels=2, drc=0 )"},
         2},
        {"downmix",
         {kNicAudio, "nicac3source(\"" + test::SixToneClip("six_tones.ac3", {"-c:a", "ac3", "-b:a", "448k"}) +
                         "\", channels=2, drc=0 )"},
         2},
        // The alternate method: no plug-in line, and the empty channel line
        // of a stereo source.
        {"alternate", {"directShowSource(\"" + stereoAvi + "\", video=false)", ""}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = c.lines;
        lines.push_back("ssrc(48000)");
        const test::Sound s = Render(Write(c.name, lines), c.name);
        EXPECT_EQ(s.sampleRate, 48000);
        EXPECT_EQ(s.channels.size(), c.channels);
        // Coded sound comes in whole frames: 1152 samples or about 26 ms for MP2 at 44.1 kHz, and
        // 1536 samples or 32 ms for AC3 at 48 kHz. The tolerance leaves room for the resulting
        // excess.
        EXPECT_NEAR(s.Seconds(), 3.0, 0.06);
    }
}

TEST_F(AudioScript, AmplifyDbRaisesTheLevel) {
    const std::string source =
        "nicac3source(\"" + test::StereoToneClip("tone48k.ac3", 48000, -6, {"-c:a", "ac3"}) + "\", channels=2, drc=0 )";
    const double plain = Render(Write("plain", {kNicAudio, source, "ssrc(48000)"}), "plain").Peak();
    const double raised = Render(Write("raised", {kNicAudio, source, "amplifyDb(2)", "ssrc(48000)"}), "raised").Peak();
    // The two renders differ in the amplify line alone, so the clip's own level cancels out. A
    // gain of 2 dB is a peak ratio of about 1.26.
    EXPECT_NEAR(20 * std::log10(raised / plain), 2.0, 0.1);
}

TEST_F(AudioScript, TimestretchSpeedsUpAndKeepsThePitch) {
    const std::string source =
        "nicmpasource(\"" + test::StereoToneClip("tone44k.mpa", 44100, -6, {"-c:a", "mp2", "-f", "mp2"}) + "\")";
    const test::Sound s = Render(
        Write("stretch", {kNicAudio, source, "ssrc(48000)", "timestretch(tempo=25.0 * 100 / 23.976)"}), "stretch");
    // The tempo is a percentage, 25 * 100 / 23.976 = 104.27, so three seconds shrink to about
    // 2.88. The measuring window below still ends before that.
    EXPECT_NEAR(s.Seconds(), 3.0 * 23.976 / 25.0, 0.04);
    // The tone is still 440 Hz, not the 458.8 Hz of a faster playback.
    EXPECT_GT(s.Tone(0, 440, 0.5, 2.5), 10 * s.Tone(0, 440 * 25.0 / 23.976, 0.5, 2.5));
}

TEST_F(AudioScript, NormalizeBringsThePeakToTheLevel) {
    const std::string source =
        "wavsource(\"" + test::StereoToneClip("tone_quiet.wav", 48000, -12, {"-c:a", "pcm_s16le"}) + "\")";
    // The gain box allows 0 %: silence, as the script language gives it.
    for (const auto& [line, peak] :
         {std::pair{"normalize(1)", 1.0}, std::pair{"normalize(0.95)", 0.95}, std::pair{"normalize(0)", 0.0}}) {
        SCOPED_TRACE(line);
        // A quiet source is needed to show that the peak is raised to the level and not merely
        // limited to it.
        const test::Sound s = Render(Write("normalized", {kNicAudio, source, "ssrc(48000)", line}), "normalized");
        EXPECT_NEAR(s.Peak(), peak, 0.005);
    }
}

TEST_F(AudioScript, FadesLastFifteenFramesOfTheOutputStandard) {
    const std::string source =
        "wavsource(\"" + test::StereoToneClip("tone_loud.wav", 48000, -6, {"-c:a", "pcm_s16le"}) + "\")";
    // The run gives the output standard to the encode: 15 frames are 0.6 s
    // at 25 and 0.5 s at 29.97, whatever an older video script beside the
    // audio script says (here always the other standard's rate).
    const struct {
        const char* standard;
        const char* besideRateLine;
        double seconds;
    } cases[] = {{"PAL", "convertFPS(29.97)", 0.6}, {"NTSC", "assumeFPS(25)", 0.5}, {nullptr, "convertFPS(29.97)", 0.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standard ? c.standard : "none: PAL");
        if (c.standard) ::setenv(OutputStandardVariable, c.standard, 1);
        else ::unsetenv(OutputStandardVariable);
        test::WriteFile(dir.file("faded.AVS"), test::ScriptText({"avisource(\"x.avi\",audio=false)", c.besideRateLine}));
        const test::Sound s =
            Render(Write("faded", {kNicAudio, source, "ssrc(48000)", "fadein(15)", "fadeout(15)"}), "faded");
        ::unsetenv(OutputStandardVariable);
        const double seconds = c.seconds;
        EXPECT_NEAR(s.Seconds(), 3.0, 0.01);
        const double full = s.Rms(0, 1.0, 2.0);
        EXPECT_LT(s.Rms(0, 0.0, 0.05), full * 0.1);
        EXPECT_LT(s.Rms(0, seconds - 0.1, seconds - 0.05), full * 0.95);
        EXPECT_GT(s.Rms(0, seconds + 0.02, seconds + 0.07), full * 0.98);
        EXPECT_LT(s.Rms(0, s.Seconds() - 0.05, s.Seconds()), full * 0.1);
        EXPECT_GT(s.Rms(0, s.Seconds() - seconds - 0.07, s.Seconds() - seconds - 0.02), full * 0.98);
    }
}

}  // namespace
}  // namespace kivo::framesrv
