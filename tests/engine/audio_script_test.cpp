#include "engine/audio_script.h"

#include "engine/tool_commands.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace kivo;

namespace {

using Lines = std::vector<std::string>;

// Both folders end in a slash because names are appended to them directly: O and "six_DEMUXED.AC3"
// give "/out/six_DEMUXED.AC3".
const std::string P = "/prog/";
const std::string O = "/out/";
const std::string NicAudio = "loadplugin(\"/prog/avisynth plugins/nicaudio.dll\")";

const Lines Header = {
    "###############################################",
    "###### KIVO script for AUDIO transcoding ######",
    "## All the correct codecs must be installed ###",
    "###############################################",
};

// A movie whose audio is `audio` (the movie itself unless given), with its
// codec and channels as the probe leaves them.
aviData Movie(const std::string& video, const std::string& codec, int channels, std::int32_t period = PalFrameTime,
              const std::string& audio = "") {
    aviData m;
    m.videoPath = video;
    m.audioPath = audio.empty() ? video : audio;
    m.info.audioCodec = codec;
    m.info.channels = channels;
    m.info.frameTimeUs = period;
    // The comparison is exact, so only an extension returned as ".mpg" marks the movie as MPEG.
    m.info.isMpeg = ExtractFileExt(video) == ".mpg";
    return m;
}

// The defaults stand for PAL output without fades, read by the usual sources, so a test names only
// what it changes.
Lines Script(const aviData& movie, const RunOptions& options = {}, bool pal = true, bool fade = false,
             bool alternate = false) {
    return AudioScriptLines(movie, options, pal, O, P, fade, alternate);
}

// Takes the expected lines without the header, which is compared as well.
Lines With(Lines body) {
    Lines all = Header;
    all.insert(all.end(), body.begin(), body.end());
    return all;
}

}  // namespace

