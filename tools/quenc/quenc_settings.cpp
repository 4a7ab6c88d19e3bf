#include "quenc_settings.h"

#include "platform/ini_file.h"
#include "platform/text_case.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace kivo::quenc {

namespace {

// The whole text must be a number: "12k", "+5", " 5" and the empty text are all refused, as is a
// value too large for int. After a partial match `value` may already hold the leading digits, so
// callers must look at the result first.
bool ToInt(const std::string& text, int& value) {
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// The options that take no value.
struct Flag {
    // Looked up as the whole option, so "-b" cannot match "-batch".
    const char* name;
    void (*apply)(QuencSettings&);
};

// When two entries set the same field, the one given last wins: "-tff -bff" ends with the bottom
// field first. An entry with an empty body is accepted without the warning an unknown option gets.
const Flag kFlags[] = {
    {"-1", [](QuencSettings& s) { s.passes = 1; }},
    {"-2", [](QuencSettings& s) { s.passes = 2; }},
    {"-interlaced", [](QuencSettings& s) { s.interlaced = true; }},
    {"-nointerlaced", [](QuencSettings& s) { s.interlaced = false; }},
    {"-tff", [](QuencSettings& s) { s.topFirst = true; }},
    {"-bff", [](QuencSettings& s) { s.topFirst = false; }},
    {"-vbr", [](QuencSettings& s) { s.constantRate = false; }},
    {"-cbr", [](QuencSettings& s) { s.constantRate = true; }},
    {"-scene", [](QuencSettings& s) { s.sceneDetection = true; }},
    {"-noscene", [](QuencSettings& s) { s.sceneDetection = false; }},
    {"-hq", [](QuencSettings& s) { s.highQuality = true; }},
    {"-nohq", [](QuencSettings& s) { s.highQuality = false; }},
    {"-trell", [](QuencSettings& s) { s.trellis = true; }},
    {"-notrell", [](QuencSettings& s) { s.trellis = false; }},
    {"-cgop", [](QuencSettings& s) { s.closedGop = true; }},
    {"-nocgop", [](QuencSettings& s) { s.closedGop = false; }},
    // The standard quantiser matrices are always used; MPEG-2 is the only
    // output; the window options have no window to act on; the runner
    // already starts every tool at idle priority.
    {"-nocmatrix", [](QuencSettings&) {}},
    {"-mpeg2", [](QuencSettings&) {}},
    {"-silent", [](QuencSettings&) {}},
    {"-auto", [](QuencSettings&) {}},
    {"-close", [](QuencSettings&) {}},
    {"-batch", [](QuencSettings&) {}},
};

// The options that take a number.
struct NumberOption {
    const char* name;
    // Both bounds are inclusive.
    int min, max;
    void (*apply)(QuencSettings&, int);
};

// These ranges only refuse nonsense; EncoderArguments narrows the values further. "-dc 11" is
// accepted here and encoded as 10, and "-gopsize 300" becomes 15 or 18. The number after -priority
// is checked like the others and then dropped.
const NumberOption kNumbers[] = {
    {"-b", 1, 100000, [](QuencSettings& s, int v) { s.averageKbps = v; }},
    {"-maxbitrate", 1, 100000, [](QuencSettings& s, int v) { s.maxKbps = v; }},
    {"-minbitrate", 0, 100000, [](QuencSettings& s, int v) { s.minKbps = v; }},
    {"-dc", 8, 11, [](QuencSettings& s, int v) { s.dcPrecision = v; }},
    {"-gopsize", 1, 300, [](QuencSettings& s, int v) { s.gopSize = v; }},
    {"-maxbframes", 0, 4, [](QuencSettings& s, int v) { s.maxBFrames = v; }},
    {"-priority", 0, 10, [](QuencSettings&, int) {}},
};

// Code 2 and every code not listed give 4:3.
std::string AspectOfCode(int code) {
    switch (code) {
        case 1: return "1:1";
        case 3: return "16:9";
        case 4: return "2.21:1";
        default: return "4:3";
    }
}

}  // namespace

bool ParseQuencArguments(const std::vector<std::string>& args, QuencSettings& settings, std::string& error) {
    QuencSettings s = settings;
    // The files are named once: options appended after the program's own
    // (a hack stored in a settings file or batch list) must not pick another
    // file to read or write. A control file names both.
    bool inputNamed = false, outputNamed = false;
    auto nameOnce = [&](const std::string& option, bool input, bool output) {
        if ((input && inputNamed) || (output && outputNamed)) {
            error = option + " given a second time: the input, the output and the control file are named once";
            return false;
        }
        inputNamed = inputNamed || input;
        outputNamed = outputNamed || output;
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string option = args[i];
        if (option.empty()) continue;
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = option + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        bool known = false;
        for (const Flag& f : kFlags) {
            if (SameTextNoCase(option, f.name)) {
                f.apply(s);
                known = true;
                break;
            }
        }
        if (known) continue;
        for (const NumberOption& n : kNumbers) {
            if (!SameTextNoCase(option, n.name)) continue;
            std::string text;
            int v = 0;
            if (!value(text)) return false;
            if (!ToInt(text, v) || v < n.min || v > n.max) {
                error = option + " " + text + ": a number from " + std::to_string(n.min) + " to " +
                        std::to_string(n.max) + " is needed";
                return false;
            }
            n.apply(s, v);
            known = true;
            break;
        }
        if (known) continue;
        if (SameTextNoCase(option, "-i")) {
            if (!nameOnce(option, true, false) || !value(s.script)) return false;
        } else if (SameTextNoCase(option, "-o")) {
            if (!nameOnce(option, false, true) || !value(s.output)) return false;
        } else if (SameTextNoCase(option, "-aspectratio")) {
            if (!value(s.aspect)) return false;
            if (s.aspect != "4:3" && s.aspect != "16:9") {
                error = "-aspectratio " + s.aspect + ": 4:3 or 16:9 is needed";
                return false;
            }
        } else if (SameTextNoCase(option, "-ecl")) {
            std::string path;
            if (!nameOnce(option, true, true) || !value(path) || !ReadEclSettings(path, s, error)) return false;
        } else {
            s.warnings.push_back("unknown option " + option + " ignored");
        }
    }
    if (s.script.empty()) {
        error = "no input script (-i)";
        return false;
    }
    if (s.output.empty()) {
        error = "no output file (-o)";
        return false;
    }
    if (s.averageKbps <= 0) {
        error = "no bitrate (-b)";
        return false;
    }
    settings = s;
    return true;
}

bool ReadEclSettings(const std::string& path, QuencSettings& s, std::string& error) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, so a missing path and a directory
    // both end in this message.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot open the control file " + path;
        return false;
    }
    const IniFile ecl(path);
    // The current value is passed as the default here and for most keys below, so settings made
    // earlier survive where the file is silent.
    s.script = ecl.ReadString("file", "name", s.script);
    s.output = ecl.ReadString("item", "vid_file0", s.output);
    s.averageKbps = ecl.ReadInteger("item", "vbr_brate_avg", s.averageKbps);
    s.minKbps = ecl.ReadInteger("item", "vbr_brate_min", s.minKbps);
    s.maxKbps = ecl.ReadInteger("item", "vbr_brate_max", s.maxKbps);
    // The key counts from 0: vbr_pass 1 means two passes. The default is shifted down by one so
    // that a missing key leaves the count unchanged.
    s.passes = ecl.ReadInteger("item", "vbr_pass", s.passes - 1) + 1;
    if (s.passes < 1) s.passes = 1;
    s.aspect = AspectOfCode(ecl.ReadInteger("item", "aspect_ratio", 2));
    // 0 stands for a missing key and leaves the frame rate alone.
    const int rate = ecl.ReadInteger("item", "frame_rate_idx", 0);
    if (rate == 3) s.frameRate = framesrv::Rational{25, 1};
    else if (rate == 4) s.frameRate = framesrv::Rational{30000, 1001};
    else if (rate != 0) s.warnings.push_back("frame_rate_idx " + std::to_string(rate) + " is not a DVD rate; ignored");
    // The key has the opposite sense of the field, so both the default and the result are
    // inverted.
    s.interlaced = ecl.ReadInteger("item", "progressive", s.interlaced ? 0 : 1) == 0;
    // Set only when the key exists; otherwise the field order can still come from the script.
    if (ecl.ValueExists("item", "top_first")) s.topFirst = ecl.ReadInteger("item", "top_first", 1) != 0;
    s.alternateScan = ecl.ReadInteger("item", "alternate_scan", 0) != 0;
    // The encoders read encode_first/encode_last; the ECL encoders' own
    // frame_first/frame_last say the same where they are written.
    s.firstFrame = ecl.ReadInteger("file", "encode_first", ecl.ReadInteger("file", "frame_first", 0));
    // The last frame is included: 100 to 199 encodes 100 frames. With neither key the value is -1
    // and EncoderArguments sets no frame limit.
    s.lastFrame = ecl.ReadInteger("file", "encode_last", ecl.ReadInteger("file", "frame_last", -1));
    // Our own keys of the templates: the settings the control file has no
    // key for.
    s.gopSize = ecl.ReadInteger("item", "gop_size", s.gopSize);
    s.maxBFrames = ecl.ReadInteger("item", "b_frames", s.maxBFrames);
    s.dcPrecision = ecl.ReadInteger("item", "intra_dc_precision", s.dcPrecision);
    s.sceneDetection = ecl.ReadInteger("item", "scene_detection", s.sceneDetection) != 0;
    s.closedGop = ecl.ReadInteger("item", "closed_gop", s.closedGop) != 0;
    s.highQuality = ecl.ReadInteger("item", "rd_decision", s.highQuality) != 0;
    s.trellis = ecl.ReadInteger("item", "trellis", s.trellis) != 0;
    if (s.script.empty()) {
        error = path + " names no script ([file] name)";
        return false;
    }
    if (s.output.empty()) {
        error = path + " names no output ([item] vid_file0)";
        return false;
    }
    return true;
}

