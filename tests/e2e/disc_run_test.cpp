// Whole runs of the program on clips made by ffmpeg (see disc_run.h); the
// disc is then read back with ffprobe, isoinfo and spuunmux.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <regex>

#include "e2e/disc_run.h"
#include "engine/audio_stages.h"
#include "engine/disc_stages.h"
#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "jobs/movie_list.h"
#include "jobs/run_record.h"
#include "jobs/settings_records.h"
#include "support/flash_beep.h"
#include "support/locked_folder.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test::DiscRun;
using Texts = std::vector<std::string>;

constexpr int ClipSeconds = 5;

std::string Seconds() { return std::to_string(ClipSeconds); }

// A moving picture, softened (a comb detector takes testsrc2's one-pixel
// lines for fields otherwise), as input 0.
std::vector<std::string> Picture(const std::string& size, const std::string& rate) {
    return {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + rate + ":duration=" + Seconds()};
}
const std::string Soften = "gblur=sigma=1";

// A tone as input 1.
std::vector<std::string> Tone() {
    return {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + Seconds() + ":sample_rate=44100"};
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// AVI: MPEG-4 and MP3 at 25 frames per second.
std::string Mpeg4Mp3Avi() {
    return test::MakeClip(
        "e2e_mpeg4_mp3_25.avi",
        Joined({Picture("640x480", "25"),
                Tone(),
                {"-vf", Soften, "-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-b:a", "128k", "-ac", "2"}}));
}

// The MPEG-4 and MP3 AVI as a download may have it: one MP3 frame halfway
// through is damaged (its header and first bytes gone), the others are whole.
std::string SoundChunkDamaged(const std::string& name, const std::string& avi) {
    return test::MakeDerivedClip(name, {avi}, [](const std::vector<std::string>& b) {
        std::string bytes = b[0];
        std::vector<std::size_t> chunks;
        for (std::size_t at = bytes.find("01wb"); at != std::string::npos; at = bytes.find("01wb", at + 4))
            chunks.push_back(at);
        const std::size_t chunk = chunks.at(chunks.size() / 2);
        bytes.replace(chunk + 8, 64, std::string(64, '\0'));
        return bytes;
    });
}

std::string Mpeg4DamagedMp3Avi() { return SoundChunkDamaged("e2e_mpeg4_mp3_25_damaged.avi", Mpeg4Mp3Avi()); }

// The same damage to the AC3 sound (48 kHz, which the disc can carry as it is) of an AVI.
std::string Mpeg4DamagedAc3Avi() {
    const std::string whole = test::MakeClip(
        "e2e_mpeg4_ac3_25.avi",
        Joined({Picture("640x480", "25"),
                {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + Seconds() + ":sample_rate=48000"},
                {"-vf", Soften, "-c:v", "mpeg4", "-q:v", "4", "-c:a", "ac3", "-b:a", "192k", "-ac", "2"}}));
    return SoundChunkDamaged("e2e_mpeg4_ac3_25_damaged.avi", whole);
}

// AVI: Xvid and six-channel AC3 at 23.976, a tone of its own on each channel.
std::string XvidSixChannelAvi() {
    std::vector<std::string> args = Picture("720x400", "24000/1001");
    std::string graph = "[0:v]" + Soften + "[v];";
    for (std::size_t i = 0; i < test::SixTones().size(); ++i) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(test::SixTones()[i].hz) + ":duration=" + Seconds() +
                                     ":sample_rate=48000"});
        graph += "[" + std::to_string(i + 1) + "]";
    }
    graph += "join=inputs=6:channel_layout=5.1(side)";
    for (std::size_t i = 0; i < test::SixTones().size(); ++i)
        graph += std::string(i ? "|" : ":map=") + std::to_string(i) + ".0-" + test::SixTones()[i].channel;
    graph += "[a]";
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-map", "[a]", "-c:v", "libxvid", "-q:v", "4",
                             "-c:a", "ac3", "-b:a", "448k"});
    return test::MakeClip("e2e_xvid_ac3six_23976.avi", args);
}

