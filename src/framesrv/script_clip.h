#pragma once
// Frame server: the clips a script works on while it is read, and the calls
// of its functions. A clip is the chain of ffmpeg filters from its source to
// this point, with what the lines after it need to know of its picture and
// sound. Inside the frame server only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framesrv/served_script.h"

namespace kivo::framesrv::detail {

struct VideoTrack {
    int input = -1;                    // index into the graph's inputs
    std::vector<std::string> filters;  // in order from the source
    int width = 0;
    int height = 0;
    Rational rate{25, 1};
    bool topFirst = false;                            // the parity fields are split and woven by
    bool separated = false;                           // frames are single fields
    FieldOrder fieldOrder = FieldOrder::Progressive;  // what the delivered frames say
    std::string pixelFormat;                          // what the filters hand on
    bool wantYuy2 = false;                            // the last conversion line asked for YUY2
    double contentAspect = 4.0 / 3.0;                 // display aspect of the picture's content (whole frames)
    double frames = 0;                                // estimated
};

struct AudioTrack {
    int input = -1;
    std::string sourceLayout;                 // the layout the source decodes to
    std::vector<std::string> sourceChannels;  // its channel names, in delivery order
    std::vector<std::string> prefix;          // filters before the channel step
    std::vector<int> slots;                   // source channel of each channel, in order
    std::vector<std::string> filters;         // after the channel step
    int sampleRate = 0;
    double seconds = 0;  // estimated
};

struct Clip {
    std::optional<VideoTrack> video;
    std::optional<AudioTrack> audio;
};

using Value = std::variant<std::monostate, long long, double, bool, std::string, Clip>;

std::string TypeName(const Value& v);

class Context;

// The arguments of one call, taken by the function as it needs them; what is
// left over when it is done is an error.
class CallArgs {
public:
    struct Named {
        std::string name;
        Value value;
        bool used = false;
    };
    CallArgs(std::string function, std::vector<Value> positional, std::vector<Named> named, const Value* last);

    const std::string& Function() const { return function_; }

    // The clip the call works on: its first argument when that is a clip,
    // else the script's last clip. Throws when there is none.
    Clip TakeClip();
    // The next positional argument, or the named one, or `def`; throws for
    // a missing argument without a default or one of another type (and
    // for a number that is not finite).
    double Number(const char* name, std::optional<double> def = std::nullopt);
    long long Integer(const char* name, std::optional<long long> def = std::nullopt);
    std::string String(const char* name, std::optional<std::string> def = std::nullopt);
    bool Bool(const char* name, std::optional<bool> def = std::nullopt);
    // The argument when the call gives it, of any type.
    std::optional<Value> Any(const char* name);
    std::optional<double> OptionalNumber(const char* name);
    // Every remaining positional argument (getchannel's channel list).
    std::vector<Value> Rest();
    // Throws for an argument no parameter took.
    void Done();

private:
    const Value* Take(const char* name);
    double NumberOf(const Value& v, const char* name) const;

    std::string function_;
    std::vector<Value> positional_;
    size_t next_ = 0;
    std::vector<Named> named_;
    const Value* last_;
};

// What a function may use of the script being read.
class Context {
public:
    Context(std::string scriptPath, GraphMeasurer& measurer)
        : scriptPath_(std::move(scriptPath)), measurer_(measurer) {}

    const std::string& ScriptPath() const { return scriptPath_; }
    // A file named in the script: a relative name is taken from the
    // script's folder, and a name that does not exist under its own letter
    // case is the file that exists under another.
    std::string Resolve(const std::string& path) const;
    // Adds an input to the graph; its index.
    int AddInput(ServedInput input);
    const std::vector<ServedInput>& Inputs() const { return inputs_; }
    // A private folder for files the graph reads.
    const std::string& TempPath();
    std::shared_ptr<TempFolder> Temp() const { return temp_; }
    // A script variable (nullptr when not set), for the functions of
    // resize.avsi that read WIDESCREEN.
    const Value* Variable(const std::string& name) const;
    void SetVariable(const std::string& name, Value value);

    long long CountFrames(const VideoTrack& video);
    GraphMeasurer::Sound MeasureSound(const AudioTrack& audio);
    FieldOrder MeasureFieldOrder(const VideoTrack& video);

private:
    std::string scriptPath_;
    GraphMeasurer& measurer_;
    std::vector<ServedInput> inputs_;
    std::shared_ptr<TempFolder> temp_;
    std::map<std::string, Value> variables_;  // keys upper-cased
};

// Thrown by functions; the interpreter adds the script, line and line text.
class LineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Function = std::function<Value(Context&, CallArgs&)>;

// The functions of the video and of the audio side, by upper-cased name.
void AddVideoFunctions(std::map<std::string, Function>& table);
void AddAudioFunctions(std::map<std::string, Function>& table);
// fadein and fadeout work on both the picture and the sound of a clip.
Clip FadeVideo(Context& context, Clip clip, bool in, long long frames);
Clip FadeAudio(Context& context, Clip clip, bool in, long long frames, Rational rate, const std::string& function);
// The frame rate the audio script's fades count in: the output standard's,
// as the run gives it (OutputStandardVariable).
Rational AudioFadeRate();

// Opens a source file (relative paths from the script's folder) and reads
// its streams; throws LineError with the source's error.
SourceInfo ProbeSourceFile(Context& context, const std::string& function, std::string& path);
// The sound of a source as the script's lines see it. The AC3 and
// DirectShow sources deliver the decoder's order (the WAV order: L R C LFE
// Ls Rs), which the scripts' getchannel lines reorder; the WAV and MPEG audio
// sources, after which the scripts write no getchannel line, deliver the
// order the script's result is read in (see AudioChainText).
AudioTrack SourceAudio(int input, const AudioStreamInfo& info, bool decoderOrder);
// The movie's sound served by its timestamps where they can be trusted
// (SoundTimedByPackets): a frame the decoder skipped becomes silence of its
// length. Otherwise it stays served by its sample count.
void ServeSoundByTimestamps(AudioTrack& audio, const std::string& path);
// Places the sound's first sample `seconds` after the clip's start: silence
// in front when positive, that much of its start cut when negative.
void StartSoundAt(AudioTrack& audio, double seconds);
// The layout of the sound the script delivers, and its channel names.
void AudioOutputLayout(const AudioTrack& audio, std::string& layout, std::vector<std::string>& names);
// Numbers in filter options: "." decimals whatever the locale.
std::string OptionNumber(double value);

// The filter chains as graph text, "[input:v:0]...[label]", the inputs
// counted from `firstInput`.
std::string VideoChainText(const VideoTrack& video, const std::string& label, int firstInput = 0);
std::string AudioChainText(const AudioTrack& audio, const std::string& label, int firstInput = 0);
// The track as it leaves the script: its final format conversion added.
VideoTrack FinishedVideo(VideoTrack video);

}  // namespace kivo::framesrv::detail
