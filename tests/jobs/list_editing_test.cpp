// List editing on the selected row: removal, moves, external audio and the
// properties box. Grid rows, slots and the calls that keep the menu items and
// field analyses in step are checked together.
#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/list_editing.h"
#include "jobs/movie_loading.h"
#include "jobs/movie_properties.h"
#include "jobs/settings_records.h"
#include "list_helpers.h"
#include "support/fixtures.h"
#include "support/recording_window.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

class ListEditing : public ::testing::Test {
protected:
    void SetUp() override {
        test::EmptyList();
        VideoSettings() = DefaultVideoRec();
        Options() = RunOptions{};
    }
    // Lists movies by file name (a.avi, b.avi, ...) with their grid rows.
    void List(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const int slot = test::PutMovie("/m/" + name);
            SetGridRow(Movies().slots[slot].listPos, Movies().slots[slot]);
        }
        window.gridRows.clear();
    }
    // The file name column from the top, and each row's number.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int r = 1; r <= Movies().count; ++r) {
            EXPECT_EQ(Movies().grid[r][gcNumber], std::to_string(r));
            names.push_back(Movies().grid[r][gcFilename]);
            // The slot at each position holds the movie its row shows.
            EXPECT_EQ(fs::path(Movies().slots[SlotAtPosition(r)].videoPath).filename(), names.back());
        }
        return names;
    }
    test::RecordingWindow window;
};

TEST_F(ListEditing, RemovalClosesUpRowsPositionsAndMenuCaptions) {
    List({"a.avi", "b.avi", "c.avi"});
    const int slotB = SlotAtPosition(2);
    btnRemoveClick(2);
    EXPECT_EQ(Names(), (Texts{"a.avi", "c.avi"}));
    EXPECT_EQ(Movies().grid[3], (GridRow{"3", "", "", "", "", "", "", "", ""}));
    EXPECT_TRUE(Movies().slots[slotB].videoPath.empty());
    EXPECT_EQ(Movies().slots[slotB].listPos, 0);
    EXPECT_EQ(window.followed, (Texts{"CloseUpMenuItems 2 3", "AbortFieldAnalysis " + std::to_string(slotB)}));
    EXPECT_TRUE(window.selectedRows.empty());  // row 2 is still a movie's
    EXPECT_EQ(window.plans, 1);
    // A new movie takes the freed slot and the last position.
    EXPECT_EQ(FirstFreeSlot(), slotB);
}

TEST_F(ListEditing, RemovingTheLastRowSelectsTheNewLastAndTheOnlyMovieResetsTheMenu) {
    List({"a.avi", "b.avi"});
    btnRemoveClick(2);
    EXPECT_EQ(window.selectedRows, std::vector<int>{1});
    window.followed.clear();
    btnRemoveClick(1);
    EXPECT_EQ(Movies().count, 0);
    EXPECT_EQ(window.followed.back(), "ResetMenuLayout 1");
    EXPECT_EQ(window.selectedRows, std::vector<int>{1});  // no movie left to select
    // An empty list: nothing is removed, but the plan and the menu are redone.
    window.followed.clear();
    VideoSettings().palOutput = false;
    btnRemoveClick(1);
    EXPECT_EQ(window.followed, Texts{"ResetMenuLayout 0"});
    EXPECT_EQ(window.plans, 3);
}

