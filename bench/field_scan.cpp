// Field scan speed: the scan of a 60-minute 720x576 movie against a full
// decode of the same file (ffmpeg's idet filter), and the scan's growth with
// the movie's length (10 against 60 minutes).
//
// Goals: the scan at least 10 times faster than the full decode; the 60-minute
// scan within 2x of the 10-minute one.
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

bool MakeMovie(const std::string& path, int minutes) {
    if (fs::exists(path)) return true;
    std::printf("making %s (%d minutes)...\n", path.c_str(), minutes);
    std::fflush(stdout);
    const std::string part = path + ".part.avi";
    const int rc = kivo::test::RunProgram(
        {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
         "testsrc2=size=720x576:rate=25:duration=" + std::to_string(minutes * 60), "-vf", "gblur=sigma=1",
         "-c:v", "mpeg4", "-b:v", "600k", "-g", "250", "-an", part});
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
    const double scan10 = ScanSeconds(movie10, 10 * 60 * 25, work, verdict10);
    const double scan60 = ScanSeconds(movie60, 60 * 60 * 25, work, verdict60);
    std::printf("scan 10 min: %.2f s (%s)\n", scan10, verdict10.c_str());
    std::printf("scan 60 min: %.2f s (%s)\n", scan60, verdict60.c_str());

    const auto start = Clock::now();
    std::string output;
    const int rc = kivo::test::RunProgram(
        {"ffmpeg", "-hide_banner", "-nostdin", "-i", movie60, "-vf", "idet", "-an", "-f", "null", "-"}, &output);
    const double full = Seconds(Clock::now() - start);
    std::printf("ffmpeg -vf idet over 60 min: %.2f s (exit %d)\n", full, rc);

    const double speedUp = full / scan60;
    const double growth = scan60 / scan10;
    std::printf("scan speed-up over the full decode: %.1fx (goal: at least 10x) %s\n", speedUp,
                speedUp >= 10.0 ? "OK" : "MISSED");
    std::printf("60 min scan against 10 min scan: %.2fx (goal: within 2x) %s\n", growth,
                growth <= 2.0 ? "OK" : "MISSED");
    fs::remove_all(work);
    return speedUp >= 10.0 && growth <= 2.0 && verdict60.size() == 3 ? 0 : 1;
}
