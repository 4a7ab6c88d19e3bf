// Video encoder: quenc on the system's video script against plain
// `ffmpeg -target pal-dvd` at the same bitrate, number of passes and group
// of pictures (12 frames, 2 B-frames), on the same 2-minute 720x576 clip of
// detailed moving content under film grain, side by side in one run, each
// judged by its PSNR against the source.
//
// Goals: with the default extra options (-nohq -notrell) quenc takes at most
// 1.05 times ffmpeg's time and loses no PSNR; with -hq -trell in their place
// it takes at most the time of ffmpeg's own quality set (-mbd rd -trellis 2
// -cmp 2 -subcmp 2) and loses no PSNR to it.
//
// Each side runs three times (or as often as the first argument says). The
// two sides of a comparison run back to back, taking turns at going first,
// so that a change in the machine's load falls on both; each run is printed
// with the load average beside it. The fastest run of each side counts, and
// the median of the rounds' ratios is printed beside it. The clip is made
// once with ffmpeg and kept beside this program.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "jobs/settings_records.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using kivo::bench::BenchFolder;
using kivo::bench::ChildCpuSeconds;
using kivo::bench::Run;

const int kKbps = 5000;
const int kMaxKbps = 9000;

// A camera panning over a detailed picture (a still of the Mandelbrot set,
// larger than the frame), softened a little like a lens, under moving grain.
bool MakeClip(const std::string& path) {
    if (fs::exists(path)) return true;
    std::printf("making %s (2 minutes)...\n", path.c_str());
    std::fflush(stdout);
    const std::string still = path + ".still.png";
    const std::string part = path + ".part.avi";
    if (!Run({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
              "mandelbrot=size=1920x1536:rate=1:maxiter=400:start_scale=0.02:start_x=-0.743643887037151:"
              "start_y=0.131825904205330:inner=period",
              "-frames:v", "1", still}) ||
        !Run({"ffmpeg",
              "-y",
              "-v",
              "error",
              "-nostdin",
              "-loop",
              "1",
              "-i",
              still,
              "-t",
              "120",
              "-vf",
              "crop=720:576:x='(iw-720)/2+(iw-720)/2*sin(t/7)':y='(ih-576)/2+(ih-576)/2*cos(t/5)',"
              "gblur=sigma=0.8,noise=alls=8:allf=t+u,format=yuv420p",
              "-r",
              "25",
              "-c:v",
              "mpeg4",
              "-q:v",
              "2",
              "-g",
              "25",
              "-an",
              part}))
        return false;
    fs::remove(still);
    fs::rename(part, path);
    return true;
}

// The time a run took: on the wall, and on the processor (the programs it
// started and waited for included), which a shared machine disturbs less.
struct Took {
    double wall = 0;
    double cpu = 0;
};

// The machine's load average over the last minute.
double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One side of a comparison: its fastest run, and each run's figures.
struct Side {
    explicit Side(const char* n) : name(n) {}
    const char* name;
    Took best{1e9, 1e9};
    std::vector<Took> runs;
    bool Keep(Took t) {
        if (t.wall < 0) return false;
        best.wall = std::min(best.wall, t.wall);
        best.cpu = std::min(best.cpu, t.cpu);
        runs.push_back(t);
        return true;
    }
};

class Stopwatch {
public:
    Took Stop() const {
        return {std::chrono::duration<double>(Clock::now() - start_).count(), ChildCpuSeconds() - cpu_};
    }

private:
    Clock::time_point start_ = Clock::now();
    double cpu_ = ChildCpuSeconds();
};

double Psnr(const std::string& encoded, const std::string& source) {
    std::string out;
    // The elementary stream carries no timestamps: both sides are counted
    // from their first frame, or the comparison pairs frames apart.
    Run({"ffmpeg", "-nostdin", "-hide_banner", "-i", encoded, "-i", source, "-lavfi",
         "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr", "-f", "null", "-"},
        &out);
    const size_t at = out.rfind("average:");
    return at == std::string::npos ? 0 : std::stod(out.substr(at + 8));
}

