// quenc: the video encoder. Encodes the picture of a video script, served by
// the frame server, to a DVD-Video MPEG-2 elementary stream with ffmpeg's
// MPEG-2 encoder, printing its progress on the console.
#include "framesrv/ffmpeg_runner.h"
#include "framesrv/served_script.h"
#include "quenc_settings.h"

#include <cstdio>
#include <filesystem>

using namespace kivo;

namespace {

// ffmpeg adds "-0.log": the log's name is no longer than the program's own
// work files of the movie, so that a movie name the program takes fits it.
std::string PassLogPrefix(const std::string& output) {
    std::filesystem::path p(output);
    p.replace_extension();
    return p.string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    quenc::QuencSettings settings;
    std::string error;
    if (!quenc::ParseQuencArguments(args, settings, error)) {
        std::fprintf(stderr, "quenc: error: %s\n", error.c_str());
        return 2;
    }
    // An unknown option is not worth failing the encode for: the console is
    // not read, and a refusal would only show as a failed video stage.
    for (const std::string& w : settings.warnings) std::printf("quenc: warning: %s\n", w.c_str());
    std::printf("quenc: %s\n", settings.script.c_str());
    std::fflush(stdout);

    framesrv::ServedScript served;
    try {
        served = framesrv::ServeScript(settings.script);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quenc: error: %s\n", e.what());
        return 1;
    }
    if (!served.video) {
        std::fprintf(stderr, "quenc: error: %s delivers no picture\n", settings.script.c_str());
        return 1;
    }
    framesrv::VideoFormat video = *served.video;
    std::string label = "[v]";
    if (settings.frameRate && !(*settings.frameRate == video.rate)) {
        // The control file's rate is the stream's: the script's frames are
        // labelled with it, none dropped or added.
        std::printf("quenc: warning: the script delivers %s frames per second; encoded as %s\n",
                    video.rate.Text().c_str(), settings.frameRate->Text().c_str());
        const framesrv::Rational r = *settings.frameRate;
        served.graph += ";" + label + "settb=expr=" + std::to_string(r.den) + "/" + std::to_string(r.num) +
                        ",setpts=N,fps=fps=" + r.Text() + "[retimed]";
        label = "[retimed]";
        video.rate = r;
    }
    if (settings.firstFrame > 0) {
        served.graph +=
            ";" + label + "trim=start_frame=" + std::to_string(settings.firstFrame) + ",setpts=PTS-STARTPTS[trimmed]";
        label = "[trimmed]";
    }
    double total = video.frames - static_cast<double>(settings.firstFrame);
    if (settings.lastFrame >= 0)
        total = std::min(total, static_cast<double>(settings.lastFrame - settings.firstFrame + 1));
    std::printf("quenc: %dx%d, %s frames per second, %s, about %.0f frames, %d pass%s at %d kbps\n", video.width,
                video.height, video.rate.Text().c_str(), settings.interlaced ? "interlaced" : "progressive", total,
                settings.passes, settings.passes == 1 ? "" : "es", settings.averageKbps);
    std::fflush(stdout);

    const std::string passLog = PassLogPrefix(settings.output);
    const std::vector<int> order = quenc::PassOrder(settings.passes);
    for (size_t k = 0; k < order.size(); ++k) {
        std::vector<std::string> ffArgs = {"-v", "error", "-nostats"};
        const std::vector<std::string> in = served.InputArguments();
        ffArgs.insert(ffArgs.end(), in.begin(), in.end());
        ffArgs.insert(ffArgs.end(), {"-map", label});
        const std::vector<std::string> enc = quenc::EncoderArguments(settings, video, order[k], passLog);
        ffArgs.insert(ffArgs.end(), enc.begin(), enc.end());
        int rc = -1;
        try {
            rc = framesrv::RunFfmpeg(
                ffArgs,
                [&](const framesrv::FfmpegProgress& p) {
                    const double percent =
                        total > 0 ? std::min(100.0, static_cast<double>(p.frame) * 100.0 / total) : 0.0;
                    std::printf("\rquenc: pass %zu of %zu, frame %lld (%.0f%%)   ", k + 1, order.size(), p.frame,
                                p.end ? 100.0 : percent);
                    std::fflush(stdout);
                },
                nullptr);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "\nquenc: error: %s\n", e.what());
            return 1;
        }
        std::printf("\n");
        if (rc != 0) {
            std::fprintf(stderr, "quenc: error: encoding pass %zu failed\n", k + 1);
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove(passLog + "-0.log", ec);
    std::printf("quenc: %s written\n", settings.output.c_str());
    return 0;
}
