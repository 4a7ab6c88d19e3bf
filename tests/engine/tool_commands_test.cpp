#include "engine/tool_commands.h"

#include "engine/run_tick.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/flash_beep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

using namespace kivo;

namespace {

// The builders are given their records; only the last test goes through the
// program state, as the stages do.
class ToolCommands : public ::testing::Test {
protected:
    // The common starting point: an MPEG movie with its MP2 sound in the same file, encoded for
    // wide PAL in two passes. The blank in its name shows whether paths are quoted. The size of
    // 1000000 bytes lets a file position be read as a share: 970000 is 97 %.
    void SetUp() override {
        out = dir.path().string() + "/";
        paths = DefaultPathsRec();
        paths.outputFolder = out;
        video = DefaultVideoRec();
        video.palOutput = true;
        video.videoKbps = 4500;
        video.maxKbps = 8000;
        video.minKbps = 1500;
        video.outWidth = 720;
        video.outHeight = 576;
        video.wideOutput = true;
        video.passes = 2;
        video.encoder = encQUENC;
        m.videoPath = "/movies/My Film.mpg";
        m.audioPath = m.videoPath;
        m.listPos = 1;
        m.info.isMpeg = true;
        m.info.audioCodec = "MP2";
        m.info.aspect = 169;
        m.info.fileSize = 1000000;
        m.info.frameCount = 1000;
        m.info.frameTimeUs = PalFrameTime;
    }
    test::TempDir dir;
    std::string out;
    aviData m;
    videoRec video;
    pathsRec paths;
    RunOptions options;
};

}  // namespace

TEST_F(ToolCommands, DgIndexArguments) {
    // Film with pulldown flags (the probe's 23.976) is indexed as its film
    // frames (force film) where it is played at 25; everything else keeps
    // the pulldown as coded.
    const struct {
        std::int32_t frameTime;
        bool pal;
        const char* fieldOperation;
    } cases[] = {
        {PalFrameTime, true, "0"},   {NtscFrameTime, true, "0"},   {FilmFrameTime, true, "1"},
        {PalFrameTime, false, "0"},  {NtscFrameTime, false, "0"},  {FilmFrameTime, false, "0"},
    };
    for (const auto& c : cases) {
        m.info.frameTimeUs = c.frameTime;
        EXPECT_EQ(DgIndexArgumentsFor(m, out, c.pal), " -SD=! -IF=!/movies/My Film.mpg! -OF=!" + out + "My Film! -FO=" +
                                                          c.fieldOperation + " -OM=0 -EXIT")
            << c.frameTime << c.pal;
    }
}

TEST_F(ToolCommands, QuencArguments) {
    const std::string avs = out + "My Film.AVS";
    m.info.interlaced = true;
    m.info.topFieldFirst = false;
    // The empty extra text still leaves its blanks, hence the two before -nocgop. Changing that
    // spacing breaks the comparison.
    std::string args = QuencArgumentsFor(m, video, "", avs);
    EXPECT_EQ(args, " -i \"" + avs + "\" -o \"" + out + "My Film.MPV\" -b 4500 -maxbitrate 8000 -priority 5" +
                        " -2 -aspectratio 16:9 -interlaced -nocmatrix -bff  -nocgop -silent -auto -close");

    // Turns round what the first call fixed: field order, scan type, aspect and number of passes
    // each change their own switch.
    m.info.interlaced = false;
    m.info.topFieldFirst = true;
    m.info.aspect = 43;
    video.passes = 1;
    args = QuencArgumentsFor(m, video, DefaultQuencHack, avs);
    EXPECT_EQ(args, " -i \"" + avs + "\" -o \"" + out + "My Film.MPV\" -b 4500 -maxbitrate 8000 -priority 5" +
                        " -1 -aspectratio 4:3 -nointerlaced -nocmatrix -tff " + DefaultQuencHack +
                        " -nocgop -silent -auto -close");

    // The first -mpeg2 of the extra text is taken out together with its blank, and a second one
    // stays.
    args = QuencArgumentsFor(m, video, "-mpeg2 -x -mpeg2 -y", avs);
    EXPECT_NE(args.find(" -tff -x -mpeg2 -y -nocgop"), std::string::npos) << args;
}