// AVI: MPEG-4 and loud six-channel AC3 as film sound has it: the centre
// (the dialogue) at 90 % of full scale, the front and surround channels
// with sounds of their own, and a low rumble.
std::string LoudSixChannelAvi() {
    std::vector<std::string> args = Picture("640x480", "25");
    const std::string d = ":s=48000:d=" + Seconds();
    for (const char* tone : {"0.5*sin(2*PI*330*t)", "0.5*sin(2*PI*550*t)", "0.9*sin(2*PI*440*t)", "0.6*sin(2*PI*50*t)",
                             "0.4*sin(2*PI*660*t)", "0.4*sin(2*PI*770*t)"})
        args.insert(args.end(), {"-f", "lavfi", "-i", std::string("aevalsrc=") + tone + d});
    args.insert(args.end(), {"-filter_complex",
                             "[1][2][3][4][5][6]join=inputs=6:channel_layout=5.1(side)[a]", "-map", "0:v", "-map", "[a]",
                             "-vf", Soften, "-c:v", "mpeg4", "-q:v", "4", "-c:a", "ac3", "-b:a", "448k"});
    return test::MakeClip("e2e_mpeg4_ac3six_film.avi", args);
}

// MPEG program stream: MPEG-2 and MP2 at 29.97.
std::string Mpeg2Mp2Ps() {
    return test::MakeClip("e2e_mpeg2_mp2_2997.mpg",
                          Joined({Picture("720x480", "30000/1001"),
                                  Tone(),
                                  {"-vf", Soften, "-c:v", "mpeg2video", "-b:v", "4000k", "-g", "15", "-c:a", "mp2",
                                   "-b:a", "192k", "-ar", "48000", "-ac", "2", "-f", "vob"}}));
}

// DV from a PAL camcorder: interlaced bottom field first, with PCM sound.
std::string PalDvAvi() {
    return test::MakeClip(
        "e2e_dv_pal_bff.avi",
        Joined({Picture("720x576", "50"),
                {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + Seconds() + ":sample_rate=48000"},
                {"-vf", "interlace=scan=bff,setfield=bff", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a",
                 "pcm_s16le", "-ac", "2"}}));
}

