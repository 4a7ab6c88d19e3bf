// Frame server: reading a script line by line into its filter graph.
#include "framesrv/ffmpeg_runner.h"
#include "framesrv/plugin_files.h"
#include "framesrv/script_clip.h"
#include "framesrv/served_script.h"
#include "platform/paths.h"
#include "platform/text_case.h"
#include "platform/text_files.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace kivo::framesrv {

namespace detail {

// The cases follow the order of the alternatives in Value, so a type added or moved there must be
// added or moved here too.
std::string TypeName(const Value& v) {
    switch (v.index()) {
        case 0: return "nothing";
        case 1: return "an integer";
        case 2: return "a number";
        case 3: return "a boolean";
        case 4: return "a string";
        default: return "a clip";
    }
}

// `last` is kept as a pointer and not copied, so the value it points to must outlive the call.
CallArgs::CallArgs(std::string function, std::vector<Value> positional, std::vector<Named> named, const Value* last)
    : function_(std::move(function)), positional_(std::move(positional)), named_(std::move(named)), last_(last) {}

// A named argument wins; otherwise the next positional one is used up, whatever `name` is.
// Functions must therefore ask for their parameters in declared order: for f(5, b=2), asking for a
// and then b gives 5 and 2, while asking for an absent c first would take the 5. The pointer leads
// into this object and is valid only as long as it is.
const Value* CallArgs::Take(const char* name) {
    for (Named& n : named_) {
        if (!n.used && SameTextNoCase(n.name, name)) {
            n.used = true;
            return &n.value;
        }
    }
    if (next_ < positional_.size()) return &positional_[next_++];
    return nullptr;
}

// To be called before the other arguments are taken, since it looks at the next positional one. An
// argument that is not a clip stays in place for the next parameter, so a call may leave its clip
// out and work on the last one.
Clip CallArgs::TakeClip() {
    if (next_ < positional_.size() && std::holds_alternative<Clip>(positional_[next_]))
        return std::get<Clip>(positional_[next_++]);
    if (last_ && std::holds_alternative<Clip>(*last_)) return std::get<Clip>(*last_);
    throw LineError(function_ + ": there is no clip to work on (no source before this line)");
}

// Infinity or NaN (1e300 * 1e300 in a script) would reach the filters'
// options, where ffmpeg fails on the graph without naming the line.
double CallArgs::NumberOf(const Value& v, const char* name) const {
    double number = 0;
    if (const auto* i = std::get_if<long long>(&v)) number = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&v)) number = *d;
    else throw LineError(function_ + ": the argument " + name + " must be a number, not " + TypeName(v));
    if (!std::isfinite(number)) throw LineError(function_ + ": the argument " + name + " must be a finite number");
    return number;
}

double CallArgs::Number(const char* name, std::optional<double> def) {
    const Value* v = Take(name);
    if (!v) {
        if (def) return *def;
        throw LineError(function_ + ": the argument " + name + " is missing");
    }
    return NumberOf(*v, name);
}

long long CallArgs::Integer(const char* name, std::optional<long long> def) {
    const Value* v = Take(name);
    if (!v) {
        if (def) return *def;
        throw LineError(function_ + ": the argument " + name + " is missing");
    }
    if (const auto* i = std::get_if<long long>(v)) return *i;
    throw LineError(function_ + ": the argument " + name + " must be an integer, not " + TypeName(*v));
}

std::string CallArgs::String(const char* name, std::optional<std::string> def) {
    const Value* v = Take(name);
    if (!v) {
        if (def) return *def;
        throw LineError(function_ + ": the argument " + name + " is missing");
    }
    if (const auto* s = std::get_if<std::string>(v)) return *s;
    throw LineError(function_ + ": the argument " + name + " must be a string, not " + TypeName(*v));
}