TEST_F(ListEditing, RemovingTheTenthMovieEmptiesRowTenButItsNumber) {
    List({"0.avi", "1.avi", "2.avi", "3.avi", "4.avi", "5.avi", "6.avi", "7.avi", "8.avi", "9.avi"});
    btnRemoveClick(10);
    EXPECT_EQ(Movies().count, 9);
    EXPECT_EQ(Movies().grid[10], (GridRow{"10", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(Names().back(), "8.avi");
    // A row beyond the list removes nothing.
    btnRemoveClick(10);
    EXPECT_EQ(Movies().count, 9);
}

TEST_F(ListEditing, MovesSwapNeighboursAndTheSelectionFollows) {
    List({"a.avi", "b.avi", "c.avi", "d.avi"});
    // The top row cannot go up, the last row cannot go down, a row beyond
    // the list does nothing.
    EXPECT_EQ(btnUpClick(1), 1);
    EXPECT_EQ(btnDownClick(4), 4);
    EXPECT_EQ(btnUpClick(5), 5);
    EXPECT_TRUE(window.followed.empty());
    EXPECT_TRUE(window.selectedRows.empty());

    EXPECT_EQ(btnDownClick(2), 3);
    EXPECT_EQ(Names(), (Texts{"a.avi", "c.avi", "b.avi", "d.avi"}));
    EXPECT_EQ(window.followed, Texts{"SwapMenuCaptions 2 3"});
    EXPECT_EQ(window.selectedRows, std::vector<int>{3});
    EXPECT_EQ(btnUpClick(3), 2);
    EXPECT_EQ(Names(), (Texts{"a.avi", "b.avi", "c.avi", "d.avi"}));
    // Moves do not change the totals: no replanning.
    EXPECT_EQ(window.plans, 0);
}

TEST_F(ListEditing, MoveToTopAndToBottomKeepTheOthersInOrder) {
    List({"a.avi", "b.avi", "c.avi", "d.avi"});
    popUpTopClick(4);
    EXPECT_EQ(Names(), (Texts{"d.avi", "a.avi", "b.avi", "c.avi"}));
    EXPECT_EQ(window.followed, (Texts{"SwapMenuCaptions 4 3", "SwapMenuCaptions 3 2", "SwapMenuCaptions 2 1"}));
    EXPECT_EQ(window.selectedRows.back(), 1);
    popUpBottomClick(1);
    EXPECT_EQ(Names(), (Texts{"a.avi", "b.avi", "c.avi", "d.avi"}));
    EXPECT_EQ(window.selectedRows.back(), 4);
    window.followed.clear();
    popUpBottomClick(4);
    popUpTopClick(1);
    popUpTopClick(7);
    EXPECT_TRUE(window.followed.empty());
}

TEST_F(ListEditing, PropertiesBoxForListedRowsOnly) {
    List({"a.avi"});
    popUpPropertiesClick(2);
    EXPECT_TRUE(window.boxes.empty());
    popUpPropertiesClick(1);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].type, MsgType::Information);
    EXPECT_EQ(window.boxes[0].text, MovieInfoText(SlotAtPosition(1), true));
}

// The audio button on real clips.
class AudioButton : public ListEditing {
protected:
    std::string Avi25() {
        return test::MakeClip("editing_25.avi",
                              {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-c:v", "mpeg4", "-an"});
    }
    std::string Avi25WithAudio() {
        return test::MakeClip("editing_25a.avi", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-f", "lavfi",
                                                  "-i", "sine=d=2", "-c:v", "mpeg4", "-c:a", "mp2"});
    }
    std::string Avi24WithAudio() {
        return test::MakeClip("editing_24.avi", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=24:d=2", "-f", "lavfi",
                                                 "-i", "sine=d=2", "-c:v", "mpeg4", "-c:a", "mp2"});
    }
    std::string Ac3Tone() {
        return test::MakeClip("editing_tone.ac3", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "ac3"});
    }
    // Adds a copy of `clip` under `name`; returns its path.
    std::string Add(const std::string& clip, const std::string& name) {
        const std::string path = dir.file(name);
        fs::copy_file(clip, path, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(AddMovie(path, path, true));
        window.followed.clear();
        window.logTexts.clear();
        return path;
    }
    test::TempDir dir;
};

TEST_F(AudioButton, ExternalAudioBecomesTheMoviesAudio) {
    Add(Avi25(), "first.avi");
    const std::string movie = Add(Avi25(), "second.avi");
    const std::string audio = Ac3Tone();
    window.openAnswers = {{audio}};
    btnAudioClick(2);
    ASSERT_EQ(window.fileQuestions.size(), 1u);
    const auto& dialog = window.fileQuestions[0];
    EXPECT_EQ(dialog.title, "Select Elementary Audio File for:  second.avi");
    EXPECT_EQ(dialog.start, movie);  // the movie added last
    EXPECT_FALSE(dialog.multiSelect);
    EXPECT_EQ(dialog.filters, Texts{"elementary audio streams (*.wav *.ac3 *.mpa *.mp2 *.m2a *.mp3 "
                                    "*.WAV *.AC3 *.MPA *.MP2 *.M2A *.MP3)"});
    const aviData& second = Movies().slots[SlotAtPosition(2)];
    EXPECT_EQ(second.audioPath, audio);
    EXPECT_EQ(second.info.audioCodec, "AC3");
    EXPECT_EQ(window.logTexts, (Texts{"Movie #2", "Loaded new audo file: " + audio}));
    EXPECT_TRUE(window.followed.empty());
    EXPECT_TRUE(Movies().slots[SlotAtPosition(1)].audioPath == Movies().slots[SlotAtPosition(1)].videoPath);
}

TEST_F(AudioButton, TheMovieItselfProbesItAgainAndShowsItsReadFieldFlags) {
    const std::string movie = Add(Avi25WithAudio(), "film.avi");
    aviData& listed = Movies().slots[1];
    listed.info.telecined = listed.info.interlaced = true;  // as a scan might have found
    listed.info.topFieldFirst = false;
    window.openAnswers = {{movie}};
    btnAudioClick(1);
    EXPECT_FALSE(listed.info.telecined);
    EXPECT_TRUE(listed.info.topFieldFirst);
    EXPECT_EQ(listed.info.frameTimeUs, PalFrameTime);
    EXPECT_EQ(window.followed, Texts{"ShowFieldStatus 1"});
    EXPECT_EQ(window.logTexts, (Texts{"Movie #1", "Loaded new audo file: " + movie}));
}

TEST_F(AudioButton, TheMovieItselfAtARefusedRateRestoresWhatItHad) {
    const std::string movie = Add(Avi25(), "film.avi");
    const std::string audio = Ac3Tone();
    window.openAnswers = {{audio}};
    btnAudioClick(1);
    const aviData before = Movies().slots[1];
    // The file on disk is replaced by one of 24 frames a second.
    fs::copy_file(Avi24WithAudio(), movie, fs::copy_options::overwrite_existing);
    window.logTexts.clear();
    window.followed.clear();
    window.openAnswers = {{movie}};
    btnAudioClick(1);
    const aviData& after = Movies().slots[1];
    EXPECT_EQ(after.audioPath, audio);
    EXPECT_EQ(after.info.frameTimeUs, PalFrameTime);
    EXPECT_EQ(after.info.audioCodec, before.info.audioCodec);
    EXPECT_EQ(after.info.audioKbps, before.info.audioKbps);
    EXPECT_EQ(window.logTexts, Texts{"ERROR : " + movie + ": Invalid frame rate flag = 41666"});
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, movie + " is an invalid AVI File!\r\n(invalid frame rate)");
    EXPECT_TRUE(window.followed.empty());
}

TEST_F(AudioButton, CancelledUnreadableAndUncarriableFilesChangeNothing) {
    const std::string movie = Add(Avi25(), "film.avi");
    const std::string text = dir.file("notes.mp2");
    test::WriteFile(text, "not audio");
    const std::string quoted = dir.file("say \"hi\".mp2");
    fs::copy_file(Ac3Tone(), quoted);
    window.openAnswers = {{}, {text}, {quoted}};
    for (int i = 0; i < 3; ++i) btnAudioClick(1);
    EXPECT_EQ(Movies().slots[1].audioPath, movie);
    for (const std::string& line : window.logTexts) EXPECT_EQ(line.find("Loaded new audo file"), std::string::npos);
    // Only the path no command line can carry is answered with a box.
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(window.boxes[0].text.find("a double quote"), std::string::npos);
    // A row beyond the list opens no dialog.
    btnAudioClick(2);
    EXPECT_EQ(window.fileQuestions.size(), 3u);
}

}  // namespace
}  // namespace kivo
