// The MPEG index project file: its text read back, the index of real MPEG
// files, and mpeg2source serving the movie through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <stdexcept>

#include "framesrv/d2v_project.h"
#include "framesrv/served_script.h"
#include "support/fixtures.h"
#include "support/rendered_script.h"
#include "support/script_clips.h"

namespace kivo::framesrv {
namespace {

using test::TempDir;

// 23.976 film frames coded with 3:2 pulldown flags (soft telecine), as NTSC
// DVDs of films come: made by mpeg2enc, fed through our batch interpreter.
std::string PulldownClip() {
    // The clip is made once and kept in the fixture folder, so later runs skip the slow encoding.
    const std::string target = std::string(KIVO_FIXTURE_DIR) + "/script_pulldown.m2v";
    if (std::filesystem::exists(target)) return target;
    TempDir work;
    // The encoder writes into the temporary folder, and the result is moved to its final name at
    // the end. An interrupted run therefore leaves no partial clip that the check above would
    // accept.
    const std::string y4m = work.file("film.y4m"), part = work.file("pulldown.m2v");
    // Three seconds at 24000/1001 make 72 frames, the picture count that the tests below expect.
    EXPECT_EQ(test::RunProgram({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                "testsrc2=size=352x480:rate=24000/1001:duration=3", "-pix_fmt", "yuv420p", "-f",
                                "yuv4mpegpipe", y4m}),
              0);
    const std::string bat = work.file("make.bat");
    test::WriteFile(bat, "\"/usr/bin/mpeg2enc\" -v 0 -f 8 -F 1 -p -a 2 -o \"" + part + "\" < \"" + y4m + "\"\r\n");
    std::string out;
    EXPECT_EQ(test::RunProgram({test::BinDir() + "/kivobatch", bat}, &out), 0) << out;
    std::filesystem::rename(part, target);
    return target;
}

// Indexes a movie and checks that the progress reports end at 100. The project is returned even
// after a failure, so callers' own checks may fail as a consequence.
D2vProject Index(const std::string& movie, int fieldOperation = 0) {
    D2vProject p;
    std::string error;
    std::vector<int> percents;
    EXPECT_TRUE(IndexMpegFile(
        movie, fieldOperation, p, [&](int percent) { percents.push_back(percent); }, error))
        << error;
    // Taking the last element of an empty list is undefined, hence the early return. ASSERT cannot
    // be used in a function that returns a value.
    if (percents.empty()) {
        ADD_FAILURE() << "no progress for " << movie;
        return p;
    }
    EXPECT_EQ(percents.back(), 100);
    return p;
}

TEST(D2vProject, IndexesTheMovieAndReachesItsEnd) {
    // The picture counts are duration times rate, 3 * 25 = 75 and 2 * 25 = 50. In the pulldown
    // clip every second of the 72 pictures repeats a field, which makes 36.
    const struct {
        std::string name, movie;
        int streamType, mpegType;
        std::string size, aspect, order;
        Rational rate;
        uint64_t pictures, repeated;
    } cases[] = {
        {"program stream", test::InterlacedMpeg(), 1, 2, "720x576", "16:9", "TFF", {25, 1}, 75, 0},
        {"elementary stream",
         test::MakeClip("script_progressive.m2v", {"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=2",
                                                   "-c:v", "mpeg2video", "-g", "12", "-aspect", "4:3"}),
         0,
         2,
         "352x288",
         "4:3",
         "PROGRESSIVE",
         {25, 1},
         50,
         0},
        {"MPEG-1",
         test::MakeClip("script_mpeg1.mpg", {"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=2", "-c:v",
                                             "mpeg1video", "-g", "12", "-f", "mpeg"}),
         1,
         1,
         "352x288",
         "1:1",
         "PROGRESSIVE",
         {25, 1},
         50,
         0},
        {"pulldown", PulldownClip(), 0, 2, "352x480", "4:3", "TFF", {30000, 1001}, 72, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const D2vProject p = Index(c.movie);
        EXPECT_EQ(p.streamType, c.streamType);
        EXPECT_EQ(p.mpegType, c.mpegType);
        EXPECT_EQ(std::to_string(p.width) + "x" + std::to_string(p.height), c.size);
        EXPECT_EQ(p.aspectRatio, c.aspect);
        EXPECT_EQ(p.fieldOrder, c.order);
        EXPECT_EQ(p.frameRate, c.rate);
        EXPECT_EQ(p.pictures, c.pictures);
        EXPECT_EQ(p.repeatedFields, c.repeated);
        // The end position is a byte offset, and reaching the file size proves that the index did
        // not stop early.
        EXPECT_EQ(p.endPosition, std::filesystem::file_size(c.movie));
        ASSERT_FALSE(p.groups.empty());
        // Running total of the pictures in the groups passed so far. Each group's first picture
        // must equal it, so the groups follow one another without gap or overlap, and the final
        // total must match the picture count.
        uint64_t counted = 0;
        for (size_t g = 0; g < p.groups.size(); ++g) {
            if (g > 0) {
                EXPECT_GT(p.groups[g].position, p.groups[g - 1].position);
            }
            EXPECT_EQ(p.groups[g].firstPicture, counted);
            // The picture's byte holds more than its type, so the type is masked out before it is
            // compared.
            EXPECT_EQ(p.groups[g].pictures[0] & kPictureTypeMask, 1) << "a group starts with an I picture";
            counted += p.groups[g].pictures.size();
        }
        EXPECT_EQ(counted, c.pictures);
    }
}

// Operation 0 honours the flags: 72 pictures plus 36 repeated fields, or 18 frames, give 90 at
// 29.97. Operation 1 delivers the 72 film frames at 23.976, which lasts the same 3 seconds.
// Operation 2 ignores the flags and shows the 72 at 29.97, so the movie runs shorter, about 2.4 s.
TEST(D2vProject, PulldownIsHonouredForcedOrIgnoredAsTheFieldOperationSays) {
    const std::string movie = PulldownClip();
    const struct {
        int fieldOperation;
        uint64_t frames;
        Rational rate;
    } cases[] = {{0, 90, {30000, 1001}}, {1, 72, {24000, 1001}}, {2, 72, {30000, 1001}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fieldOperation);
        const D2vProject p = Index(movie, c.fieldOperation);
        EXPECT_EQ(p.DeliveredFrames(), c.frames);
        EXPECT_EQ(p.DeliveredRate(), c.rate);
    }
}

TEST(D2vProject, TextReadsBackAndAnUnfinishedOrForeignFileIsRefused) {
    D2vProject p;
    // The two blanks in the name must survive, so the path cannot be split at blanks when it is
    // read.
    p.files = {"/movies/My  Movie.mpg"};
    p.width = 720;
    p.height = 480;
    p.aspectRatio = "16:9";
    p.frameRate = {30000, 1001};
    p.fieldOrder = "BFF";
    p.pictures = 3;
    p.repeatedFields = 1;
    p.groups = {{0, 0, 2048, {0x01, 0x0b, 0x03}}};
    p.endPosition = 123456;
    p.finished = true;
    const std::string text = D2vText(p);
    EXPECT_EQ(text.rfind("DGIndexProjectFile16\r\n1\r\n/movies/My  Movie.mpg\r\n", 0), 0u);
    // The group's line carries its picture count, 3, before the byte position 2048. The closing
    // line continues at picture 3 with a count of 0 and holds the end position. One repeated field
    // among three pictures gives 33.33 %.
    EXPECT_NE(text.find("\r\n0 0 3 2048 01 0b 03\r\n0 3 0 123456 -\r\n\r\nFINISHED  33.33% FILM\r\n"),
              std::string::npos)
        << text;

    D2vProject back;
    std::string error;
    ASSERT_TRUE(ParseD2v(text, back, error)) << error;
    EXPECT_EQ(back.files, p.files);
    EXPECT_EQ(back.frameRate, p.frameRate);
    EXPECT_EQ(back.fieldOrder, "BFF");
    EXPECT_EQ(back.pictures, 3u);
    EXPECT_EQ(back.endPosition, 123456u);
    ASSERT_EQ(back.groups.size(), 1u);
    EXPECT_EQ(back.groups[0].pictures, p.groups[0].pictures);

    // Cut just before the closing mark, as if the indexing had been interrupted; the data is
    // otherwise complete.
    std::string unfinished = text.substr(0, text.find("\r\nFINISHED"));
    // Each text breaks one rule: the closing mark, the first line, the number of source files, the
    // form of the frame rate and the digits of a data line. The message must name the reason, so a
    // refusal on other grounds does not pass.
    const struct {
        std::string text, reason;
    } refused[] = {
        {unfinished, "unfinished"},
        {"DGAVCIndexFile\r\n1\r\nx\r\n", "not an index project file"},
        {"DGIndexProjectFile16\r\n0\r\n", "names no source file"},
        {"DGIndexProjectFile16\r\n1\r\nx\r\n\r\nFrame_Rate=25\r\n", "Frame_Rate"},
        {"DGIndexProjectFile16\r\n1\r\nx\r\n\r\nPictures=1\r\n\r\n0 0 1 zz 01\r\n\r\nFINISHED\r\n", "data line"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.reason);
        EXPECT_FALSE(ParseD2v(r.text, back, error));
        EXPECT_NE(error.find(r.reason), std::string::npos) << error;
    }
}

TEST(D2vProject, HugeFrameRateTermsCompareExactly) {
    // 30000 * (2^62 + 1001) wraps to 30000 * 1001 in 64 bits: taken for the
    // NTSC rate, the forced film would have played at 23.976.
    D2vProject p;
    std::string error;
    ASSERT_TRUE(ParseD2v("DGIndexProjectFile16\r\n1\r\nx\r\n\r\nField_Operation=1\r\n"
                         "Repeated_Fields=1\r\nFrame_Rate=30000/4611686018427388905\r\n\r\n0 0 1 0 01\r\n\r\nFINISHED\r\n",
                         p, error))
        << error;
    EXPECT_EQ(p.frameRate.den, 4611686018427388905LL);
    EXPECT_FALSE(p.frameRate == (Rational{30000, 1001}));
    EXPECT_EQ(p.DeliveredRate().den, 4611686018427388905LL);
    EXPECT_TRUE((Rational{9223372036854775807LL, 9223372036854775806LL} ==
                 Rational{9223372036854775807LL, 9223372036854775806LL}));
}

TEST(FrameRate, DecimalsAndScalingStayWithinTheTerms) {
    EXPECT_EQ(RateOfDecimal(29.97), (Rational{30000, 1001}));
    EXPECT_EQ(RateOfDecimal(12.5).Text(), "25/2");
    for (double fps : {1e300, -1e300, 9.3e15, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(fps);
        EXPECT_THROW(RateOfDecimal(fps), std::range_error);
    }
    EXPECT_EQ(ScaledRate({30000, 1001}, 4, 5).Text(), "24000/1001");
    EXPECT_EQ(ScaledRate({25, 1}, 2, 1).Text(), "50/1");
    // Common factors go before the product: no overflow where the result fits.
    EXPECT_EQ(ScaledRate({4611686018427387904LL, 3}, 3, 2).Text(), "2305843009213693952/1");
    EXPECT_THROW(ScaledRate({4611686018427387904LL, 1}, 2, 1), std::range_error);
    EXPECT_THROW(ScaledRate({1, 4611686018427387905LL}, 1, 2), std::range_error);
}

TEST(D2vProject, AMovieWithoutMpegVideoIsNotIndexed) {
    D2vProject p;
    std::string error;
    // The progress callback may be null. Failure is reported by the return value together with a
    // message, for a movie of the wrong kind as for a missing file.
    EXPECT_FALSE(IndexMpegFile(test::PalAvi(), 0, p, nullptr, error));
    EXPECT_NE(error.find("no MPEG-1 or MPEG-2 video stream"), std::string::npos) << error;
    EXPECT_FALSE(IndexMpegFile("/no/such.mpg", 0, p, nullptr, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(D2vProject, Mpeg2SourceServesTheIndexedMovie) {
    TempDir dir;
    const struct {
        std::string name, movie;
        std::string rate, order;
        std::string frames;
    } cases[] = {
        {"interlaced", test::InterlacedMpeg(), "25/1", "tb", "75"},
        {"pulldown", PulldownClip(), "30000/1001", "tb", "90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string d2v = dir.file(c.name + ".D2V");
        // The index has to be on disk before the script is rendered, since mpeg2source names it by
        // path.
        test::WriteFile(d2v, D2vText(Index(c.movie)));
        const std::string script = dir.file(c.name + ".AVS");
        // Splitting into fields and weaving them again must leave the frame count, rate and field
        // order unchanged.
        test::WriteFile(script,
                        test::ScriptText({"loadplugin(\"/opt/kivo/dgdecode.dll\")", "mpeg2source(\"" + d2v + "\")",
                                          "converttoyv12()", "separateFields", "weave", "converttoyv12()"}));
        ServedScript served;
        test::RenderScript(script, dir.file(c.name + ".mkv"), &served);
        const auto out = test::ProbeStream(dir.file(c.name + ".mkv"));
        // The packets are counted in the rendered file. For the pulldown clip 90 shows that the
        // repeated fields were turned into frames, as the index holds just 72 pictures.
        EXPECT_EQ(out.at("nb_read_packets"), c.frames);
        EXPECT_EQ(out.at("r_frame_rate"), c.rate);
        EXPECT_EQ(out.at("field_order"), c.order);
        // Asserted because the next line dereferences it. The script's own frame count must agree
        // with the rendered file to within half a frame.
        ASSERT_TRUE(served.video);
        EXPECT_NEAR(served.video->frames, std::stod(c.frames), 0.5);
    }
}

}  // namespace
}  // namespace kivo::framesrv