bool CallArgs::Bool(const char* name, std::optional<bool> def) {
    const Value* v = Take(name);
    if (!v) {
        if (def) return *def;
        throw LineError(function_ + ": the argument " + name + " is missing");
    }
    if (const auto* b = std::get_if<bool>(v)) return *b;
    throw LineError(function_ + ": the argument " + name + " must be true or false, not " + TypeName(*v));
}

std::optional<Value> CallArgs::Any(const char* name) {
    const Value* v = Take(name);
    if (!v) return std::nullopt;
    return *v;
}

std::optional<double> CallArgs::OptionalNumber(const char* name) {
    const Value* v = Take(name);
    if (!v) return std::nullopt;
    return NumberOf(*v, name);
}

// Marks the positional arguments as used up so that Done accepts them; named ones are left for
// Done to judge.
std::vector<Value> CallArgs::Rest() {
    std::vector<Value> rest(positional_.begin() + static_cast<std::ptrdiff_t>(next_), positional_.end());
    next_ = positional_.size();
    return rest;
}

// Belongs after the last argument is taken, because anything not yet asked for counts as an error
// here.
void CallArgs::Done() {
    for (const Named& n : named_)
        if (!n.used) throw LineError(function_ + ": unknown argument \"" + n.name + "\"");
    if (next_ < positional_.size()) throw LineError(function_ + ": too many arguments");
}

std::string Context::Resolve(const std::string& path) const {
    // An empty name stays empty; joined to the folder it would turn into the path of the folder
    // itself.
    if (path.empty()) return path;
    const size_t slash = scriptPath_.rfind('/');
    const std::string full =
        path[0] == '/' || slash == std::string::npos ? path : scriptPath_.substr(0, slash + 1) + path;
    // The scripts name their files as a Windows file system finds them,
    // without regard to letter case ("N.SRT" for the cleaned "N.srt").
    return ResolveNoCase(full);
}

// `path` is both input and output: it is replaced by the resolved name, which the caller then
// holds and the error message shows.
SourceInfo ProbeSourceFile(Context& context, const std::string& function, std::string& path) {
    path = context.Resolve(path);
    SourceInfo info;
    std::string error;
    if (!ProbeSource(path, info, error)) throw LineError(function + ": cannot open \"" + path + "\": " + error);
    return info;
}

std::string OptionNumber(double value) {
    char buf[64];
    // Nine significant digits with trailing zeros dropped: 25.0 gives 25 and 30000 / 1001 gives
    // 29.97003. From 1e9 up the result takes exponent form.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 9);
    return std::string(buf, res.ptr);
}

// Tracks refer to their source by this index, so inputs are only ever appended and keep their
// places.
int Context::AddInput(ServedInput input) {
    inputs_.push_back(std::move(input));
    return static_cast<int>(inputs_.size()) - 1;
}

const std::string& Context::TempPath() {
    // Created at the first request, so a script that needs no files has a null Temp(). Ownership
    // is shared with the served result, which keeps the folder object alive after this context is
    // gone.
    if (!temp_) temp_ = std::make_shared<TempFolder>();
    return temp_->Path();
}

// The pointer leads into the map, so a later SetVariable of the same name changes the value behind
// it.
const Value* Context::Variable(const std::string& name) const {
    const auto it = variables_.find(UpperCase(name));
    return it == variables_.end() ? nullptr : &it->second;
}

void Context::SetVariable(const std::string& name, Value value) { variables_[UpperCase(name)] = std::move(value); }

// Measures the chain as it stands at this line of the script, without the final format conversion.
// Input numbers start at 0 here because the measurer is given this script's inputs alone.
long long Context::CountFrames(const VideoTrack& video) {
    return measurer_.CountFrames(inputs_, VideoChainText(video, "v"));
}

GraphMeasurer::Sound Context::MeasureSound(const AudioTrack& audio) {
    return measurer_.MeasureSound(inputs_, AudioChainText(audio, "a"));
}

FieldOrder Context::MeasureFieldOrder(const VideoTrack& video) {
    return measurer_.MeasureFieldOrder(inputs_, VideoChainText(video, "v"));
}

