#include "framesrv/scan_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "framesrv/scan_measures.h"
#include "framesrv/scan_script.h"
#include "support/field_clips.h"
#include "support/fixtures.h"

namespace kivo::framesrv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every line gets its CR LF, the last one too, so text added behind the result starts a line of
// its own.
std::string ScriptText(const ScanScript& s) {
    std::string text;
    for (const auto& line : ScanScriptLines(s)) text += line + "\r\n";
    return text;
}

// Leaves the run length at what ScanScript starts with. The plug-in path has a space in it, so
// each script made here also tries a quoted path with spaces.
ScanScript MakeScript(const std::string& movie, const std::string& log, bool fieldOrder, uint32_t every) {
    ScanScript s;
    s.pluginPath = "/opt/kivo/avisynth plugins/tivtc.dll";
    s.moviePath = movie;
    s.logPath = log;
    s.fieldOrderPass = fieldOrder;
    s.every = every;
    return s;
}

// getline splits at the LF and leaves the CR on the line. It is checked and then taken off, so
// callers compare the bare text.
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << "log lines end in CR LF";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// --- the script text ----------------------------------------------------------

TEST(ScanScript, ReadsBothPassesBackFromTheirText) {
    // The two passes are written with different steps, 2000 and 200, so a reader that mixed up the
    // passes or fell back to a fixed step would be noticed.
    for (bool fieldOrder : {false, true}) {
        const ScanScript written = MakeScript("/films/a b.avi", "/out/a b_scan.log", fieldOrder, fieldOrder ? 2000 : 200);
        ScanScript read;
        std::string error;
        ASSERT_TRUE(ParseScanScript(ScriptText(written), read, error)) << error;
        EXPECT_EQ(read.moviePath, "/films/a b.avi");
        EXPECT_EQ(read.logPath, "/out/a b_scan.log");
        EXPECT_EQ(read.fieldOrderPass, fieldOrder);
        EXPECT_EQ(read.every, fieldOrder ? 2000u : 200u);
        // MakeScript does not set the length, so the 5 comes from the scan script code and not
        // from a value chosen in this test.
        EXPECT_EQ(read.length, 5u);
    }
    // LF line ends are read as well.
    std::string lf = ScriptText(MakeScript("/m.avi", "/m.log", false, 50));
    std::string::size_type at;
    while ((at = lf.find("\r\n")) != std::string::npos) lf.erase(at, 1);
    ScanScript read;
    std::string error;
    EXPECT_TRUE(ParseScanScript(lf, read, error)) << error;
}

// Each case spoils one place in a script that is otherwise good, so the line number in the error
// must be that of the changed line.
TEST(ScanScript, NamesTheFirstLineItCannotRun) {
    const std::string good = ScriptText(MakeScript("/m.avi", "/m.log", false, 50));
    struct Case {
        std::string from, to;
        std::string lineNumber;
    };
    // Being well formed is not enough: cthresh=12 and a 32 x 32 crop are refused although they
    // differ from the good script in their numbers alone. A step of 0 is refused just like one
    // that is no number.
    const Case cases[] = {
        {"tivtc.dll", "decomb.dll", "line 1"},
        {"AVISOURCE(", "DirectShowSource(", "line 2"},
        {"file=\"/m.log\"", "file=/m.log", "line 3"},
        {".TFM()", ".Telecide()", "line 4"},
        {"every=50,", "every=x,", "line 9"},
        {"every=50,", "every=0,", "line 9"},
        {"cthresh=9", "cthresh=12", "line 12"},
        {"crop(c,0,0,16,16)", "crop(c,0,0,32,32)", "line 15"},
    };
    for (const Case& c : cases) {
        std::string text = good;
        // The searched text has to occur in the good script. If the script's wording changes and
        // it is no longer found, replace throws and the test fails, so a case cannot pass without
        // having changed anything.
        text.replace(text.find(c.from), c.from.size(), c.to);
        ScanScript read;
        std::string error;
        EXPECT_FALSE(ParseScanScript(text, read, error)) << c.to;
        EXPECT_NE(error.find(c.lineNumber), std::string::npos) << c.to << ": " << error;
    }
    ScanScript read;
    std::string error;
    EXPECT_FALSE(ParseScanScript(good + "Trim(0,10)\r\n", read, error));
    EXPECT_NE(error.find("line 16"), std::string::npos) << error;
    // A script that ends before its FrameEvaluate line is refused although every line it still has
    // is good.
    const std::string cut = good.substr(0, good.find("c = FrameEvaluate(c, \"IsMoving\")"));
    EXPECT_FALSE(ParseScanScript(cut, read, error));
    EXPECT_FALSE(ParseScanScript("", read, error));
}

