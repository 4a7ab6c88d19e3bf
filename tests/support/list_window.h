#pragma once
// Window tests over the movie list: the real main window as the core's
// window, an empty list with its grid, free analyzer slots, fresh options,
// the program and output folders in temporary folders (the field database
// and the scan scripts go there), the menu layout at its defaults and the
// process runner the start-up makes. The
// wait box is the test's own, as the program makes its own at start-up, so
// that none outlives the test.
#include <gtest/gtest.h>

#include <memory>

#include "analysis/analyzer_slots.h"
#include "engine/run_tick.h"
#include "foundation/process_runner.h"
#include "foundation/window_bridge.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"
#include "menu/menu_layout.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "ui/main_window.h"
#include "ui/wait_box.h"

namespace kivo::test {

// `Form` is the window class: TForm1, or a test's own kind of it.
template <class Form>
class BasicListWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Options() = RunOptions{};
        VideoSettings() = DefaultVideoRec();
        SetProgramFolderForTesting(program.path().string());
        PathSettings().outputFolder = out.path().string() + "/";
        ClearMovieList();
        Movies().count = 0;
        ClearAnalyzerSlots();
        RunningAnalyzers = 0;
        InitMenuLayout(MenuLayout(), VideoSettings().palOutput);
        waitBox = std::make_unique<TfrmMessageNoButton>();
        form = std::make_unique<Form>();
        SetWindow(form.get());
        // The process runner, as the start-up leaves it.
        SetProcessRunner(std::make_unique<TExecute>());
    }
    void TearDown() override {
        SetProcessRunner(nullptr);
        StopAnalyzers(20000);
        SetWindow(nullptr);
        form.reset();
        waitBox.reset();
        SetProgramFolderForTesting("");
    }

    TempDir program, out;
    std::unique_ptr<TfrmMessageNoButton> waitBox;
    std::unique_ptr<Form> form;
};

class ListWindowTest : public BasicListWindowTest<TForm1> {};

}  // namespace kivo::test