// With firstInput 2, input 1, filters a and b and label v the text is [3:v:0]a,b[v]. An empty
// chain becomes the null filter, since a graph needs a filter between its two labels.
std::string VideoChainText(const VideoTrack& video, const std::string& label, int firstInput) {
    std::string text = "[" + std::to_string(firstInput + video.input) + ":v:0]";
    if (video.filters.empty()) text += "null";
    for (size_t i = 0; i < video.filters.size(); ++i) text += (i ? "," : "") + video.filters[i];
    return text + "[" + label + "]";
}

// Works on its own copy, so the clip in the script keeps its chain. A track already in the wanted
// format gets no further filter.
VideoTrack FinishedVideo(VideoTrack video) {
    const char* wanted = video.wantYuy2 ? "yuv422p" : "yuv420p";
    if (video.pixelFormat != wanted) {
        video.filters.push_back(std::string("format=pix_fmts=") + wanted);
        video.pixelFormat = wanted;
    }
    return video;
}

namespace {

// fadein(frames) and fadeout(frames): the picture fades from or to black and
// the sound from or to silence, over the given frames; no frame is added or
// dropped.
Value Fade(Context& context, CallArgs& args, bool in) {
    Clip clip = args.TakeClip();
    const long long frames = args.Integer("num_frames");
    args.Done();
    if (frames < 0) throw LineError(args.Function() + ": the number of frames cannot be negative");
    // ffmpeg's fade counts its frames in an int.
    if (frames > std::numeric_limits<int>::max())
        throw LineError(args.Function() + ": a fade lasts at most " + std::to_string(std::numeric_limits<int>::max()) +
                        " frames");
    if (frames == 0) return clip;
    const Rational rate = clip.video ? clip.video->rate : AudioFadeRate();
    clip = FadeVideo(context, std::move(clip), in, frames);
    return FadeAudio(context, std::move(clip), in, frames, rate, args.Function());
}

// Keys must be upper case, because Call looks names up in that form.
std::map<std::string, Function> FunctionTable() {
    std::map<std::string, Function> table;
    AddVideoFunctions(table);
    AddAudioFunctions(table);
    table["FADEIN"] = [](Context& c, CallArgs& a) { return Fade(c, a, true); };
    table["FADEOUT"] = [](Context& c, CallArgs& a) { return Fade(c, a, false); };
    return table;
}

constexpr const char* kTooLarge = "the result is too large for a whole number";

class Interpreter {
public:
    Interpreter(const std::string& path, GraphMeasurer& measurer)
        : context_(path, measurer), functions_(FunctionTable()) {}

    // A clip that is not assigned becomes the last clip, on which later calls without a clip
    // argument work. Assignments and results of other types leave it as it was. The first error
    // ends the run and is rethrown with the path, line number and line text.
    void Run(const Script& script) {
        for (const Statement& s : script.statements) {
            try {
                Value v = Eval(*s.value);
                if (s.assignment) context_.SetVariable(s.name, std::move(v));
                else if (std::holds_alternative<Clip>(v)) last_ = std::move(v);
            } catch (const std::exception& e) {
                throw ScriptError(ScriptLineError(script.path, s.line, s.lineText, e.what()));
            }
        }
    }

