// Lip sync on the disc: movies whose picture flashes as their sound beeps,
// every 2 s, of the kinds that go out of step (film with soft pulldown, a
// picture that starts after the sound, sound at a rate the disc cannot
// carry), run through the whole program; each beep must stay as close to
// its flash on the disc as in the movie.
#include <gtest/gtest.h>

#include "e2e/disc_run.h"
#include "support/fixtures.h"
#include "support/flash_beep.h"
#include "support/rendered_script.h"
#include "platform/file_names.h"

#include <regex>
#include <sstream>

namespace kivo {
namespace {

constexpr double ClipSeconds = test::SyncClipSeconds;

struct SyncCase {
    const char* name;
    std::string (*clip)();
    const char* file;
    bool pal;
    bool ac3;
    double frames;  // pictures on the disc; 0: not counted
    int encoder = encQUENC;
    // The movie's marks read on its frame clock: its decoder stamps its
    // pictures later than they are shown.
    bool frameClock = false;
    std::size_t marks = 3;  // flash and beep pairs in the movie
};

std::ostream& operator<<(std::ostream& os, const SyncCase& c) { return os << c.name; }

class SyncRun : public test::DiscRun {
protected:
    void NtscOutput() {
        VideoSettings().palOutput = false;
        Options().outputFormat = 1;
        VideoSettings().outWidth = 704;
        VideoSettings().outHeight = 480;
    }
    // The list encoded into a disc of one title, without menu or image, and
    // the title's marks, recorded beside the movie's in the XML output.
    void EncodeOneTitle(const test::SyncMarks& source, test::SyncMarks& disc) {
        Options().useMenu = false;
        Options().createIso = false;
        Encode();
        ASSERT_NE(Log().find("ALL DONE!"), std::string::npos) << Log() << Boxes();
        ASSERT_EQ(Titlesets(), 1);
        disc = test::FindSyncMarks(Vob(1));
        RecordProperty("movie", source.Text());
        RecordProperty("disc", disc.Text());
    }
};

class LipSync : public SyncRun, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(LipSync, EachBeepKeepsToItsFlashOnTheDisc) {
    const SyncCase& c = GetParam();
    const std::string movie = Film(c.clip(), c.file);
    const test::SyncMarks source = test::FindSyncMarks(movie, c.frameClock);
    ASSERT_EQ(source.Offsets().size(), c.marks) << source.Text();
    Add(movie);
    if (!c.pal) NtscOutput();
    Options().audioMode = c.ac3 ? 1 : 0;
    Options().videoEncoder = VideoSettings().encoder = c.encoder;
    test::SyncMarks disc;
    ASSERT_NO_FATAL_FAILURE(EncodeOneTitle(source, disc));
    EXPECT_LE(test::WorstSyncDrift(source, disc), 0.040) << "movie: " << source.Text() << "\ndisc: " << disc.Text();
    EXPECT_EQ(test::ProbeStream(Vob(1), "a").at("sample_rate"), "48000");
    RecordProperty("frames", std::to_string(test::FrameCount(Vob(1))));
    if (c.frames > 0) {
        EXPECT_NEAR(static_cast<double>(test::FrameCount(Vob(1))), c.frames, 3);
    }
}

const double FilmFrames = ClipSeconds * 24000 / 1001;
const double NtscFrames = ClipSeconds * 30000 / 1001;

std::string H264Film() { return test::ReorderedAvi("libx264", "24000/1001", "ac3"); }
std::string H264Pal() { return test::ReorderedAvi("libx264", "25", "ac3"); }
std::string H264Ntsc() { return test::ReorderedAvi("libx264", "30000/1001", "libmp3lame"); }
std::string Mpeg4Film() { return test::ReorderedAvi("mpeg4", "24000/1001", "libmp3lame"); }

INSTANTIATE_TEST_SUITE_P(
    Movies, LipSync,
    ::testing::Values(
        // On PAL the film frames play at 25, the sound sped up with them; on
        // NTSC the pulldown gives 29.97.
        SyncCase{"PulldownFilmOnPal", test::PulldownFilmPs, "film.mpg", true, false, FilmFrames},
        // The encoders given a control file are told the last frame to encode.
        SyncCase{"PulldownFilmOnPalEclCce", test::PulldownFilmPs, "film.mpg", true, false, FilmFrames, encECLCCE},
        SyncCase{"PulldownFilmOnNtsc", test::PulldownFilmPs, "film.mpg", false, false, FilmFrames * 5 / 4},
        SyncCase{"PulldownFilmOnNtscEclCce", test::PulldownFilmPs, "film.mpg", false, false, FilmFrames * 5 / 4,
                 encECLCCE},
        // The sound keeps its place against the picture's first frame, also
        // where the picture's rate is converted by its timestamps (NTSC).
        SyncCase{"LatePictureWmv", test::LatePictureWmv, "late.wmv", true, false, 0},
        SyncCase{"LatePictureWmvOnNtsc", test::LatePictureWmv, "late.wmv", false, false, 0},
        SyncCase{"LateSoundWmvOnNtsc", test::LateSoundWmv, "late.wmv", false, false, 0},
        SyncCase{"LatePictureAvi", test::LatePictureAvi, "late.avi", true, false, 0},
        SyncCase{"LatePictureAviOnNtsc", test::LatePictureAvi, "late.avi", false, false, 0},
        // AC3 copied out of the movie first, then copied to the disc (AC3
        // output) or encoded (MP2 output): the multiplexer places it.
        SyncCase{"LatePictureAc3AviCopied", test::LatePictureAc3Avi, "late.avi", true, true, 0},
        SyncCase{"LatePictureAc3AviEncoded", test::LatePictureAc3Avi, "late.avi", true, false, 0},
        SyncCase{"LatePictureAc3AviCopiedOnNtsc", test::LatePictureAc3Avi, "late.avi", false, true, 0},
        // A picture 2 s after its sound: further than the multiplexer can
        // move a sound against its picture. The first beep comes before the picture.
        SyncCase{"LatePicture2sAc3AviOnNtsc", test::LatePicture2sAc3Avi, "late.avi", false, true, 0, encQUENC, false, 2},
        SyncCase{"LatePicture2sAc3AviEncoded", test::LatePicture2sAc3Avi, "late.avi", true, false, 0, encQUENC, false, 2},
        // Film sped up to 25: its AC3 is encoded from the copy (a copy would
        // keep the film's speed), and the gap before the sound shrinks with
        // the picture. The first flash comes before the sound.
        SyncCase{"LateSoundFilmAc3AviOnPal", test::LateSoundFilmAc3Avi, "late.avi", true, true, 0, encQUENC, false, 2},
        SyncCase{"LateSoundFilmAc3AviCopiedOnNtsc", test::LateSoundFilmAc3Avi, "late.avi", false, true, 0, encQUENC, false,
                 2},
        // AC3 output: the track is encoded at 48 kHz, not copied.
        SyncCase{"Ac3At44kAvi", test::Ac3At44kAvi, "ac3.avi", true, true, ClipSeconds * 25},
        // Pictures stored out of their showing order (B-frames): the decoder
        // hands out its first picture late and stamps every picture as late.
        // On the AVI's frame clock the flash and the beep are together.
        SyncCase{"H264BframesFilmOnNtsc", H264Film, "h264.avi", false, true, NtscFrames, encQUENC, true},
        SyncCase{"H264BframesFilmOnPal", H264Film, "h264.avi", true, true, FilmFrames, encQUENC, true},
        SyncCase{"H264Bframes25OnPal", H264Pal, "h264.avi", true, true, ClipSeconds * 25, encQUENC, true},
        SyncCase{"H264Bframes2997OnNtsc", H264Ntsc, "h264.avi", false, false, NtscFrames, encQUENC, true},
        SyncCase{"Mpeg4BframesFilmOnNtsc", Mpeg4Film, "divx.avi", false, false, NtscFrames, encQUENC, true},
        // Damaged MP3 frames before the second and third marks, which the
        // decoder skips: the marks after them keep to the movie's timestamps.
        SyncCase{"DamagedMp3Avi", test::DamagedMp3Avi, "damaged.avi", true, false, ClipSeconds * 25},
        SyncCase{"DamagedMp3AviOnNtsc", test::DamagedMp3Avi, "damaged.avi", false, true, 0},
        SyncCase{"DamagedPacketWmv", test::DamagedPacketWmv, "damaged.wmv", true, false, 0}),
    [](const ::testing::TestParamInfo<SyncCase>& p) { return std::string(p.param.name); });

// Variable-rate MP3 behind a header that times it by its bytes: its
// timestamps are false, so the sound is served by its samples, all of them,
// each beep with its flash as in the same movie of constant-rate sound.
TEST_F(SyncRun, AVbrMp3BehindAConstantRateHeaderKeepsItsWholeSoundInStep) {
    const std::string movie = Film(test::VbrMp3CbrHeaderAvi(), "vbr.avi");
    const test::SyncMarks source = test::FindSyncMarks(test::PlainAvi());
    Add(movie);
    Options().audioMode = 0;
    test::SyncMarks disc;
    ASSERT_NO_FATAL_FAILURE(EncodeOneTitle(source, disc));
    EXPECT_LE(test::WorstSyncDrift(source, disc), 0.040) << "movie: " << source.Text() << "\ndisc: " << disc.Text();
    const double sourceSeconds = test::DecodeSound(movie, Out("source.wav")).Seconds();
    EXPECT_NEAR(sourceSeconds, ClipSeconds, 0.1);
    EXPECT_NEAR(test::DecodeSound(Vob(1), Out("disc.wav")).Seconds(), sourceSeconds, 0.08);
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// The STC-discontinuity flag of each cell of the first program chain of a
// titleset's IFO: a player starts its clock again at a cell that has it.
std::vector<bool> CellsRestartingTheClock(const std::string& ifo) {
    const std::string d = test::ReadFile(ifo);
    const auto byte = [&](std::size_t at) { return at < d.size() ? static_cast<unsigned char>(d[at]) : 0u; };
    const auto be = [&](std::size_t at, int n) {
        std::size_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | byte(at + static_cast<std::size_t>(i));
        return v;
    };
    const std::size_t table = be(0xCC, 4) * 2048;  // VTS_PGCIT
    const std::size_t pgc = table + be(table + 12, 4);
    const std::size_t cells = be(pgc + 0xE8, 2);
    std::vector<bool> restart;
    for (std::size_t c = 0; c < byte(pgc + 3); ++c) restart.push_back((byte(pgc + cells + 24 * c) & 0x02) != 0);
    return restart;
}

// Joined movies play as the cells of one title, each cell starting the
// player's clock again on its own program stream's timestamps: every movie
// keeps each beep to its flash as it had it, in MP2 (24 ms sound frames) and
// AC3 (32 ms), however much its sound runs past its picture's end.
class JoinSync : public SyncRun, public ::testing::WithParamInterface<int> {};

TEST_P(JoinSync, EveryJoinedMovieKeepsItsBeepsToItsFlashes) {
    const std::string movie = Film(test::PlainAvi(), "a.avi");
    const test::SyncMarks source = test::FindSyncMarks(movie);
    ASSERT_EQ(source.Offsets().size(), 3u) << source.Text();
    Add(movie);
    for (const char* name : {"b.avi", "c.avi"}) Add(Film(test::PlainAvi(), name));
    Options().audioMode = GetParam();
    Options().joinMode = true;
    test::SyncMarks disc;
    ASSERT_NO_FATAL_FAILURE(EncodeOneTitle(source, disc));
    EXPECT_EQ(CellsRestartingTheClock(Out("AUTHOR/VIDEO_TS/VTS_01_0.IFO")), (std::vector<bool>{true, true, true}));
    ASSERT_EQ(disc.Offsets().size(), 9u) << disc.Text();
    for (std::size_t m = 0; m < 3; ++m) {
        test::SyncMarks one;
        for (std::size_t i = 3 * m; i < 3 * m + 3; ++i) {
            one.flashes.push_back(disc.flashes[i]);
            one.beeps.push_back(disc.beeps[i]);
        }
        EXPECT_LE(test::WorstSyncDrift(source, one), 0.040) << "movie " << m + 1 << " of " << disc.Text();
    }
}

// A sound track that ends seconds before the picture (an AVI's, or a WMV's
// cut short): the run ends well, saying the sound is short, and the disc
// plays the whole picture with what sound there is in step with it.
struct ShortSoundCase {
    const char* name;
    std::string (*clip)();
    const char* file;
    int audioMode;
    bool copied = false;  // the AC3 track taken over as it is
};

std::ostream& operator<<(std::ostream& os, const ShortSoundCase& c) { return os << c.name; }

class ShortSound : public SyncRun, public ::testing::WithParamInterface<ShortSoundCase> {};

TEST_P(ShortSound, ThePictureGoesOnAndTheSoundThereIsKeepsInStep) {
    const ShortSoundCase& c = GetParam();
    const std::string movie = Film(c.clip(), c.file);
    test::SyncMarks source = test::FindSyncMarks(movie);
    ASSERT_EQ(source.flashes.size(), 3u) << source.Text();
    ASSERT_EQ(source.beeps.size(), 2u) << source.Text();
    Add(movie);
    Options().audioMode = c.audioMode;
    test::SyncMarks disc;
    ASSERT_NO_FATAL_FAILURE(EncodeOneTitle(source, disc));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_NE(Log().find(" is much smaller than expected!"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("bypassing audio re-encode") != std::string::npos, c.copied) << Log();
    EXPECT_NEAR(static_cast<double>(test::FrameCount(Vob(1))), ClipSeconds * 25, 3);
    ASSERT_EQ(disc.flashes.size(), 3u) << disc.Text();
    ASSERT_EQ(disc.beeps.size(), 2u) << disc.Text();
    // The flashes that have a beep.
    source.flashes.pop_back();
    disc.flashes.pop_back();
    EXPECT_LE(test::WorstSyncDrift(source, disc), 0.040) << "movie: " << source.Text() << "\ndisc: " << disc.Text();
}

INSTANTIATE_TEST_SUITE_P(Movies, ShortSound,
                         ::testing::Values(ShortSoundCase{"AviToMp2", test::ShortSoundAvi, "short.avi", 0},
                                           ShortSoundCase{"WmvToAc3", test::ShortSoundWmv, "short.wmv", 1},
                                           // The AC3 track is copied to the disc as it is.
                                           ShortSoundCase{"Ac3AviCopied", test::ShortSoundAc3Avi, "short.avi", 1,
                                                          true}),
                         [](const ::testing::TestParamInfo<ShortSoundCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(Sound, JoinSync, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 0 ? "Mp2" : "Ac3"; });

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// Subtitles given on the movie's clock (its SRT, timed as a player shows the
// movie) must come with the picture they were timed to on the disc, also
// where the picture starts after the sound: selectable ones read back from
// the disc's subpicture stream, burnt-in ones from the frames that show them.
struct SubtitleCase {
    const char* name;
    std::string (*clip)();
    const char* file;
    bool pal;
    bool burntIn;
    bool rendered = false;  // selectable ones drawn as pictures by the program, not by spumux
};

std::ostream& operator<<(std::ostream& os, const SubtitleCase& c) { return os << c.name; }

// Between the flashes at 1, 3 and 5 s, so that a flash is not taken for text.
const char* const SubtitleSrt = "1\r\n00:00:01,500 --> 00:00:02,500\r\nOne\r\n\r\n"
                                "2\r\n00:00:03,500 --> 00:00:04,500\r\nTwo\r\n\r\n";
const double SubtitleStarts[] = {1.5, 3.5};

// The start of each run of frames whose lowest quarter shows text (bright
// pixels on the dim picture, the frame itself not flashing), on the file's clock.
std::vector<double> BurntInStarts(const std::string& vob) {
    std::string out;
    test::RunProgram({"ffmpeg", "-hide_banner", "-nostats", "-v", "info", "-nostdin", "-copyts", "-i", vob, "-map",
                      "0:v:0", "-fps_mode", "passthrough", "-vf",
                      "crop=iw:ih/4:0:ih*3/4,format=gray,lut=y='if(gt(val,170),255,0)',showinfo", "-f", "null", "-"},
                     &out);
    std::vector<double> starts;
    bool shown = false;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto t = line.find(" pts_time:"), m = line.find(" mean:[");
        if (line.find("showinfo") == std::string::npos || t == std::string::npos || m == std::string::npos) continue;
        const double time = std::stod(line.substr(t + 10)), mean = std::stod(line.substr(m + 7));
        const bool now = mean > 0.5 && mean < 128;
        if (now && !shown) starts.push_back(time);
        shown = now;
    }
    return starts;
}

std::vector<double> SelectableStarts(const std::string& vob, const std::string& back) {
    std::string out;
    EXPECT_EQ(test::RunProgram({"spuunmux", "-o", back, vob}, &out), 0) << out;
    const std::string xml = test::ReadFile(back + ".xml");
    const std::regex spu(R"re(<spu [^>]*start="(\d+):(\d+):([\d.]+)")re");
    std::vector<double> starts;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), spu); it != std::sregex_iterator(); ++it)
        starts.push_back(std::stod((*it)[1]) * 3600 + std::stod((*it)[2]) * 60 + std::stod((*it)[3]));
    return starts;
}

class SubtitleSync : public SyncRun, public ::testing::WithParamInterface<SubtitleCase> {};

TEST_P(SubtitleSync, EachSubtitleComesWithThePictureItWasTimedTo) {
    const SubtitleCase& c = GetParam();
    const std::string movie = Film(c.clip(), c.file);
    const test::SyncMarks source = test::FindSyncMarks(movie);
    ASSERT_FALSE(source.flashes.empty()) << source.Text();
    test::WriteFile(ChangeFileExt(movie, ".srt"), SubtitleSrt);
    Add(movie);
    if (!c.pal) NtscOutput();
    Options().subtitleMode = c.burntIn ? 1 : 0;
    Options().hqSubtitles = c.rendered;
    test::SyncMarks disc;
    ASSERT_NO_FATAL_FAILURE(EncodeOneTitle(source, disc));
    ASSERT_EQ(disc.flashes.size(), source.flashes.size()) << disc.Text();
    // The movie's time t is on the disc at t + this; the subpicture stream
    // reads back on a clock that starts at the disc's first picture.
    double shift = disc.flashes[0] - source.flashes[0];
    if (!c.burntIn) shift -= disc.pictureStart.value_or(0);
    const std::vector<double> starts = c.burntIn ? BurntInStarts(Vob(1)) : SelectableStarts(Vob(1), Out("back"));
    RecordProperty("subtitles", ::testing::PrintToString(starts));
    ASSERT_EQ(starts.size(), 2u) << ::testing::PrintToString(starts) << " disc: " << disc.Text();
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(starts[i], SubtitleStarts[i] + shift, 0.05) << i << ": shift " << shift << ", disc: " << disc.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Movies, SubtitleSync,
    ::testing::Values(SubtitleCase{"LatePictureAviSelectable", test::LatePictureAvi, "late.avi", true, false},
                      SubtitleCase{"LatePictureAviBurntIn", test::LatePictureAvi, "late.avi", true, true},
                      SubtitleCase{"LatePictureWmvBurntInOnNtsc", test::LatePictureWmv, "late.wmv", false, true},
                      SubtitleCase{"LatePictureWmvSelectableOnNtsc", test::LatePictureWmv, "late.wmv", false, false},
                      SubtitleCase{"LatePictureAviRendered", test::LatePictureAvi, "late.avi", true, false, true},
                      SubtitleCase{"PlainAviBurntIn", test::PlainAvi, "plain.avi", true, true},
                      SubtitleCase{"PlainAviSelectable", test::PlainAvi, "plain.avi", true, false}),
    [](const ::testing::TestParamInfo<SubtitleCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kivo