TEST(ScanScript, SelectRangeEveryKeepsRunsAndTheStartOfTheLastStretch) {
    // Runs of `length` frames start at every multiple of `every`. With 52 frames and a step of 50,
    // the run at 0 gives 5 frames and the run at 50 the 2 that are left, 7 in all. Where the runs
    // are longer than the step (4 frames, step 2, length 5), no frame is counted twice, so 4 stay
    // 4.
    struct Case { uint32_t frames, every, length, kept; };
    const Case cases[] = {
        {0, 50, 5, 0},     {3, 50, 5, 3},       {50, 50, 5, 5},      {52, 50, 5, 7},
        {150, 50, 5, 15},  {2500, 50, 5, 250},  {10000, 200, 5, 250}, {10000, 2000, 5, 25},
        {4, 2, 5, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectRangeEveryCount(c.frames, c.every, c.length), c.kept)
            << c.frames << " every " << c.every;
}

// --- measurements ---------------------------------------------------------------

Plane FlatPlane(int w, int h, uint8_t value) {
    // The rows lie back to back without padding, so the tests reach the pixel (x, y) at y * w + x.
    return Plane{w, h, w, std::vector<uint8_t>(static_cast<size_t>(w) * h, value)};
}

TEST(ScanMeasures, CombingNeedsABlockOfAlternatingLines) {
    Plane flat = FlatPlane(64, 64, 100);
    EXPECT_FALSE(IsCombed(flat));

    Plane combed = flat;
    for (int y = 16; y < 32; y += 2)
        for (int x = 16; x < 32; ++x) combed.data[static_cast<size_t>(y) * 64 + x] = 140;
    EXPECT_TRUE(IsCombed(combed));

    // Combing is judged against the picture's contrast: lines alternating by
    // 3 are noise in a picture that spans black to white, but combing in a
    // night scene whose picture spans 16-60, as the same comb would be
    // there lit.
    Plane lit = flat;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) lit.data[static_cast<size_t>(y) * 64 + x] = x < 32 ? 16 : 235;
    Plane faint = lit;
    Plane dark = FlatPlane(64, 64, 30);
    for (int x = 0; x < 64; ++x) dark.data[static_cast<size_t>(63) * 64 + x] = 60;
    for (int y = 16; y < 32; y += 2)
        for (int x = 16; x < 32; ++x) {
            faint.data[static_cast<size_t>(y) * 64 + x] += 3;
            dark.data[static_cast<size_t>(y) * 64 + x] = 38;
        }
    EXPECT_FALSE(IsCombed(lit));
    EXPECT_FALSE(IsCombed(faint));
    EXPECT_TRUE(IsCombed(dark));
    Plane darkUncombed = dark;
    for (int y = 16; y < 32; y += 2)
        for (int x = 16; x < 32; ++x) darkUncombed.data[static_cast<size_t>(y) * 64 + x] = 30;
    EXPECT_FALSE(IsCombed(darkUncombed));

    // One thin line across the picture is detail, not combing.
    Plane line = flat;
    for (int x = 0; x < 64; ++x) line.data[static_cast<size_t>(30) * 64 + x] = 200;
    EXPECT_FALSE(IsCombed(line));

    // A hard horizontal edge is no comb either: its neighbours differ in sign.
    Plane edge = flat;
    for (int y = 32; y < 64; ++y)
        for (int x = 0; x < 64; ++x) edge.data[static_cast<size_t>(y) * 64 + x] = 220;
    EXPECT_FALSE(IsCombed(edge));
}

