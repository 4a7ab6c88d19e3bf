// Frame server: the audio sources and filters of the scripts, as ffmpeg
// filters.
//
// Channel order. The script's result is read in the channel order the AC3
// encoder of the script language's day took: for 3 channels L C R, for 5
// L C R Ls Rs, for 6 L C R Ls Rs LFE, for other counts the decoder's own
// order. The AC3 and DirectShow sources deliver the decoder's (WAV) order
// L R C LFE Ls Rs, which the scripts' getchannel(1, 3, 2, ...) lines reorder
// to that; the WAV and MPEG audio sources, which the scripts follow with no
// getchannel line, deliver the result's order themselves. The last step of
// the chain names every channel by where it belongs, so each lands in its
// place in the encoder's output whatever layout that has.
#include "framesrv/script_clip.h"
#include "framesrv/source_probe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace kivo::framesrv::detail {

namespace {

// Position in the source layout of each channel of the result's order.
std::vector<int> ResultOrder(size_t channels) {
    switch (channels) {
        case 3: return {0, 2, 1};
        case 5: return {0, 2, 1, 3, 4};
        case 6: return {0, 2, 1, 4, 5, 3};
        default: {
            std::vector<int> order(channels);
            std::iota(order.begin(), order.end(), 0);
            return order;
        }
    }
}

AudioTrack& AudioOf(Clip& clip, const CallArgs& args) {
    if (!clip.audio) throw LineError(args.Function() + ": the clip has no sound");
    return *clip.audio;
}

// Two channels mixed from the source's: each side takes its front channel,
// the centre and its surrounds at -3 dB (the LFE is left out, as in ffmpeg's
// own matrix). The gains of each side are scaled to sum to 1 ("<"), so the
// mix stays within full scale however loud the channels are together; the
// sound is normalised afterwards where the script asks for it. "" for a
// source without a front pair.
std::string StereoDownmix(const std::vector<std::string>& names) {
    const auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (names.size() <= 2 || !has("FL") || !has("FR")) return {};
    std::string pan = "pan=stereo";
    for (const auto& [side, surrounds] : {std::pair{"FL", std::array{"SL", "BL"}}, {"FR", std::array{"SR", "BR"}}}) {
        pan += std::string("|") + side + "<" + side;
        if (has("FC")) pan += "+0.7071*FC";
        if (has("BC")) pan += "+0.5*BC";
        for (const char* s : surrounds)
            if (has(s)) pan += std::string("+0.7071*") + s;
    }
    return pan;
}

Value AudioSource(Context& c, const std::string& function, std::string path, bool decoderOrder,
                  std::vector<std::string> options, long long channels) {
    const SourceInfo info = ProbeSourceFile(c, function, path);
    if (!info.audio.present) throw LineError(function + ": \"" + path + "\" holds no sound");
    const int input = c.AddInput({std::move(options), path});
    AudioStreamInfo audio = info.audio;
    std::vector<std::string> prefix;
    if (channels > 0 && static_cast<size_t>(channels) != audio.channels.size()) {
        // Asked for another count: two from more by a mix that cannot clip,
        // any other by ffmpeg's matrix.
        const std::string stereo = channels == 2 ? StereoDownmix(audio.channels) : "";
        DefaultLayout(static_cast<int>(channels), audio.layout, audio.channels);
        prefix.push_back(stereo.empty() ? "aformat=channel_layouts=" + audio.layout : stereo);
    }
    Clip clip;
    clip.audio = SourceAudio(input, audio, decoderOrder);
    clip.audio->prefix.insert(clip.audio->prefix.begin(), prefix.begin(), prefix.end());
    return clip;
}

// nicac3source(file, channels=, drc=): an AC3 file; drc=0 plays it without
// dynamic range compression.
Value NicAc3Source(Context& c, CallArgs& args) {
    const std::string path = args.String("filename");
    const long long channels = args.Integer("channels", 0);
    const long long drc = args.Integer("drc", 0);
    args.Done();
    if (channels < 0 || channels > 8) throw LineError(args.Function() + ": channels must be from 1 to 8");
    std::vector<std::string> options;
    if (drc == 0) options = {"-drc_scale", "0"};
    return AudioSource(c, args.Function(), path, true, options, channels);
}

// nicmpasource(file) and wavsource(file): MPEG audio and WAV files.
Value FileAudioSource(Context& c, CallArgs& args) {
    const std::string path = args.String("filename");
    args.Done();
    return AudioSource(c, args.Function(), path, false, {}, 0);
}

// getchannel(1, 3, 2, ...): the channels in the order given, counted from 1.
Value GetChannel(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    const std::vector<Value> list = args.Rest();
    args.Done();
    AudioTrack& a = AudioOf(clip, args);
    if (list.empty()) throw LineError(args.Function() + ": no channel given");
    std::vector<int> slots;
    for (const Value& v : list) {
        const auto* n = std::get_if<long long>(&v);
        if (!n) throw LineError(args.Function() + ": channel numbers must be integers, not " + TypeName(v));
        if (*n < 1 || static_cast<size_t>(*n) > a.slots.size())
            throw LineError(args.Function() + ": there is no channel " + std::to_string(*n) + " in a clip of " +
                            std::to_string(a.slots.size()) + " channels");
        slots.push_back(a.slots[static_cast<size_t>(*n - 1)]);
    }
    a.slots = slots;
    return clip;
}

Value AmplifyDb(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    const double db = args.Number("amount");
    args.Done();
    AudioOf(clip, args).filters.push_back("volume=volume=" + OptionNumber(db) + "dB");
    return clip;
}

// ssrc(rate): resampled to the rate.
Value Ssrc(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    const long long rate = args.Integer("samplerate");
    args.Bool("fast", true);
    args.Done();
    if (rate < 8000 || rate > 192000)
        throw LineError(args.Function() + ": " + std::to_string(rate) + " is not a sample rate");
    AudioTrack& a = AudioOf(clip, args);
    a.filters.push_back("aresample=" + std::to_string(rate));
    a.sampleRate = static_cast<int>(rate);
    return clip;
}

// timestretch(tempo=percent): faster or slower at the same pitch.
Value TimeStretch(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    const double tempo = args.Number("tempo", 100);
    const double rate = args.Number("rate", 100);
    const double pitch = args.Number("pitch", 100);
    args.Done();
    if (rate != 100 || pitch != 100) throw LineError(args.Function() + ": only the tempo can be changed");
    // Beyond these the chain of atempo filters (0.5 to 100 each) grows
    // without end or past what a movie's sound is ever stretched by.
    if (tempo < 1 || tempo > 10000) throw LineError(args.Function() + ": the tempo must be from 1 to 10000");
    AudioTrack& a = AudioOf(clip, args);
    // atempo takes factors from 0.5 to 100; slower tempos are chained.
    double factor = tempo / 100.0;
    while (factor < 0.5) {
        a.filters.push_back("atempo=0.5");
        factor /= 0.5;
    }
    if (factor != 1.0) a.filters.push_back("atempo=" + OptionNumber(factor));
    a.seconds /= tempo / 100.0;
    return clip;
}

// normalize(volume=1.0): the whole sound amplified (or attenuated) so that
// its largest sample reaches the volume (0: silence); the peak comes from
// running the chain so far once.
Value Normalize(Context& c, CallArgs& args) {
    Clip clip = args.TakeClip();
    const double volume = args.Number("volume", 1.0);
    args.Bool("show", false);
    args.Done();
    if (volume < 0) throw LineError(args.Function() + ": the volume cannot be negative");
    AudioTrack& a = AudioOf(clip, args);
    const GraphMeasurer::Sound sound = c.MeasureSound(a);
    if (sound.peak > 0) a.filters.push_back("volume=volume=" + OptionNumber(volume / sound.peak));
    if (a.sampleRate > 0) a.seconds = static_cast<double>(sound.samples) / a.sampleRate;
    return clip;
}

}  // namespace