TEST_F(ToolCommands, FfmpegArguments) {
    // Mode 0 copies the sound out of the movie itself without encoding it; mode 2, used below,
    // encodes from the audio script in the output folder.
    std::string args = FfmpegArgumentsFor(m, paths, options, out, 0);
    EXPECT_EQ(args, " -y -i \"/movies/My Film.mpg\" -acodec copy \"" + out + "My Film_DEMUXED.MP2\" ");

    options.audioMode = 1;
    options.audioBitrate = "384";
    args = FfmpegArgumentsFor(m, paths, options, out, 2);
    EXPECT_EQ(args, " -y -i \"" + out + "My Film_AUDIO.AVS\" -ab 384k \"" + out + "My Film.AC3\" ");

    // Audio mode 0 gives MP2 and forces two channels with -ac 2; mode 1 above gives AC3 and leaves
    // the channels alone.
    options.audioMode = 0;
    options.audioBitrate = "192";
    args = FfmpegArgumentsFor(m, paths, options, out, 2);
    EXPECT_EQ(args, " -y -i \"" + out + "My Film_AUDIO.AVS\" -ab 192k -ac 2 \"" + out + "My Film.MP2\" ");
}

TEST_F(ToolCommands, MplexArgumentsCarryTheDelayBetweenTheStreams) {
    const std::string streams = " -o \"" + out + "My Film.MPG\" \"" + out + "My Film.MPV\" \"" + out + "My Film";
    // An MPEG movie: the probe's delays.
    const struct {
        std::int32_t audioDelay, videoDelay;
        const char* offset;
    } cases[] = {{40, 40, ""}, {120, 40, " -O -80ms"}, {0, 40, " -O 40ms"}, {-30, 0, " -O 30ms"}};
    for (const auto& c : cases) {
        m.info.audioDelayMs = c.audioDelay;
        m.info.videoDelayMs = c.videoDelay;
        for (const bool pal : {true, false}) EXPECT_EQ(MplexDelayMs(m, pal), c.audioDelay - c.videoDelay);
        EXPECT_EQ(MplexArgumentsFor(m, options, out, MplexDelayMs(m, true)),
                  "-v 0 -f 8" + std::string(c.offset) + streams + ".AC3\"")
            << c.audioDelay << " " << c.videoDelay;
    }
    EXPECT_EQ(MplexArgumentsFor(m, options, out, -480), "-v 0 -f 8 -O 480ms" + streams + ".AC3\"");
    options.audioMode = 0;
    EXPECT_EQ(MplexArgumentsFor(m, options, out, 0), "-v 0 -f 8" + streams + ".MP2\"");
}