// DVD material: interlaced MPEG-2 top field first with MP2 sound.
std::string InterlacedTffMp2Ps() {
    return test::MakeClip(
        "e2e_mpeg2_tff_mp2.mpg",
        Joined({Picture("720x576", "50"),
                Tone(),
                {"-vf", "interlace=scan=tff,setfield=tff", "-c:v", "mpeg2video", "-b:v", "6000k", "-flags",
                 "+ilme+ildct", "-top", "1", "-c:a", "mp2", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-f", "vob"}}));
}

// A DVD's own VOB: progressive MPEG-2 with LPCM sound.
std::string LpcmVob() {
    return test::MakeClip("e2e_mpeg2_lpcm.vob", Joined({Picture("720x576", "25"),
                                                        Tone(),
                                                        {"-vf", Soften, "-c:v", "mpeg2video", "-b:v", "5000k", "-c:a",
                                                         "pcm_dvd", "-ar", "48000", "-ac", "2", "-f", "vob"}}));
}

// An MPEG-2 video elementary stream and its MP2 sound on its own.
std::string Mpeg2Es() {
    return test::MakeClip("e2e_mpeg2_es_25.m2v", Joined({Picture("720x576", "25"),
                                                         {"-vf", Soften, "-c:v", "mpeg2video", "-b:v", "5000k", "-f",
                                                          "mpeg2video"}}));
}
std::string Mp2Sound() {
    return test::MakeClip("e2e_tone_48k.mp2",
                          {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + Seconds() + ":sample_rate=48000",
                           "-c:a", "mp2", "-b:a", "192k", "-ac", "2", "-f", "mp2"});
}

const char* const Srt =
    "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld\r\n\r\n";

// From the first packet's time to the last one's end.
double StreamSeconds(const std::string& file, const std::string& kind) {
    std::string out;
    test::RunProgram({"ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries",
                      "packet=pts_time,duration_time", "-of", "csv=p=0", file},
                     &out);
    double first = 1e9, last = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line[0] == 'N') continue;
        const double pts = std::stod(line.substr(0, comma));
        const std::string d = line.substr(comma + 1);
        const double duration = d.empty() || d[0] == 'N' ? 0 : std::stod(d);
        first = std::min(first, pts);
        last = std::max(last, pts + duration);
    }
    return last > first ? last - first : 0;
}

TEST_F(DiscRun, ThreeMoviesBecomeAPalDiscWithMenuSubtitlesAndImage) {
    const std::string first = Film(Mpeg4Mp3Avi(), "first film.avi");
    test::WriteFile((films.path() / "first film.srt").string(), Srt);
    const std::string six = Film(XvidSixChannelAvi(), "six.avi");
    const std::string ntsc = Film(Mpeg2Mp2Ps(), "ntsc.mpg");
    for (const std::string& path : {first, six, ntsc}) Add(path);
    Options().useMenu = true;
    Options().createIso = true;
    Options().subtitleMode = 0;
    Encode();
    const std::string log = Log();
    EXPECT_NE(log.find("ALL DONE!"), std::string::npos) << log << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();

    // One titleset a movie, each with MPEG-2 at the output size and 25 fps and 48 kHz sound.
    EXPECT_EQ(Titlesets(), 3);
    for (int t = 1; t <= 3; ++t) {
        const auto video = test::ProbeStream(Vob(t), "v");
        EXPECT_EQ(video.at("codec_name"), "mpeg2video") << t;
        EXPECT_EQ(video.at("width"), "704") << t;
        EXPECT_EQ(video.at("height"), "576") << t;
        EXPECT_EQ(video.at("r_frame_rate"), "25/1") << t;
        const auto audio = test::ProbeStream(Vob(t), "a");
        EXPECT_TRUE(audio.at("codec_name") == "ac3" || audio.at("codec_name") == "mp2") << t;
        EXPECT_EQ(audio.at("sample_rate"), "48000") << t;
    }

    // The image lists the disc's folder.
    std::string listing;
    EXPECT_EQ(test::RunProgram({"isoinfo", "-f", "-i", Out("DVD.ISO")}, &listing), 0);
    EXPECT_NE(listing.find("/VIDEO_TS/VIDEO_TS.IFO"), std::string::npos) << listing;

    // Each of the six channels carries its own tone and none of the others.
    // The speed-up keeps the pitch as closely as ffmpeg's time stretcher
    // does, which moves a tone as low as the LFE's towards the sped-up
    // pitch (60 Hz comes out near 62.5): its own tone is looked for up to
    // that far above its frequency.
    const test::Sound sound = test::DecodeSound(Vob(2), Out("six.wav"));
    ASSERT_EQ(sound.channels.size(), 6u);
    for (std::size_t ch = 0; ch < 6; ++ch) {
        for (const auto& tone : test::SixTones()) {
            if (sound.channels[ch] == tone.channel) {
                double level = 0;
                for (double hz = tone.hz; hz <= tone.hz * 25 / 23.976 + 0.5; hz += 0.25)
                    level = std::max(level, sound.Tone(ch, hz, 0.5, 3.5));
                EXPECT_GT(level, 0.01) << sound.channels[ch] << " lacks " << tone.hz << " Hz";
            } else {
                EXPECT_LT(sound.Tone(ch, tone.hz, 0.5, 3.5), 0.002)
                    << sound.channels[ch] << " carries " << tone.hz << " Hz";
            }
        }
    }
    // The 23.976 movie is sped up to 25: its sound lasts as long as its picture.
    const double pictureSeconds = StreamSeconds(Vob(2), "v");
    EXPECT_NEAR(pictureSeconds, ClipSeconds * 24000.0 / 1001 / 25, 0.1);
    EXPECT_NEAR(StreamSeconds(Vob(2), "a"), pictureSeconds, 0.15);

    // The subtitles come back at their times.
    std::string unmuxed;
    ASSERT_EQ(test::RunProgram({"spuunmux", "-o", Out("back"), Vob(1)}, &unmuxed), 0) << unmuxed;
    const std::string xml = test::ReadFile(Out("back.xml"));
    const std::regex spu(R"re(<spu [^>]*start="(\d+):(\d+):([\d.]+)" end="(\d+):(\d+):([\d.]+)")re");
    std::vector<std::pair<double, double>> times;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), spu); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        times.push_back({std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]),
                         std::stod(m[4]) * 3600 + std::stod(m[5]) * 60 + std::stod(m[6])});
    }
    ASSERT_EQ(times.size(), 2u) << xml;
    EXPECT_NEAR(times[0].first, 1.0, 0.1);
    EXPECT_NEAR(times[0].second, 2.5, 0.1);
    EXPECT_NEAR(times[1].first, 3.0, 0.1);
    EXPECT_NEAR(times[1].second, 4.0, 0.1);

    // Only the disc is left of the run.
    EXPECT_FALSE(fs::exists(Out("DVD.XML")));
    EXPECT_FALSE(fs::exists(Out("first film.MPG")));
}

