/*
 * Compares the text that MovieInfoText builds for a listed movie with wording written out by hand,
 * in a long form (true) and a short form (false). The fixture empties the shared movie list and
 * puts two movies in it before each test; a test then changes the second one's record in place
 * through Info() and asks for the text by slot. Line ends, tabs and blank lines are part of the
 * comparison, so a change of layout fails here too.
 */
#include <gtest/gtest.h>

#include "jobs/movie_properties.h"
#include "list_helpers.h"

namespace kivo {
namespace {

// The figures agree with each other: 135000 frames of 40000 microseconds last 5400 s, the 5400000
// ms that the long form shows as 01:30:00.000.
aviRec Sample() {
    aviRec info;
    info.videoCodec = "XVID";
    info.width = 720;
    info.height = 576;
    info.aspect = 43;
    info.frameTimeUs = 40000;
    info.frameCount = 135000;
    info.videoKbps = 1200;
    info.durationMs = 5400000;
    info.videoDelayMs = 0;
    info.interlaced = true;
    info.topFieldFirst = true;
    info.audioCodec = "AC3";
    info.channels = 6;
    info.sampleRate = 48000;
    info.audioKbps = 448;
    info.audioDelayMs = 0;
    return info;
}

class MovieProperties : public ::testing::Test {
protected:
    void SetUp() override {
        test::EmptyList();
        // Takes the first place in the list, so that the movie under test is the second and its
        // heading reads MOVIE #2.
        test::PutMovie("/movies/first.avi");
        slot = test::PutMovie("/movies/film.avi", Sample());
        Movies().slots[slot].audioPath = "/movies/film.ac3";
    }
    aviRec& Info() { return Movies().slots[slot].info; }
    int slot = 0;
};

TEST_F(MovieProperties, DetailedForm) {
    const std::string expected =
        "MOVIE #2\r\n"
        "\r\n"
        "VIDEO: \r\n"
        "Path:\t\t/movies/film.avi\r\n"
        "Codec:\t\tXVID\r\n"
        "Resolution:\t720x576\r\n"
        "Aspect ratio:\t4:3\r\n"
        "Frame rate:\t25 fps\r\n"
        "Frames:\t\t135000\r\n"
        "Bitrate:\t\t1200 kbps\r\n"
        "Total time:\t01:30:00.000\r\n"
        "Delay:\t\t0 ms\r\n"
        "Field status:\tInterlaced, Top Field First\r\n"
        "\r\n"
        "AUDIO: \r\n"
        "Path:\t\t/movies/film.ac3\r\n"
        "Codec:\t\tAC3\r\n"
        "Channels:\t6 channels\r\n"
        "Sample rate:\t48000 Hz\r\n"
        "Bitrate:\t\t448 kbps\r\n"
        "Delay:\t\t0 ms";
    EXPECT_EQ(MovieInfoText(slot, true), expected);
}

TEST_F(MovieProperties, ShortForm) {
    Info().audioDelayMs = -120;
    Info().videoDelayMs = 540;
    // The spacing is uneven and has to stay so: one space after Channels and Sample rate but two
    // after the other labels, two empty lines before AUDIO, and no line end after the last line.
    const std::string expected =
        "MOVIE #2\r\n"
        "\r\n"
        "VIDEO: \r\n"
        "Frames:  135000\r\n"
        "Bitrate:  1200 kbps\r\n"
        "Delay:  540 ms\r\n"
        "\r\n"
        "\r\n"
        "AUDIO: \r\n"
        "Codec:  AC3\r\n"
        "Channels: 6 channels\r\n"
        "Sample rate: 48000 Hz\r\n"
        "Bitrate:  448 kbps\r\n"
        "Delay:  -120 ms";
    EXPECT_EQ(MovieInfoText(slot, false), expected);
}

TEST_F(MovieProperties, LinesThatDependOnTheRecord) {
    struct Case {
        int aspect, frameTime;
        bool telecined, interlaced, tff;
        std::string aspectLine, rateLine, fieldLine;
    };
    // A value without a text of its own keeps its label and leaves the rest empty: 41666
    // microseconds is close to 24 fps, yet only " fps" is printed. The field order shows for
    // interlaced movies alone, so the two progressive rows have tff set and still expect none.
    const std::vector<Case> cases = {
        {169, 33366, false, true, false, "Aspect ratio:\t16:9", "Frame rate:\t29.97 fps",
         "Field status:\tInterlaced, Bottom Field First"},
        {235, 41708, true, false, true, "Aspect ratio:\t2.35:1", "Frame rate:\t23.976 fps",
         "Field status:\tTelecined, Progressive"},
        {7, 41666, false, false, true, "Aspect ratio:\t", "Frame rate:\t fps", "Field status:\tProgressive"},
        {43, 40000, true, true, true, "Aspect ratio:\t4:3", "Frame rate:\t25 fps",
         "Field status:\tTelecined, Interlaced, Top Field First"},
    };
    for (const auto& c : cases) {
        Info().aspect = static_cast<std::uint8_t>(c.aspect);
        Info().frameTimeUs = c.frameTime;
        Info().telecined = c.telecined;
        Info().interlaced = c.interlaced;
        Info().topFieldFirst = c.tff;
        const std::string text = MovieInfoText(slot, true);
        // The line ends on both sides force a match of the whole line; without them the bare
        // aspect label would also be found in front of a ratio.
        EXPECT_NE(text.find("\r\n" + c.aspectLine + "\r\n"), std::string::npos) << c.aspect;
        EXPECT_NE(text.find("\r\n" + c.rateLine + "\r\n"), std::string::npos) << c.frameTime;
        EXPECT_NE(text.find("\r\n" + c.fieldLine + "\r\n\r\nAUDIO: "), std::string::npos) << c.fieldLine;
    }
}

}  // namespace
}  // namespace kivo