TEST_F(ToolCommands, TheSoundCopiedOutOfAnAviOrWmvKeepsItsStartAgainstThePicture) {
    // Only a sound the demultiplexer copies out of the movie loses its start:
    // AC3 of an AVI or WMV. The other sounds of those movies are served in
    // step by the audio script, and MPEG movies carry their delays. The
    // probe's delays of an AVI or WMV are the same gap, read by the library
    // (the AVI whose sound starts 2.048 s late says 512 ms): not added again.
    const struct {
        const char* name;
        std::string path;
        const char* codec;
        std::int32_t frameTime, libraryDelay;
        std::int32_t ntscMs, palMs;
    } cases[] = {
        {"AC3 AVI, picture from frame 12", test::LatePictureAc3Avi(), "AC3", PalFrameTime, 0, -480, -480},
        // Further than mplex can move the sound: the audio script serves it
        // from the movie, in step.
        {"AC3 AVI, picture from frame 50", test::LatePicture2sAc3Avi(), "AC3", PalFrameTime, 0, 0, 0},
        {"AC3 AVI without a gap", test::Ac3At44kAvi(), "AC3", PalFrameTime, 0, 0, 0},
        {"MP3 AVI, picture from frame 12", test::LatePictureAvi(), "MP3", PalFrameTime, 0, 0, 0},
        // Film sped up to 25 on PAL: the gap plays 25 / 23.976 faster too.
        {"AC3 film AVI, sound 2.048 s late", test::LateSoundFilmAc3Avi(), "AC3", FilmFrameTime, 512, 2048, 1964},
        // Its decoder stamps the first picture two frames late: no gap.
        {"AC3 H.264 AVI with B-frames", test::ReorderedAvi("libx264", "24000/1001", "ac3"), "AC3", FilmFrameTime, 0,
         0, 0},
    };
    for (const auto& c : cases) {
        aviData movie;
        movie.videoPath = movie.audioPath = c.path;
        movie.info.audioCodec = c.codec;
        movie.info.frameTimeUs = c.frameTime;
        movie.info.audioDelayMs = c.libraryDelay;
        EXPECT_NEAR(MplexDelayMs(movie, false), c.ntscMs, 2) << c.name;
        EXPECT_NEAR(MplexDelayMs(movie, true), c.palMs, 2) << c.name;
    }
    // A delay its file name gives is the user's own, on top of the gap.
    aviData named;
    named.videoPath = named.audioPath = dir.file("late DELAY 200ms.avi");
    std::filesystem::copy_file(test::LatePictureAc3Avi(), named.videoPath);
    named.info.audioCodec = "AC3";
    named.info.frameTimeUs = PalFrameTime;
    named.info.audioDelayMs = 200;
    EXPECT_NEAR(MplexDelayMs(named, true), 200 - 480, 2);
    // A sound file of its own is the user's: it starts where the probe says.
    aviData external;
    external.videoPath = test::LatePictureAc3Avi();
    external.audioPath = test::Ac3At44kAvi();
    external.info.audioCodec = "AC3";
    external.info.audioDelayMs = 120;
    EXPECT_EQ(MplexDelayMs(external, true), 120);
}

TEST_F(ToolCommands, CommandLinesOfTheSubtitleAndDiscTools) {
    // The disc tools are looked for beside dvdauthor: the last part of its path is replaced, and a
    // blank in the folder name stays as it is, without quotes.
    EXPECT_EQ(DvdToolPath("/opt/dvd tools/dvdauthor", "mplex"), "/opt/dvd tools/mplex");
    EXPECT_EQ(DvdToolPath("/usr/bin/dvdauthor", "mkisofs"), "/usr/bin/mkisofs");
    // spumux reads the program stream on its standard input and writes to its output.
    EXPECT_EQ(SpumuxArgumentsFor(m, out),
              " \"" + out + "My Film.XML\" < \"" + out + "My Film.MPG\" > \"" + out + "My Film_SUBS.MPG\" ");
    // Two blanks stand before -x.
    EXPECT_EQ(ToolCommandLine("/usr/bin/dvdauthor", DvdAuthorArgumentsFor(out + "DVD.XML")),
              "\"/usr/bin/dvdauthor\"  -x \"" + out + "DVD.XML\"");
    EXPECT_EQ(MkisofsArgumentsFor(out), "-dvd-video -o \"" + out + "DVD.ISO\" \"" + out + "AUTHOR/\"");
}