TEST_F(DiscRun, NtscJoinedWithFadesAndAc3WithoutMenu) {
    const std::string a = Film(Mpeg4Mp3Avi(), "a.avi");
    const std::string b = Film(Mpeg2Mp2Ps(), "b.mpg");
    Add(a);
    Add(b);
    VideoSettings().palOutput = false;
    Options().outputFormat = 1;
    VideoSettings().outWidth = 704;
    VideoSettings().outHeight = 480;
    Options().joinMode = true;
    Options().fadedJoin = true;
    Options().audioMode = 1;
    Options().useMenu = false;
    Options().createIso = false;
    Encode();
    const std::string log = Log();
    EXPECT_NE(log.find("ALL DONE!"), std::string::npos) << log << Boxes();
    EXPECT_NE(log.find("fadeout(15)"), std::string::npos);
    // One titleset holds both movies.
    EXPECT_EQ(Titlesets(), 1);
    const auto video = test::ProbeStream(Vob(1), "v");
    EXPECT_EQ(video.at("codec_name"), "mpeg2video");
    EXPECT_EQ(video.at("height"), "480");
    EXPECT_EQ(video.at("r_frame_rate"), "30000/1001");
    const auto audio = test::ProbeStream(Vob(1), "a");
    EXPECT_EQ(audio.at("codec_name"), "ac3");
    EXPECT_EQ(audio.at("sample_rate"), "48000");
    // Both movies play one after the other: the frames of both at 29.97.
    EXPECT_NEAR(static_cast<double>(test::FrameCount(Vob(1))), 2 * ClipSeconds * 30000.0 / 1001, 4);
    EXPECT_FALSE(fs::exists(Out("DVD.ISO")));
}

// What camcorders and DVDs give: the field order found by the scan reaches
// the disc, and the sound, whatever its kind, plays along the picture.
TEST_F(DiscRun, CamcorderAndDvdMoviesKeepTheirFieldOrderAndSound) {
    const struct {
        const char* name;
        std::string (*clip)();
        const char* fields;      // the grid's field status
        const char* fieldOrder;  // ffprobe's field_order of the disc's picture
    } cases[] = {
        {"dv.avi", PalDvAvi, "NIB", "bb"},
        {"tff.mpg", InterlacedTffMp2Ps, "NIT", "tt"},
        {"lpcm.vob", LpcmVob, "NP-", "progressive"},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Add(Film(c.clip(), c.name));
        for (int waited = 0; RunningAnalyzers > 0 && waited < 600; ++waited) QTest::qWait(100);
        EXPECT_EQ(form->GridCell(3, 1).toStdString(), c.fields) << c.name;
        Options().useMenu = false;
        Encode();
        EXPECT_NE(Log().find("ALL DONE!"), std::string::npos) << c.name << "\n" << Log() << Boxes();
        EXPECT_TRUE(boxes.empty()) << c.name << "\n" << Boxes();
        ASSERT_EQ(Titlesets(), 1) << c.name;
        const auto video = test::ProbeStream(Vob(1), "v");
        EXPECT_EQ(video.at("field_order"), c.fieldOrder) << c.name;
        EXPECT_EQ(video.at("r_frame_rate"), "25/1") << c.name;
        const double pictureSeconds = StreamSeconds(Vob(1), "v");
        EXPECT_NEAR(pictureSeconds, ClipSeconds, 0.2) << c.name;
        EXPECT_NEAR(StreamSeconds(Vob(1), "a"), pictureSeconds, 0.15) << c.name;
        const test::Sound sound = test::DecodeSound(Vob(1), Out("back.wav"));
        ASSERT_FALSE(sound.channels.empty()) << c.name;
        EXPECT_GT(sound.Tone(0, 440, 0.5, 3.5), 0.01) << c.name;
    }
}

