#pragma once
// Frame server: a video or audio script turned into one ffmpeg filter graph.
// Its source lines become the graph's inputs and its filter lines the
// graph's filters, so every frame the script delivers is a frame of that
// graph and nothing of the movie is copied to disk. The stand-in tools run
// the graph with the real ffmpeg (ffmpeg_runner.h), adding their own output
// options.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framesrv/frame_rate.h"
#include "framesrv/script_parser.h"
#include "framesrv/source_probe.h"

namespace kivo::framesrv {

// The environment variable in which the run names its output standard
// ("PAL" or "NTSC") to the tools it starts: the DVD tools' own name for it.
inline constexpr const char* OutputStandardVariable = "VIDEO_FORMAT";

// One input of the graph: ffmpeg's input options, then the file.
struct ServedInput {
    std::vector<std::string> options;
    std::string path;
};

// "-i" and each input's options before it.
std::vector<std::string> InputFileArguments(const std::vector<ServedInput>& inputs);

struct VideoFormat {
    int width = 0;
    int height = 0;
    Rational rate{25, 1};
    FieldOrder fieldOrder = FieldOrder::Progressive;  // of the delivered frames
    double displayAspect = 4.0 / 3.0;                 // of the picture's content
    double frames = 0;                                // estimated, for progress
};

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    std::string layout;  // ffmpeg's layout name
    double seconds = 0;  // estimated, for progress
};

// A private folder for the files a graph reads (the burnt-in subtitles);
// removed with its contents when the last holder lets go of it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder, with a trailing "/"; its name holds only letters, digits
    // and "/-_." so that it stands in a filter graph without escaping.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct ServedScript {
    std::string path;
    std::vector<ServedInput> inputs;
    // The filter graph; its outputs are labelled [v] and [a], the sound's
    // chain last.
    std::string graph;
    std::optional<VideoFormat> video;
    std::optional<AudioFormat> audio;
    std::shared_ptr<TempFolder> temp;

    // The inputs and the graph as ffmpeg arguments ("-i", ..., "-filter_complex", graph).
    std::vector<std::string> InputArguments() const;
    // "-map [v]" and/or "-map [a]".
    std::vector<std::string> MapArguments() const;
};

// Measurements some lines need of the clip before them, taken by running
// the graph so far: fading out needs the clip's length, normalising its peak.
class GraphMeasurer {
public:
    virtual ~GraphMeasurer() = default;
    // Frames the graph's [v] output delivers. Throws ScriptError.
    virtual long long CountFrames(const std::vector<ServedInput>& inputs, const std::string& graph) = 0;
    struct Sound {
        double peak = 0;        // the largest sample magnitude (1.0 full scale)
        long long samples = 0;  // per channel
    };
    // Peak and length of the graph's [a] output. Throws ScriptError.
    virtual Sound MeasureSound(const std::vector<ServedInput>& inputs, const std::string& graph) = 0;
    // The field order the pictures of the graph's [v] output show, judged
    // from their content (the first minute or so); Unknown when they show
    // none. Throws ScriptError.
    virtual FieldOrder MeasureFieldOrder(const std::vector<ServedInput>& inputs, const std::string& graph) = 0;
};

// Reads and serves a script file; the graph's inputs are numbered from
// `firstInput` (other inputs may come first on ffmpeg's command line).
// Throws ScriptError: for a line it cannot run (naming the script, the line
// number and the line) and for a source that cannot be opened (with the
// source's error).
ServedScript ServeScript(const std::string& path, GraphMeasurer& measurer, int firstInput = 0);
// The same with the measurer that runs the real ffmpeg.
ServedScript ServeScript(const std::string& path, int firstInput = 0);

}  // namespace kivo::framesrv
