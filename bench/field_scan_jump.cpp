// Field scan of MPEG program streams whose timestamps jump: a 60-minute
// 720x576 movie made of two 30-minute halves, joined byte by byte so that the
// second half's timestamps start again (a joined VOB set) or leap an hour on
// (a capture with a break), against the same 60 minutes without a jump.
//
// Goal: each scan with a jump within 2x of the scan without it.
//
// The half is made once with ffmpeg (MPEG-2 with B-frames, a group of 12
// pictures as on a DVD) and the movies are kept beside this program; the
// first run takes a few minutes for that.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scan_bench.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using kivo::bench::BenchFolder;
using kivo::bench::ScanSeconds;

namespace {

constexpr uint32_t kFrames = 60 * 60 * 25;

bool Ffmpeg(std::vector<std::string> args, const std::string& output) {
    if (fs::exists(output)) return true;
    std::printf("making %s...\n", output.c_str());
    std::fflush(stdout);
    const std::string part = output + ".part.mpg";
    std::vector<std::string> argv = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-nostdin"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(part);
    if (kivo::test::RunProgram(argv) != 0) {
        std::fprintf(stderr, "ffmpeg failed making %s\n", output.c_str());
        return false;
    }
    fs::rename(part, output);
    return true;
}

bool Join(const std::string& first, const std::string& second, const std::string& output) {
    if (fs::exists(output)) return true;
    std::printf("making %s...\n", output.c_str());
    const std::string part = output + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        for (const std::string& piece : {first, second}) out << std::ifstream(piece, std::ios::binary).rdbuf();
        if (!out) return false;
    }
    fs::rename(part, output);
    return true;
}

}  // namespace

int main() {
    const std::string folder = BenchFolder();
    const std::string half = folder + "scan_jump_half.mpg";
    const std::string halfAnHourOn = folder + "scan_jump_half_3600.mpg";
    const std::string list = folder + "scan_jump_halves.txt";
    const std::string continuous = folder + "scan_jump_continuous.mpg";
    const std::string restart = folder + "scan_jump_restart.mpg";
    const std::string leap = folder + "scan_jump_break.mpg";
    std::ofstream(list) << "file '" << half << "'\nfile '" << half << "'\n";
    const bool made =
        Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=1800", "-vf", "gblur=sigma=1", "-c:v",
                "mpeg2video", "-b:v", "1500k", "-g", "12", "-bf", "2", "-an", "-f", "vob"},
               half) &&
        // The concat demuxer carries the timestamps on across the seam.
        Ffmpeg({"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", "-f", "vob"}, continuous) &&
        Ffmpeg({"-i", half, "-c", "copy", "-output_ts_offset", "5400", "-f", "vob"}, halfAnHourOn) &&
        Join(half, half, restart) && Join(half, halfAnHourOn, leap);
    if (!made) return 2;
    const std::string work = folder + "scan_jump_work/";
    fs::create_directories(work);

    std::string verdict;
    const double base = ScanSeconds(continuous, kFrames, work, verdict);
    std::printf("scan 60 min without a jump: %.2f s (%s)\n", base, verdict.c_str());
    bool met = verdict.size() == 3;
    const struct {
        const char* name;
        std::string movie;
    } jumps[] = {{"timestamps starting again (joined VOB set)", restart},
                 {"timestamps leaping an hour on (capture with a break)", leap}};
    for (const auto& jump : jumps) {
        const double s = ScanSeconds(jump.movie, kFrames, work, verdict);
        const double ratio = s / base;
        std::printf("scan 60 min with %s: %.2f s (%s), %.2fx (goal: within 2x) %s\n", jump.name, s, verdict.c_str(),
                    ratio, ratio <= 2.0 ? "OK" : "MISSED");
        met = met && ratio <= 2.0 && verdict.size() == 3;
    }
    fs::remove_all(work);
    return met ? 0 : 1;
}