TEST_F(DiscRun, AWriteThatFailsMidRunEndsItWithTheErrorInTheLog) {
    // From a stage on, nothing the program or its tools write may grow beyond
    // a limit: as on a full disk, the write fails (the signal that would end
    // the writer is ignored, and so it stays ignored in the tools).
    const struct {
        const char* name;
        EncodeStage from;
        StageBody body;
        rlim_t bytes;
        std::string logged;
        std::size_t boxes;
    } cases[] = {
        // mplex's program stream stops at the limit.
        {"tool", esMux, MuxStage, 64 * 1024, "MULTIPLEXING ERROR (or output is smaller than MPV+MPA):", 1},
        // The audio script cannot be written: the error names the file.
        {"script", esAudio, AudioStage, 100, "_AUDIO.AVS: File too large", 0},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Add(Film(Mpeg4Mp3Avi(), "a.avi"));
        Options().useMenu = false;
        bool limited = false;
        // The limit comes as the stage begins: a stage may last no longer
        // than its one tick.
        SetStageBody(c.from, [&](encodeRec& run) {
            if (!limited) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{c.bytes, RLIM_INFINITY};
                ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
                limited = true;
            }
            c.body(run);
        });
        Encode();
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::signal(SIGXFSZ, SIG_DFL);
        ASSERT_TRUE(limited) << c.name;
        const std::string log = Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        EXPECT_NE(log.find("ALL DONE with 1 ERROR(S) ! (please read the log file)"), std::string::npos) << log;
        EXPECT_EQ(boxes.size(), c.boxes) << c.name << "\n" << Boxes();
        EXPECT_EQ(Titlesets(), 0) << c.name;
    }
}

// Names a user or a stranger may give: a file or folder name is never a
// pattern, an option, a delimiter or markup to any tool of the run.
TEST_F(DiscRun, NamesWithShellFormatAndMarkupCharactersComeThroughUnchanged) {
    const std::string folder = PathSettings().outputFolder + "out 100% 'q' & <co> %d;x/";
    fs::create_directories(folder);
    PathSettings().outputFolder = folder;
    const std::string percent = Film(Mpeg4Mp3Avi(), "50% off, $HOME;`id` -o.avi");
    // The subtitle text holds markup and script specials of its own.
    test::WriteFile((films.path() / "50% off, $HOME;`id` -o.srt").string(),
                    "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>A & B</i> ]]> \"q\" C:\\x\\\r\n\r\n");
    const std::string tab = Film(Mpeg4Mp3Avi(), "tab\there.avi");
    // The longest name taken: its audio script's name has 255 bytes.
    const std::string longest = Film(Mpeg4Mp3Avi(), std::string(245, 'n') + ".avi");
    for (const std::string& path : {percent, tab, longest}) Add(path);
    Options().useMenu = true;
    Options().subtitleMode = 0;
    Encode();
    EXPECT_NE(Log().find("ALL DONE!"), std::string::npos) << Log() << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    ASSERT_EQ(Titlesets(), 3);
    EXPECT_NEAR(static_cast<double>(test::FrameCount(Vob(1))), ClipSeconds * 25, 2);
    std::string unmuxed;
    ASSERT_EQ(test::RunProgram({"spuunmux", "-o", Out("back"), Vob(1)}, &unmuxed), 0) << unmuxed;
    EXPECT_NE(test::ReadFile(Out("back.xml")).find("<spu "), std::string::npos);
    // Nothing was written beside the output folder, as under a name with a number for its "%".
    for (const auto& entry : fs::directory_iterator(fs::path(folder).parent_path().parent_path()))
        EXPECT_EQ(entry.path().filename().string(), "out 100% 'q' & <co> %d;x");
}

