#pragma once
// Frame server: running the real ffmpeg (never our ffmpeg front of the same
// name) without a shell, reading its progress, and the measurements that
// some script lines need (ffmpeg's own filters do the work).
#include <functional>
#include <string>
#include <vector>

#include "framesrv/served_script.h"

namespace kivo::framesrv {

// The Debian ffmpeg.
std::string RealFfmpegPath();

struct FfmpegProgress {
    long long frame = 0;  // video frames written so far
    double seconds = 0;   // output time reached
    bool end = false;     // the last report
};

// Runs the real ffmpeg with the arguments (after the program name, which is
// added, with "-hide_banner -nostdin"). With `onProgress`, ffmpeg reports its
// progress on a pipe ("-progress pipe:1" is added; the arguments must not
// write to the standard output). With `errors`, ffmpeg's messages are
// collected there instead of going to our own standard error. Returns the
// exit status (128 + signal when killed); throws std::runtime_error when
// ffmpeg cannot be started.
int RunFfmpeg(const std::vector<std::string>& args, const std::function<void(const FfmpegProgress&)>& onProgress,
              std::string* errors);

// The measurer that runs the real ffmpeg on the graph so far.
class FfmpegMeasurer : public GraphMeasurer {
public:
    long long CountFrames(const std::vector<ServedInput>& inputs, const std::string& graph) override;
    Sound MeasureSound(const std::vector<ServedInput>& inputs, const std::string& graph) override;
    FieldOrder MeasureFieldOrder(const std::vector<ServedInput>& inputs, const std::string& graph) override;
};

// The last lines of ffmpeg's messages that say what went wrong.
std::string FfmpegErrorSummary(const std::string& messages);

}  // namespace kivo::framesrv
