// The whole program with the real tools: a movie in the list, only "Encode
// Video" ticked, the Encode button clicked, and the window's own timer
// driving the run to its end.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "foundation/process_runner.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/movie_probe.h"
#include "jobs/settings_records.h"
#include "platform/paths.h"
#include "support/field_clips.h"
#include "support/fixtures.h"
#include "ui/main_window.h"

namespace {

using namespace kivo;

TEST(VideoScope, TheEncodeButtonTurnsAMovieIntoItsVideoStream) {
    // The progressive clip the field scan's own tests judge "NP-".
    const std::string clip = test::Progressive25Clip();
    test::TempDir out, program;
    // The stand-ins of the build, and a program folder of the test's own for
    // the field database.
    SetProgramFolderForTesting(program.path().string() + "/");
    SetStartupDefaults();
    PathSettings().outputFolder = out.path().string() + "/";
    PathSettings().dgIndexExe = test::BinDir() + "/dgindex";
    PathSettings().videoEncoderExe = test::BinDir() + "/quenc";
    PathSettings().ffmpegExe = test::BinDir() + "/ffmpeg";
    VideoSettings().videoKbps = 4000;
    InstallStageBodies();
    // The process runner, as the start-up leaves it.
    SetProcessRunner(std::make_unique<TExecute>());

    TForm1 w;
    SetWindow(&w);
    // Added as the user adds it: its field scan starts, and the run waits for it.
    ASSERT_TRUE(AddMovie(clip, clip, true));
    w.ShowRunOptions();
    w.general.chkScopeAudio->setChecked(false);
    w.general.chkScopeMux->setChecked(false);
    w.general.chkScopeAuthor->setChecked(false);
    w.show();
    w.btnEncode->click();
    ASSERT_TRUE(RunActive());
    for (int i = 0; i < 1200 && RunActive(); ++i) QTest::qWait(100);
    const QString log = w.logPage.Memo1->toPlainText();
    EXPECT_FALSE(RunActive()) << log.toStdString();
    EXPECT_TRUE(log.contains("ALL DONE!")) << log.toStdString();
    const auto fields = log.indexOf("Fields for [field_progressive25.avi] = NP-");
    EXPECT_GE(fields, 0) << log.toStdString();
    EXPECT_LT(fields, log.indexOf("Starting VIDEO STAGE:")) << log.toStdString();
    EXPECT_EQ(w.btnEncode->text(), "&Encode");
    EXPECT_GT(std::filesystem::file_size(out.file("field_progressive25.MPV")), 100u * 1024);
    SetWindow(nullptr);
    SetProcessRunner(nullptr);
    SetProgramFolderForTesting("");
}

}  // namespace
