// quenc: the video encoder. Encodes the picture of a video script, served by
// the frame server, to a DVD-Video MPEG-2 elementary stream with ffmpeg's
// MPEG-2 encoder, printing its progress on the console.
#include "framesrv/ffmpeg_runner.h"
#include "framesrv/served_script.h"
#include "platform/text_files.h"
#include "quenc_settings.h"

#include <algorithm>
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

// The encoder's messages on the console, each once with the number of
// times it came: its rate control warns once per picture.
void ShowMessages(const std::string& messages) {
    std::vector<std::pair<std::string, int>> seen;
    for (std::string line : SplitLines(messages)) {
        // "[mpeg2video @ 0x55d0c8a0] rc buffer underflow": the address differs between runs.
        const size_t at = line.find(" @ 0x");
        const size_t close = line.find("] ", at);
        if (line.starts_with("[") && at != std::string::npos && close != std::string::npos)
            line = line.substr(1, at - 1) + ": " + line.substr(close + 2);
        // ffmpeg's own count of repeats says less than ours.
        if (line.empty() || line.find("Last message repeated") != std::string::npos) continue;
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == line; });
        if (it == seen.end()) seen.emplace_back(line, 1);
        else ++it->second;
    }
    for (const auto& [line, count] : seen) {
        if (count == 1) std::printf("quenc: ffmpeg: %s\n", line.c_str());
        else std::printf("quenc: ffmpeg: %s (%d times)\n", line.c_str(), count);
    }
    std::fflush(stdout);
}

// The picture ends of the stream as the last pass wrote it: read once, by
// whichever check comes first (a stream of gigabytes takes its time).
struct WrittenStream {
    std::vector<std::uint64_t> ends;
    bool scanned = false;
};

bool ScanStream(const std::string& path, WrittenStream& stream) {
    if (stream.scanned) return true;
    std::string error;
    if (quenc::ScanPictureEnds(path, stream.ends, error)) {
        stream.scanned = true;
        return true;
    }
    std::fprintf(stderr, "quenc: error: %s\n", error.c_str());
    return false;
}

double AskedKbps(const quenc::QuencSettings& settings) {
    return std::min(settings.averageKbps, quenc::MaxKbpsOf(settings));
}

double SecondsOf(size_t pictures, const quenc::QuencSettings& settings, const framesrv::VideoFormat& video) {
    return static_cast<double>(pictures) / settings.frameRate.value_or(video.rate).Value();
}

// A stream the linear quantiser scale could not hold: one that breaks the
// buffer, or ends well above its average because the scale's top was not
// coarse enough.
bool NeedsWholeRange(const quenc::QuencSettings& settings, const framesrv::VideoFormat& video, WrittenStream& stream) {
    if (!ScanStream(settings.output, stream) || stream.ends.empty()) return false;
    const std::vector<std::uint64_t>& ends = stream.ends;
    const double kbps = static_cast<double>(ends.back()) * 8 / 1000 / SecondsOf(ends.size(), settings, video);
    return kbps > AskedKbps(settings) * 1.05 ||
           quenc::FirstUnderflow(quenc::PictureSizes(ends), quenc::DvdBufferModel(settings, video)) >= 0;
}