TEST(ScanMeasures, GrainIsNoCombingButCombingUnderGrainIs) {
    // Grain of +-16 around mid grey: many more pixels than a block's limit
    // stand out of both their vertical neighbours, but three such pixels on
    // top of each other are rare.
    Plane grain = FlatPlane(128, 128, 128);
    // A fixed seed gives the same grain in each run, and the unsigned product wraps around by
    // definition. The upper bits are used because the low bits of such a generator repeat after a
    // short period. The remainder is 0 to 32, so the values run from 112 to 144.
    uint32_t seed = 12345;
    for (uint8_t& p : grain.data) {
        seed = seed * 1664525u + 1013904223u;
        p = static_cast<uint8_t>(112 + (seed >> 16) % 33);
    }
    EXPECT_FALSE(IsCombed(grain));

    // Lines alternating by 40 over a 24 x 24 patch of that grain.
    Plane combed = grain;
    for (int y = 40; y < 64; ++y)
        for (int x = 40; x < 64; ++x) {
            // Even rows end up at 132 to 164 and odd rows at 92 to 124. The two ranges do not
            // overlap, so the comb survives the grain everywhere in the patch, and no value leaves
            // the range of a byte.
            uint8_t& p = combed.data[static_cast<size_t>(y) * 128 + x];
            p = static_cast<uint8_t>(y % 2 ? p - 20 : p + 20);
        }
    EXPECT_TRUE(IsCombed(combed));
}

// A 720 x 576 picture of grey grain (+-1 around `level`, from `seed`), with
// flat colour planes.
Picture GrainyPicture(uint8_t level, uint32_t seed) {
    Picture p{FlatPlane(720, 576, level), FlatPlane(360, 288, 128), FlatPlane(360, 288, 128)};
    for (uint8_t& v : p.y.data) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(level - 1 + static_cast<int>((seed >> 16) % 3));
    }
    return p;
}

TEST(ScanMeasures, MotionOfASmallPartCountsAndGrainDoesNot) {
    // A room of grain with a head: 96 x 128 pixels of stripes, 3 % of the
    // picture, that moves by one pixel.
    auto withHead = [](Picture p, int shift) {
        for (int y = 200; y < 328; ++y)
            for (int x = 300; x < 396; ++x)
                p.y.data[static_cast<size_t>(y) * 720 + x] = static_cast<uint8_t>((x + shift) % 8 < 4 ? 60 : 160);
        return p;
    };
    const Picture before = withHead(GrainyPicture(120, 1), 0);
    const Picture still = withHead(GrainyPicture(120, 2), 0);
    const Picture moved = withHead(GrainyPicture(120, 2), 1);
    EXPECT_FALSE(IsMoving(still, before));
    // The mean over the whole picture stays far below a level's change.
    EXPECT_LT(WeightedDifference(moved, before), 1.0);
    EXPECT_TRUE(IsMoving(moved, before));

    // A change of one level all over the picture is nothing in a picture
    // that spans black to white, but a movement in a night scene whose
    // picture spans 16-60.
    auto lifted = [](Picture p) {
        for (uint8_t& v : p.y.data) ++v;
        return p;
    };
    auto spanning = [](Picture p, uint8_t low, uint8_t high) {
        for (size_t i = 0; i < p.y.data.size(); i += 13) p.y.data[i] = i % 2 ? low : high;
        return p;
    };
    const Picture lit = spanning(GrainyPicture(120, 3), 16, 234);
    const Picture dark = spanning(GrainyPicture(30, 3), 16, 60);
    EXPECT_EQ(ContrastScale(lit.y), 1.0);
    EXPECT_NEAR(ContrastScale(dark.y), 44.0 / 128, 0.01);
    EXPECT_FALSE(IsMoving(lifted(lit), lit));
    EXPECT_TRUE(IsMoving(lifted(dark), dark));
}

