// dgindex answers the system's command line: the project file the index
// stage tests and the video script's mpeg2source reads.
#include <gtest/gtest.h>

#include "dgindex_command.h"
#include "engine/tool_commands.h"
#include "framesrv/served_script.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"
#include "tool_run.h"

namespace kivo {
namespace {

using dgindex::DgIndexCommand;
using dgindex::ParseDgIndexCommand;

// The blanks inside a name decide this test. The program's arguments arrive split at blanks, so
// the two blanks in "My  Movie" are gone from argv and only the unsplit line still holds them. The
// same argv therefore gives "/m/My  Movie.mpg" with that line and "/m/My Movie.mpg" without it.
TEST(DgIndexCommand, NamesBetweenDelimitersComeFromTheUnsplitCommandLine) {
    const std::string line =
        "\"/opt/kivo/dgindex\"  -SD=! -IF=!/m/My  Movie.mpg! -OF=!/out  put/My  Movie! -FO=0 -OM=0 -EXIT";
    // What the runner's splitting gives the program.
    const std::vector<std::string> argv = {"/opt/kivo/dgindex",
                                           "-SD=!",
                                           "-IF=!/m/My",
                                           "Movie.mpg!",
                                           "-OF=!/out",
                                           "put/My",
                                           "Movie!",
                                           "-FO=0",
                                           "-OM=0",
                                           "-EXIT"};
    // The first case points into `line`, which has to stay alive and unchanged while the table is
    // in use.
    const struct {
        const char* unsplit;
        std::string input, output;
    } cases[] = {
        {line.c_str(), "/m/My  Movie.mpg", "/out  put/My  Movie"},
        // No unsplit text, or one that is not this command (a parent's):
        // the arguments joined by single blanks.
        {nullptr, "/m/My Movie.mpg", "/out put/My Movie"},
        {"\"/opt/kivo/kivobatch\" \"/out/tmpbatch.bat\"", "/m/My Movie.mpg", "/out put/My Movie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unsplit ? c.unsplit : "none");
        DgIndexCommand command;
        std::string error;
        ASSERT_TRUE(ParseDgIndexCommand(argv, c.unsplit, command, error)) << error;
        EXPECT_EQ(command.input, c.input);
        EXPECT_EQ(command.output, c.output);
        EXPECT_EQ(command.fieldOperation, 0);
        EXPECT_TRUE(command.warnings.empty());
    }
    // A bare output name gets ".D2V" appended, while one that already ends in ".d2v" is kept in
    // its own case and not extended twice.
    EXPECT_EQ(dgindex::ProjectFilePath("/out/My Movie"), "/out/My Movie.D2V");
    EXPECT_EQ(dgindex::ProjectFilePath("/out/My Movie.d2v"), "/out/My Movie.d2v");
}

// In the third case the joined text is read from the "!" after -IF= to the next one, which belongs
// to -OF=. The input becomes "/m/x.mpg -OF=", and the remaining "/out/x!" names no output.
TEST(DgIndexCommand, ACommandWithoutItsFilesIsRefused) {
    const struct {
        std::vector<std::string> argv;
        std::string error;
    } cases[] = {
        {{"dgindex", "-SD=!", "-OF=!/out/x!", "-EXIT"}, "no input file"},
        {{"dgindex", "-SD=!", "-IF=!/m/x.mpg!"}, "no output name"},
        // The name runs to the next "!": this input swallowed the output.
        {{"dgindex", "-SD=!", "-IF=!/m/x.mpg", "-OF=!/out/x!"}, "no output name"},
        {{"dgindex", "-SD=!", "-IF=!/m/x.mpg"}, "no closing !"},
        {{"dgindex", "-SD=", "-IF=x"}, "one delimiter character"},
        {{"dgindex", "-IF=/m/x.mpg", "-OF=/out/x", "-FO=7"}, "-FO must be 0, 1 or 2"},
    };
    // The expected text is searched for within the message, so wording around it may change
    // without breaking a case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        DgIndexCommand command;
        std::string error;
        EXPECT_FALSE(ParseDgIndexCommand(c.argv, nullptr, command, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the runs of the real program get
// a suite apart from the parser's.
class DgIndex : public test::ToolRun {};

TEST_F(DgIndex, IndexesAMovieWhoseNamesHoldRunsOfBlanks) {
    aviData& movie = List(test::InterlacedMpeg(), "My  Movie.mpg");
    std::string args;
    DgIndexArguments(out, kSlot, args);
    ASSERT_TRUE(Run("dgindex", args));
    // Run also returns true for the failed index in the next test, so success has to be read from
    // the console.
    EXPECT_NE(Console().find("FINISHED"), std::string::npos) << Console();
    EXPECT_EQ(ConsoleError(), "");
    // The index stage takes it as it is, and the video script's source reads it.
    EXPECT_TRUE(IsValidD2v(out, kSlot));
    const std::string d2v = out + "My  Movie.D2V";
    ASSERT_TRUE(std::filesystem::exists(d2v));
    const std::string script = out + "My  Movie.AVS";
    test::WriteFile(script, test::ScriptText({"loadplugin(\"" + ProgramFolder() + "dgdecode.dll\")",
                                              "mpeg2source(\"" + d2v + "\")", "converttoyv12()"}));
    // Serving the script must lead through the project file to the movie itself. The clip's 50
    // pictures a second for 3 s make 150, woven in pairs into 75 frames. Its 16:9 comes from the
    // stream's flag, as 720 x 576 alone would give 1.25.
    const framesrv::ServedScript served = framesrv::ServeScript(script);
    ASSERT_TRUE(served.video);
    EXPECT_EQ(served.inputs.at(0).path, movie.videoPath);
    EXPECT_DOUBLE_EQ(served.video->frames, 75);
    EXPECT_EQ(served.video->fieldOrder, framesrv::FieldOrder::TopFirst);
    EXPECT_DOUBLE_EQ(served.video->displayAspect, 16.0 / 9.0);
    test::RenderScript(script, dir.file("read.mkv"));
    // RenderScript itself expects ffmpeg to exit with 0, and FrameCount gives -1 when ffprobe
    // reports no packets, so a missing output fails here too.
    EXPECT_EQ(test::FrameCount(dir.file("read.mkv")), 75);
}

TEST_F(DgIndex, AFailedIndexLeavesNoProjectFileThatPasses) {
    List(test::InterlacedMpeg(), "Movie.mpg");
    std::string args;
    DgIndexArguments(out, kSlot, args);
    ASSERT_TRUE(Run("dgindex", args));
    // Without a valid project file from the first run, the final check would pass even if the
    // second run left old files alone.
    ASSERT_TRUE(IsValidD2v(out, kSlot));
    // The same movie replaced by something that is no MPEG movie: the old
    // project file does not survive the failed run.
    std::filesystem::copy_file(test::PalAvi(), Movies().slots[kSlot].videoPath,
                               std::filesystem::copy_options::overwrite_existing);
    // The arguments can be reused because the path is unchanged: only the content behind the .mpg
    // name is now MPEG-4 in AVI.
    ASSERT_TRUE(Run("dgindex", args));
    EXPECT_TRUE(
        ConsoleErrorHas("dgindex: error: " + Movies().slots[kSlot].videoPath + ": no MPEG-1 or MPEG-2 video stream"))
        << Console();
    EXPECT_FALSE(IsValidD2v(out, kSlot));
}

}  // namespace
}  // namespace kivo