// Reads the written stream back: a stream that breaks the decoder's buffer
// is an error (false, `broken` set); one below its asked average gets
// stuffing where the buffer allows, so the planned size is what the disc
// holds.
bool HoldRateAndBuffer(const quenc::QuencSettings& settings, const framesrv::VideoFormat& video, WrittenStream& stream,
                       bool& broken) {
    broken = false;
    std::string error;
    if (!ScanStream(settings.output, stream)) return false;
    const std::vector<std::uint64_t>& ends = stream.ends;
    const std::vector<std::uint64_t> sizes = quenc::PictureSizes(ends);
    const quenc::BufferModel model = quenc::DvdBufferModel(settings, video);
    const long long first = quenc::FirstUnderflow(sizes, model);
    if (first >= 0) {
        std::fprintf(stderr, "quenc: error: picture %lld does not fit the DVD video buffer (%.0f bits at %d kbps)\n",
                     first, model.size, quenc::MaxKbpsOf(settings));
        broken = true;
        return false;
    }
    const double seconds = SecondsOf(sizes.size(), settings, video);
    const auto target = static_cast<std::uint64_t>(AskedKbps(settings) * 1000 / 8 * seconds);
    const std::uint64_t written = ends.empty() ? 0 : ends.back();
    if (written >= target) return true;
    const std::vector<std::uint64_t> stuffing = quenc::StuffingFor(sizes, model, target);
    std::uint64_t added = 0;
    for (const std::uint64_t n : stuffing) added += n;
    if (added == 0) return true;
    // The stream as encoded is still a good one: it stays.
    if (!quenc::WriteStuffing(settings.output, ends, stuffing, error)) {
        std::printf("quenc: warning: %s; the stream stays below its average\n", error.c_str());
        return true;
    }
    std::printf("quenc: %.0f kbps encoded, stuffed to %.0f kbps\n", static_cast<double>(written) * 8 / 1000 / seconds,
                static_cast<double>(written + added) * 8 / 1000 / seconds);
    return true;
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
    WrittenStream written;
    // One run of ffmpeg: its exit status, and whether its rate control said
    // it broke the buffer.
    auto runPass = [&](int pass, size_t number, size_t count, bool wholeRange, bool& underflow) {
        written = WrittenStream{};
        std::vector<std::string> ffArgs = {"-v", "warning", "-nostats"};
        const std::vector<std::string> in = served.InputArguments();
        ffArgs.insert(ffArgs.end(), in.begin(), in.end());
        ffArgs.insert(ffArgs.end(), {"-map", label});
        const std::vector<std::string> enc = quenc::EncoderArguments(settings, video, pass, passLog, wholeRange);
        ffArgs.insert(ffArgs.end(), enc.begin(), enc.end());
        std::string messages;
        const int rc = framesrv::RunFfmpeg(
            ffArgs,
            [&](const framesrv::FfmpegProgress& p) {
                const double percent = total > 0 ? std::min(100.0, static_cast<double>(p.frame) * 100.0 / total) : 0.0;
                std::printf("\rquenc: pass %zu of %zu, frame %lld (%.0f%%)   ", number, count, p.frame,
                            p.end ? 100.0 : percent);
                std::fflush(stdout);
            },
            &messages);
        std::printf("\n");
        ShowMessages(messages);
        underflow = messages.find("rc buffer underflow") != std::string::npos;
        if (rc != 0 && pass != 0 && messages.find("bitrate too low") != std::string::npos) return -2;
        return rc;
    };
    try {
        const std::vector<int> order = quenc::PassOrder(settings.passes);
        bool again = false, underflow = false;
        for (size_t k = 0; k < order.size() && !again; ++k) {
            const int rc = runPass(order[k], k + 1, order.size(), false, underflow);
            // Content that the linear scale cannot bring down to the average:
            // the statistics' rate control gives up on it (ffmpeg may even
            // crash doing so).
            if (rc == -2) {
                std::printf("quenc: warning: %d kbps is too low for this picture in %d passes\n",
                            settings.averageKbps, settings.passes);
                again = true;
            } else if (rc != 0) {
                std::fprintf(stderr, "quenc: error: encoding pass %zu failed\n", k + 1);
                return 1;
            }
        }
        // The statistics' rate control plans the pictures' sizes ahead and
        // does not see the buffer it then runs short of on hard content; the
        // rate control of one pass follows the buffer as it goes. Where the
        // linear quantiser scale is not coarse enough even so, the whole
        // range, which the statistics' rate control cannot plan.
        const bool severalPasses = order.size() > 1;
        if (!again && severalPasses && (underflow || NeedsWholeRange(settings, video, written))) {
            std::printf("quenc: warning: the stream breaks the DVD video buffer or its average; encoding again in "
                        "one pass\n");
            if (runPass(0, 1, 1, false, underflow) != 0) {
                std::fprintf(stderr, "quenc: error: encoding failed\n");
                return 1;
            }
        }
        if (again || underflow || NeedsWholeRange(settings, video, written)) {
            std::printf("quenc: warning: the stream breaks the DVD video buffer or its average; encoding again in "
                        "one pass on the non-linear quantiser scale\n");
            if (runPass(0, 1, 1, true, underflow) != 0) {
                std::fprintf(stderr, "quenc: error: encoding failed\n");
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nquenc: error: %s\n", e.what());
        return 1;
    }
    bool broken = false;
    if (!HoldRateAndBuffer(settings, video, written, broken)) {
        // The video stage judges the stream by its size: a stream that a
        // player would stutter on must not pass for a good one.
        std::error_code removed;
        if (broken) std::filesystem::remove(settings.output, removed);
        return 1;
    }
    std::error_code ec;
    std::filesystem::remove(passLog + "-0.log", ec);
    std::printf("quenc: %s written\n", settings.output.c_str());
    return 0;
}
