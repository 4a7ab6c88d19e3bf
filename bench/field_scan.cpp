// Field scan speed: the scan of a 60-minute 720x576 movie against a full
// decode of the same file (ffmpeg's idet filter), and the scan's growth with
// the movie's length (10 against 60 minutes), for a progressive movie and an
// interlaced one (which takes the field-order pass too).
//
// Goals: the scan at least 10 times faster than the full decode; the 60-minute
// scan within 1.5x of the 10-minute one and under 2 s of CPU time (the scan
// reads on one thread; the decoder may use a few). Wall and CPU times are
// both printed: on a loaded machine the wall time says little.
//
// The movies are made once with ffmpeg (MPEG-4, a low bitrate, a key frame
// every 10 seconds as common encoders place them) and kept beside this
// program; the first run takes a few minutes for that.
#include <cstdio>
#include <filesystem>
#include <string>

#include "scan_bench.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using kivo::bench::BenchFolder;
using kivo::bench::Clock;
using kivo::bench::ScanSeconds;
using kivo::bench::Seconds;

namespace {

// `interlaced`: woven from 50 pictures a second, so that the scan also takes
// its field-order pass.
bool MakeMovie(const std::string& path, int minutes, bool interlaced = false) {
    if (fs::exists(path)) return true;
    std::printf("making %s (%d minutes)...\n", path.c_str(), minutes);
    std::fflush(stdout);
    const std::string part = path + ".part.avi";
    const std::string duration = std::to_string(minutes * 60);
    const std::string source = interlaced ? "testsrc2=size=720x576:rate=50:duration=" + duration
                                          : "testsrc2=size=720x576:rate=25:duration=" + duration;
    const int rc = kivo::test::RunProgram(
        {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i", source, "-vf",
         interlaced ? "interlace=scan=tff" : "gblur=sigma=1", "-c:v", "mpeg4", "-b:v", "600k", "-g", "250", "-an",
         part});
    if (rc != 0) {
        std::fprintf(stderr, "ffmpeg failed making %s\n", path.c_str());
        return false;
    }
    fs::rename(part, path);
    return true;
}

// The scans of one kind of movie at 10 and at 60 minutes.
struct LengthPair {
    double wall60 = 0.0;
    double cpu10 = 0.0;
    double cpu60 = 0.0;
    std::string verdict10, verdict60;
};

bool ScanBothLengths(const std::string& folder, const std::string& work, bool interlaced, LengthPair& pair) {
    const std::string kind = interlaced ? "_interlaced" : "";
    const std::string movie10 = folder + "field_scan_10min" + kind + ".avi";
    const std::string movie60 = folder + "field_scan_60min" + kind + ".avi";
    if (!MakeMovie(movie10, 10, interlaced) || !MakeMovie(movie60, 60, interlaced)) return false;
    const double wall10 = ScanSeconds(movie10, 10 * 60 * 25, work, pair.verdict10, &pair.cpu10);
    pair.wall60 = ScanSeconds(movie60, 60 * 60 * 25, work, pair.verdict60, &pair.cpu60);
    const char* name = interlaced ? " interlaced" : "";
    std::printf("scan 10 min%s: %.2f s wall, %.2f s CPU (%s)\n", name, wall10, pair.cpu10, pair.verdict10.c_str());
    std::printf("scan 60 min%s: %.2f s wall, %.2f s CPU (%s)\n", name, pair.wall60, pair.cpu60,
                pair.verdict60.c_str());
    return true;
}

// Prints the growth and the CPU time of the 60-minute scan against their goals.
bool LengthGoalsMet(const char* kind, const LengthPair& pair) {
    const double growth = pair.cpu60 / pair.cpu10;
    std::printf("%s: 60 min scan against 10 min scan, CPU: %.2fx (goal: within 1.5x) %s\n", kind, growth,
                growth <= 1.5 ? "OK" : "MISSED");
    std::printf("%s: 60 min scan CPU: %.2f s (goal: under 2 s) %s\n", kind, pair.cpu60,
                pair.cpu60 < 2.0 ? "OK" : "MISSED");
    return growth <= 1.5 && pair.cpu60 < 2.0;
}

}  // namespace

int main() {
    const std::string folder = BenchFolder();
    const std::string work = folder + "field_scan_work/";
    fs::create_directories(work);
    LengthPair progressive, interlaced;
    if (!ScanBothLengths(folder, work, false, progressive) || !ScanBothLengths(folder, work, true, interlaced))
        return 2;

    const auto start = Clock::now();
    std::string output;
    const int rc = kivo::test::RunProgram({"ffmpeg", "-hide_banner", "-nostdin", "-i", folder + "field_scan_60min.avi",
                                           "-vf", "idet", "-an", "-f", "null", "-"},
                                          &output);
    const double full = Seconds(Clock::now() - start);
    std::printf("ffmpeg -vf idet over 60 min: %.2f s (exit %d)\n", full, rc);

    const double speedUp = full / progressive.wall60;
    std::printf("scan speed-up over the full decode: %.1fx (goal: at least 10x) %s\n", speedUp,
                speedUp >= 10.0 ? "OK" : "MISSED");
    const bool progressiveMet = LengthGoalsMet("progressive", progressive);
    const bool interlacedMet = LengthGoalsMet("interlaced", interlaced);
    fs::remove_all(work);
    const bool right = progressive.verdict60 == "NP-" && interlaced.verdict60 == "NIT";
    return speedUp >= 10.0 && progressiveMet && interlacedMet && right ? 0 : 1;
}