// Gain shows only with 1, 2 or 4 channels and only above zero. With 3, 5 or 6 the line reorders
// channels and the gain is ignored: 6 channels at 2 dB give just the getchannel line.
TEST(AudioScript, ChannelMapAndGainLines) {
    const struct {
        int channels, gain;
        const char* line;
    } cases[] = {
        {0, 2, ""},
        {1, 2, "amplifyDb(2)"},
        {2, 2, "amplifyDb(2)"},
        {4, 2, "amplifyDb(2)"},
        {2, 0, ""},
        {2, -3, ""},
        {3, 2, "getchannel(1, 3, 2)"},
        {5, 0, "getchannel(1, 3, 2, 4, 5)"},
        {6, 2, "getchannel(1, 3, 2, 5, 6, 4)"},
        {7, 2, ""},
        {8, 2, ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty, so the rows expecting "" prove that the old text is cleared.
        std::string line = "left over";
        ChannelMapLine(c.channels, c.gain, line);
        EXPECT_EQ(line, c.line) << c.channels << " channels, " << c.gain << " dB";
    }
    std::string text;
    // The source and its channel line share one string, parted by CR LF. The second call reuses
    // the string and must replace it, not append.
    Ac3SourceLine("/out/a b_DEMUXED.AC3", 6, text);
    EXPECT_EQ(text, "nicac3source(\"/out/a b_DEMUXED.AC3\", channels=6, drc=0 )\r\ngetchannel(1, 3, 2, 5, 6, 4)");
    Ac3SourceLine("/x.ac3", 2, text);
    EXPECT_EQ(text, "nicac3source(\"/x.ac3\", channels=2, drc=0 )\r\namplifyDb(2)");
}

TEST(AudioScript, TheSourceFollowsTheExtensionOfTheAudioItReads) {
    // An AVI's AC3 is read from its stream copy in the output folder.
    EXPECT_EQ(
        Script(Movie("/films/six.avi", "AC3", 6)),
        With({NicAudio, "nicac3source(\"/out/six_DEMUXED.AC3\", channels=6, drc=0 )\r\ngetchannel(1, 3, 2, 5, 6, 4)",
              "ssrc(48000)"}));
    // An MPEG movie's MP2 is copied out as well.
    EXPECT_EQ(Script(Movie("/films/m.mpg", "MP2", 2)),
              With({NicAudio, "nicmpasource(\"/out/m_DEMUXED.MP2\")", "ssrc(48000)"}));
    // Each row gives the codec as MP3 with two channels, so the source can only follow the
    // extension. An external file is read from its own path, not from a copy in the output folder.
    const struct {
        const char* audio;
        Lines source;
    } external[] = {
        {"/snd/a.mpa", {NicAudio, "nicmpasource(\"/snd/a.mpa\")"}},
        {"/snd/a.mp3", {NicAudio, "nicmpasource(\"/snd/a.mp3\")"}},
        {"/snd/a.M2A", {NicAudio, "nicmpasource(\"/snd/a.M2A\")"}},
        {"/snd/a.wav", {NicAudio, "wavsource(\"/snd/a.wav\")"}},
        {"/snd/a.ac3", {NicAudio, "nicac3source(\"/snd/a.ac3\", channels=2, drc=0 )\r\namplifyDb(2)"}},
        // Other files fall back to the generic source; the plug-in line stays.
        {"/snd/a.ogg", {NicAudio, "directShowSource(\"/snd/a.ogg\", video=false)", ""}},
        // Too short to begin with ".MP".
        {"/snd/a.m", {NicAudio, "directShowSource(\"/snd/a.m\", video=false)", ""}},
        {"/snd/a.", {NicAudio, "directShowSource(\"/snd/a.\", video=false)", ""}},
        {"/snd/noext", {NicAudio, "directShowSource(\"/snd/noext\", video=false)", ""}},
    };
    for (const auto& c : external) {
        Lines expected = c.source;
        expected.push_back("ssrc(48000)");
        EXPECT_EQ(Script(Movie("/films/a.avi", "MP3", 2, PalFrameTime, c.audio)), With(expected)) << c.audio;
    }
}

// After the generic source the channel map is an element of its own, kept even when empty: "" for
// two channels, getchannel for six. The AC3 still comes from its copy in the output folder.
TEST(AudioScript, TheAlternateMethodReadsEverythingByTheGenericSource) {
    EXPECT_EQ(Script(Movie("/films/a.avi", "MP3", 2), {}, true, false, true),
              With({"directShowSource(\"/films/a.avi\", video=false)", "", "ssrc(48000)"}));
    EXPECT_EQ(Script(Movie("/films/six.avi", "AC3", 6), {}, true, false, true),
              With({"directShowSource(\"/out/six_DEMUXED.AC3\", video=false)", "getchannel(1, 3, 2, 5, 6, 4)",
                    "ssrc(48000)"}));
}

// An NTSC frame time alone is not enough: the movie must also be telecined. With NTSC output
// neither kind is stretched.
TEST(AudioScript, OnlyAFilmOrTelecinedMovieOnPalOutputIsSpedUp) {
    const std::string stretch = "timestretch(tempo=25.0 * 100 / 23.976)";
    const struct {
        std::int32_t period;
        bool telecined, pal, stretched;
    } cases[] = {
        {FilmFrameTime, false, true, true}, {NtscFrameTime, true, true, true},    {NtscFrameTime, false, true, false},
        {PalFrameTime, false, true, false}, {FilmFrameTime, false, false, false}, {NtscFrameTime, true, false, false},
    };
    for (const auto& c : cases) {
        aviData m = Movie("/films/a.avi", "MP3", 2, c.period);
        m.info.telecined = c.telecined;
        const Lines lines = Script(m, {}, c.pal);
        // Looking at the last line is enough because these options add no gain or fade after the
        // stretch.
        EXPECT_EQ(lines.back() == stretch, c.stretched) << c.period << " " << c.telecined << " " << c.pal;
    }
}

TEST(AudioScript, GainOfMp2OutputAndFadesOfAJoinedDisc) {
    RunOptions mp2;
    mp2.audioMode = 0;
    mp2.autoGain = true;
    const aviData m = Movie("/films/a.avi", "MP3", 2);
    const struct {
        const char* gain;
        const char* line;
    } gains[] = {
        {"95", "normalize(0.95)"}, {"100", "normalize(1)"}, {"7", "normalize(0.07)"}, {" 33", "normalize(0.33)"}};
    // The percentage becomes a fraction without trailing zeros, so "7" gives 0.07 and "100" gives
    // 1. A leading space is accepted.
    for (const auto& g : gains) {
        mp2.audioGain = g.gain;
        EXPECT_EQ(Script(m, mp2).back(), g.line) << g.gain;
    }
    // The gain is only for MP2: AC3 output keeps its level.
    RunOptions ac3 = mp2;
    // The copy keeps auto gain on and the last gain text, so the audio mode alone removes the
    // line.
    ac3.audioMode = 1;
    EXPECT_EQ(Script(m, ac3).back(), "ssrc(48000)");
    mp2.audioGain = "90";
    EXPECT_EQ(Script(m, mp2, true, true), With({NicAudio, "directShowSource(\"/films/a.avi\", video=false)", "",
                                                "ssrc(48000)", "normalize(0.9)", "fadein(15)", "fadeout(15)"}));
}

TEST(AudioScript, MoreThanTwoAc3ChannelsAreMixedToTwoInTheSourceForMp2) {
    // The gain then measures the two channels that are encoded, and the
    // stereo AC3's amplification stays out of a mix of loud channels.
    RunOptions mp2;
    mp2.audioMode = 0;
    mp2.autoGain = true;
    mp2.audioGain = "90";
    const Lines mixed = With({NicAudio, "nicac3source(\"/out/six_DEMUXED.AC3\", channels=2, drc=0 )", "ssrc(48000)",
                              "normalize(0.9)"});
    for (const int channels : {3, 5, 6}) EXPECT_EQ(Script(Movie("/films/six.avi", "AC3", channels), mp2), mixed) << channels;
    // Two channels, AC3 output and the generic source keep their lines.
    EXPECT_EQ(Script(Movie("/films/two.avi", "AC3", 2), mp2)[5], "nicac3source(\"/out/two_DEMUXED.AC3\", channels=2, drc=0 )\r\namplifyDb(2)");
    RunOptions ac3 = mp2;
    ac3.audioMode = 1;
    EXPECT_EQ(Script(Movie("/films/six.avi", "AC3", 6), ac3)[5],
              "nicac3source(\"/out/six_DEMUXED.AC3\", channels=6, drc=0 )\r\ngetchannel(1, 3, 2, 5, 6, 4)");
    EXPECT_EQ(Script(Movie("/films/six.avi", "AC3", 6), mp2, true, false, true)[4],
              "directShowSource(\"/out/six_DEMUXED.AC3\", video=false)");
}

// Trailing characters, even a space, and an empty text are refused, and the message quotes the
// text unchanged.
TEST(AudioScript, AGainThatIsNoNumberIsTheConversionError) {
    RunOptions options;
    options.audioMode = 0;
    options.autoGain = true;
    for (const char* gain : {"9x", "", "90 "}) {
        options.audioGain = gain;
        try {
            Script(Movie("/films/a.avi", "MP3", 2), options);
            ADD_FAILURE() << gain;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(gain) + "' is not a valid integer value");
        }
    }
    // Without auto gain the box is not read.
    options.autoGain = false;
    // The gain text is still "90 " here, so not throwing proves it was ignored.
    EXPECT_NO_THROW(Script(Movie("/films/a.avi", "MP3", 2), options));
}

