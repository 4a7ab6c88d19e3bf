// The rules between the options: the resolution items of each standard,
// the 16:9 rule, a format change with WMV movies listed, the pass range of
// each encoder and the ceiling of the gain.
#include <gtest/gtest.h>

#include "jobs/movie_list.h"
#include "jobs/option_rules.h"
#include "jobs/settings_records.h"
#include "support/listed_movie.h"
#include "support/recording_window.h"

namespace kivo {
namespace {

// The items mean the same widths in both standards, 720, 704, 352 and 352, while the height
// follows palOutput: item 1 gives 704x576 for PAL and 704x480 for NTSC. Both 720 and 704 count as
// full width for 16:9.
TEST(OptionRules, ResolutionItemsGiveTheSizeOfTheStandardAnd169OnlyAtFullWidth) {
    struct Case {
        int item;
        bool pal;
        int width, height;
        bool wide;
    };
    const Case cases[] = {{0, true, 720, 576, true},   {1, true, 704, 576, true},  {2, true, 352, 576, false},
                          {3, true, 352, 288, false},  {0, false, 720, 480, true}, {1, false, 704, 480, true},
                          {2, false, 352, 480, false}, {3, false, 352, 240, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + (c.pal ? " PAL" : " NTSC"));
        VideoSettings() = DefaultVideoRec();
        // Has to follow the reset above, which replaces the whole record and this flag with it.
        VideoSettings().palOutput = c.pal;
        // Any pick turns 16:9 back on at full width, even after the user turned it off.
        VideoSettings().wideOutput = false;
        Options().wideOutput = false;
        Options().resolution = c.item;
        EditVresChange();
        EXPECT_EQ(VideoSettings().outWidth, c.width);
        EXPECT_EQ(VideoSettings().outHeight, c.height);
        EXPECT_EQ(VideoSettings().wideOutput, c.wide);
        EXPECT_EQ(Options().wideOutput, c.wide);
    }
    // No item: the size stays.
    Options().resolution = -1;
    // The size expected below is the one left by the last case, item 3 under NTSC.
    EditVresChange();
    EXPECT_EQ(VideoSettings().outWidth, 352);
    EXPECT_EQ(VideoSettings().outHeight, 240);
}

TEST(OptionRules, AFormatChangeGivesWmvMoviesTheRateOfTheStandard) {
    test::RecordingWindow window;
    VideoSettings() = DefaultVideoRec();
    test::ListMovie(2, "/m/a.avi", 250, PalFrameTime);
    // The WMV movie is in slot 5 but in grid row 2. Its record is reached by slot and its texts by
    // row, so the two numbers must not be mixed up.
    test::ListMovie(5, "/m/b.wmv", 250, PalFrameTime);
    aviRec& wmv = Movies().slots[5].info;
    wmv.isWmv = true;
    wmv.durationMs = 10000;
    Movies().grid[2] = MovieGridRow(2, Movies().slots[5]);
    // A mark set by hand: the refresh rewrites the rate and time cells of this row and has to
    // leave this one as it is.
    Movies().grid[2][gcFields] = "TIT";

    Options().outputFormat = 1;
    Options().resolution = 1;
    // Taken just before the change, so that plans made while the list was being set up do not
    // count.
    const int plans = window.plans;
    ComboFormatChange();
    EXPECT_FALSE(VideoSettings().palOutput);
    EXPECT_EQ(VideoSettings().outHeight, 480);
    EXPECT_EQ(wmv.frameTimeUs, NtscFrameTime);
    // 10 s at 29.97 fps hold 299.7 frames, cut to 299. Those last about 9.98 s, which is why the
    // time cell reads 00:00:09 and not 10.
    EXPECT_EQ(wmv.frameCount, 299u);
    EXPECT_EQ(Movies().slots[2].info.frameTimeUs, PalFrameTime) << "only WMV movies follow the standard";
    // The movie's row shows its new rate and time and keeps its field status.
    EXPECT_EQ(Movies().grid[2][gcFps], "29.97");
    EXPECT_EQ(Movies().grid[2][gcTime], "00:00:09");
    EXPECT_EQ(Movies().grid[2][gcFields], "TIT");
    EXPECT_EQ(window.gridRows, std::vector<int>{2});
    EXPECT_GT(window.plans, plans) << "the plan follows the format";

    Options().outputFormat = 0;
    ComboFormatChange();
    EXPECT_EQ(wmv.frameTimeUs, PalFrameTime);
    // The count is worked out from the 10000 ms of the record, not from the 299 frames: 9.98 s at
    // 25 fps would give only 249. Switching back and forth therefore loses no frames.
    EXPECT_EQ(wmv.frameCount, 250u);
    EXPECT_EQ(Movies().grid[2][gcFps], "25");
    EXPECT_EQ(Movies().grid[2][gcTime], "00:00:10");
    EXPECT_EQ(VideoSettings().outHeight, 576);
}

TEST(OptionRules, TheEncoderSetsThePassRange) {
    struct Case {
        int encoder, passes, expected;
    };
    // A number outside the encoder's range moves to the nearer end: 4 becomes 2 for encQUENC (1 to
    // 2), 1 becomes 2 for encCCE270, and 7 becomes 5 for encECLCCE. The corrected number goes into
    // both the options and the video settings, so the two agree.
    const Case cases[] = {{encQUENC, 4, 2}, {encQUENC, 1, 1},  {encCCE270, 1, 2},
                          {encAQE, 5, 5},   {encECLCCE, 7, 5}, {encCCE270, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.encoder) + " " + std::to_string(c.passes));
        Options().videoEncoder = c.encoder;
        Options().passes = c.passes;
        ApplyEncoderChoice();
        EXPECT_EQ(VideoSettings().encoder, c.encoder);
        EXPECT_EQ(Options().passes, c.expected);
        EXPECT_EQ(VideoSettings().passes, c.expected);
    }
    EXPECT_EQ(PassesRange(encQUENC).low, 1);
    EXPECT_EQ(PassesRange(encQUENC).high, 2);
    EXPECT_EQ(PassesRange(encAQE).low, 2);
    EXPECT_EQ(PassesRange(encAQE).high, 5);
}

TEST(OptionRules, TheGainStopsAt100) {
    // Only a number above 100 is replaced. Other text comes back untouched, so "090" keeps its
    // leading zero and an empty field stays empty instead of turning into 0.
    const char* cases[][2] = {{"150", "100"}, {"100", "100"}, {"101", "100"}, {"99", "99"},
                              {"090", "090"}, {"", ""},       {"999", "100"}};
    for (const auto& c : cases) EXPECT_EQ(GainText(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace kivo
