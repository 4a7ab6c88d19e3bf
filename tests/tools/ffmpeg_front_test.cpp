// The ffmpeg front: the real ffmpeg's own calls pass unchanged, a script
// input is served by the frame server, and the console reads as ffmpeg's.
#include <gtest/gtest.h>

#include "engine/tool_commands.h"
#include "ffmpeg_front.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"
#include "tool_run.h"

namespace kivo {
namespace {

using ffmpeg_front::FrontArguments;

// A served script of one input, without running anything.
framesrv::ServedScript FakeServe(const std::string& path, int firstInput) {
    framesrv::ServedScript s;
    s.path = path;
    s.inputs = {{{"-drc_scale", "0"}, "/m/source.ac3"}};
    s.graph = "[" + std::to_string(firstInput) + ":a:0]aresample=48000[a]";
    s.audio = framesrv::AudioFormat{};
    return s;
}

TEST(FfmpegFront, OnlyAScriptInputIsReplaced) {
    const struct {
        std::vector<std::string> args, expected;
    } cases[] = {
        {{"-y", "-i", "/m/film.avi", "-acodec", "copy", "/o/film_DEMUXED.AC3"},
         {"-y", "-i", "/m/film.avi", "-acodec", "copy", "/o/film_DEMUXED.AC3"}},
        {{"-y", "-i", "/o/My  Film_AUDIO.AVS", "-ab", "384k", "/o/My  Film.AC3"},
         {"-y", "-drc_scale", "0", "-i", "/m/source.ac3", "-filter_complex", "[0:a:0]aresample=48000[a]", "-map", "[a]",
          "-ab", "384k", "/o/My  Film.AC3"}},
        // A call that maps itself keeps its maps; inputs before the script
        // shift the graph's input numbers.
        {{"-i", "/m/pic.png", "-i", "/o/x.avs", "-map", "1:a", "/o/x.AC3"},
         {"-i", "/m/pic.png", "-drc_scale", "0", "-i", "/m/source.ac3", "-filter_complex", "[1:a:0]aresample=48000[a]",
          "-map", "1:a", "/o/x.AC3"}},
    };
    for (const auto& c : cases) {
        std::vector<framesrv::ServedScript> served;
        EXPECT_EQ(FrontArguments(c.args, FakeServe, served), c.expected);
    }
    std::vector<framesrv::ServedScript> served;
    EXPECT_THROW(FrontArguments({"-i", "a.avs", "-i", "b.AVS", "o.ac3"}, FakeServe, served), framesrv::ScriptError);
}

class Front : public test::ToolRun {};

TEST_F(Front, EncodesTheAudioScriptAsTheAudioStageAsks) {
    aviData& m = List(test::SixToneClip("six_tones.ac3", {"-c:a", "ac3", "-b:a", "448k"}), "My  Film.ac3");
    m.info.channels = 6;
    Options().audioMode = 1;  // AC3
    Options().audioBitrate = "384";
    const std::string script = out + "My  Film_AUDIO.AVS";
    std::vector<std::string> lines = test::ScriptHeader(false);
    lines.insert(lines.end(), {"loadplugin(\"" + ProgramFolder() + "avisynth plugins/nicaudio.dll\")",
                               "nicac3source(\"" + m.videoPath + "\", channels=6, drc=0 )",
                               "getchannel(1, 3, 2, 5, 6, 4)", "ssrc(48000)"});
    test::WriteFile(script, test::ScriptText(lines));
    std::string args;
    FfmpegArguments(out, kSlot, 2, args);
    ASSERT_TRUE(Run("ffmpeg", args));
    // ffmpeg's own last rows: what the audio stage reads its progress from,
    // and no error text.
    EXPECT_NE(Console().find("time=00:00:0"), std::string::npos) << Console();
    EXPECT_EQ(ConsoleError(), "");
    const auto a = test::ProbeStream(out + "My  Film.AC3", "a");
    EXPECT_EQ(a.at("codec_name"), "ac3");
    EXPECT_EQ(a.at("channels"), "6");
    EXPECT_EQ(a.at("sample_rate"), "48000");
}

TEST_F(Front, AMonoScriptFillsBothSidesOfTheStereoOutputAtItsLevel) {
    // A mono movie normalised for MP2 output: both sides of the stereo
    // stream carry the mono sound at the level normalize gave it, as the
    // encoders' "-ac 2" always did, not 3 dB below it.
    aviData& m = List(test::MakeClip("mono_tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                                       "-af", "volume=-12dB", "-ac", "1", "-c:a", "pcm_s16le"}),
                      "Mono  Film.wav");
    m.info.channels = 1;
    Options().audioMode = 0;  // MP2
    Options().audioBitrate = "192";
    const std::string script = out + "Mono  Film_AUDIO.AVS";
    std::vector<std::string> lines = test::ScriptHeader(false);
    lines.insert(lines.end(), {"loadplugin(\"" + ProgramFolder() + "avisynth plugins/nicaudio.dll\")",
                               "wavsource(\"" + m.videoPath + "\")", "ssrc(48000)", "normalize(0.9)"});
    test::WriteFile(script, test::ScriptText(lines));
    std::string args;
    FfmpegArguments(out, kSlot, 2, args);
    ASSERT_TRUE(Run("ffmpeg", args));
    const test::Sound s = test::DecodeSound(out + "Mono  Film.MP2", out + "decoded.wav");
    ASSERT_EQ(s.samples.size(), 2u);
    for (size_t ch = 0; ch < 2; ++ch) {
        double peak = 0;
        for (float v : s.samples[ch]) peak = std::max(peak, static_cast<double>(std::fabs(v)));
        EXPECT_NEAR(peak, 0.9, 0.03) << "channel " << ch;
    }
    EXPECT_NEAR(s.Rms(0, 0.5, 1.5), s.Rms(1, 0.5, 1.5), 0.001);
}

TEST_F(Front, PassesAnyOtherCallToTheRealFfmpeg) {
    ASSERT_TRUE(Run("ffmpeg", " -version"));
    EXPECT_NE(Console(40).find("ffmpeg version"), std::string::npos) << Console(40);
}

TEST_F(Front, AScriptThatCannotRunIsAnErrorOnTheConsole) {
    const std::string script = out + "Film_AUDIO.AVS";
    test::WriteFile(script, test::ScriptText({"wavsource(\"" + out + "gone.wav\")", "ssrc(48000)"}));
    ASSERT_TRUE(Run("ffmpeg", " -y -i \"" + script + "\" -ab 192k -ac 2 \"" + out + "Film.MP2\" "));
    EXPECT_TRUE(ConsoleErrorHas("ffmpeg front: error: " + script + ", line 1: wavsource: cannot open")) << Console();
    EXPECT_FALSE(std::filesystem::exists(out + "Film.MP2"));
}

}  // namespace
}  // namespace kivo