TEST(AudioScript, TheFileHoldsCrLfLinesAndAFolderThatCannotTakeItNamesIt) {
    test::TempDir dir;
    const std::string out = dir.path().string() + "/";
    // The writer is not given the program folder as an argument, so it is set to P to match the
    // lines built below, and reset straight after the write.
    SetProgramFolderForTesting(P);
    aviData m = Movie("/films/six.avi", "AC3", 6);
    std::string avs;
    WriteAudioScript(out, m, false, false, avs);
    SetProgramFolderForTesting("");
    EXPECT_EQ(avs, out + "six_AUDIO.AVS");
    std::string expected;
    // Each line, the last included, ends in CR LF.
    for (const std::string& line : AudioScriptLines(m, Options(), VideoSettings().palOutput, out, P, false, false))
        expected += line + "\r\n";
    EXPECT_EQ(test::ReadFile(avs), expected);
    // A literal check besides the comparison with the builder's own output: the channel map must
    // land on its own line between source and resampling.
    EXPECT_NE(expected.find("channels=6, drc=0 )\r\ngetchannel(1, 3, 2, 5, 6, 4)\r\nssrc(48000)\r\n"),
              std::string::npos);

    // This folder is never created, so the write must throw. The path is still handed back through
    // avs, and the message has to contain it.
    const std::string missing = out + "gone/";
    try {
        WriteAudioScript(missing, m, false, false, avs);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(avs, missing + "six_AUDIO.AVS");
        EXPECT_NE(std::string(e.what()).find(avs), std::string::npos) << e.what();
    }
}