AudioTrack SourceAudio(int input, const AudioStreamInfo& info, bool decoderOrder) {
    AudioTrack a;
    a.input = input;
    a.sourceLayout = info.layout;
    a.sourceChannels = info.channels;
    a.sampleRate = info.sampleRate;
    a.seconds = info.seconds;
    // Samples counted from 0, so that a fade's sample numbers are the clip's.
    a.prefix.push_back("asetpts=N/SR/TB");
    if (decoderOrder) {
        a.slots.resize(info.channels.size());
        std::iota(a.slots.begin(), a.slots.end(), 0);
    } else {
        a.slots = ResultOrder(info.channels.size());
    }
    return a;
}

void ServeSoundByTimestamps(AudioTrack& a, const std::string& path) {
    double shortestPacket = 0;
    if (a.prefix.empty() || !SoundTimedByPackets(path, shortestPacket) || !(shortestPacket > 0)) return;
    // Only gaps of half a packet and more are filled: the decoder loses whole
    // frames, and the timestamps' rounding stays below that.
    a.prefix.insert(a.prefix.begin(), {"asetpts=PTS-STARTPTS", "aresample=async=1:min_hard_comp=" +
                                                                   OptionNumber(shortestPacket / 2) + ":first_pts=0"});
}

void StartSoundAt(AudioTrack& a, double seconds) {
    if (a.sampleRate <= 0 || !IsStartGap(seconds)) return;
    const long long samples = std::llround(std::abs(seconds) * a.sampleRate);
    if (samples == 0) return;
    if (seconds > 0) a.prefix.push_back("adelay=delays=" + std::to_string(samples) + "S:all=1");
    else a.prefix.push_back("atrim=start_sample=" + std::to_string(samples));
    // Counted from 0 again, for the fades' sample numbers.
    a.prefix.push_back("asetpts=N/SR/TB");
    a.seconds = std::max(0.0, a.seconds + seconds);
}