TEST(ScanMeasures, HeavyGrainOnAStillIsAnEvenChangeAndAPanIsMotion) {
    // A picture spanning black to white whose detail grows from nothing at
    // its left edge to full strength at its right, faster towards the
    // right; `shift` pans it.
    auto picture = [](int shift, uint32_t seed, int grain) {
        Picture p{FlatPlane(720, 576, 128), FlatPlane(360, 288, 128), FlatPlane(360, 288, 128)};
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const double detail = 100.0 * std::pow(x / 720.0, 1.5) * std::sin((x + shift) / 4.0);
                const int noise = static_cast<int>((seed >> 16) % (2 * grain + 1)) - grain;
                p.y.data[static_cast<size_t>(y) * 720 + x] =
                    static_cast<uint8_t>(std::clamp(128 + static_cast<int>(detail) + noise, 16, 235));
            }
        return p;
    };
    // Grain of +-8 levels changes the picture by about 5 levels a pixel, far
    // above the mean's level, evenly over the picture.
    const Picture before = picture(0, 1, 8);
    const Picture still = picture(0, 2, 8);
    ASSERT_GT(WeightedDifference(still, before), 2.0);
    EXPECT_EQ(MotionOf(still, before), Motion::EvenChange);
    EXPECT_TRUE(IsMoving(still, before));
    // A pan changes the detailed part more than the flat one, although no
    // block stands out three times above the median.
    EXPECT_EQ(MotionOf(picture(4, 2, 8), before), Motion::Moving);
    EXPECT_EQ(MotionOf(picture(4, 2, 0), picture(0, 1, 0)), Motion::Moving);
    EXPECT_EQ(MotionOf(picture(0, 1, 0), picture(0, 1, 0)), Motion::Still);
}

TEST(ScanMeasures, WeightedDifferenceAndFields) {
    Picture a{FlatPlane(8, 4, 10), FlatPlane(4, 2, 10), FlatPlane(4, 2, 10)};
    Picture b{FlatPlane(8, 4, 14), FlatPlane(4, 2, 18), FlatPlane(4, 2, 10)};
    // Y differs by 4, U by 8 and V not at all, which gives 2 + 2 + 0 = 4. The differences are
    // means per pixel: sums would depend on the size of each plane.
    EXPECT_DOUBLE_EQ(WeightedDifference(a, b), 0.50 * 4 + 0.25 * 8 + 0.25 * 0);

    // Rows 1 and 3 become 50 while rows 0 and 2 stay at 10. The field taken with true must then
    // hold just the even rows and the other one just the odd rows, 2 rows of 8 pixels each.
    Picture f = a;
    for (int x = 0; x < 8; ++x) {
        f.y.data[static_cast<size_t>(1) * 8 + x] = 50;
        f.y.data[static_cast<size_t>(3) * 8 + x] = 50;
    }
    EXPECT_EQ(Field(f, true).y.data, std::vector<uint8_t>(16, 10));
    EXPECT_EQ(Field(f, false).y.data, std::vector<uint8_t>(16, 50));
    // The colour planes are split by rows as well: 2 rows leave 1.
    EXPECT_EQ(Field(f, true).u.height, 1);
}

