// Reading the scripts: every line form the system writes is understood, a
// line that cannot be run is refused with the script, the line number and
// the line, and the plug-in files are answered for without being on disk.
#include <gtest/gtest.h>

#include "foundation/required_files.h"
#include "framesrv/frame_server.h"
#include "framesrv/plugin_files.h"
#include "framesrv/script_parser.h"
#include "framesrv/served_script.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/script_clips.h"

namespace kivo::framesrv {
namespace {

using test::TempDir;

// Nothing here needs the clip measured.
class NoMeasurer : public GraphMeasurer {
public:
    long long CountFrames(const std::vector<ServedInput>&, const std::string&) override {
        // ADD_FAILURE records the failure and carries on, so a value still has to be returned.
        ADD_FAILURE() << "counted";
        return 0;
    }
    Sound MeasureSound(const std::vector<ServedInput>&, const std::string&) override {
        ADD_FAILURE() << "measured";
        return {};
    }
    FieldOrder MeasureFieldOrder(const std::vector<ServedInput>&, const std::string&) override {
        ADD_FAILURE() << "measured";
        return FieldOrder::Unknown;
    }
};

TEST(ScriptParser, ReadsEveryLineFormOfTheScripts) {
    // Lines of the video and audio scripts as the system writes them,
    // Windows and Linux folder forms alike.
    const std::vector<std::string> lines = {
        "###############################################",
        "loadplugin(\"C:\\Program Files\\KIVO\\avisynth plugins\\decomb521.dll\")",
        "Import(\"/opt/kivo/avisynth plugins/resize.avsi\")",
        "directshowsource(\"/m/a b.wmv\", fps=29.97, convertfps=true,audio=false)",
        "mpeg2source(\"/out/My  Film.D2V\")",
        "WIDTH=720",
        "HEIGHT=288",
        "converttoyuy2()",
        "Telecide(order=0,guide=1, post=0)",
        "separateFields",
        "Convolution3d(0, 10, 17, 10, 13, 2.8, 0)",
        "DivxResize(WIDTH,HEIGHT,0,\"BicubicResize\",WIDESCREEN)",
        "nicac3source(\"/out/a.AC3\", channels=6, drc=0 )",
        "getchannel(1, 3, 2, 5, 6, 4)",
        "timestretch(tempo=25.0 * 100 / 23.976)",
        "normalize(0.95)",
        "directShowSource(\"/m/x.avi\", video=false)",
        "",
        "AVISOURCE(\"/m/x.avi\",audio=false).converttoyv12",
    };
    // Parsing works on the text alone: none of the files named in these lines has to exist.
    const Script s = ParseScript(test::ScriptText(lines), "/out/x.AVS");
    // Comments and empty lines are no statements.
    ASSERT_EQ(s.statements.size(), lines.size() - 2);
    // Statement 3 stands on the fifth line, as lines count from 1 and the comment line counts too,
    // though it gives no statement.
    EXPECT_EQ(s.statements[3].line, 5);
    // Text in quotes keeps its double space and its capitals. A changed path would no longer find
    // its file on a system that tells upper and lower case apart.
    EXPECT_EQ(s.statements[3].value->args[0].value->text, "/out/My  Film.D2V");
    EXPECT_TRUE(s.statements[4].assignment);
    EXPECT_EQ(s.statements[4].name, "WIDTH");
    const Expr& stretch = *s.statements[13].value;
    ASSERT_EQ(stretch.args.size(), 1u);
    EXPECT_EQ(stretch.args[0].name, "tempo");
    // The parser keeps the calculation as a tree and does not work it out. That happens when the
    // script is served.
    EXPECT_EQ(stretch.args[0].value->kind, Expr::Kind::Binary);
    // In a chain the later call is the outer expression and the call before the dot becomes its
    // first argument. Parentheses may be missing, as after converttoyv12.
    const Expr& chained = *s.statements.back().value;
    EXPECT_EQ(chained.text, "converttoyv12");
    EXPECT_EQ(chained.args[0].value->text, "AVISOURCE");
}

TEST(ScriptParser, ALineThatIsNoStatementNamesItself) {
    const struct {
        std::string line, reason;
    } cases[] = {
        {"converttoyv12(", "the line ends too early"},
        {"Telecide(order=0 guide=1)", "\",\" expected before \"guide\""},
        {"textsub(\"/out/a.srt)", "a string is not closed"},
        {"WIDTH = = 3", "unexpected \"=\""},
        {"function IsMoving(){", "functions cannot be defined"},
        {"assumeFPS(25) ; x", "unexpected character ';'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            ParseScript("# header\r\nWIDTH=720\r\n" + c.line + "\r\n", "/out/m.AVS");
            ADD_FAILURE() << "accepted";
        } catch (const ScriptError& e) {
            const std::string message = e.what();
            // rfind from position 0 can match only at the very start, so this asks whether the
            // message begins with that text.
            EXPECT_EQ(message.rfind("/out/m.AVS, line 3: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            EXPECT_EQ(message.substr(message.size() - c.line.size()), c.line);
        }
    }
}

class ScriptLines : public ::testing::Test {
protected:
    // The error of serving the lines (after a first comment line), "" when served.
    std::string ErrorOf(const std::vector<std::string>& lines) {
        std::vector<std::string> all = {"# test"};
        all.insert(all.end(), lines.begin(), lines.end());
        const std::string path = dir.file("m.AVS");
        test::WriteFile(path, test::ScriptText(all));
        NoMeasurer measurer;
        try {
            // The served script is dropped because callers want the error alone. Exceptions of
            // another type are not caught here and fail the test.
            ServeScript(path, measurer);
            return "";
        } catch (const ScriptError& e) {
            return e.what();
        }
    }
    // gtest builds a new fixture for each test, so every test has a folder of its own, while
    // repeated calls of ErrorOf within one test share the same m.AVS.
    TempDir dir;
};

TEST_F(ScriptLines, ALineThatCannotRunNamesTheScriptTheLineAndTheReason) {
    const std::string avi = test::PalAvi();
    const std::string source = "avisource(\"" + avi + "\",audio=false)";
    std::string unfinished = dir.file("half.D2V");
    // The index names a movie that exists, so the refusal expected below is about the index being
    // unfinished and not about a file that cannot be found.
    test::WriteFile(unfinished, "DGIndexProjectFile16\r\n1\r\n" + avi + "\r\n\r\nPictures=3\r\n");
    // The line at fault has to be the last of its list, since the checks below take its number and
    // text from there. The /p/ paths show that a plug-in is recognised by its file name: the error
    // must name the later line, not the loadplugin line. A name that was not assigned, like WIDTH,
    // is looked up as a function, which explains the wording of that reason.
    const struct {
        std::vector<std::string> lines;
        std::string reason;
    } cases[] = {
        {{source, "foo(1)"}, "there is no function named \"foo\""},
        {{source, "Telecide(order=0,guide=1, post=0)"},
         "there is no function named \"Telecide\" before loadplugin of \"decomb521.dll\""},
        {{"loadplugin(\"/opt/kivo/avisynth plugins/better.dll\")"}, "unknown plug-in"},
        {{"Import(\"/opt/kivo/avisynth plugins/undot.dll\")"}, "is a plug-in; it is loaded with loadplugin"},
        {{"assumeFPS(25)"}, "there is no clip to work on"},
        {{"loadplugin(\"/p/decomb521.dll\")", source, "Telecide(order=0,gide=1)"}, "unknown argument \"gide\""},
        {{source, "BicubicResize(WIDTH,576)"}, "there is no function named \"WIDTH\""},
        {{source, "BicubicResize(721,576)"}, "is not a picture size"},
        {{source, "getchannel(1)"}, "the clip has no sound"},
        {{"wavsource(\"" + test::StereoToneClip("tone_quiet.wav", 48000, -12, {"-c:a", "pcm_s16le"}) + "\")",
          "getchannel(3, 1)"},
         "there is no channel 3 in a clip of 2 channels"},
        {{"wavsource(\"" + test::StereoToneClip("tone_quiet.wav", 48000, -12, {"-c:a", "pcm_s16le"}) + "\")",
          "timestretch(pitch=90)"},
         "only the tempo can be changed"},
        {{"loadplugin(\"/p/dgdecode.dll\")", "mpeg2source(\"" + unfinished + "\")"}, "unfinished"},
        {{"WIDTH=720"}, "the script delivers no clip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        const std::string error = ErrorOf(c.lines);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Each line of that script runs. The failure shows only at its end, so the message has no
        // line to give.
        if (c.reason == "the script delivers no clip") continue;  // no line to name
        const std::string where = dir.file("m.AVS") + ", line " + std::to_string(c.lines.size() + 1) + ": ";
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
        EXPECT_EQ(error.substr(error.size() - c.lines.back().size()), c.lines.back());
    }
}

TEST_F(ScriptLines, ASourceThatCannotBeOpenedGivesItsOwnError) {
    const std::string error = ErrorOf({"avisource(\"/no/such movie.avi\",audio=false)"});
    EXPECT_NE(error.find("cannot open \"/no/such movie.avi\": No such file or directory"), std::string::npos) << error;
    // The loadplugin line is needed to get as far as the file. Without it mpeg2source would be
    // refused for its missing plug-in.
    const std::string d2v = ErrorOf({"loadplugin(\"/p/dgdecode.dll\")", "mpeg2source(\"/no/such.D2V\")"});
    EXPECT_NE(d2v.find("cannot open \"/no/such.D2V\""), std::string::npos) << d2v;
}

TEST_F(ScriptLines, ArgumentsAreArithmetic) {
    // Whole numbers divide to whole numbers, as in the script language;
    // any decimal makes the result decimal.
    const std::string path = dir.file("calc_AUDIO.AVS");
    test::WriteFile(
        path, test::ScriptText(
                  {"wavsource(\"" + test::StereoToneClip("tone_quiet.wav", 48000, -12, {"-c:a", "pcm_s16le"}) + "\")",
                   "T=25.0 * 100 / 23.976", "timestretch(tempo=T)", "ssrc(44100 / 2 * 2 + 7 / 2)"}));
    NoMeasurer measurer;
    const ServedScript s = ServeScript(path, measurer);
    // 25.0 * 100 / 23.976 is about 104.27093. The tempo is given in percent, so the filter gets
    // 1.0427093.
    EXPECT_NE(s.graph.find("atempo=1.0427093"), std::string::npos) << s.graph;
    // 44100 / 2 * 2 is 44100 and 7 / 2 is 3 in whole numbers, so the rate is 44103. Decimal
    // division would have given 44103.5.
    EXPECT_NE(s.graph.find("aresample=44103"), std::string::npos) << s.graph;
}

TEST_F(ScriptLines, AHostileLineIsAnErrorOfItsLine) {
    const std::string source = "avisource(\"" + test::PalAvi() + "\",audio=false)";
    const std::string sound =
        "wavsource(\"" + test::StereoToneClip("tone_quiet.wav", 48000, -12, {"-c:a", "pcm_s16le"}) + "\")";
    const std::string both = "avisource(\"" + test::SixToneClip("six_tones.avi", {"-c:a", "pcm_s16le"}, true) + "\")";
    const std::string min = "(-9223372036854775807 - 1)";
    const std::string huge = "1" + std::string(300, '0') + ".0";
    std::string sum = "x = 1", chain = "last", calls = "1", weaves = "last";
    for (int i = 0; i < 30000; ++i) sum += "+1";
    for (int i = 0; i < 30000; ++i) chain += ".converttoyv12";
    for (int i = 0; i < 30000; ++i) calls = "abs(" + calls + ")";
    for (int i = 0; i < 31; ++i) weaves += ".weave";
    const struct {
        std::string line, reason, source = "";
    } cases[] = {
        // Each of these overflowed the stack of the reader, the interpreter
        // or the destructor.
        {"x = " + std::string(30000, '-') + "1", "nests too deeply"},
        {"x = " + std::string(30000, '(') + "1" + std::string(30000, ')'), "nests too deeply"},
        {"x = " + std::string(30000, '+') + "1", "nests too deeply"},
        {"x = " + std::string(30000, '!') + "true", "nests too deeply"},
        {sum, "nests too deeply"},
        {chain, "nests too deeply"},
        {"x = " + calls, "nests too deeply"},
        // Whole-number arithmetic beyond 64 bits: the processor traps on the
        // first, the others are undefined.
        {"x = " + min + " / -1", "too large for a whole number"},
        {"x = -" + min, "too large for a whole number"},
        {"x = 9223372036854775807 + 1", "too large for a whole number"},
        {"x = " + min + " - 1", "too large for a whole number"},
        {"x = 3037000500 * 3037000500", "too large for a whole number"},
        {"x = 9223372036854775808", "is not a number"},
        // Frame rates whose terms do not fit.
        {"assumefps(1" + std::string(300, '0') + ".0)", "the frame rate is out of range"},
        {"assumefps(9223372036854775807, 1).separatefields", "the frame rate is out of range"},
        {"assumefps(9223372036854775807.0 * 4, 1)", "the frame rate is out of range"},
        // Sizes, lengths and factors beyond what the filters can take: the
        // picture's height overflowed, the fade's sample count was
        // unspecified, the tempo chain never ended, and ffmpeg failed on the
        // graph without naming the line.
        {weaves, "weave: the woven picture would be higher than 8192 lines"},
        {"fadein(2147483648)", "fadein: a fade lasts at most 2147483647 frames"},
        {"fadeout(9223372036854775807)", "fadeout: a fade lasts at most 2147483647 frames", sound},
        {"assumefps(1, 9223372036854775807).fadein(1000)", "fadein: the fade is too long for the sound", both},
        {"timestretch(tempo=1.0 / " + huge + " / 100000000000000000000000.0)", "the tempo must be from 1 to 10000",
         sound},
        {"timestretch(tempo=" + huge + ")", "the tempo must be from 1 to 10000", sound},
        {"amplifydb(" + huge + " * " + huge + " - " + huge + " * " + huge + ")",
         "amplifydb: the argument amount must be a finite number", sound},
        {"normalize(" + huge + " * " + huge + ")", "normalize: the argument volume must be a finite number", sound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        const std::string error = ErrorOf({c.source.empty() ? source : c.source, c.line});
        EXPECT_NE(error.find(c.reason), std::string::npos) << error.substr(0, 200);
        EXPECT_EQ(error.rfind(dir.file("m.AVS") + ", line 3: ", 0), 0u) << error.substr(0, 200);
    }

    // The remainder of that one quotient is 0, and reasonable nesting reads.
    const std::string path = dir.file("calc_AUDIO.AVS");
    test::WriteFile(path, test::ScriptText({"wavsource(\"" +
                                                test::StereoToneClip("tone_quiet.wav", 48000, -12, {"-c:a", "pcm_s16le"}) +
                                                "\")",
                                            "ssrc(44100 + " + min + " % -1 + " + std::string(40, '(') + "-(-3)" +
                                                std::string(40, ')') + ")"}));
    NoMeasurer measurer;
    const ServedScript s = ServeScript(path, measurer);
    EXPECT_NE(s.graph.find("aresample=44103"), std::string::npos) << s.graph;
}

TEST(PluginFiles, StartUpCheckFindsEveryListedFileWithoutDisk) {
    TempDir program;
    // The program folder is a new, empty one, so a listed file that is not reported missing was
    // answered for without the disk. The list is cleared before the checks so that names left by
    // earlier tests do not count.
    SetProgramFolderForTesting(program.path().string());
    RegisterFrameServer();
    ResetMissingFiles();
    // The list of the start-up check, in its own spelling.
    for (const char* file : {"avsmon25a.dll", "Convolution3DYV12.dll", "Decomb521.dll", "jdl-interlace.avsi",
                             "jdl-util.avsi", "resize.avsi", "TIVTC.dll", "vsfilter.dll", "UnDot.dll", "nicaudio.dll"})
        CheckRequiredFile(ProgramFolder() + "avisynth plugins/" + file);
    // The spelling above differs in case from the names the plug-in list uses (TIVTC.dll and
    // tivtc.dll), so case must not matter in the comparison.
    EXPECT_TRUE(MissingFiles().empty());
    // Anything else is looked for on disk as before.
    CheckRequiredFile(ProgramFolder() + "avisynth plugins/other.dll");
    CheckRequiredFile(ProgramFolder() + "kivo_pal.mpg");
    // One of the two lies in the plug-in folder itself: being in that folder is not enough, the
    // name must be a known one.
    EXPECT_EQ(MissingFiles().size(), 2u);
    // These settings belong to the whole process and would outlive the test. Later tests would
    // otherwise look for their files in the temporary folder. The checks above do not end the test
    // when they fail, so the clean-up is still reached.
    SetProvidedFileCheck(nullptr);
    SetProgramFolderForTesting("");
    ResetMissingFiles();
}

TEST(PluginFiles, EveryFunctionOfAPluginFileIsProvided) {
    // Called without its plug-in, a provided function is refused for the
    // missing load line, never as unknown.
    TempDir dir;
    // Goes through the list itself, so a function added to a plug-in file is covered without a
    // change here.
    for (const PluginFile& file : PluginFiles()) {
        if (file.name == "tivtc.dll") continue;  // the scan reader serves its functions
        for (const std::string& function : file.functions) {
            SCOPED_TRACE(function);
            const std::string path = dir.file("f.AVS");
            // The call has no arguments and there is no clip, yet the expected reason is the
            // missing load line. The plug-in therefore has to be checked before the arguments and
            // the clip.
            test::WriteFile(path, function + "()\r\n");
            NoMeasurer measurer;
            try {
                ServeScript(path, measurer);
                ADD_FAILURE() << "served";
            } catch (const ScriptError& e) {
                // The message names the statement that loads this kind of file: Import for a
                // script such as resize.avsi, loadplugin for a library such as decomb521.dll.
                EXPECT_NE(std::string(e.what()).find("before " + std::string(file.script ? "Import" : "loadplugin") +
                                                     " of \"" + file.name + "\""),
                          std::string::npos)
                    << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace kivo::framesrv