void AudioOutputLayout(const AudioTrack& a, std::string& layout, std::vector<std::string>& names) {
    if (a.slots.size() == a.sourceChannels.size()) {
        layout = a.sourceLayout;
        names = a.sourceChannels;
    } else {
        DefaultLayout(static_cast<int>(a.slots.size()), layout, names);
    }
}

std::string AudioChainText(const AudioTrack& a, const std::string& label, int firstInput) {
    std::vector<std::string> steps = a.prefix;
    std::string layout;
    std::vector<std::string> names;
    AudioOutputLayout(a, layout, names);
    const std::vector<int> order = ResultOrder(a.slots.size());
    bool identity = a.slots.size() == a.sourceChannels.size();
    std::string pan = "pan=" + layout;
    for (size_t i = 0; i < a.slots.size(); ++i) {
        const std::string& name = names[static_cast<size_t>(order[i])];
        pan += "|" + name + "=c" + std::to_string(a.slots[i]);
        if (name != a.sourceChannels[static_cast<size_t>(a.slots[i])]) identity = false;
    }
    if (!identity) steps.push_back(pan);
    steps.insert(steps.end(), a.filters.begin(), a.filters.end());
    std::string text = "[" + std::to_string(firstInput + a.input) + ":a:0]";
    if (steps.empty()) text += "anull";
    for (size_t i = 0; i < steps.size(); ++i) text += (i ? "," : "") + steps[i];
    return text + "[" + label + "]";
}

Clip FadeAudio(Context& context, Clip clip, bool in, long long frames, Rational rate, const std::string& function) {
    if (!clip.audio) return clip;
    AudioTrack& a = *clip.audio;
    if (a.sampleRate <= 0 || rate.num <= 0) return clip;
    // A slow enough rate (assumefps(1, 2^63 - 1)) makes any fade more
    // samples than a count holds.
    const double exact = static_cast<double>(frames) * a.sampleRate / rate.Value();
    if (!(exact < kRateTermLimit / 2)) throw LineError(function + ": the fade is too long for the sound");
    const long long samples = std::llround(exact);
    if (in) {
        a.filters.push_back("afade=t=in:ss=0:ns=" + std::to_string(samples));
    } else {
        const GraphMeasurer::Sound sound = context.MeasureSound(a);
        a.filters.push_back("afade=t=out:ss=" + std::to_string(std::max(0LL, sound.samples - samples)) +
                            ":ns=" + std::to_string(samples));
        a.seconds = static_cast<double>(sound.samples) / a.sampleRate;
    }
    return clip;
}

Rational AudioFadeRate() {
    // The run names its output standard in the encode's environment; a
    // video script lying beside the audio script may be another run's.
    // Without it, PAL, the output format the system starts with.
    const char* standard = std::getenv(OutputStandardVariable);
    if (standard && std::string(standard) == "NTSC") return {30000, 1001};
    return {25, 1};
}

void AddAudioFunctions(std::map<std::string, Function>& table) {
    table["NICAC3SOURCE"] = NicAc3Source;
    table["NICMPASOURCE"] = FileAudioSource;
    table["WAVSOURCE"] = FileAudioSource;
    table["GETCHANNEL"] = GetChannel;
    table["AMPLIFYDB"] = AmplifyDb;
    table["SSRC"] = Ssrc;
    table["TIMESTRETCH"] = TimeStretch;
    table["NORMALIZE"] = Normalize;
}

}  // namespace kivo::framesrv::detail