TEST(ScanMeasures, TheFieldsEachFrameRepeatsTellThe32PatternsWovenFrames) {
    // A picture whose bottom lines moved and whose top lines did not, and
    // one moved alike in both.
    Plane before = FlatPlane(64, 64, 100);
    Plane bottomMoved = before;
    Plane bothMoved = before;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const size_t i = static_cast<size_t>(y) * 64 + x;
            if (y % 2) bottomMoved.data[i] = 110;
            bothMoved.data[i] = static_cast<uint8_t>(y % 2 ? 110 : 92);
        }
    const FieldChanges changes = FieldChangesFrom(bottomMoved, before);
    EXPECT_DOUBLE_EQ(changes.top, 0.0);
    EXPECT_DOUBLE_EQ(changes.bottom, 10.0);
    EXPECT_EQ(RepeatedFieldOf(changes), RepeatedField::Top);
    EXPECT_EQ(RepeatedFieldOf(FieldChangesFrom(bothMoved, before)), RepeatedField::None);
    EXPECT_EQ(RepeatedFieldOf({3.0, 2.2}), RepeatedField::None);
    EXPECT_EQ(RepeatedFieldOf({3.0, 2.0}), RepeatedField::Bottom);
    EXPECT_EQ(RepeatedFieldOf({0.0, 0.0}), RepeatedField::None);

    constexpr RepeatedField o = RepeatedField::None, T = RepeatedField::Top, B = RepeatedField::Bottom;
    struct Case {
        RepeatedField repeats[kPulldownCycle];
        const char* woven;  // "" when the five show no pattern
    };
    const Case cases[] = {
        // The five places a run can start in the pattern, from either field first.
        {{o, o, T, o, B}, "..XX."},
        {{o, T, o, B, o}, ".XX.."},
        {{T, o, B, o, o}, "XX..."},
        {{B, o, o, T, o}, "...XX"},
        {{o, B, o, o, T}, "X...X"},
        {{o, o, B, o, T}, "..XX."},
        {{o, T, o, o, B}, "X...X"},
        // No pattern: one repeat or three, one field twice, other distances.
        {{o, o, T, o, o}, ""},
        {{T, o, B, o, T}, ""},
        {{o, T, o, T, o}, ""},
        {{o, T, B, o, o}, ""},
        {{T, o, o, o, B}, ""},
        {{o, o, o, o, o}, ""},
    };
    for (const Case& c : cases) {
        bool woven[kPulldownCycle] = {};
        const bool found = PulldownWovenFrames(c.repeats, woven);
        std::string shown;
        for (const bool w : woven) shown += w ? 'X' : '.';
        EXPECT_EQ(found ? shown : "", c.woven) << shown;
    }
}

// --- the clip --------------------------------------------------------------------

TEST(ScanClip, OpenFailuresCarryTheirCodes) {
    TempDir dir;
    uint32_t code = 0;
    std::string detail;
    EXPECT_EQ(ScanClip::Open(dir.file("none.avs"), code, detail), nullptr);
    EXPECT_EQ(code, AVIERR_FILEOPEN);

    WriteFile(dir.file("video.avs"), "DirectShowSource(\"x.avi\")\r\n");
    EXPECT_EQ(ScanClip::Open(dir.file("video.avs"), code, detail), nullptr);
    EXPECT_EQ(code, AVIERR_BADFORMAT);
    EXPECT_NE(detail.find("line 1"), std::string::npos) << detail;

    // Here the script can be read but its movie cannot. A missing movie and a file that is no
    // movie both give AVIERR_BADFORMAT, unlike the missing script file above.
    WriteFile(dir.file("missing.avs"), ScriptText(MakeScript(dir.file("gone.avi"), dir.file("m.log"), false, 50)));
    EXPECT_EQ(ScanClip::Open(dir.file("missing.avs"), code, detail), nullptr);
    EXPECT_EQ(code, AVIERR_BADFORMAT);

    WriteFile(dir.file("junk.avi"), std::string(4000, 'x'));
    WriteFile(dir.file("junk.avs"), ScriptText(MakeScript(dir.file("junk.avi"), dir.file("j.log"), false, 50)));
    EXPECT_EQ(ScanClip::Open(dir.file("junk.avs"), code, detail), nullptr);
    EXPECT_EQ(code, AVIERR_BADFORMAT);
}