// A loud 5.1 movie to MP2: the sound is mixed down to two channels without
// a sample at full scale, and Auto Gain brings what is encoded to its level.
TEST_F(DiscRun, SixChannelsToMp2NeverReachFullScale) {
    const struct {
        bool autoGain;
        double lowest;  // the peak at least
    } cases[] = {{true, 0.8}, {false, 0.3}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Add(Film(LoudSixChannelAvi(), "loud.avi"));
        Options().useMenu = false;
        Options().audioMode = 0;
        Options().autoGain = c.autoGain;
        Options().audioGain = "90";
        Encode();
        EXPECT_NE(Log().find("ALL DONE!"), std::string::npos) << Log() << Boxes();
        ASSERT_EQ(Titlesets(), 1);
        EXPECT_EQ(test::ProbeStream(Vob(1), "a").at("codec_name"), "mp2");
        const test::Sound sound = test::DecodeSound(Vob(1), Out("back.wav"));
        ASSERT_EQ(sound.channels.size(), 2u);
        std::size_t full = 0;
        for (const auto& ch : sound.samples)
            for (float x : ch) full += std::fabs(x) >= 0.99f ? 1 : 0;
        EXPECT_EQ(full, 0u) << "Auto Gain " << c.autoGain << ", peak " << sound.Peak();
        EXPECT_GT(sound.Peak(), c.lowest) << "Auto Gain " << c.autoGain;
        EXPECT_LT(sound.Peak(), 0.99) << "Auto Gain " << c.autoGain;
    }
}

// A run of a movie with one damaged sound frame, in MP2 (audio mode 0) or
// AC3 (1): no box, no retry, the warning logged, and the whole sound, the
// tone there after the damage, plays on the disc along the picture.
class DamagedSound : public DiscRun {
protected:
    void ExpectTheWholeSoundDespiteTheDamage(const std::string& clip, int audioMode, const std::string& warning) {
        Add(Film(clip, "damaged.avi"));
        Options().useMenu = false;
        Options().audioMode = audioMode;
        Encode();
        const std::string log = Log();
        EXPECT_NE(log.find("ALL DONE!"), std::string::npos) << log << Boxes();
        EXPECT_TRUE(boxes.empty()) << Boxes();
        EXPECT_EQ(log.find("ALTERNATE ENCODING METHOD"), std::string::npos) << log;
        EXPECT_NE(log.find(warning), std::string::npos) << log;
        ASSERT_EQ(Titlesets(), 1);
        EXPECT_EQ(test::ProbeStream(Vob(1), "a").at("codec_name"), audioMode == 1 ? "ac3" : "mp2");
        const double pictureSeconds = StreamSeconds(Vob(1), "v");
        EXPECT_NEAR(pictureSeconds, ClipSeconds, 0.2);
        EXPECT_NEAR(StreamSeconds(Vob(1), "a"), pictureSeconds, 0.15);
        const test::Sound sound = test::DecodeSound(Vob(1), Out("back.wav"));
        ASSERT_FALSE(sound.channels.empty());
        EXPECT_GT(sound.Tone(0, 440, 3.0, 4.5), 0.01);
    }
};

// A damaged frame of the sound: FFmpeg says so and goes on.
TEST_F(DamagedSound, AFewDamagedMp3FramesLeaveACompleteSoundTrack) {
    ExpectTheWholeSoundDespiteTheDamage(Mpeg4DamagedMp3Avi(), 0,
                                        "WARNING: FFmpeg reported damaged input but made the whole audio stream:");
}

// A copied AC3 track with a damaged frame stops the multiplexer: it is
// encoded instead.
TEST_F(DamagedSound, AnAc3TrackWithADamagedFrameIsEncodedNotCopied) {
    ExpectTheWholeSoundDespiteTheDamage(Mpeg4DamagedAc3Avi(), 1,
                                        "WARNING: The AC3 track has damaged frames; it is encoded again.");
}

// The subtitles spuunmux finds in a VOB (0 when it has no subtitle stream).
std::size_t SubtitlesIn(const std::string& vob, const std::string& back) {
    std::string unmuxed;
    test::RunProgram({"spuunmux", "-o", back, vob}, &unmuxed);
    const std::string xml = fs::exists(back + ".xml") ? test::ReadFile(back + ".xml") : "";
    fs::remove(back + ".xml");
    std::size_t spus = 0;
    for (std::size_t at = xml.find("<spu "); at != std::string::npos; at = xml.find("<spu ", at + 1)) ++spus;
    return spus;
}

// Whether each picture of a VOB, in the order played, is dark (the flashing
// clips' grey scene) or not (testsrc2).
std::vector<bool> DarkPictures(const std::string& vob) {
    std::string out;
    test::RunProgram({"ffmpeg", "-hide_banner", "-nostats", "-v", "info", "-nostdin", "-i", vob, "-map", "0:v:0", "-vf",
                      "scale=32:24,format=gray,showinfo", "-f", "null", "-"},
                     &out);
    std::vector<bool> dark;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (const auto at = line.find(" mean:["); line.find("showinfo") != std::string::npos && at != std::string::npos)
            dark.push_back(std::stoi(line.substr(at + 7)) < 80);
    return dark;
}