    // `firstInput` shifts only the input numbers in the graph text; the inputs themselves are
    // listed from this script's first one.
    ServedScript Result(const std::string& path, int firstInput) {
        if (!std::holds_alternative<Clip>(last_)) throw ScriptError(path + ": the script delivers no clip");
        const Clip& clip = std::get<Clip>(last_);
        ServedScript served;
        served.path = path;
        served.inputs = context_.Inputs();
        served.temp = context_.Temp();
        std::vector<std::string> chains;
        if (clip.video) {
            // The conversion to the delivered format is added here, once, and not while the script
            // is read, so it comes after every filter of the script.
            const VideoTrack v = FinishedVideo(*clip.video);
            chains.push_back(VideoChainText(v, "v", firstInput));
            VideoFormat f;
            f.width = v.width;
            f.height = v.height;
            f.rate = v.rate;
            f.fieldOrder = v.fieldOrder;
            f.displayAspect = v.contentAspect;
            f.frames = v.frames;
            served.video = f;
        }
        if (clip.audio) {
            chains.push_back(AudioChainText(*clip.audio, "a", firstInput));
            AudioFormat f;
            f.sampleRate = clip.audio->sampleRate;
            // One slot stands for one delivered channel, so a script that picks or repeats source
            // channels changes the count with them.
            f.channels = static_cast<int>(clip.audio->slots.size());
            std::vector<std::string> names;
            AudioOutputLayout(*clip.audio, f.layout, names);
            f.seconds = clip.audio->seconds;
            served.audio = f;
        }
        // The picture's chain comes first, joined to the sound's by a semicolon; with only one
        // track there is no separator.
        for (size_t i = 0; i < chains.size(); ++i) served.graph += (i ? ";" : "") + chains[i];
        return served;
    }

private:
    Value Eval(const Expr& e) {
        switch (e.kind) {
            case Expr::Kind::Integer: return e.integer;
            case Expr::Kind::Float: return e.real;
            case Expr::Kind::String: return e.text;
            case Expr::Kind::Bool: return e.boolean;
            case Expr::Kind::Name: {
                if (SameTextNoCase(e.text, "last")) return last_;
                if (const Value* v = context_.Variable(e.text)) return *v;
                return Call(e.text, {});
            }
            case Expr::Kind::Call: return Call(e.text, e.args);
            case Expr::Kind::Negate: {
                const Value v = Eval(*e.left);
                if (const auto* i = std::get_if<long long>(&v)) {
                    if (*i == std::numeric_limits<long long>::min()) throw LineError(kTooLarge);
                    return -*i;
                }
                if (const auto* d = std::get_if<double>(&v)) return -*d;
                throw LineError("\"-\" needs a number, not " + TypeName(v));
            }
            case Expr::Kind::Not: {
                const Value v = Eval(*e.left);
                if (const auto* b = std::get_if<bool>(&v)) return !*b;
                throw LineError("\"!\" needs true or false, not " + TypeName(v));
            }
            case Expr::Kind::Binary: return Arithmetic(e.text, Eval(*e.left), Eval(*e.right));
        }
        return std::monostate{};
    }