TEST(ScanClip, CombingPassWritesOneLinePerRequestedFrame) {
    TempDir dir;
    const std::string movie = test::Progressive25Clip();
    const std::string log = dir.file("p_scan.log");
    WriteFile(dir.file("p_scan.avs"), ScriptText(MakeScript(movie, log, false, 50)));
    uint32_t code = 0;
    std::string detail;
    auto clip = ScanClip::Open(dir.file("p_scan.avs"), code, detail);
    ASSERT_NE(clip, nullptr) << detail;
    EXPECT_EQ(clip->MovieFrameCount(), 150u);
    ASSERT_EQ(clip->FrameCount(), 15u);
    Plane out;
    std::string error;
    for (uint32_t e = 0; e < clip->FrameCount(); ++e) ASSERT_TRUE(clip->GetFrame(e, &out, error)) << error;
    EXPECT_EQ(out.width, 16);
    EXPECT_EQ(out.height, 16);
    EXPECT_FALSE(clip->GetFrame(15, &out, error));

    const auto lines = LogLines(log);
    ASSERT_EQ(lines.size(), 15u);
    // A blurred progressive picture is never combed; testsrc2 moves from
    // frame to frame, the first frame of the movie too (measured against the
    // one after it: taken as still, it made every first group look
    // telecined).
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "false-true") << i;
}

TEST(ScanClip, AStillPictureNeitherMovesNorCombs) {
    // Colour bars standing still: every difference stays below 1.0, so no
    // frame counts as moving (and the analysis finds no group to judge).
    TempDir dir;
    const std::string movie = test::MakeClip(
        "field_still.avi", {"-f", "lavfi", "-i", "smptebars=size=720x576:rate=25:duration=4", "-c:v", "mpeg4",
                            "-q:v", "2", "-g", "25", "-an"});
    const std::string log = dir.file("s_scan.log");
    WriteFile(dir.file("s_scan.avs"), ScriptText(MakeScript(movie, log, false, 50)));
    uint32_t code = 0;
    std::string detail;
    auto clip = ScanClip::Open(dir.file("s_scan.avs"), code, detail);
    ASSERT_NE(clip, nullptr) << detail;
    std::string error;
    // A null plane means that the caller does not want the picture. The frame is still measured
    // and its line written.
    for (uint32_t e = 0; e < clip->FrameCount(); ++e) ASSERT_TRUE(clip->GetFrame(e, nullptr, error)) << error;
    const auto lines = LogLines(log);
    ASSERT_EQ(lines.size(), 10u);
    for (const auto& line : lines) EXPECT_EQ(line, "false-false");
}