// Two passes give 1, 2 and four give 1, 3, 3, 2. Zero or a negative count is treated as one pass.
std::vector<int> PassOrder(int passes) {
    if (passes <= 1) return {0};
    std::vector<int> order = {1};
    for (int i = 2; i < passes; ++i) order.push_back(3);
    order.push_back(2);
    return order;
}

int MaxKbpsOf(const QuencSettings& s) { return std::clamp(s.maxKbps > 0 ? s.maxKbps : DvdMaxKbps, 1, DvdMaxKbps); }

BufferModel DvdBufferModel(const QuencSettings& s, const framesrv::VideoFormat& video) {
    const double bitsPerSecond = 1000.0 * MaxKbpsOf(s);
    BufferModel m;
    m.size = DvdBufferBits;
    m.bitsPerPicture = bitsPerSecond / s.frameRate.value_or(video.rate).Value();
    // The multiplexer takes the first picture out of the buffer a frame
    // after its run-in of 80 ms for DVD: a first picture larger than what
    // arrives by then arrives too late.
    m.initial = std::min(m.size, bitsPerSecond * 0.08 + m.bitsPerPicture);
    return m;
}

namespace {

// The rate control starts a picture's worth below the buffer's run-in, so
// that the check of the written stream has that margin.
long long RateControlOccupancy(const QuencSettings& s, const framesrv::VideoFormat& video) {
    const BufferModel m = DvdBufferModel(s, video);
    return static_cast<long long>(m.initial - m.bitsPerPicture);
}

}  // namespace