TEST_F(ToolCommands, EclLastFrameFollowsTheScriptsFrames) {
    struct Case {
        std::int32_t period;
        bool telecined, pal;
        std::uint32_t frames, last;
    };
    // The frame count is converted to the output's rate and cut to a whole number. A PAL movie for
    // NTSC output gives 1000 * 29.97 / 25 = 1198.8, so 1198; film gives 1250. NTSC for PAL gives
    // 834, or 799 when telecined, about four fifths. With the rates alike, and for film going to
    // PAL, the count is unchanged.
    const Case cases[] = {
        {NtscFrameTime, true, true, 1000, 799},  {NtscFrameTime, false, true, 1000, 834},
        {PalFrameTime, false, true, 1000, 1000}, {FilmFrameTime, false, true, 1000, 1000},
        {NtscFrameTime, true, false, 1000, 1000}, {NtscFrameTime, false, false, 1000, 1000},
        {PalFrameTime, false, false, 1000, 1198}, {FilmFrameTime, false, false, 1000, 1250},
        {NtscFrameTime, true, true, 0, 0},
        // Beyond what the field holds: its largest value, not a wrapped number.
        {PalFrameTime, false, false, 4000000000u, 4294967295u},
        {FilmFrameTime, false, false, 3500000000u, 4294967295u},
    };
    for (const auto& c : cases) {
        aviRec r;
        r.frameTimeUs = c.period;
        r.telecined = c.telecined;
        r.frameCount = c.frames;
        EXPECT_EQ(EclLastFrame(r, c.pal), c.last) << c.period << " " << c.telecined << " " << c.pal;
    }
}

TEST_F(ToolCommands, EclFileWithoutTemplateHoldsOnlyTheKeysInOrder) {
    video.encoder = encAQE;
    m.info.frameTimeUs = NtscFrameTime;
    m.info.telecined = true;
    const std::string avs = out + "My Film.AVS";
    // A leftover from an earlier run under the output's name. Its section must not show up in the
    // result, so the file is written anew and not merged.
    test::WriteFile(out + "My Film.ECL", "[old]\r\nstale=1\r\n");
    const std::string ecl = WriteEclFileFor(m, video, avs, out);
    EXPECT_EQ(ecl, out + "My Film.ECL");
    const std::string mpv = out + "My Film.MPV";
    // The order of the keys is part of the comparison. The 799 is the telecined NTSC case of the
    // frame table: 1000 frames going to PAL.
    EXPECT_EQ(test::ReadFile(ecl),
              "[item]\r\ntitle=My Film.AVS\r\nvid_file0=" + mpv + "\r\nvid_file1=" + mpv + "\r\nvaf_file=" + out +
                  "My Film.VAF\r\ncreate_new_vaf=1\r\nvbr_brate_avg=4500\r\nvbr_brate_min=1500\r\n"
                  "vbr_brate_max=8000\r\naspect_ratio=3\r\nframe_rate_idx=3\r\nwidth=720\r\nheight=576\r\n"
                  "vbr_pass=1\r\nvideo_type=4\r\nprogressive=1\r\noffset_line=0\r\nalternate_scan=0\r\n"
                  "[file]\r\nencode_first=0\r\nencode_last=799\r\nframe_first=0\r\nframe_last=799\r\nname=" +
                  avs + "\r\n");
}

TEST_F(ToolCommands, EclFileFromTheCce270TemplateReplacesKeysInPlace) {
    video.encoder = encCCE270;
    video.palOutput = false;
    video.outHeight = 480;
    m.info.interlaced = true;
    m.info.topFieldFirst = true;
    m.info.aspect = 43;
    // Holds keys that the writer sets (top_first, width, name) and keys it does not know (keep,
    // other), to tell replacing from preserving.
    test::WriteFile(out + "Template270.ECL",
                    "[item]\r\nkeep=7\r\ntop_first=9\r\nwidth=1\r\n[file]\r\nname=x\r\nother=y\r\n");
    // A second template beside the right one; a [wrong] section in the result would betray that it
    // was picked.
    test::WriteFile(out + "TemplateECL.ECL", "[wrong]\r\n");
    const std::string avs = out + "My Film.AVS";
    const std::string ecl = WriteEclFileFor(m, video, avs, out);
    const std::string mpv = out + "My Film.MPV";
    // Known keys get their new value where they stand, foreign ones stay, and the missing ones
    // follow at the end of their own section. The last frame is 1198 because 1000 PAL frames now
    // go to NTSC output.
    EXPECT_EQ(test::ReadFile(ecl),
              "[item]\r\nkeep=7\r\ntop_first=1\r\nwidth=720\r\ntitle=My Film.AVS\r\nvid_file0=" + mpv +
                  "\r\nvid_file1=" + mpv + "\r\nvaf_file=" + out +
                  "My Film.VAF\r\ncreate_new_vaf=1\r\nvbr_brate_avg=4500\r\nvbr_brate_min=1500\r\n"
                  "vbr_brate_max=8000\r\naspect_ratio=2\r\nframe_rate_idx=4\r\nheight=480\r\nvbr_pass=1\r\n"
                  "ve_exec_mode=2\r\nresize=0\r\ndeinterlace=0\r\nprogressive=0\r\noffset_line=0\r\n"
                  "alternate_scan=1\r\n[file]\r\nname=" +
                  avs + "\r\nother=y\r\nencode_first=0\r\nencode_last=1198\r\n");
}