TEST(ScanClip, A32PulldownRunShowsItsTwoWovenFramesAtEveryPhase) {
    // Film made 29.97 by the 3:2 pattern from its first frame: frames 2 and
    // 3 of every five are woven of two film pictures, the others are clean.
    // Sampled every 11 frames, the runs start at each place of the pattern.
    // Interlaced DCT leaves a few combed cells in some clean frames, which
    // counted as a third combed frame of the run.
    struct Case {
        const char* name;
        std::string movie;
    };
    const Case cases[] = {
        {"dark, top field first",
         test::PulldownClip("pulldown32_dark.avi", test::kDarkFilm, test::PulldownCoding(test::FieldContainer::Avi))},
        {"grainy, bottom field first",
         test::PulldownClip("pulldown32_grainy_bff.mpg", test::kGrainyFilm,
                            test::PulldownCoding(test::FieldContainer::MpegPs, false), false)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string log = dir.file("t_scan.log");
        WriteFile(dir.file("t_scan.avs"), ScriptText(MakeScript(c.movie, log, false, 11)));
        uint32_t code = 0;
        std::string detail;
        auto clip = ScanClip::Open(dir.file("t_scan.avs"), code, detail);
        ASSERT_NE(clip, nullptr) << detail;
        std::string error;
        for (uint32_t e = 0; e < clip->FrameCount(); ++e) ASSERT_TRUE(clip->GetFrame(e, nullptr, error)) << error;
        const auto lines = LogLines(log);
        ASSERT_EQ(lines.size(), clip->FrameCount()) << c.name;
        for (uint32_t e = 0; e + 5 <= lines.size(); ++e) {
            const uint32_t frame = e / 5 * 11 + e % 5;
            const bool woven = frame % 5 == 2 || frame % 5 == 3;
            EXPECT_EQ(lines[e], woven ? "true-true" : "false-true") << c.name << ", frame " << frame;
        }
    }
}

TEST(ScanClip, FieldOrderPassComparesFieldsInBothOrders) {
    // Both field orders are tried, because a measure that leaned toward one order whatever the
    // material would pass with a single clip.
    for (bool tff : {true, false}) {
        TempDir dir;
        const std::string log = dir.file("i_scan.log");
        WriteFile(dir.file("i_scan.avs"), ScriptText(MakeScript(test::InterlacedClip(tff), log, true, 500)));
        uint32_t code = 0;
        std::string detail;
        auto clip = ScanClip::Open(dir.file("i_scan.avs"), code, detail);
        ASSERT_NE(clip, nullptr) << detail;
        // One run of 5 frames, separated into 10 fields.
        ASSERT_EQ(clip->FrameCount(), 10u);
        std::string error;
        for (uint32_t e = 0; e < clip->FrameCount(); ++e) ASSERT_TRUE(clip->GetFrame(e, nullptr, error)) << error;
        const auto lines = LogLines(log);
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[0], "0.000000-0.000000");
        int bffSmaller = 0;
        int tffSmaller = 0;
        for (const auto& line : lines) {
            // The first dash is taken as the separator, which holds as long as the first number
            // has no minus sign.
            const auto dash = line.find('-');
            ASSERT_NE(dash, std::string::npos) << line;
            const double a = std::stod(line.substr(0, dash));
            const double b = std::stod(line.substr(dash + 1));
            // The first number belongs to bottom field first, the second to top field first, and
            // the order that fits the clip should give the smaller difference more often. Equal
            // values, as on the first line, count for neither.
            if (a < b) ++bffSmaller;
            if (a > b) ++tffSmaller;
        }
        if (tff) {
            EXPECT_GT(tffSmaller, bffSmaller);
        } else {
            EXPECT_GT(bffSmaller, tffSmaller);
        }
    }
}

TEST(ScanClip, ReadsOnlyTheSampledRuns) {
    TempDir dir;
    // 40 s at a small size: sampling every 200th frame must not decode them all.
    const std::string movie = test::MakeClip(
        "field_long_small.avi", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=40", "-c:v",
                                 "mpeg4", "-q:v", "5", "-g", "25", "-an"});
    WriteFile(dir.file("l_scan.avs"), ScriptText(MakeScript(movie, dir.file("l_scan.log"), false, 200)));
    uint32_t code = 0;
    std::string detail;
    auto clip = ScanClip::Open(dir.file("l_scan.avs"), code, detail);
    ASSERT_NE(clip, nullptr) << detail;
    // 1000 frames with a step of 200 give runs at 0, 200, 400, 600 and 800, each of 5 frames.
    ASSERT_EQ(clip->FrameCount(), 25u);
    std::string error;
    for (uint32_t e = 0; e < clip->FrameCount(); ++e) ASSERT_TRUE(clip->GetFrame(e, nullptr, error)) << error;
    // Five runs, each reached from the key frame (every 25 frames) before it.
    EXPECT_LE(clip->DecodedFrames(), 5u * 30u);
    EXPECT_EQ(LogLines(dir.file("l_scan.log")).size(), 25u);
}

}  // namespace
}  // namespace kivo::framesrv
