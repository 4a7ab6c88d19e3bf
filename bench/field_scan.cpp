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

}  // namespace

int main() {
    const std::string folder = BenchFolder();
    const std::string movie10 = folder + "field_scan_10min.avi";
    const std::string movie60 = folder + "field_scan_60min.avi";
    if (!MakeMovie(movie10, 10) || !MakeMovie(movie60, 60)) return 2;
    const std::string work = folder + "field_scan_work/";
    fs::create_directories(work);

    std::string verdict10, verdict60;
    double cpu10 = 0.0, cpu60 = 0.0;
    const double scan10 = ScanSeconds(movie10, 10 * 60 * 25, work, verdict10, &cpu10);
    const double scan60 = ScanSeconds(movie60, 60 * 60 * 25, work, verdict60, &cpu60);
    std::printf("scan 10 min: %.2f s wall, %.2f s CPU (%s)\n", scan10, cpu10, verdict10.c_str());
    std::printf("scan 60 min: %.2f s wall, %.2f s CPU (%s)\n", scan60, cpu60, verdict60.c_str());

    // Interlaced: the field-order pass too.
    const std::string interlaced10 = folder + "field_scan_10min_interlaced.avi";
    const std::string interlaced60 = folder + "field_scan_60min_interlaced.avi";
    if (!MakeMovie(interlaced10, 10, true) || !MakeMovie(interlaced60, 60, true)) return 2;
    std::string verdictI10, verdictI60;
    double cpuI10 = 0.0, cpuI60 = 0.0;
    const double scanI10 = ScanSeconds(interlaced10, 10 * 60 * 25, work, verdictI10, &cpuI10);
    const double scanI60 = ScanSeconds(interlaced60, 60 * 60 * 25, work, verdictI60, &cpuI60);
    std::printf("scan 10 min interlaced: %.2f s wall, %.2f s CPU (%s)\n", scanI10, cpuI10, verdictI10.c_str());
    std::printf("scan 60 min interlaced: %.2f s wall, %.2f s CPU (%s)\n", scanI60, cpuI60, verdictI60.c_str());

    const auto start = Clock::now();
    std::string output;
    const int rc = kivo::test::RunProgram(
        {"ffmpeg", "-hide_banner", "-nostdin", "-i", movie60, "-vf", "idet", "-an", "-f", "null", "-"}, &output);
    const double full = Seconds(Clock::now() - start);
    std::printf("ffmpeg -vf idet over 60 min: %.2f s (exit %d)\n", full, rc);

    const double speedUp = full / scan60;
    const double growth = cpu60 / cpu10;
    std::printf("scan speed-up over the full decode: %.1fx (goal: at least 10x) %s\n", speedUp,
                speedUp >= 10.0 ? "OK" : "MISSED");
    std::printf("60 min scan against 10 min scan, CPU: %.2fx (goal: within 1.5x) %s\n", growth,
                growth <= 1.5 ? "OK" : "MISSED");
    std::printf("60 min scan CPU: %.2f s (goal: under 2 s) %s\n", cpu60, cpu60 < 2.0 ? "OK" : "MISSED");
    const double growthI = cpuI60 / cpuI10;
    std::printf("interlaced, 60 min scan against 10 min scan, CPU: %.2fx (goal: within 1.5x) %s\n", growthI,
                growthI <= 1.5 ? "OK" : "MISSED");
    std::printf("interlaced, 60 min scan CPU: %.2f s (goal: under 2 s) %s\n", cpuI60, cpuI60 < 2.0 ? "OK" : "MISSED");
    fs::remove_all(work);
    const bool met = speedUp >= 10.0 && growth <= 1.5 && cpu60 < 2.0 && growthI <= 1.5 && cpuI60 < 2.0;
    return met && verdict60 == "NP-" && verdictI60 == "NIT" ? 0 : 1;
}
