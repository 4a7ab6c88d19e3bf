// The real ffmpeg on the shared console: its progress row is read back while
// it runs, in the clock form current ffmpeg prints, and the audio bitrate is
// given the way it understands.
#include "engine/run_tick.h"

#include "foundation/file_helpers.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kivo;

TEST(FfmpegOnTheConsole, ProgressRowIsReadWhileItRunsAndTheBitrateHolds) {
    test::TempDir dir;
    const std::string out = dir.file("a b.MP2");
    TExecute runner;
    // -re paces the encode, so the progress row can be seen while it runs.
    runner.Run("", ToolCommandLine("/usr/bin/ffmpeg", " -y -re -f lavfi -i sine=d=3 -ab 192k -ac 2 \"" + out + "\" "),
               true);
    std::int32_t seen = 0;
    std::string row;
    while (runner.IsActive()) {
        if (runner.GetConsoleLines(row, 1)) seen = std::max(seen, ConsoleSeconds(row, "time=", ".", 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(seen, 1) << row;
    // 3 s at 192 kbps is 70 KB; "-ab 192" alone would make ffmpeg refuse or shrink it.
    EXPECT_GE(FileSizeKB(out), 60);
    std::string err;
    runner.GetConsoleError(err);
    EXPECT_EQ(err, "");
}