// Plain ffmpeg, two passes, the DVD target's settings with quenc's group of
// pictures, and `extra` options.
Took FfmpegRun(const std::string& source, const std::string& output, const std::vector<std::string>& extra) {
    const std::string log = output + ".log";
    const Stopwatch watch;
    for (int pass = 1; pass <= 2; ++pass) {
        std::vector<std::string> args = {"ffmpeg",   "-y",       "-v",      "error",
                                         "-nostdin", "-i",       source,    "-an",
                                         "-target",  "pal-dvd",  "-g",      "12",
                                         "-bf",      "2",        "-b:v",    std::to_string(kKbps) + "k",
                                         "-maxrate", std::to_string(kMaxKbps) + "k"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-pass", std::to_string(pass), "-passlogfile", log});
        if (pass == 1) args.insert(args.end(), {"-f", "null", "-"});
        else args.insert(args.end(), {"-f", "mpeg2video", output});
        if (!Run(args)) return {-1, -1};
    }
    return watch.Stop();
}

// quenc on the script the video stage writes for a 4:3 PAL AVI at the
// output size, with the arguments QuencArguments builds.
Took QuencRun(const std::string& script, const std::string& output, const std::string& hack) {
    const Stopwatch watch;
    std::vector<std::string> args = {kivo::test::BinDir() + "/quenc",
                                     "-i",
                                     script,
                                     "-o",
                                     output,
                                     "-b",
                                     std::to_string(kKbps),
                                     "-maxbitrate",
                                     std::to_string(kMaxKbps),
                                     "-priority",
                                     "5",
                                     "-2",
                                     "-aspectratio",
                                     "4:3",
                                     "-nointerlaced",
                                     "-nocmatrix",
                                     "-tff"};
    std::string word;
    for (char c : hack + " ") {
        if (c == ' ') {
            if (!word.empty()) args.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    args.insert(args.end(), {"-nocgop", "-silent", "-auto", "-close"});
    if (!Run(args)) return {-1, -1};
    return watch.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = BenchFolder();
    const std::string source = folder + "quenc_source_2min.avi";
    if (!MakeClip(source)) return 1;
    const std::string script = folder + "quenc_source_2min.AVS";
    std::ofstream(script, std::ios::binary)
        << "loadplugin(\"/opt/kivo/avisynth plugins/decomb521.dll\")\r\n"
           "Import(\"/opt/kivo/avisynth plugins/resize.avsi\")\r\n"
           "avisource(\""
        << source
        << "\",audio=false)\r\n"
           "WIDTH=720\r\nHEIGHT=576\r\nWIDESCREEN=0\r\nconverttoyuy2()\r\nassumeFPS(25)\r\n"
           "converttoyv12()\r\nconverttoyv12()\r\n";

    std::string quality = kivo::DefaultQuencHack;
    for (const auto& [from, to] : {std::pair{"-nohq", "-hq"}, std::pair{"-notrell", "-trell"}})
        quality.replace(quality.find(from), std::string(from).size(), to);
    const std::vector<std::string> qualitySet = {"-mbd", "rd", "-trellis", "2", "-cmp", "2", "-subcmp", "2"};

    // The machine is shared: a comparison's two sides run back to back,
    // taking turns at going first.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Side ffmpegSide{"ffmpeg"}, quencSide{"quenc default"}, setSide{"ffmpeg's quality set"},
        qualitySide{"quenc -hq -trell"};
    auto timed = [](Side& side, const std::function<Took()>& run) {
        const double load = LoadAverage();
        const Took t = run();
        std::printf("  %-22s %6.1f s / %6.1f s  (load average %.1f, then %.1f)\n", side.name, t.wall, t.cpu, load,
                    LoadAverage());
        std::fflush(stdout);
        return side.Keep(t);
    };
    auto compare = [&](bool reference, Side& a, const std::function<Took()>& runA, Side& b,
                       const std::function<Took()>& runB) {
        return reference ? timed(a, runA) && timed(b, runB) : timed(b, runB) && timed(a, runA);
    };
    std::printf("load average before: %.1f (%ld processors)\n", LoadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d of %d\n", round + 1, rounds);
        const bool referenceFirst = round % 2 == 0;
        if (!compare(
                referenceFirst, ffmpegSide, [&] { return FfmpegRun(source, folder + "bench_ffmpeg.m2v", {}); },
                quencSide, [&] { return QuencRun(script, folder + "bench_quenc.m2v", kivo::DefaultQuencHack); }) ||
            !compare(
                referenceFirst, setSide, [&] { return FfmpegRun(source, folder + "bench_ffmpeg_hq.m2v", qualitySet); },
                qualitySide, [&] { return QuencRun(script, folder + "bench_quenc_hq.m2v", quality); }))
            return 1;
    }
    // Each round's ratio of the two sides (wall clock), whose runs met the
    // same load.
    auto medianRatio = [](const Side& a, const Side& b) {
        std::vector<double> ratios;
        for (size_t i = 0; i < a.runs.size() && i < b.runs.size(); ++i)
            ratios.push_back(a.runs[i].wall / b.runs[i].wall);
        return Median(ratios);
    };
    const Took ffmpegTime = ffmpegSide.best, quencTime = quencSide.best, setTime = setSide.best,
               qualityTime = qualitySide.best;
    const double ffmpegPsnr = Psnr(folder + "bench_ffmpeg.m2v", source);
    const double setPsnr = Psnr(folder + "bench_ffmpeg_hq.m2v", source);
    const double quencPsnr = Psnr(folder + "bench_quenc.m2v", source);
    const double qualityPsnr = Psnr(folder + "bench_quenc_hq.m2v", source);

    std::printf("2-minute 720x576 clip, %d kbps (at most %d), 2 passes, GOP 12 with 2 B-frames\n", kKbps, kMaxKbps);
    std::printf("(time on the wall clock / on the processor, user + system; fastest of %d runs)\n", rounds);
    std::printf("ffmpeg -target pal-dvd          : %6.1f s / %6.1f s  PSNR %.2f dB\n", ffmpegTime.wall, ffmpegTime.cpu,
                ffmpegPsnr);
    std::printf("quenc %s : %6.1f s / %6.1f s  PSNR %.2f dB\n", kivo::DefaultQuencHack, quencTime.wall, quencTime.cpu,
                quencPsnr);
    std::printf(
        "  against ffmpeg: time %.3fx / %.3fx (goal <= 1.05; median of the rounds %.3fx), PSNR %+.2f dB "
        "(goal >= 0)\n",
        quencTime.wall / ffmpegTime.wall, quencTime.cpu / ffmpegTime.cpu, medianRatio(quencSide, ffmpegSide),
        quencPsnr - ffmpegPsnr);
    std::printf("ffmpeg -target pal-dvd -mbd rd -trellis 2 -cmp 2 -subcmp 2 : %6.1f s / %6.1f s  PSNR %.2f dB\n",
                setTime.wall, setTime.cpu, setPsnr);
    std::printf("quenc with -hq -trell           : %6.1f s / %6.1f s  PSNR %.2f dB\n", qualityTime.wall,
                qualityTime.cpu, qualityPsnr);
    std::printf(
        "  against ffmpeg's set: time %.3fx / %.3fx (goal <= 1.00; median of the rounds %.3fx), PSNR %+.2f dB "
        "(goal >= 0)\n",
        qualityTime.wall / setTime.wall, qualityTime.cpu / setTime.cpu, medianRatio(qualitySide, setSide),
        qualityPsnr - setPsnr);
    std::printf("  against quenc's default: time %.2fx / %.2fx, PSNR %+.2f dB\n", qualityTime.wall / quencTime.wall,
                qualityTime.cpu / quencTime.cpu, qualityPsnr - quencPsnr);
    // The goals speak of time as the user waits for it: the wall clock. The
    // processor time shows the work, which a loaded machine disturbs less.
    // The fastest runs of the two sides may have met different loads; the
    // rounds' ratios compare runs that met the same one.
    auto verdict = [](bool met) { return met ? "goal met" : "goal NOT met"; };
    const bool defaultPsnr = quencPsnr >= ffmpegPsnr, qualityPsnrMet = qualityPsnr >= setPsnr;
    std::printf("default mode: %s on the fastest runs, %s on the median of the rounds (wall clock)\n",
                verdict(defaultPsnr && quencTime.wall <= ffmpegTime.wall * 1.05),
                verdict(defaultPsnr && medianRatio(quencSide, ffmpegSide) <= 1.05));
    std::printf("quality mode: %s on the fastest runs, %s on the median of the rounds (wall clock)\n",
                verdict(qualityPsnrMet && qualityTime.wall <= setTime.wall),
                verdict(qualityPsnrMet && medianRatio(qualitySide, setSide) <= 1.0));
    return 0;
}