TEST_F(ToolCommands, ProjectFileTest) {
    const std::string head = "DGIndexProjectFile16\r\n1\r\n/movies/My Film.mpg\r\n\r\nStream_Type=1\r\n\r\n";
    // The fourth field is the position in the movie that the check compares with the file size.
    auto data = [](const std::string& pos) { return "900 5 0 " + pos + " 0 0 32 32 92\r\n"; };
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // What counts is the last data line before the final one: its position must come close to the
    // movie's size, so 97 % passes and 95 % does not. In the "final data line" row the 990000
    // stands on the last line itself, so the 100 before it is used and the project is refused.
    const Case cases[] = {
        {"3 % short", head + data("2048") + data("970000") + "\r\nFINISHED  100.00% VIDEO\r\n", true},
        {"5 % short", head + data("2048") + data("950000") + "\r\nFINISHED  100.00% VIDEO\r\n", false},
        {"decimal field", head + data("970000.5") + "FINISHED\n", true},
        {"no FINISHED", head + data("990000") + data("995000") + "\r\n", false},
        {"header only", "DGIndexProjectFile16\r\n", false},
        {"foreign file", "Something else\r\n" + data("990000") + "FINISHED\r\n", false},
        {"fewer than four blanks", head + "900 5 0990000\r\nFINISHED\r\n", false},
        // The final line never counts as the data line, even when it is one.
        {"final data line", head + data("100") + data("990000 FINISHED"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(D2vIndexesMovie(c.text, m.info.fileSize), c.valid) << c.name;

    // The project must list the movie, and only the movie, as its source.
    struct Named {
        const char* name;
        std::string sources;
        bool valid;
    };
    // A D2V is named after the movie without its folder, so a file of the right name can belong to
    // another movie. The source list must hold exactly one path, equal to the movie's in every
    // letter.
    const Named named[] = {
        {"the movie", "1\r\n/movies/My Film.mpg\r\n", true},
        {"another folder's movie of the same name", "1\r\n/rips/My Film.mpg\r\n", false},
        {"the movie under another letter case", "1\r\n/movies/my film.mpg\r\n", false},
        {"the movie and another file", "2\r\n/movies/My Film.mpg\r\n/movies/Part 2.mpg\r\n", false},
        {"no source list", "", false},
    };
    for (const Named& c : named)
        EXPECT_EQ(D2vNamesMovie("DGIndexProjectFile16\r\n" + c.sources + "\r\nStream_Type=1\r\n" + data("990000") +
                                    "FINISHED\r\n",
                                m.videoPath),
                  c.valid)
            << c.name;

    // A position that cannot be read as a number raises an error instead of answering false, and
    // the message quotes the field.
    try {
        D2vIndexesMovie(head + "900 5 0 97,0000 0\r\nFINISHED\r\n", m.info.fileSize);
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'97,0000' is not a valid floating point value");
    }
}

// The system's routines read the movie of a slot and the records from the
// program state, and the project file from the output folder.
TEST_F(ToolCommands, TheSystemsRoutinesReadTheProgramState) {
    Movies().slots[3] = m;
    Movies().count = 1;
    VideoSettings() = video;
    PathSettings() = paths;
    Options().audioMode = 0;
    Hidden().quenc_hack = "-x";
    SetProgramFolderForTesting(out);
    test::WriteFile(out + "Template270.ECL", "[item]\r\nkeep=7\r\n");
    VideoSettings().encoder = encCCE270;
    const std::string avs = out + "My Film.AVS";

    std::string args;
    DgIndexArguments(out, 3, args);
    EXPECT_EQ(args, DgIndexArgumentsFor(m, out, VideoSettings().palOutput));
    QuencArguments(out, 3, avs, args);
    EXPECT_EQ(args, QuencArgumentsFor(m, VideoSettings(), "-x", avs));
    for (const std::uint8_t mode : std::initializer_list<std::uint8_t>{0, 2}) {
        FfmpegArguments(out, 3, mode, args);
        EXPECT_EQ(args, FfmpegArgumentsFor(m, paths, Options(), out, mode));
    }
    MplexArguments(out, 3, args);
    EXPECT_EQ(args, MplexArgumentsFor(m, Options(), out, MplexDelayMs(m, VideoSettings().palOutput)));
    SpumuxArguments(out, 3, args);
    EXPECT_EQ(args, SpumuxArgumentsFor(m, out));
    std::string ecl;
    WriteEclFile(out, 3, avs, ecl);
    EXPECT_EQ(ecl, out + "My Film.ECL");
    EXPECT_EQ(test::ReadFile(ecl).rfind("[item]\r\nkeep=7\r\n", 0), 0u);  // the template from the program folder
    SetProgramFolderForTesting("");

    const std::string d2v = out + "My Film.D2V";
    const std::string head = "DGIndexProjectFile16\r\n1\r\n" + m.videoPath + "\r\n\r\n";
    EXPECT_FALSE(IsValidD2v(out, 3));  // missing
    test::WriteFile(d2v, head + "900 5 0 990000 0 0\r\nFINISHED\r\n");
    EXPECT_TRUE(IsValidD2v(out, 3));
    // The index of another movie of the same name and size, from an earlier run.
    test::WriteFile(d2v, "DGIndexProjectFile16\r\n1\r\n/rips/My Film.mpg\r\n\r\n900 5 0 990000 0 0\r\nFINISHED\r\n");
    EXPECT_FALSE(IsValidD2v(out, 3));
    // An index of the pulldown as coded serves film on PAL output at the
    // wrong frames: one that forces film is made instead, and the other way round.
    Movies().slots[3].info.frameTimeUs = FilmFrameTime;
    for (const bool pal : {true, false}) {
        VideoSettings().palOutput = pal;
        for (const char* fo : {"0", "1"}) {
            test::WriteFile(d2v, head + "Field_Operation=" + fo + "\r\n\r\n900 5 0 990000 0 0\r\nFINISHED\r\n");
            EXPECT_EQ(IsValidD2v(out, 3), std::string(fo) == (pal ? "1" : "0")) << pal << fo;
        }
    }
    Movies().slots[3].info.frameTimeUs = PalFrameTime;
    test::WriteFile(d2v, head + "900 5 0 97,0000 0\r\nFINISHED\r\n");
    EXPECT_THROW(IsValidD2v(out, 3), ConversionError);
    std::filesystem::remove(d2v);
    std::filesystem::create_directory(d2v);
    EXPECT_FALSE(IsValidD2v(out, 3));  // a folder under its name is missing too
    std::filesystem::remove(d2v);

    // A file that opens but cannot be read (offset 0 of our own memory is never
    // mapped) is no answer: the read error is raised.
    std::filesystem::create_symlink("/proc/self/mem", d2v);
    try {
        IsValidD2v(out, 3);
        ADD_FAILURE() << "no read error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "I/O error reading " + d2v);
    }
    std::filesystem::remove(d2v);
}
