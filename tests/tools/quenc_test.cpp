// quenc answers the QUENC command line and the control-file form of the
// other encoders: a DVD-Video MPEG-2 stream that the video stage accepts and
// mplex and dvdauthor take.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/tool_commands.h"
#include "jobs/movie_probe.h"
#include "platform/command_line.h"
#include "platform/ini_file.h"
#include "platform/text_files.h"
#include "quenc_settings.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"
#include "tool_run.h"

namespace kivo {
namespace {

using quenc::EncoderArguments;
using quenc::ParseQuencArguments;
using quenc::QuencSettings;

// The value that follows `option` in the arguments ("" when absent).
std::string ValueOf(const std::vector<std::string>& args, const std::string& option) {
    // Takes the first match. An option that stands last, with nothing after it, gives "" just like
    // a missing one, so "" in an expected pair cannot tell the two apart.
    const auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

// Splits as a command line, so the quoted "/o/a b.AVS" stays one argument despite its blank.
std::vector<std::string> Split(const std::string& args) { return SplitCommandLine(args); }

// The script's picture format as EncoderArguments receives it. The 25 frames per second matter to
// the test below, where they set the limit on the group size.
framesrv::VideoFormat Pal() {
    framesrv::VideoFormat v;
    v.width = 720;
    v.height = 576;
    v.rate = {25, 1};
    return v;
}

TEST(QuencSettings, OptionsMapToTheEncodersSettings) {
    // These options come before those of each case, so a case can give one again: "-maxbitrate
    // 12000" replaces the 8000 here and is then cut to 9800k.
    const std::string base = "-i \"/o/a b.AVS\" -o \"/o/a b.MPV\" -b 4500 -maxbitrate 8000 -priority 5 ";
    const struct {
        std::string options;
        std::vector<std::pair<std::string, std::string>> expected;  // option, value ("" : absent)
    } cases[] = {
        // The default extra options: no rate-distortion decision, no trellis.
        {"-2 -aspectratio 16:9 -nointerlaced -nocmatrix -tff -dc 8 -vbr -scene -gopsize 12 -maxbframes 2 -nohq "
         "-notrell -nocgop -silent -auto -close",
         {{"-mbd", "simple"},
          {"-trellis", "0"},
          {"-g", "12"},
          {"-bf", "2"},
          {"-dc", "8"},
          {"-aspect", "16:9"},
          {"-b:v", "4500k"},
          {"-maxrate", "8000k"},
          {"-bufsize", "1835008"},
          {"-top", ""},
          {"-sc_threshold", ""},
          {"-pass", "2"}}},
        // Without them the encoder spends its time on quality.
        {"-2 -aspectratio 4:3 -nocmatrix -tff", {{"-mbd", "rd"}, {"-trellis", "1"}, {"-aspect", "4:3"}}},
        {"-1 -interlaced -bff -hq -trell -noscene -cgop",
         {{"-flags", "+ilme+ildct+cgop"},
          {"-top", "0"},
          {"-alternate_scan", "1"},
          {"-sc_threshold", "1000000000"},
          {"-pass", ""}}},
        // DVD-Video's limits: groups of at most 15 frames at 25 frames per
        // second, at most 9.8 Mbit/s.
        {"-1 -gopsize 18 -maxbitrate 12000 -maxbframes 3", {{"-g", "15"}, {"-maxrate", "9800k"}, {"-bf", "3"}}},
        {"-1 -cbr", {{"-minrate", "4500k"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        QuencSettings s;
        std::string error;
        ASSERT_TRUE(ParseQuencArguments(Split(base + c.options), s, error)) << error;
        EXPECT_EQ(s.script, "/o/a b.AVS");
        // Options without a pair in the table, such as -priority, -silent, -auto and -close, are
        // covered here: one that the parser did not know would leave a warning.
        EXPECT_TRUE(s.warnings.empty());
        // Asks for the only pass (0) when the options say -1 and for the last pass (2) when they
        // say -2. That is why "-pass" is expected to be absent in one case and "2" in the other.
        const std::vector<std::string> args = EncoderArguments(s, Pal(), s.passes == 1 ? 0 : 2, "/o/a b.quenc");
        for (const auto& [option, value] : c.expected) EXPECT_EQ(ValueOf(args, option), value) << option;
        // The output must stand last, because ffmpeg applies options to the file that follows
        // them.
        EXPECT_EQ(args.back(), "/o/a b.MPV");
    }
}

TEST(QuencSettings, AnUnknownOptionIsOnlyAWarningAndAMissingValueAnError) {
    QuencSettings s;
    std::string error;
    ASSERT_TRUE(ParseQuencArguments(Split("-i a.AVS -o a.MPV -b 3000 -turbo -1"), s, error)) << error;
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0], "unknown option -turbo ignored");
    // std::pair deduces const char* for every literal whatever its length, so all the pairs have
    // one type, as the braced list requires.
    for (const auto& [args, message] :
         {std::pair{"-i a.AVS -o a.MPV -b", "-b needs a value"},
          std::pair{"-i a.AVS -o a.MPV -b fast", "-b fast: a number"}, std::pair{"-o a.MPV -b 3000", "no input script"},
          std::pair{"-i a.AVS -o a.MPV -b 3000 -aspectratio 2:1", "4:3 or 16:9"}}) {
        SCOPED_TRACE(args);
        // Fresh settings for each case, so that a value parsed from one command line cannot fill
        // the gap in the next.
        QuencSettings t;
        EXPECT_FALSE(ParseQuencArguments(Split(args), t, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(QuencSettings, ASecondInputOutputOrControlFileIsRefused) {
    // Options appended after the program's own (a stored hack) must not
    // choose another file to read or write.
    const std::string own = "-i a.AVS -o a.MPV -b 3000 -1 ";
    const test::TempDir dir;
    const std::string ecl = dir.file("b.ECL");
    test::WriteFile(ecl, "[item]\r\nvid_file0=b.MPV\r\nvbr_brate_avg=3000\r\n[file]\r\nname=b.AVS\r\n");
    for (const auto& [args, option] :
         {std::pair{own + "-dc 8 -o /etc/passwd", "-o"}, std::pair{own + "-I other.AVS", "-I"},
          std::pair{own + "-ecl \"" + ecl + "\"", "-ecl"}, std::pair{"-ecl \"" + ecl + "\" -o x.MPV", "-o"},
          std::pair{"-batch -ecl \"" + ecl + "\" -ecl \"" + ecl + "\"", "-ecl"}}) {
        SCOPED_TRACE(args);
        QuencSettings s;
        std::string error;
        EXPECT_FALSE(ParseQuencArguments(Split(args), s, error));
        EXPECT_NE(error.find(std::string(option) + " given a second time"), std::string::npos) << error;
        EXPECT_TRUE(s.output.empty());
    }
    // The control-file form on its own still names both files.
    QuencSettings s;
    std::string error;
    ASSERT_TRUE(ParseQuencArguments(Split("-batch -ecl \"" + ecl + "\""), s, error)) << error;
    EXPECT_EQ(s.script, "b.AVS");
    EXPECT_EQ(s.output, "b.MPV");
}

TEST(QuencSettings, PassesRunFirstMiddleAndLast) {
    EXPECT_EQ(quenc::PassOrder(1), (std::vector<int>{0}));
    EXPECT_EQ(quenc::PassOrder(2), (std::vector<int>{1, 2}));
    EXPECT_EQ(quenc::PassOrder(4), (std::vector<int>{1, 3, 3, 2}));
    QuencSettings s;
    s.output = "/o/x.MPV";
    s.averageKbps = 3000;
    const auto first = EncoderArguments(s, Pal(), 1, "/o/x.quenc");
    EXPECT_EQ(ValueOf(first, "-passlogfile"), "/o/x.quenc");
    EXPECT_EQ(ValueOf(first, "-f"), "null");
    // The quality mode's first pass only measures the pictures for the plan:
    // no trellis there, but the same macroblock decision as the passes that
    // follow, or the plan misjudges them.
    s.highQuality = s.trellis = true;
    for (const auto& [pass, trellis] : {std::pair{1, "0"}, std::pair{3, "1"}, std::pair{2, "1"}, std::pair{0, "1"}}) {
        SCOPED_TRACE(pass);
        const auto args = EncoderArguments(s, Pal(), pass, "/o/x.quenc");
        EXPECT_EQ(ValueOf(args, "-mbd"), "rd");
        EXPECT_EQ(ValueOf(args, "-trellis"), trellis);
    }
}

// Tests call InterlacedMovie first, because it fills the list slot whose path WriteScript is
// given. They then set the output standard, height and number of passes themselves, and after the
// encode hand the stream to ExpectAuthored.
class Quenc : public test::ToolRun {
protected:
    // The interlaced movie's video script, as the video stage writes it for PAL output.
    std::string WriteScript(const std::string& movie, bool palOutput) {
        const std::string script = out + "Movie.AVS";
        std::vector<std::string> lines = test::ScriptHeader(true);
        const std::string p = ProgramFolder() + "avisynth plugins/";
        // HEIGHT is half the output height because it applies after separateFields, where each
        // picture is a single field: 240 lines here become 480 after weave.
        lines.insert(lines.end(),
                     {"loadplugin(\"" + p + "decomb521.dll\")", "Import(\"" + p + "resize.avsi\")",
                      "avisource(\"" + movie + "\",audio=false)", "WIDTH=720",
                      std::string("HEIGHT=") + (palOutput ? "288" : "240"), "WIDESCREEN=1", "converttoyuy2()",
                      palOutput ? "assumeFPS(25)" : "convertFPS(29.97)", "converttoyv12()", "separateFields"});
        // Only the NTSC script has to change the height. Resizing each field on its own keeps
        // lines of two different moments from being blended. In the PAL script HEIGHT is set but
        // none of these lines use it.
        if (!palOutput) lines.push_back("BicubicResize(WIDTH,HEIGHT)");
        lines.insert(lines.end(), {"weave", "converttoyv12()"});
        test::WriteFile(script, test::ScriptText(lines));
        return script;
    }
    void InterlacedMovie(bool topFirst) {
        // List replaces the slot's info with an empty record, so the fields have to be filled
        // after this call.
        aviData& m = List(test::InterlacedAvi(), "Movie.avi");
        m.info.interlaced = true;
        m.info.topFieldFirst = topFirst;
        m.info.aspect = 169;
        // Frame count, frame time and duration must agree: 75 frames at 25 per second are 3000 ms.
        // The size and duration checks of the tests build on these three seconds.
        m.info.frameCount = 75;
        m.info.frameTimeUs = PalFrameTime;
        m.info.durationMs = 3000;
        m.info.durationSec = 3;
        VideoSettings().videoKbps = 5000;
        VideoSettings().maxKbps = 8000;
        VideoSettings().minKbps = 2000;
        VideoSettings().outWidth = 720;
        VideoSettings().wideOutput = true;
    }
    // mplex and dvdauthor as the multiplex and authoring stages run them.
    void ExpectAuthored(const std::string& mpv, const std::string& format) {
        const std::string mp2 = out + "Movie.MP2";
        // Three seconds of sound, as long as the movie, so that the multiplexer has both streams
        // to the end. A failed ASSERT leaves only this helper and not the test, which is why the
        // tests call it last.
        ASSERT_EQ(
            test::RunProgram({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                              "sine=duration=3:sample_rate=48000", "-ac", "2", "-c:a", "mp2", "-b:a", "192k", mp2}),
            0);
        std::string log;
        ASSERT_EQ(test::RunProgram({"/usr/bin/mplex", "-f", "8", "-o", out + "Movie.MPG", mpv, mp2}, &log), 0) << log;
        // The exit status alone is not enough: an error that mplex only reports in its log fails
        // the test as well.
        EXPECT_EQ(log.find("**ERROR"), std::string::npos) << log;
        const std::string xml = out + "DVD.XML";
        test::WriteFile(xml, "<dvdauthor dest=\"" + out +
                                 "AUTHOR\">\r\n  <vmgm>\r\n    <menus>\r\n      <video format=\"" + format +
                                 "\" />\r\n    </menus>\r\n  </vmgm>\r\n  <titleset>\r\n    <titles>\r\n"
                                 "      <pgc>\r\n        <vob file=\"" +
                                 out +
                                 "Movie.MPG\" />\r\n      </pgc>\r\n"
                                 "    </titles>\r\n  </titleset>\r\n</dvdauthor>\r\n");
        log.clear();
        ASSERT_EQ(test::RunProgram({"/usr/bin/dvdauthor", "-x", xml}, &log), 0) << log;
        // Stricter than for mplex: even a warning from dvdauthor counts as a failure, although the
        // program ended with status 0.
        EXPECT_EQ(log.find("WARN"), std::string::npos) << log;
        EXPECT_EQ(log.find("ERR"), std::string::npos) << log;
    }
};

TEST_F(Quenc, EncodesTheScriptAsTheVideoStageAsks) {
    InterlacedMovie(true);
    VideoSettings().palOutput = true;
    VideoSettings().outHeight = 576;
    VideoSettings().passes = 2;
    const std::string script = WriteScript(Movies().slots[kSlot].videoPath, true);
    std::string args;
    QuencArguments(out, kSlot, script, args);
    ASSERT_TRUE(Run("quenc", args));
    EXPECT_TRUE(ConsoleHas("written", 6)) << Console();
    const std::string mpv = out + "Movie.MPV";
    const auto v = test::ProbeStream(mpv);
    EXPECT_EQ(v.at("codec_name"), "mpeg2video");
    EXPECT_EQ(v.at("width"), "720");
    EXPECT_EQ(v.at("height"), "576");
    EXPECT_EQ(v.at("r_frame_rate"), "25/1");
    EXPECT_EQ(v.at("display_aspect_ratio"), "16:9");
    EXPECT_EQ(v.at("field_order"), "tt");
    EXPECT_EQ(v.at("nb_read_packets"), "75");
    // What the video stage judges: the size against the planned size, and
    // the stream's playing time.
    const double expectedKB = 5000.0 / 8 * 3;
    EXPECT_GT(static_cast<double>(std::filesystem::file_size(mpv)) / 1024, expectedKB * 0.85);
    EXPECT_EQ(QueryDuration(mpv, ProbeVideo), 3u);
    EXPECT_FALSE(std::filesystem::exists(out + "Movie.quenc-0.log"));
    ExpectAuthored(mpv, "pal");
}

TEST_F(Quenc, ControlFileFormEncodesTheNtscScriptsFrames) {
    // A 25 frames-per-second movie on NTSC output: the script converts it up
    // to 29.97, and the control file's rate and last frame say so.
    InterlacedMovie(false);
    VideoSettings().palOutput = false;
    VideoSettings().outHeight = 480;
    VideoSettings().passes = 2;
    VideoSettings().encoder = encECLCCE;
    const std::string script = WriteScript(Movies().slots[kSlot].videoPath, false);
    std::string ecl;
    WriteEclFile(out, kSlot, script, ecl);
    // Only the control file is named here: script, output, rate and frame range all have to come
    // from it.
    ASSERT_TRUE(Run("quenc", "-batch -ecl \"" + ecl + "\""));
    const std::string mpv = out + "Movie.MPV";
    ASSERT_TRUE(std::filesystem::exists(mpv)) << Console(20);
    const auto v = test::ProbeStream(mpv);
    // The script says 29.97, but the stream must carry the exact NTSC fraction.
    EXPECT_EQ(v.at("r_frame_rate"), "30000/1001");
    EXPECT_EQ(v.at("height"), "480");
    // The template names no field order for this encoder: the script's
    // (its movie does not say; the script language splits it bottom first).
    EXPECT_EQ(v.at("field_order"), "bb");
    const long long last = IniFile(ecl).ReadInteger("file", "encode_last", -1);
    // encode_last counts from 0, so the number of frames is one more; three seconds at 29.97 make
    // about 90. One frame of rounding is allowed. If the key were missing, the default of -1 would
    // expect 0 frames and the check would fail.
    EXPECT_NEAR(std::stod(v.at("nb_read_packets")), static_cast<double>(last + 1), 1.0);
    ExpectAuthored(mpv, "ntsc");
}

TEST_F(Quenc, AnUnknownOptionIsWarnedAboutAndTheEncodeGoesOn) {
    InterlacedMovie(true);
    VideoSettings().palOutput = true;
    VideoSettings().outHeight = 576;
    VideoSettings().passes = 1;
    // Must be set before QuencArguments, which builds the command line. Apart from -turbo, these
    // are options that the parser knows.
    Hidden().quenc_hack = " -dc 8 -vbr -scene -gopsize 12 -maxbframes 2 -nohq -notrell -turbo";
    const std::string script = WriteScript(Movies().slots[kSlot].videoPath, true);
    std::string args;
    QuencArguments(out, kSlot, script, args);
    ASSERT_TRUE(Run("quenc", args));
    // Reads 12 rows instead of the usual 6, because the output of the encode that follows can push
    // the warning further up.
    EXPECT_NE(Console(12).find("warning: unknown option -turbo ignored"), std::string::npos) << Console(12);
    // All 75 frames are there, so the unknown option did not cut the encode short either.
    EXPECT_EQ(test::FrameCount(out + "Movie.MPV"), 75);
}

TEST_F(Quenc, AScriptThatCannotRunIsAnErrorOnTheConsole) {
    InterlacedMovie(true);
    const std::string script = out + "Movie.AVS";
    test::WriteFile(script, test::ScriptText({"avisource(\"" + out + "gone.avi\",audio=false)"}));
    // The arguments are written by hand, so the listed movie plays no part; the script alone
    // decides, and the clip it opens does not exist.
    ASSERT_TRUE(Run("quenc", "-i \"" + script + "\" -o \"" + out + "Movie.MPV\" -b 4000 -1"));
    EXPECT_TRUE(ConsoleErrorHas("quenc: error: " + script + ", line 1: avisource: cannot open")) << Console();
    // A failed script must not leave an empty or partial stream behind that could be taken for a
    // result.
    EXPECT_FALSE(std::filesystem::exists(out + "Movie.MPV"));
}

// Sources that stress the rate control, 720 x 576 at 25, 3 s: a still
// picture, grain on flat grey, high-entropy motion (noise over a moving
// pattern) and a dark, low-contrast picture.
std::string StressClip(const std::string& kind) {
    const std::string input = kind == "still"  ? "smptehdbars=size=720x576:rate=25:duration=3"
                              : kind == "grain" ? "color=c=gray:size=720x576:rate=25:duration=3"
                                                : "testsrc2=size=720x576:rate=25:duration=3";
    const std::string filter = kind == "still"     ? "null"
                               : kind == "grain"   ? "noise=alls=25:allf=t+u"
                               : kind == "entropy" ? "noise=alls=100:allf=t+u"
                                                   : "lutyuv=y=16+val/10:u=128+(val-128)/8:v=128+(val-128)/8,"
                                                     "noise=alls=3:allf=t";
    return test::MakeClip("quenc_stress_" + kind + ".avi",
                          {"-f", "lavfi", "-i", input, "-vf", filter, "-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-an"});
}

// The average bitrate of the stream (kbps) at 25 frames per second.
double AverageKbps(const std::string& mpv) {
    const auto frames = static_cast<double>(test::FrameCount(mpv));
    return frames <= 0 ? 0 : static_cast<double>(std::filesystem::file_size(mpv)) * 8 / 1000 / (frames / 25.0);
}

// What the multiplex stage's mplex says of the stream's buffer.
std::string MplexComplaints(const std::string& mpv, const std::string& folder) {
    const std::string mp2 = folder + "tone.MP2";
    EXPECT_EQ(test::RunProgram({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                "sine=duration=3:sample_rate=48000", "-ac", "2", "-c:a", "mp2", "-b:a", "192k", mp2}),
              0);
    std::string log;
    test::RunProgram({"/usr/bin/mplex", "-f", "8", "-o", folder + "muxed.MPG", mpv, mp2}, &log);
    std::string complaints;
    for (const std::string& line : SplitLines(log))
        if (line.find("too late") != std::string::npos || line.find("ERROR") != std::string::npos)
            complaints += line + "\n";
    return complaints;
}

// The quality mode's extra options in place of the default ones.
const std::string kQualityHack = " -dc 8 -vbr -scene -gopsize 12 -maxbframes 2 -hq -trell";

TEST_F(Quenc, HoldsTheAverageAndTheDvdBufferOnAnyPicture) {
    // 5000 kbps at most 9000: a still would make a fiftieth of it, noise
    // would burst the buffer; the stream holds the average within 10 % in
    // one pass and 5 % in two, and mplex takes it without a late picture.
    // The quality mode plans its second pass from a first pass of its own.
    for (const std::string kind : {"still", "grain", "entropy", "dark"}) {
        for (const auto& [passes, hack] : {std::pair{1, std::string(DefaultQuencHack)},
                                           std::pair{2, std::string(DefaultQuencHack)}, std::pair{2, kQualityHack}}) {
            SCOPED_TRACE(kind + ", " + std::to_string(passes) + " pass(es)," + hack);
            const std::string script = out + kind + ".AVS";
            test::WriteFile(script, test::ScriptText({"avisource(\"" + StressClip(kind) + "\",audio=false)",
                                                      "converttoyv12()"}));
            const std::string mpv = out + kind + ".MPV";
            ASSERT_TRUE(Run("quenc", "-i \"" + script + "\" -o \"" + mpv + "\" -b 5000 -maxbitrate 9000 -priority 5 -" +
                                         std::to_string(passes) + " -aspectratio 4:3 -nointerlaced -nocmatrix -tff " +
                                         hack + " -nocgop -silent -auto -close"));
            ASSERT_TRUE(std::filesystem::exists(mpv)) << Console(12);
            EXPECT_EQ(test::FrameCount(mpv), 75);
            EXPECT_NEAR(AverageKbps(mpv), 5000, passes == 1 ? 500 : 250) << Console(12);
            EXPECT_EQ(MplexComplaints(mpv, out), "");
            // What ffmpeg's rate control says of the noise comes to the console.
            if (kind == "entropy" && passes == 2) {
                EXPECT_NE(Console(24).find("quenc: ffmpeg: mpeg2video: "), std::string::npos) << Console(24);
            }
            std::filesystem::remove(mpv);
        }
    }
}

// Each picture's PSNR (luma and chroma together, dB) against the source,
// in order.
std::vector<double> PicturePsnr(const std::string& mpv, const std::string& source, const std::string& folder) {
    const std::string stats = folder + "psnr.txt";
    std::string log;
    EXPECT_EQ(
        test::RunProgram({"ffmpeg", "-nostdin", "-hide_banner", "-i", mpv, "-i", source, "-lavfi",
                          "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr=stats_file=" + stats,
                          "-f", "null", "-"},
                         &log),
        0)
        << log;
    std::vector<double> psnr;
    for (const std::string& line : SplitLines(test::ReadFile(stats))) {
        const size_t at = line.find("psnr_avg:");
        if (at != std::string::npos) psnr.push_back(std::stod(line.substr(at + 9)));
    }
    return psnr;
}

TEST_F(Quenc, TheQualityModesSecondPassKeepsASlideAsSharpAtItsEndAsAtItsStart) {
    // A slide far below its average: the plan of the second pass is made
    // from the first pass's figures, and one that misjudges the pictures
    // spends its bits early and lets the quantiser climb to the end.
    const std::string clip =
        test::MakeClip("quenc_slide_10s.avi", {"-f", "lavfi", "-i", "smptehdbars=size=720x576:rate=25:duration=10",
                                               "-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-an"});
    const std::string script = out + "slide.AVS";
    test::WriteFile(script, test::ScriptText({"avisource(\"" + clip + "\",audio=false)", "converttoyv12()"}));
    const std::string mpv = out + "slide.MPV";
    ASSERT_TRUE(Run("quenc", "-i \"" + script + "\" -o \"" + mpv +
                                 "\" -b 5000 -maxbitrate 9000 -priority 5 -2 -aspectratio 4:3 -nointerlaced -nocmatrix "
                                 "-tff" +
                                 kQualityHack + " -nocgop -silent -auto -close"));
    ASSERT_EQ(runner.ExitStatus(), 0) << ConsoleError();
    const std::vector<double> psnr = PicturePsnr(mpv, clip, out);
    ASSERT_EQ(psnr.size(), 250u);
    auto secondAverage = [&](size_t from) {
        double sum = 0;
        for (size_t i = from; i < from + 25; ++i) sum += psnr[i];
        return sum / 25;
    };
    EXPECT_GT(secondAverage(0), 55);
    EXPECT_GT(secondAverage(225), secondAverage(0) - 1);
    EXPECT_NEAR(AverageKbps(mpv), 5000, 250);
}

TEST_F(Quenc, AStreamTheBufferCannotHoldIsAnErrorAndNotWritten) {
    // Full-strength noise on every pixel at 2000 kbps: no quantiser brings
    // its pictures within what the buffer receives.
    const std::string clip = test::MakeClip(
        "quenc_white_noise.avi", {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=1", "-vf",
                                  "noise=alls=100:allf=t+u,noise=c0s=60:c1s=60:c2s=60:allf=t", "-c:v", "mpeg4",
                                  "-q:v", "2", "-an"});
    const std::string script = out + "noise.AVS";
    test::WriteFile(script, test::ScriptText({"avisource(\"" + clip + "\",audio=false)", "converttoyv12()"}));
    const std::string mpv = out + "noise.MPV";
    ASSERT_TRUE(Run("quenc", "-i \"" + script + "\" -o \"" + mpv + "\" -b 1500 -maxbitrate 2000 -1 -nohq -notrell"));
    EXPECT_EQ(runner.ExitStatus(), 1);
    EXPECT_TRUE(ConsoleErrorHas("does not fit the DVD video buffer")) << ConsoleError();
    EXPECT_NE(Console(24).find("quenc: ffmpeg: mpeg2video: rc buffer underflow ("), std::string::npos) << Console(24);
    EXPECT_FALSE(std::filesystem::exists(mpv));
}

TEST_F(Quenc, AStuffingThatCannotBeWrittenLeavesTheStreamAsEncoded) {
    const std::string script = out + "still.AVS";
    test::WriteFile(script,
                    test::ScriptText({"avisource(\"" + StressClip("still") + "\",audio=false)", "converttoyv12()"}));
    const std::string mpv = out + "still.MPV";
    // Where the stuffed stream would be written beside it.
    std::filesystem::create_directory(out + "still.PADDED");
    ASSERT_TRUE(Run("quenc", "-i \"" + script + "\" -o \"" + mpv + "\" -b 5000 -maxbitrate 9000 -1 -nohq -notrell"));
    EXPECT_EQ(runner.ExitStatus(), 0) << ConsoleError();
    EXPECT_TRUE(ConsoleHas("the stream stays below its average", 12)) << Console(12);
    EXPECT_EQ(test::FrameCount(mpv), 75);
    EXPECT_LT(AverageKbps(mpv), 2500);
}

TEST_F(Quenc, ControlFileFormHoldsTheAverageAndTheBuffer) {
    // The control file's keys, two passes, at a high average.
    for (const std::string kind : {"still", "entropy"}) {
        SCOPED_TRACE(kind);
        const std::string script = out + kind + ".AVS";
        test::WriteFile(script, test::ScriptText({"avisource(\"" + StressClip(kind) + "\",audio=false)",
                                                  "converttoyv12()"}));
        const std::string mpv = out + kind + ".MPV";
        const std::string ecl = out + kind + ".ECL";
        test::WriteFile(ecl, "[item]\r\nvid_file0=" + mpv +
                                 "\r\nvbr_brate_avg=6000\r\nvbr_brate_min=1500\r\nvbr_brate_max=8000\r\n"
                                 "vbr_pass=1\r\nframe_rate_idx=3\r\nprogressive=1\r\n[file]\r\nname=" +
                                 script + "\r\n");
        ASSERT_TRUE(Run("quenc", "-batch -ecl \"" + ecl + "\""));
        ASSERT_TRUE(std::filesystem::exists(mpv)) << Console(12);
        EXPECT_NEAR(AverageKbps(mpv), 6000, 300) << Console(12);
        EXPECT_EQ(MplexComplaints(mpv, out), "");
    }
}

}  // namespace
}  // namespace kivo