// Runs that author the streams an earlier run left.
class AuthorOnlyRun : public DiscRun {
protected:
    // The earlier run: the streams of the movies listed and of a last movie
    // "a" with subtitles (Selectable), nothing authored.
    void MakeSubtitledStreams(bool deleteTempFiles) {
        Add(Film(Mpeg4Mp3Avi(), "a.avi"));
        test::WriteFile((films.path() / "a.srt").string(), Srt);
        Options().subtitleMode = 0;
        Options().useMenu = false;
        Options().createIso = false;
        Options().deleteTempFiles = deleteTempFiles;
        Options().authorDvd = false;
        Encode();
        ASSERT_NE(Log().find("ALL DONE!"), std::string::npos) << Log() << Boxes();
    }
};

// The streams of one run authored by a later one: the disc carries the
// subtitles that the first run multiplexed.
TEST_F(AuthorOnlyRun, AnAuthorOnlyRunAuthorsTheSubtitledStreamOfTheRunBefore) {
    ASSERT_NO_FATAL_FAILURE(MakeSubtitledStreams(true));
    // Only the subtitled program stream is left of the movie.
    ASSERT_TRUE(fs::exists(Out("a_SUBS.MPG")));
    ASSERT_FALSE(fs::exists(Out("a.MPG")));

    form->logPage.Memo1->clear();
    Options().encodeVideo = Options().encodeAudio = Options().multiplex = false;
    Options().authorDvd = true;
    Encode();
    EXPECT_NE(Log().find("ALL DONE!"), std::string::npos) << Log() << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    ASSERT_EQ(Titlesets(), 1);
    EXPECT_EQ(SubtitlesIn(Vob(1), Out("back")), 2u);
}

// Runs that only author, on the streams an earlier run left of a movie
// without subtitles and one with them, in join mode and with a menu of one
// button a movie: the movies play in list order, each with its subtitles.
TEST_F(AuthorOnlyRun, AuthorOnlyRunsJoinedOrWithAMenuPlayTheMoviesInOrderWithTheirSubtitles) {
    Add(Film(test::PlainAvi(), "first.avi"));
    ASSERT_NO_FATAL_FAILURE(MakeSubtitledStreams(false));
    Options().encodeVideo = Options().encodeAudio = Options().multiplex = false;
    Options().authorDvd = true;
    Options().useMenu = true;
    const std::size_t firstFrames = static_cast<std::size_t>(test::SyncClipSeconds * 25),
                      secondFrames = ClipSeconds * 25;

    for (const bool join : {true, false}) {
        SCOPED_TRACE(join ? "join mode" : "a title a movie");
        form->logPage.Memo1->clear();
        Options().joinMode = join;
        Encode();
        EXPECT_NE(Log().find("ALL DONE!"), std::string::npos) << Log() << Boxes();
        EXPECT_TRUE(boxes.empty()) << Boxes();
        const std::string project = test::ReadFile(Out("DVD.XML"));
        EXPECT_NE(project.find(Out("first.MPG")), std::string::npos) << project;
        EXPECT_NE(project.find(Out("a_SUBS.MPG")), std::string::npos) << project;
        // The menu's buttons, one for the joined title or one a movie.
        EXPECT_EQ(SubtitlesIn(Out("AUTHOR/VIDEO_TS/VIDEO_TS.VOB"), Out("menu")), 1u);
        const std::string buttons = test::ReadFile(Out("buttons.xml"));
        EXPECT_NE(buttons.find("mb1"), std::string::npos) << buttons;
        EXPECT_EQ(buttons.find("mb2") == std::string::npos, join) << buttons;
        if (join) {
            ASSERT_EQ(Titlesets(), 1);
            const std::vector<bool> dark = DarkPictures(Vob(1));
            ASSERT_NEAR(static_cast<double>(dark.size()), static_cast<double>(firstFrames + secondFrames), 3);
            EXPECT_TRUE(dark[10] && dark[firstFrames - 10]) << "the first movie plays first";
            EXPECT_FALSE(dark[firstFrames + 10] || dark[dark.size() - 10]) << "the second movie plays second";
            EXPECT_EQ(SubtitlesIn(Vob(1), Out("back")), 2u);
        } else {
            ASSERT_EQ(Titlesets(), 2);
            EXPECT_NEAR(static_cast<double>(test::FrameCount(Vob(1))), static_cast<double>(firstFrames), 2);
            EXPECT_NEAR(static_cast<double>(test::FrameCount(Vob(2))), static_cast<double>(secondFrames), 2);
            EXPECT_EQ(SubtitlesIn(Vob(1), Out("back")), 0u);
            EXPECT_EQ(SubtitlesIn(Vob(2), Out("back")), 2u);
        }
    }
}

