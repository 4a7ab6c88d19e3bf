#include "engine/tool_commands.h"

#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

class ToolCommands : public ::testing::Test {
protected:
    void SetUp() override {
        SetStartupDefaults();
        ClearMovieList();
        out = dir.path().string() + "/";
        PathSettings().outputFolder = out;
        SetProgramFolderForTesting(out);
        VideoSettings().palOutput = true;
        VideoSettings().videoKbps = 4500;
        VideoSettings().maxKbps = 8000;
        VideoSettings().minKbps = 1500;
        VideoSettings().outWidth = 720;
        VideoSettings().outHeight = 576;
        VideoSettings().wideOutput = true;
        VideoSettings().passes = 2;
        VideoSettings().encoder = encQUENC;
        aviData& m = Movies().slots[3];
        m.videoPath = "/movies/My Film.mpg";
        m.audioPath = m.videoPath;
        m.listPos = 1;
        m.info.isMpeg = true;
        m.info.audioCodec = "MP2";
        m.info.aspect = 169;
        m.info.fileSize = 1000000;
        m.info.frameCount = 1000;
        m.info.frameTimeUs = PalFrameTime;
        Movies().count = 1;
    }
    void TearDown() override {
        SetProgramFolderForTesting("");
        ClearMovieList();
        Movies().count = 0;
    }
    aviData& movie() { return Movies().slots[3]; }
    test::TempDir dir;
    std::string out;
};

}  // namespace

TEST_F(ToolCommands, DgIndexArguments) {
    std::string args;
    DgIndexArguments(out, 3, args);
    EXPECT_EQ(args, " -SD=! -IF=!/movies/My Film.mpg! -OF=!" + out + "My Film! -FO=0 -OM=0 -EXIT");
}

TEST_F(ToolCommands, QuencArguments) {
    const std::string avs = out + "My Film.AVS";
    movie().info.interlaced = true;
    movie().info.topFieldFirst = false;
    Hidden().quenc_hack = "";
    std::string args;
    QuencArguments(out, 3, avs, args);
    EXPECT_EQ(args, " -i \"" + avs + "\" -o \"" + out + "My Film.MPV\" -b 4500 -maxbitrate 8000 -priority 5" +
                        " -2 -aspectratio 16:9 -interlaced -nocmatrix -bff  -nocgop -silent -auto -close");

    movie().info.interlaced = false;
    movie().info.topFieldFirst = true;
    movie().info.aspect = 43;
    VideoSettings().passes = 1;
    Hidden().quenc_hack = DefaultQuencHack;
    QuencArguments(out, 3, avs, args);
    EXPECT_EQ(args, " -i \"" + avs + "\" -o \"" + out + "My Film.MPV\" -b 4500 -maxbitrate 8000 -priority 5" +
                        " -1 -aspectratio 4:3 -nointerlaced -nocmatrix -tff " + DefaultQuencHack +
                        " -nocgop -silent -auto -close");

    Hidden().quenc_hack = "-mpeg2 -x -mpeg2 -y";
    QuencArguments(out, 3, avs, args);
    EXPECT_NE(args.find(" -tff -x -mpeg2 -y -nocgop"), std::string::npos) << args;
}

TEST_F(ToolCommands, FfmpegArguments) {
    std::string args;
    FfmpegArguments(out, 3, 0, args);
    EXPECT_EQ(args, " -y -i \"/movies/My Film.mpg\" -acodec copy \"" + out + "My Film_DEMUXED.MP2\" ");

    Options().audioMode = 1;
    Options().audioBitrate = "384";
    FfmpegArguments(out, 3, 2, args);
    EXPECT_EQ(args, " -y -i \"" + out + "My Film_AUDIO.AVS\" -ab 384k \"" + out + "My Film.AC3\" ");

    Options().audioMode = 0;
    Options().audioBitrate = "192";
    FfmpegArguments(out, 3, 2, args);
    EXPECT_EQ(args, " -y -i \"" + out + "My Film_AUDIO.AVS\" -ab 192k -ac 2 \"" + out + "My Film.MP2\" ");
}