std::vector<std::string> EncoderArguments(const QuencSettings& s, const framesrv::VideoFormat& video, int pass,
                                          const std::string& passLog, bool wholeQuantiserRange) {
    const framesrv::Rational rate = s.frameRate.value_or(video.rate);
    const bool ntsc = rate.Value() > 26;
    // DVD-Video: a group of pictures is at most 15 frames at 25 frames per
    // second and 18 at 29.97; the video rate at most 9.8 Mbit/s.
    const int maxGop = ntsc ? 18 : 15;
    const int gop = std::clamp(s.gopSize, 1, maxGop);
    const int maxKbps = MaxKbpsOf(s);
    const int average = std::min(s.averageKbps, maxKbps);
    std::vector<std::string> a = {"-an", "-sn", "-c:v", "mpeg2video", "-pix_fmt", "yuv420p", "-r", rate.Text()};
    a.insert(a.end(), {"-b:v", std::to_string(average) + "k", "-maxrate", std::to_string(maxKbps) + "k", "-bufsize",
                       std::to_string(DvdBufferBits), "-rc_init_occupancy", std::to_string(RateControlOccupancy(s, video))});
    // The quantiser's whole range for pictures that break the buffer
    // otherwise: the non-linear scale reaches 88 where the linear one stops
    // at 62 (ffmpeg takes its codes up to 28). Only then: ffmpeg's rate
    // control, rate-distortion decision and trellis all reckon with the
    // linear scale, and lose 0.4 to 1.7 dB on ordinary pictures with the
    // other.
    if (wholeQuantiserRange) a.insert(a.end(), {"-non_linear_quant", "1", "-qmax", "28"});
    // The one pass's rate control corrects its course once the stream is
    // this far (bits) from the average: ffmpeg's 4 Mbit lets a short or
    // uneven movie end a fifth or more above it.
    a.insert(a.end(), {"-bt", std::to_string(std::max(1, average / 5)) + "k"});
    // A variable-rate DVD stream has no minimum rate for the decoder's
    // buffer, and ffmpeg's rate control, holding one, misjudges the
    // non-linear scale and ends a third above the average on hard pictures:
    // the minimum is left to the stuffing that brings the stream up to its
    // average.
    if (s.constantRate) a.insert(a.end(), {"-minrate", std::to_string(average) + "k"});
    a.insert(a.end(), {"-g", std::to_string(gop), "-bf", std::to_string(std::clamp(s.maxBFrames, 0, gop - 1)), "-dc",
                       std::to_string(std::clamp(s.dcPrecision, 8, 10))});
    // ffmpeg cannot detect scene changes inside closed groups of pictures.
    if (!s.sceneDetection || s.closedGop) a.insert(a.end(), {"-sc_threshold", "1000000000"});
    // The first of several passes only measures the pictures for the plan of
    // the passes after it. Its trellis took half of the quality mode's time,
    // and the streams came out as good without it or a little better (only
    // on near noise does the plan give up sooner, and the one pass that
    // rescues it takes over). Its macroblock decision stays that of the
    // passes after it: with another one the plan misjudges their pictures,
    // and a slide's quantiser climbs towards its end.
    const bool planOnly = pass == 1;
    const bool trellis = s.trellis && !planOnly;
    a.insert(a.end(), {"-mbd", s.highQuality ? "rd" : "simple", "-trellis", trellis ? "1" : "0"});
    std::string flags;
    if (s.interlaced) {
        flags += "+ilme+ildct";
        const bool top = s.topFirst.value_or(video.fieldOrder != framesrv::FieldOrder::BottomFirst);
        a.insert(a.end(), {"-top", top ? "1" : "0"});
    }
    // Interlaced pictures are scanned in the alternate order, as DVD encoders do.
    if (s.interlaced || s.alternateScan) a.insert(a.end(), {"-alternate_scan", "1"});
    if (s.closedGop) flags += "+cgop";
    if (!flags.empty()) a.insert(a.end(), {"-flags", flags});
    a.insert(a.end(), {"-aspect", s.aspect});
    // The frames asked for, counted from 0, the last one included (the
    // caller drops the frames before the first).
    if (s.lastFrame >= 0)
        a.insert(a.end(), {"-frames:v", std::to_string(std::max(0LL, s.lastFrame - s.firstFrame + 1))});
    if (pass != 0) a.insert(a.end(), {"-pass", std::to_string(pass), "-passlogfile", passLog});
    if (pass == 1 || pass == 3) a.insert(a.end(), {"-f", "null", "-"});
    else a.insert(a.end(), {"-f", "mpeg2video", "-y", s.output});
    return a;
}

}  // namespace kivo::quenc
