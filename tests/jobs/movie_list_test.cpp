/*
 * Checks the movie list, a fixed set of slots plus a grid of text rows, both shared through
 * Movies(). The fixture empties that shared state before a test runs; the test then puts movies in
 * or takes them out through the helpers and queries the lookup functions. A recording window
 * created inside a test catches the grid refreshes. A slot number says where a movie is stored and
 * a position says where it stands in the order, so the two may differ, and 0 means none for both.
 */
#include <gtest/gtest.h>

#include "jobs/movie_list.h"
#include "list_helpers.h"
#include "support/recording_window.h"

namespace kivo {
namespace {

class MovieListTest : public ::testing::Test {
protected:
    void SetUp() override { test::EmptyList(); }
};

TEST_F(MovieListTest, ClearSetsTheHeaderAndRowNumbers) {
    // Row 3 has no movie behind it, so this text shows that clearing also reaches rows the list
    // does not use.
    Movies().grid[3][gcFilename] = "left over";
    test::PutMovie("/m/a.avi");
    const int count = Movies().count;
    test::RecordingWindow window;
    ClearMovieList();
    EXPECT_EQ(Movies().count, count);  // the caller resets the count
    const GridRow header = {"#", "Filename", "Cod", "Frm", "Hres", "Vres", "Aspect", "Fps", "Time"};
    EXPECT_EQ(Movies().grid[0], header);
    for (int r = 1; r <= 10; ++r) {
        EXPECT_EQ(Movies().grid[r][gcNumber], std::to_string(r));
        for (int c = 1; c < GridColumns; ++c) EXPECT_TRUE(Movies().grid[r][c].empty());
    }
    for (int s = 1; s <= MaxMovies; ++s) {
        EXPECT_TRUE(Movies().slots[s].videoPath.empty());
        EXPECT_EQ(Movies().slots[s].listPos, 0);
    }
    // One report of row -1 covers the whole grid. The window is created after the fixture's own
    // clearing, so it holds this call alone.
    EXPECT_EQ(window.gridRows, std::vector<int>{-1});
}

TEST_F(MovieListTest, SlotsAndPositionsAreIndependent) {
    EXPECT_EQ(FirstFreeSlot(), 1);
    EXPECT_EQ(SlotAtPosition(1), 0);
    EXPECT_EQ(NextSlot(0), 0);
    EXPECT_EQ(PositionOfSlot(0), 0);

    test::PutMovie("/m/a.avi");
    test::PutMovie("/m/b.avi");
    test::PutMovie("/m/c.avi");
    // Slot 1 held position 1, so b in slot 2 moves up to position 1 and c in slot 3 to position 2.
    test::TakeOut(1);
    // The new movie takes the lowest free slot and the last position.
    const int slot = test::PutMovie("/m/d.avi");
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(PositionOfSlot(1), 3);
    EXPECT_EQ(SlotAtPosition(1), 2);
    EXPECT_EQ(SlotAtPosition(3), 1);
    EXPECT_EQ(FirstFreeSlot(), 4);

    // Walking the list in position order.
    std::vector<int> walk;
    for (int s = NextSlot(0); s != 0; s = NextSlot(s)) walk.push_back(s);
    EXPECT_EQ(walk, (std::vector<int>{2, 3, 1}));
}

TEST_F(MovieListTest, FullList) {
    for (int i = 0; i < MaxMovies; ++i) test::PutMovie("/m/" + std::to_string(i) + ".avi");
    EXPECT_EQ(FirstFreeSlot(), 0);
    EXPECT_EQ(SlotAtPosition(10), 10);
    // Position 10 is the last one, so the walk ends with 0.
    EXPECT_EQ(NextSlot(10), 0);
}

TEST_F(MovieListTest, IsInListComparesTheWholePathWithCase) {
    test::PutMovie("/m/a.avi");
    test::PutMovie("/m/Film.avi");
    test::TakeOut(1);
    EXPECT_TRUE(IsInList("/m/Film.avi"));   // whatever slot holds it
    EXPECT_FALSE(IsInList("/m/film.avi"));  // another spelling is another movie
    EXPECT_FALSE(IsInList("/m/a.avi"));     // removed
    EXPECT_FALSE(IsInList("/m/Film"));
    EXPECT_FALSE(IsInList(""));
}

TEST_F(MovieListTest, GridRowOfAMovie) {
    struct Case {
        int aspect, frameTime;
        std::uint32_t frames;
        std::string aspectText, fps, time;
    };
    const std::vector<Case> cases = {
        {43, 40000, 135000, "4:3", "25", "01:30:00"},
        {169, 33366, 1001, "16:9", "29.97", "00:00:33"},
        {235, 41708, 172628, "2.35:1", "23.976", "01:59:59"},
        {100, 41666, 0, "", "", "00:00:00"},
    };
    // The time is frames times period, cut to whole seconds: 172628 x 41708 us is 7199968624 us,
    // which is 7199 s or 01:59:59. That product needs more than 32 bits. The aspect code 100 and
    // the period 41666 have no text, so their cells stay empty.
    for (const auto& c : cases) {
        aviData movie;
        movie.videoPath = "/movies/My Film.avi";
        movie.info.videoCodec = "XVID";
        movie.info.width = 720;
        movie.info.height = 576;
        movie.info.aspect = static_cast<std::uint8_t>(c.aspect);
        movie.info.frameTimeUs = c.frameTime;
        movie.info.frameCount = c.frames;
        const GridRow row = MovieGridRow(4, movie);
        const GridRow expected = {"4", "My Film.avi", "XVID", "---", "720", "576", c.aspectText, c.fps, c.time};
        EXPECT_EQ(row, expected) << c.aspect;
    }
    test::RecordingWindow window;
    aviData movie;
    movie.videoPath = "/m/x.mpg";
    movie.info.frameTimeUs = 40000;
    SetGridRow(2, movie);
    EXPECT_EQ(Movies().grid[2][gcFilename], "x.mpg");
    EXPECT_EQ(window.gridRows, std::vector<int>{2});
}

}  // namespace
}  // namespace kivo