// A movie multiplexed with subtitles, then again without them (its SRT
// taken away): a run that only authors takes the newer stream, and the
// older one stays where it is.
TEST_F(AuthorOnlyRun, AnAuthorOnlyRunTakesTheNewerOfAMoviesTwoStreams) {
    ASSERT_NO_FATAL_FAILURE(MakeSubtitledStreams(false));
    ASSERT_TRUE(fs::exists(Out("a_SUBS.MPG")));

    fs::remove(films.path() / "a.srt");
    Options().encodeVideo = Options().encodeAudio = false;
    Encode();
    ASSERT_NE(Log().find("Subtitle file not found"), std::string::npos) << Log();
    const std::string older = test::ReadFile(Out("a_SUBS.MPG"));

    form->logPage.Memo1->clear();
    Options().multiplex = false;
    Options().authorDvd = true;
    Encode();
    EXPECT_NE(Log().find("ALL DONE!"), std::string::npos) << Log() << Boxes();
    ASSERT_EQ(Titlesets(), 1);
    EXPECT_EQ(SubtitlesIn(Vob(1), Out("back")), 0u) << "the disc carries the older stream";
    EXPECT_EQ(test::ReadFile(Out("a_SUBS.MPG")), older);
}

// What the run would destroy or cannot write refuses the start, with the
// file or folder named, before anything is written.
TEST_F(DiscRun, TheStartRefusesASoundFileTheRunWouldOverwriteAndAnUnwritableOutputFolder) {
    // The sound chosen for an elementary stream lies in the output folder
    // under the audio stream's own name: the audio stage would delete it
    // before reading it.
    const std::string sound = Out("es.MP2");
    fs::copy_file(Mp2Sound(), sound);
    const std::string bytes = test::ReadFile(sound);
    Add(Film(Mpeg2Es(), "es.m2v"), sound);
    ASSERT_EQ(Movies().slots[static_cast<std::size_t>(SlotAtPosition(1))].audioPath, sound);
    // The field scan that adding starts keeps its work files in the output
    // folder while it runs.
    for (int waited = 0; RunningAnalyzers > 0 && waited < 600; ++waited) QTest::qWait(100);
    Options().useMenu = false;
    form->btnEncode->click();
    for (int waited = 0; boxes.empty() && waited < 50; ++waited) QTest::qWait(100);
    EXPECT_FALSE(RunActive());
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0], "KIVO encoding cannot start: " + sound + " has the name of a file that the run writes.");
    EXPECT_EQ(test::ReadFile(sound), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);

    // An output folder that takes no new file, with a movie that has an SRT.
    TearDown();
    SetUp();
    const std::string locked = (films.path() / "locked").string() + "/";
    fs::create_directories(locked);
    Add(Film(Mpeg4Mp3Avi(), "a.avi"));
    test::WriteFile((films.path() / "a.srt").string(), Srt);
    Options().useMenu = false;
    PathSettings().outputFolder = locked;
    boxes.clear();
    {
        test::LockedFolder lock(locked);
        if (!lock.Locked()) GTEST_SKIP() << "this file system cannot lock a folder";
        form->btnEncode->click();
        for (int waited = 0; boxes.empty() && waited < 50; ++waited) QTest::qWait(100);
    }
    EXPECT_FALSE(RunActive());
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0], "KIVO encoding cannot start: the OUTPUT FOLDER " + locked +
                            " cannot be written (Operation not permitted).");
    EXPECT_EQ(Log().find("Subtitle file not found"), std::string::npos) << Log();
    EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace
}  // namespace kivo
