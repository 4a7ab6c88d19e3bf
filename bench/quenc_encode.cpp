// Video encoder: quenc on the system's video script against plain
// `ffmpeg -target pal-dvd` at the same bitrate and number of passes, on the
// same 2-minute 720x576 clip of detailed moving content under film grain,
// side by side in one run, each judged by its PSNR against the source.
//
// Goals: with the default extra options (-nohq -notrell) quenc takes at most
// 1.05 times ffmpeg's time and loses no PSNR; with -hq -trell in their place
// it gains at least 0.4 dB.
//
// The clip is made once with ffmpeg and kept beside this program.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobs/settings_records.h"
#include "bench_support.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using kivo::bench::BenchFolder;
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
        !Run({"ffmpeg", "-y", "-v", "error", "-nostdin", "-loop", "1", "-i", still, "-t", "120", "-vf",
              "crop=720:576:x='(iw-720)/2+(iw-720)/2*sin(t/7)':y='(ih-576)/2+(ih-576)/2*cos(t/5)',"
              "gblur=sigma=0.8,noise=alls=8:allf=t+u,format=yuv420p",
              "-r", "25", "-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-an", part}))
        return false;
    fs::remove(still);
    fs::rename(part, path);
    return true;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Psnr(const std::string& encoded, const std::string& source) {
    std::string out;
    Run({"ffmpeg", "-nostdin", "-hide_banner", "-i", encoded, "-i", source, "-lavfi", "[0:v][1:v]psnr", "-f", "null",
         "-"},
        &out);
    const size_t at = out.rfind("average:");
    return at == std::string::npos ? 0 : std::stod(out.substr(at + 8));
}

// Plain ffmpeg, two passes, the DVD target's settings.
double FfmpegSeconds(const std::string& source, const std::string& output) {
    const std::string log = output + ".log";
    const auto start = Clock::now();
    for (int pass = 1; pass <= 2; ++pass) {
        std::vector<std::string> args = {"ffmpeg", "-y", "-v", "error", "-nostdin", "-i", source, "-an",
                                         "-target", "pal-dvd", "-b:v", std::to_string(kKbps) + "k",
                                         "-maxrate", std::to_string(kMaxKbps) + "k", "-pass", std::to_string(pass),
                                         "-passlogfile", log};
        if (pass == 1)
            args.insert(args.end(), {"-f", "null", "-"});
        else
            args.insert(args.end(), {"-f", "mpeg2video", output});
        if (!Run(args)) return -1;
    }
    return Seconds(start);
}

// quenc on the script the video stage writes for a 4:3 PAL AVI at the
// output size, with the arguments QuencArguments builds.
double QuencSeconds(const std::string& script, const std::string& output, const std::string& hack) {
    const auto start = Clock::now();
    std::vector<std::string> args = {kivo::test::BinDir() + "/quenc", "-i", script, "-o", output, "-b",
                                     std::to_string(kKbps), "-maxbitrate", std::to_string(kMaxKbps), "-priority", "5",
                                     "-2", "-aspectratio", "4:3", "-nointerlaced", "-nocmatrix", "-tff"};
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
    if (!Run(args)) return -1;
    return Seconds(start);
}

}  // namespace

int main() {
    const std::string folder = BenchFolder();
    const std::string source = folder + "quenc_source_2min.avi";
    if (!MakeClip(source)) return 1;
    const std::string script = folder + "quenc_source_2min.AVS";
    std::ofstream(script, std::ios::binary)
        << "loadplugin(\"/opt/kivo/avisynth plugins/decomb521.dll\")\r\n"
           "Import(\"/opt/kivo/avisynth plugins/resize.avsi\")\r\n"
           "avisource(\"" << source << "\",audio=false)\r\n"
           "WIDTH=720\r\nHEIGHT=576\r\nWIDESCREEN=0\r\nconverttoyuy2()\r\nassumeFPS(25)\r\n"
           "converttoyv12()\r\nconverttoyv12()\r\n";

    std::string quality = kivo::DefaultQuencHack;
    for (const auto& [from, to] : {std::pair{"-nohq", "-hq"}, std::pair{"-notrell", "-trell"}})
        quality.replace(quality.find(from), std::string(from).size(), to);

    // Each side twice, interleaved, the faster run counting: the machine is shared.
    double ffmpegTime = 1e9, quencTime = 1e9, qualityTime = 1e9;
    for (int round = 0; round < 2; ++round) {
        const double f = FfmpegSeconds(source, folder + "bench_ffmpeg.m2v");
        const double q = QuencSeconds(script, folder + "bench_quenc.m2v", kivo::DefaultQuencHack);
        const double h = QuencSeconds(script, folder + "bench_quenc_hq.m2v", quality);
        if (f < 0 || q < 0 || h < 0) return 1;
        ffmpegTime = std::min(ffmpegTime, f);
        quencTime = std::min(quencTime, q);
        qualityTime = std::min(qualityTime, h);
    }
    const double ffmpegPsnr = Psnr(folder + "bench_ffmpeg.m2v", source);
    const double quencPsnr = Psnr(folder + "bench_quenc.m2v", source);
    const double qualityPsnr = Psnr(folder + "bench_quenc_hq.m2v", source);

    std::printf("2-minute 720x576 clip, %d kbps, 2 passes\n", kKbps);
    std::printf("ffmpeg -target pal-dvd : %6.1f s  PSNR %.2f dB\n", ffmpegTime, ffmpegPsnr);
    std::printf("quenc (%s) : %6.1f s  PSNR %.2f dB  time %.3fx (goal <= 1.05), PSNR %+.2f dB (goal >= 0)\n",
                kivo::DefaultQuencHack, quencTime, quencPsnr, quencTime / ffmpegTime, quencPsnr - ffmpegPsnr);
    std::printf("quenc with -hq -trell : %6.1f s  PSNR %.2f dB  time %.3fx, PSNR %+.2f dB (goal >= +0.40)\n",
                qualityTime, qualityPsnr, qualityTime / ffmpegTime, qualityPsnr - ffmpegPsnr);
    const bool met = quencTime <= ffmpegTime * 1.05 && quencPsnr >= ffmpegPsnr && qualityPsnr >= ffmpegPsnr + 0.4;
    std::printf("%s\n", met ? "goals met" : "goals NOT met");
    return 0;
}
