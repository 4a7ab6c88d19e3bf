#pragma once
// A fresh layout, program state and list for each menu test.
#include <gtest/gtest.h>

#include "jobs/movie_list.h"
#include "jobs/program_state.h"
#include "jobs/settings_records.h"
#include "menu/menu_labels.h"
#include "menu/menu_layout.h"
#include "support/listed_movie.h"

namespace kivo::test {

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        VideoSettings().palOutput = true;
        layout = TKvMenu{};
        InitMenuLayout(layout, true);
    }
    void TearDown() override { SetActiveLayout(MenuLayout()); }
    // Lists `count` movies named movie1.avi, movie2.avi, ... and shows their items.
    void ListMovies(int count) {
        for (int k = 1; k <= count; ++k) {
            const std::string path = "/films/movie" + std::to_string(k) + ".avi";
            ListMovie(k, path, 250, PalFrameTime);
            ShowMenuItem(layout, k, path);
        }
    }
    TKvMenuItem& Item(int k) { return layout.items[static_cast<std::size_t>(k)]; }

    TKvMenu layout;
};

}  // namespace kivo::test