TEST_F(ToolCommands, EclLastFrameFollowsTheScriptsFrames) {
    struct Case {
        std::int32_t period;
        bool telecined, pal;
        std::uint32_t frames, last;
    };
    const Case cases[] = {
        {NtscFrameTime, true, true, 1000, 799},  {NtscFrameTime, false, true, 1000, 834},
        {PalFrameTime, false, true, 1000, 1000}, {FilmFrameTime, false, true, 1000, 1000},
        {NtscFrameTime, true, false, 1000, 1000}, {NtscFrameTime, false, false, 1000, 1000},
        {PalFrameTime, false, false, 1000, 1198}, {FilmFrameTime, false, false, 1000, 1250},
        {NtscFrameTime, true, true, 0, 0},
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
    VideoSettings().encoder = encAQE;
    movie().info.frameTimeUs = NtscFrameTime;
    movie().info.telecined = true;
    const std::string avs = out + "My Film.AVS";
    test::WriteFile(out + "My Film.ECL", "[old]\r\nstale=1\r\n");
    std::string ecl;
    WriteEclFile(out, 3, avs, ecl);
    EXPECT_EQ(ecl, out + "My Film.ECL");
    const std::string mpv = out + "My Film.MPV";
    EXPECT_EQ(test::ReadFile(ecl),
              "[item]\r\ntitle=My Film.AVS\r\nvid_file0=" + mpv + "\r\nvid_file1=" + mpv + "\r\nvaf_file=" + out +
                  "My Film.VAF\r\ncreate_new_vaf=1\r\nvbr_brate_avg=4500\r\nvbr_brate_min=1500\r\n"
                  "vbr_brate_max=8000\r\naspect_ratio=3\r\nframe_rate_idx=3\r\nwidth=720\r\nheight=576\r\n"
                  "vbr_pass=1\r\nvideo_type=4\r\nprogressive=1\r\noffset_line=0\r\nalternate_scan=0\r\n"
                  "[file]\r\nencode_first=0\r\nencode_last=799\r\nframe_first=0\r\nframe_last=799\r\nname=" +
                  avs + "\r\n");
}

TEST_F(ToolCommands, EclFileFromTheCce270TemplateReplacesKeysInPlace) {
    VideoSettings().encoder = encCCE270;
    VideoSettings().palOutput = false;
    VideoSettings().outHeight = 480;
    movie().info.interlaced = true;
    movie().info.topFieldFirst = true;
    movie().info.aspect = 43;
    test::WriteFile(out + "Template270.ECL",
                    "[item]\r\nkeep=7\r\ntop_first=9\r\nwidth=1\r\n[file]\r\nname=x\r\nother=y\r\n");
    test::WriteFile(out + "TemplateECL.ECL", "[wrong]\r\n");
    const std::string avs = out + "My Film.AVS";
    std::string ecl;
    WriteEclFile(out, 3, avs, ecl);
    const std::string mpv = out + "My Film.MPV";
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
    const std::string d2v = out + "My Film.D2V";
    const std::string head = "DGIndexProjectFile16\r\n1\r\n/movies/My Film.mpg\r\n\r\nStream_Type=1\r\n\r\n";
    auto data = [](const std::string& pos) { return "900 5 0 " + pos + " 0 0 32 32 92\r\n"; };
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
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
    for (const auto& c : cases) {
        test::WriteFile(d2v, c.text);
        EXPECT_EQ(IsValidD2v(out, 3), c.valid) << c.name;
    }
    std::remove(d2v.c_str());
    EXPECT_FALSE(IsValidD2v(out, 3));  // missing

    test::WriteFile(d2v, head + "900 5 0 97,0000 0\r\nFINISHED\r\n");
    try {
        IsValidD2v(out, 3);
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'97,0000' is not a valid floating point value");
    }
}
