// Lip sync on the disc: movies whose picture flashes as their sound beeps,
// every 2 s, of the kinds that go out of step (film with soft pulldown, a
// picture that starts after the sound, sound at a rate the disc cannot
// carry), run through the whole program; each beep must stay as close to
// its flash on the disc as in the movie.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/disc_run.h"
#include "support/fixtures.h"
#include "support/flash_beep.h"
#include "support/rendered_script.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

constexpr double ClipSeconds = 7;

std::vector<std::string> Sources(int sampleRate, double pictureDelay, const std::string& rate = "25") {
    std::vector<std::string> args = {"-f", "lavfi", "-i", test::BeepSound(sampleRate, ClipSeconds)};
    if (pictureDelay > 0) args.insert(args.end(), {"-itsoffset", std::to_string(pictureDelay)});
    args.insert(args.end(), {"-f", "lavfi", "-i", test::FlashPicture("320x240", rate, ClipSeconds, pictureDelay),
                             "-map", "1:v", "-map", "0:a", "-fps_mode", "passthrough"});
    return args;
}

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

// The usual NTSC film DVD: 23.976 film frames coded with 3:2 pulldown flags
// by mpeg2enc, multiplexed by mplex with MP2 sound.
std::string PulldownFilmPs() {
    const fs::path target = fs::path(KIVO_FIXTURE_DIR) / "sync_pulldown_film.mpg";
    if (fs::exists(target)) return target.string();
    fs::create_directories(target.parent_path());
    test::TempDir work;
    const std::string y4m = work.file("film.y4m"), m2v = work.file("film.m2v"), mp2 = work.file("sound.mp2"),
                      ps = work.file("film.mpg");
    std::string out;
    EXPECT_EQ(test::RunProgram({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                test::FlashPicture("352x480", "24000/1001", ClipSeconds), "-pix_fmt", "yuv420p", "-f",
                                "yuv4mpegpipe", y4m},
                               &out),
              0)
        << out;
    // mpeg2enc reads its pictures from standard input only.
    const std::string bat = work.file("make.bat");
    test::WriteFile(bat, "\"/usr/bin/mpeg2enc\" -v 0 -f 8 -F 1 -p -a 2 -o \"" + m2v + "\" < \"" + y4m + "\"\r\n");
    EXPECT_EQ(test::RunProgram({test::BinDir() + "/kivobatch", bat}, &out), 0) << out;
    EXPECT_EQ(test::RunProgram({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                test::BeepSound(48000, ClipSeconds), "-c:a", "mp2", "-b:a", "192k", mp2},
                               &out),
              0)
        << out;
    EXPECT_EQ(test::RunProgram({"mplex", "-v", "0", "-f", "8", "-o", ps, m2v, mp2}, &out), 0) << out;
    fs::copy_file(ps, target.string() + ".part-" + std::to_string(::getpid()));
    fs::rename(target.string() + ".part-" + std::to_string(::getpid()), target);
    return target.string();
}

// AC3 at 44.1 kHz, which DVD-Video cannot carry.
std::string Ac3At44kAvi() {
    return test::MakeClip("sync_ac3_44k.avi", With(Sources(44100, 0), {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "ac3",
                                                                       "-b:a", "192k", "-ar", "44100"}));
}

struct SyncCase {
    const char* name;
    std::string (*clip)();
    const char* file;
    bool pal;
    bool ac3;
    double frames;  // pictures on the disc; 0: not counted
};

std::ostream& operator<<(std::ostream& os, const SyncCase& c) { return os << c.name; }

class LipSync : public test::DiscRun, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(LipSync, EachBeepKeepsToItsFlashOnTheDisc) {
    const SyncCase& c = GetParam();
    const std::string movie = Film(c.clip(), c.file);
    const test::SyncMarks source = test::FindSyncMarks(movie);
    ASSERT_EQ(source.Offsets().size(), 3u) << source.Text();
    Add(movie);
    if (!c.pal) {
        VideoSettings().palOutput = false;
        Options().outputFormat = 1;
        VideoSettings().outWidth = 704;
        VideoSettings().outHeight = 480;
    }
    Options().audioMode = c.ac3 ? 1 : 0;
    Options().useMenu = false;
    Options().createIso = false;
    Encode();
    ASSERT_NE(Log().find("ALL DONE!"), std::string::npos) << Log() << Boxes();
    ASSERT_EQ(Titlesets(), 1);
    const test::SyncMarks disc = test::FindSyncMarks(Vob(1));
    RecordProperty("movie", source.Text());
    RecordProperty("disc", disc.Text());
    EXPECT_LE(test::WorstSyncDrift(source, disc), 0.040) << "movie: " << source.Text() << "\ndisc: " << disc.Text();
    EXPECT_EQ(test::ProbeStream(Vob(1), "a").at("sample_rate"), "48000");
    if (c.frames > 0) {
        EXPECT_NEAR(static_cast<double>(test::FrameCount(Vob(1))), c.frames, 3);
    }
}

const double FilmFrames = ClipSeconds * 24000 / 1001;

INSTANTIATE_TEST_SUITE_P(Movies, LipSync,
                         ::testing::Values(
                             // On PAL the film frames play at 25, the sound sped up with them; on
        // NTSC the pulldown gives 29.97.
        SyncCase{"PulldownFilmOnPal", PulldownFilmPs, "film.mpg", true, false, FilmFrames},
                             SyncCase{"PulldownFilmOnNtsc", PulldownFilmPs, "film.mpg", false, false,
                                      FilmFrames * 5 / 4},
                             // AC3 output: the track is encoded at 48 kHz, not copied.
                             SyncCase{"Ac3At44kAvi", Ac3At44kAvi, "ac3.avi", true, true, ClipSeconds * 25}),
                         [](const ::testing::TestParamInfo<SyncCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kivo