    static Value Arithmetic(const std::string& op, const Value& l, const Value& r) {
        if (op == "+" && std::holds_alternative<std::string>(l) && std::holds_alternative<std::string>(r))
            return std::get<std::string>(l) + std::get<std::string>(r);
        const auto* li = std::get_if<long long>(&l);
        const auto* ri = std::get_if<long long>(&r);
        if (li && ri) {
            // Whole numbers stay whole, as in the script language: 7 / 2 is 3.
            if ((op == "/" || op == "%") && *ri == 0) throw LineError("division by zero");
            long long result = 0;
            bool overflow = false;
            if (op == "+") overflow = __builtin_add_overflow(*li, *ri, &result);
            else if (op == "-") overflow = __builtin_sub_overflow(*li, *ri, &result);
            else if (op == "*") overflow = __builtin_mul_overflow(*li, *ri, &result);
            // The one quotient beyond the range; the processor traps on it,
            // and on its remainder, which is 0.
            else if (*ri == -1) overflow = op == "/" && __builtin_sub_overflow(0LL, *li, &result);
            else result = op == "/" ? *li / *ri : *li % *ri;
            if (overflow) throw LineError(kTooLarge);
            return result;
        }
        auto number = [&](const Value& v) -> double {
            if (const auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
            if (const auto* d = std::get_if<double>(&v)) return *d;
            throw LineError("\"" + op + "\" needs numbers, not " + TypeName(v));
        };
        const double a = number(l), b = number(r);
        if (op == "+") return a + b;
        if (op == "-") return a - b;
        if (op == "*") return a * b;
        if (b == 0) throw LineError("division by zero");
        if (op == "/") return a / b;
        return std::fmod(a, b);
    }

    // Arguments are evaluated from left to right before the function is looked up, so an error
    // inside an argument is reported ahead of an unknown function name.
    Value Call(const std::string& name, const std::vector<Argument>& arguments) {
        std::vector<Value> positional;
        std::vector<CallArgs::Named> named;
        for (const Argument& a : arguments) {
            if (a.name.empty()) {
                if (!named.empty()) throw LineError(name + ": a positional argument follows a named one");
                positional.push_back(Eval(*a.value));
            } else {
                named.push_back({a.name, Eval(*a.value), false});
            }
        }
        // last_ is replaced only in Run, once the whole statement is evaluated, so nested calls
        // all see the same last clip.
        CallArgs args(name, std::move(positional), std::move(named), &last_);
        const std::string upper = UpperCase(name);
        // Handled here and not in the function table, because table functions are given the
        // context and arguments but cannot reach loaded_. The empty result leaves the last clip
        // alone.
        if (upper == "LOADPLUGIN" || upper == "IMPORT") {
            Load(args, upper == "IMPORT");
            return std::monostate{};
        }
        const auto it = functions_.find(upper);
        if (it == functions_.end()) throw LineError("there is no function named \"" + name + "\"");
        // A function that belongs to a plug-in or script is known from the start but refused until
        // that file has been loaded on an earlier line; one that belongs to none passes.
        if (const PluginFile* plugin = PluginOfFunction(name); plugin && !loaded_.count(UpperCase(plugin->name)))
            throw LineError("there is no function named \"" + name + "\" before " +
                            (plugin->script ? "Import" : "loadplugin") + " of \"" + plugin->name + "\"");
        return it->second(context_, args);
    }

    // Runs nothing from the file: it matches the path to a known plug-in or script, checks that
    // the right one of the two calls was used and notes the name for the test in Call. Loading a
    // file twice has no further effect.
    void Load(CallArgs& args, bool import) {
        const std::string path = args.String("filename");
        args.Done();
        const PluginFile* file = FindPluginFile(path);
        if (!file)
            throw LineError(args.Function() + ": unknown " + (import ? "script" : "plug-in") + " \"" + path + "\"");
        if (file->script != import)
            throw LineError(args.Function() + ": \"" + path + "\" is " + (file->script ? "a script" : "a plug-in") +
                            "; it is loaded with " + (file->script ? "Import" : "loadplugin"));
        loaded_.insert(UpperCase(file->name));
    }

    Context context_;
    std::map<std::string, Function> functions_;
    std::set<std::string> loaded_;
    // Starts as nothing and is replaced only by clips, which is how Result and TakeClip tell that
    // no source came before.
    Value last_;
};

// A script that cannot be opened and one that fails while being read give different messages; an
// empty file is no error at this point.
std::string ReadScriptText(const std::string& path) {
    std::string text;
    switch (ReadTextFileOrFailure(path, text)) {
        case TextFileRead::CannotOpen: throw ScriptError(path + ": the script cannot be opened");
        case TextFileRead::ReadFailed: throw ScriptError(path + ": the script cannot be read");
        case TextFileRead::Read: break;
    }
    return text;
}

}  // namespace

}  // namespace detail

// Reading, parsing, running and collecting follow one another, and a failure in any of them leaves
// by exception, so a returned result is complete. The measurer is called while lines run, by
// functions that need facts about the chain so far.
ServedScript ServeScript(const std::string& path, GraphMeasurer& measurer, int firstInput) {
    const Script script = ParseScript(detail::ReadScriptText(path), path);
    detail::Interpreter interpreter(path, measurer);
    interpreter.Run(script);
    return interpreter.Result(path, firstInput);
}

ServedScript ServeScript(const std::string& path, int firstInput) {
    FfmpegMeasurer measurer;
    return ServeScript(path, measurer, firstInput);
}

}  // namespace kivo::framesrv
