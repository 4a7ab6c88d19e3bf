// Frame server: the video sources and filters of the scripts, as ffmpeg
// filters.
#include "framesrv/burnt_subtitles.h"
#include "framesrv/d2v_project.h"
#include "framesrv/script_clip.h"
#include "platform/paths.h"
#include "platform/text_case.h"
#include "platform/text_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace kivo::framesrv::detail {

namespace {

// The largest width or height a line may make of a picture.
constexpr int kMaxPictureSide = 8192;

int EvenBelow(double value) { return static_cast<int>(std::floor(value / 2.0)) * 2; }
int EvenNearest(double value) { return static_cast<int>(std::lround(value / 2.0)) * 2; }

VideoTrack& VideoOf(Clip& clip, const CallArgs& args) {
    if (!clip.video) throw LineError(args.Function() + ": the clip has no picture");
    return *clip.video;
}

// Timestamps counted again from the frame number at the track's rate. The
// field filters take a frame's length from its neighbours and give the last
// one of a blended clip a timestamp from before its predecessor, which the
// encoder refuses; the script language counts frames anyway.
void Renumber(VideoTrack& v) {
    v.filters.push_back("settb=expr=" + std::to_string(v.rate.den) + "/" + std::to_string(v.rate.num));
    v.filters.push_back("setpts=N");
}

// Frames taken one after another at the given rate, whatever their
// timestamps say: the script language counts frames, not time.
void Retime(VideoTrack& v, Rational rate) {
    v.rate = rate;
    Renumber(v);
    v.filters.push_back("fps=fps=" + rate.Text());
}

VideoTrack SourceVideo(int input, const VideoStreamInfo& info) {
    VideoTrack v;
    v.input = input;
    v.width = info.width;
    v.height = info.height;
    v.rate = info.rate.num > 0 ? info.rate : Rational{25, 1};
    v.pixelFormat = info.pixelFormat;
    const double sar = info.sampleAspect.num > 0 ? info.sampleAspect.Value() : 1.0;
    v.contentAspect = info.height > 0 ? info.width * sar / info.height : 4.0 / 3.0;
    // A stream that does not say is split bottom field first, the script
    // language's own default.
    v.topFirst = info.fieldOrder == FieldOrder::TopFirst;
    v.fieldOrder = info.fieldOrder == FieldOrder::TopFirst || info.fieldOrder == FieldOrder::BottomFirst
                       ? info.fieldOrder
                       : FieldOrder::Progressive;
    v.frames = info.frames;
    return v;
}

// The picture served from its first frame, at 0: the sound served apart
// from it is placed against that frame (the audio script's source moves it
// by the gap between the two in the movie, the multiplexer by the gap of a
// copied track). A first frame's own time would come on top of that: a rate
// conversion by timestamps keeps it, and the encoder's frame clock fills it
// with copies of the first picture. That time is the movie's start gap (an
// AVI picture stream that starts at a later frame), and for pictures stored
// out of showing order (B-frames) also the pictures the decoder holds back,
// whose delay it stamps on every picture.
void FromFirstFrame(VideoTrack& v) { v.filters.push_back("setpts=PTS-STARTPTS"); }

// avisource(filename, audio=true): the AVI's frames as its index counts
// them; a dropped (empty) frame repeats the one before, as the AVI source
// of the script language does.
Value AviSource(Context& c, CallArgs& args) {
    std::string path = args.String("filename");
    const bool audio = args.Bool("audio", true);
    args.Done();
    const SourceInfo info = ProbeSourceFile(c, args.Function(), path);
    if (!info.video.present) throw LineError(args.Function() + ": \"" + path + "\" holds no picture");
    const int input = c.AddInput({{}, path});
    Clip clip;
    clip.video = SourceVideo(input, info.video);
    FromFirstFrame(*clip.video);
    clip.video->filters.push_back("fps=fps=" + clip.video->rate.Text());
    if (audio && info.audio.present) {
        clip.audio = SourceAudio(input, info.audio, true);
        ServeSoundByTimestamps(*clip.audio, path);
    }
    return clip;
}

// directshowsource(filename, fps=, convertfps=false, audio=true, video=true):
// with convertfps the frames are converted to the rate by their timestamps
// (repeated or dropped), with fps alone the frames are only retimed.
Value DirectShowSource(Context& c, CallArgs& args) {
    std::string path = args.String("filename");
    const std::optional<double> fps = args.OptionalNumber("fps");
    const bool convert = args.Bool("convertfps", false);
    const bool audio = args.Bool("audio", true);
    const bool video = args.Bool("video", true);
    args.Done();
    if (fps && *fps <= 0) throw LineError(args.Function() + ": the frame rate must be above 0");
    if (!audio && !video) throw LineError(args.Function() + ": neither picture nor sound asked for");
    const SourceInfo info = ProbeSourceFile(c, args.Function(), path);
    if (video && !info.video.present) throw LineError(args.Function() + ": \"" + path + "\" holds no picture");
    if (!video && !info.audio.present) throw LineError(args.Function() + ": \"" + path + "\" holds no sound");
    const int input = c.AddInput({{}, path});
    Clip clip;
    if (video) {
        VideoTrack v = SourceVideo(input, info.video);
        FromFirstFrame(v);
        if (fps && !convert) {
            Retime(v, RateOfDecimal(*fps));
        } else {
            if (fps) v.frames = v.frames / v.rate.Value() * RateOfDecimal(*fps).Value();
            v.rate = fps ? RateOfDecimal(*fps) : v.rate;
            v.filters.push_back("fps=fps=" + v.rate.Text());
        }
        clip.video = v;
    }
    if (audio && info.audio.present) {
        clip.audio = SourceAudio(input, info.audio, true);
        ServeSoundByTimestamps(*clip.audio, path);
        // The sound alone (the audio script) goes to the disc beside the
        // picture the video script serves from its first frame: it keeps its
        // place against that frame, as in the movie.
        double picture = 0, sound = 0;
        if (!video && info.video.present && FirstPictureAndSoundTimes(path, picture, sound))
            StartSoundAt(*clip.audio, sound - picture);
    }
    return clip;
}

double AspectOfText(const std::string& text, int width, int height) {
    if (text == "16:9") return 16.0 / 9.0;
    if (text == "2.21:1") return 2.21;
    if (text == "1:1") return height > 0 ? static_cast<double>(width) / height : 4.0 / 3.0;
    return 4.0 / 3.0;
}

// mpeg2source(d2v): the MPEG movie our indexer listed, its pulldown honoured
// as the project file's field operation says.
Value Mpeg2Source(Context& c, CallArgs& args) {
    const std::string d2vPath = c.Resolve(args.String("d2v"));
    args.Done();
    std::string text;
    if (!ReadTextFile(d2vPath, text)) throw LineError(args.Function() + ": cannot open \"" + d2vPath + "\"");
    D2vProject project;
    std::string error;
    if (!ParseD2v(text, project, error)) throw LineError(args.Function() + ": \"" + d2vPath + "\": " + error);
    if (project.files.size() != 1)
        throw LineError(args.Function() + ": \"" + d2vPath + "\" lists more than one source file");
    std::string source = project.files[0];
    const SourceInfo info = ProbeSourceFile(c, args.Function(), source);
    if (!info.video.present) throw LineError(args.Function() + ": \"" + source + "\" holds no picture");
    const int input = c.AddInput({{}, source});
    Clip clip;
    VideoTrack v = SourceVideo(input, info.video);
    if (project.width > 0 && project.height > 0) {
        v.width = project.width;
        v.height = project.height;
    }
    v.contentAspect = AspectOfText(project.aspectRatio, v.width, v.height);
    v.topFirst = project.fieldOrder == "TFF";
    v.fieldOrder = project.fieldOrder == "TFF"   ? FieldOrder::TopFirst
                   : project.fieldOrder == "BFF" ? FieldOrder::BottomFirst
                                                 : FieldOrder::Progressive;
    if (project.fieldOperation == 0 && project.repeatedFields > 0) v.filters.push_back("repeatfields");
    Retime(v, project.DeliveredRate());
    v.frames = static_cast<double>(project.DeliveredFrames());
    clip.video = v;
    return clip;
}

Value ConvertToYuy2(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    args.Bool("interlaced", false);
    args.Done();
    // Kept as a wish until the script ends or asks for YV12 again: a round
    // trip through 4:2:2 would only blur the colour of a 4:2:0 movie.
    VideoOf(clip, args).wantYuy2 = true;
    return clip;
}

Value ConvertToYv12(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    const bool interlaced = args.Bool("interlaced", false);
    args.Done();
    VideoTrack& v = VideoOf(clip, args);
    v.wantYuy2 = false;
    if (v.pixelFormat != "yuv420p") {
        if (interlaced && !v.separated) v.filters.push_back("scale=interl=1");
        v.filters.push_back("format=pix_fmts=yuv420p");
        v.pixelFormat = "yuv420p";
    }
    return clip;
}

// assumeFPS(fps) or assumeFPS(numerator, denominator): the same frames at
// another rate, none dropped or added.
Value AssumeFps(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    Rational rate;
    const double first = args.Number("fps");
    const long long den = args.Integer("den", 0);
    args.Bool("sync_audio", false);
    args.Done();
    if (den > 0) {
        if (first <= 0 || std::floor(first) != first)
            throw LineError(args.Function() + ": the numerator must be whole");
        if (first >= kRateTermLimit) throw LineError(args.Function() + ": the frame rate is out of range");
        rate = {static_cast<long long>(first), den};
    } else {
        rate = RateOfDecimal(first);
    }
    if (rate.num <= 0) throw LineError(args.Function() + ": the frame rate must be above 0");
    Retime(VideoOf(clip, args), rate);
    return clip;
}

// convertFPS(fps): the frame rate changed by blending neighbouring frames.
Value ConvertFps(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    const Rational rate = RateOfDecimal(args.Number("fps"));
    args.Done();
    if (rate.num <= 0) throw LineError(args.Function() + ": the frame rate must be above 0");
    VideoTrack& v = VideoOf(clip, args);
    v.filters.push_back("framerate=fps=" + rate.Text());
    v.frames = v.frames * rate.Value() / v.rate.Value();
    v.rate = rate;
    return clip;
}

// Telecide: field matching. Whatever order the script passes, the fields
// are matched in the movie's own field order, so that a telecined movie of
// either order is matched right; post=0 leaves combed frames as they are.
// Where the frames carry their order (MPEG) the matcher reads it from them;
// where the stream does not say (an AVI's MPEG-4 frames look progressive,
// which the matcher would take for top field first), the pictures show it.
Value Telecide(Context& c, CallArgs& args) {
    Clip clip = args.TakeClip();
    args.Integer("order", 0);
    args.Integer("guide", 0);
    args.Integer("post", 0);
    args.Done();
    VideoTrack& v = VideoOf(clip, args);
    std::string order = "auto";
    if (v.fieldOrder != FieldOrder::TopFirst && v.fieldOrder != FieldOrder::BottomFirst) {
        const FieldOrder shown = c.MeasureFieldOrder(v);
        if (shown == FieldOrder::TopFirst) order = "tff";
        else if (shown == FieldOrder::BottomFirst) order = "bff";
    }
    v.filters.push_back("fieldmatch=order=" + order);
    return clip;
}

// Decimate: drops the one duplicate frame of each cycle.
Value Decimate(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    const long long cycle = args.Integer("cycle", 5);
    args.Integer("mode", 0);
    args.Integer("quality", 2);
    args.Done();
    if (cycle < 2 || cycle > 25) throw LineError(args.Function() + ": cycle must be from 2 to 25");
    VideoTrack& v = VideoOf(clip, args);
    v.filters.push_back("decimate=cycle=" + std::to_string(cycle));
    v.rate = ScaledRate(v.rate, cycle - 1, cycle);
    v.frames = v.frames * static_cast<double>(cycle - 1) / static_cast<double>(cycle);
    return clip;
}

Value SeparateFields(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    args.Done();
    VideoTrack& v = VideoOf(clip, args);
    if (v.separated) throw LineError(args.Function() + ": the frames are fields already");
    v.filters.push_back(std::string("setfield=mode=") + (v.topFirst ? "tff" : "bff"));
    v.filters.push_back("separatefields");
    v.height /= 2;
    v.rate = ScaledRate(v.rate, 2, 1);
    Renumber(v);
    v.frames *= 2;
    v.separated = true;
    v.fieldOrder = FieldOrder::Progressive;
    return clip;
}

Value Weave(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    args.Done();
    VideoTrack& v = VideoOf(clip, args);
    // Each call doubles the height, also of a clip whose frames are no fields.
    if (v.height > kMaxPictureSide / 2)
        throw LineError(args.Function() + ": the woven picture would be higher than " +
                        std::to_string(kMaxPictureSide) + " lines");
    v.filters.push_back(std::string("weave=first_field=") + (v.topFirst ? "top" : "bottom"));
    v.height *= 2;
    v.rate = ScaledRate(v.rate, 1, 2);
    Renumber(v);
    v.frames /= 2;
    v.separated = false;
    v.fieldOrder = v.topFirst ? FieldOrder::TopFirst : FieldOrder::BottomFirst;
    return clip;
}

// undot: every pixel clipped to the range of its eight neighbours, which
// removes single-pixel noise and nothing else.
Value UnDot(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    args.Done();
    VideoOf(clip, args).filters.push_back("removegrain=m0=1:m1=1:m2=1");
    return clip;
}

// Convolution3d(matrix, ythresh, cthresh, t_ythresh, t_cthresh, influence,
// debug): a light spatial and temporal denoise whose strengths follow the
// four thresholds.
Value Convolution3d(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    args.Integer("matrix", 0);
    const double ythresh = args.Number("ythresh", 3);
    const double cthresh = args.Number("cthresh", 4);
    const double tythresh = args.Number("t_ythresh", 3);
    const double tcthresh = args.Number("t_cthresh", 4);
    args.Number("influence", 3);
    args.Number("debug", 0);
    args.Done();
    if (ythresh < 0 || cthresh < 0 || tythresh < 0 || tcthresh < 0)
        throw LineError(args.Function() + ": thresholds cannot be negative");
    VideoOf(clip, args)
        .filters.push_back("hqdn3d=luma_spatial=" + OptionNumber(ythresh / 4) +
                           ":chroma_spatial=" + OptionNumber(cthresh / 4) + ":luma_tmp=" + OptionNumber(tythresh / 3) +
                           ":chroma_tmp=" + OptionNumber(tcthresh / 3));
    return clip;
}

std::string ScaleFilter(const std::string& resizer, int width, int height, const std::string& function) {
    const std::string size = "scale=w=" + std::to_string(width) + ":h=" + std::to_string(height);
    // The script language's bicubic is b = c = 1/3; its Lanczos has 3 taps.
    if (SameTextNoCase(resizer, "BicubicResize")) return size + ":flags=bicubic:param0=0.333333:param1=0.333333";
    if (SameTextNoCase(resizer, "LanczosResize")) return size + ":flags=lanczos:param0=3";
    throw LineError(function + ": unknown resizer \"" + resizer + "\"");
}

void CheckSize(long long width, long long height, const std::string& function) {
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide || width % 2 || height % 2)
        throw LineError(function + ": " + std::to_string(width) + "x" + std::to_string(height) +
                        " is not a picture size (even numbers above 0)");
}

Value Resize(CallArgs& args, const char* resizer) {
    Clip clip = args.TakeClip();
    const long long width = args.Integer("target_width");
    const long long height = args.Integer("target_height");
    args.Done();
    CheckSize(width, height, args.Function());
    VideoTrack& v = VideoOf(clip, args);
    v.filters.push_back(ScaleFilter(resizer, static_cast<int>(width), static_cast<int>(height), args.Function()));
    v.width = static_cast<int>(width);
    v.height = static_cast<int>(height);
    return clip;
}

double OutputAspect(bool wide) { return wide ? 16.0 / 9.0 : 4.0 / 3.0; }

// The height of the band a picture of `aspect` fills at full width in a
// frame of `height` lines shown at `frameAspect`; the full height when it
// is not wider than the frame.
int BandHeight(double aspect, double frameAspect, int height) {
    if (aspect <= frameAspect * 1.01) return height;
    return std::max(2, std::min(height, EvenNearest(height * frameAspect / aspect)));
}

bool WideFlag(const Value& v) {
    if (const auto* i = std::get_if<long long>(&v)) return *i != 0;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* d = std::get_if<double>(&v)) return *d != 0;
    return false;
}

// DivxResize(width, height, 0, resizer, widescreen): the picture resized
// with the named resizer to the output width, keeping its aspect in a frame
// shown at 16:9 (widescreen) or 4:3: a wider picture gets fewer lines, which
// DivxBorders makes up with black.
Value DivxResize(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    const long long width = args.Integer("width");
    const long long height = args.Integer("height");
    args.Integer("mode", 0);
    const std::string resizer = args.String("resizer");
    const std::optional<Value> wide = args.Any("widescreen");
    args.Done();
    CheckSize(width, height, args.Function());
    VideoTrack& v = VideoOf(clip, args);
    const int band = BandHeight(v.contentAspect, OutputAspect(wide && WideFlag(*wide)), static_cast<int>(height));
    v.filters.push_back(ScaleFilter(resizer, static_cast<int>(width), band, args.Function()));
    v.width = static_cast<int>(width);
    v.height = band;
    return clip;
}

// DivxBorders(height, 0): black borders above and below to the output
// height. A picture wider than the output's aspect (WIDESCREEN) that was not
// fitted by DivxResize (a movie already at the output size) is first brought
// to its band, so that the borders the run announces are really there.
Value DivxBorders(Context& c, CallArgs& args) {
    Clip clip = args.TakeClip();
    const long long height = args.Integer("height");
    args.Integer("mode", 0);
    args.Done();
    VideoTrack& v = VideoOf(clip, args);
    if (height <= 0 || height % 2 || height > kMaxPictureSide)
        throw LineError(args.Function() + ": " + std::to_string(height) + " is not a picture height");
    const int h = static_cast<int>(height);
    const Value* wide = c.Variable("WIDESCREEN");
    const int band = BandHeight(v.contentAspect, OutputAspect(wide && WideFlag(*wide)), h);
    if (v.height > band + 1) {
        v.filters.push_back(ScaleFilter("BicubicResize", v.width, band, args.Function()));
        v.height = band;
    }
    if (v.height > h) throw LineError(args.Function() + ": the picture is higher than " + std::to_string(h) + " lines");
    if (v.height < h) {
        const int top = EvenBelow((h - v.height) / 2.0);
        v.filters.push_back("pad=w=iw:h=" + std::to_string(h) + ":x=0:y=" + std::to_string(top) + ":color=black");
        v.height = h;
    }
    return clip;
}

// textsub(file): the SRT burnt into the picture with the Default style of
// the style file beside it (file + ".style"). The text is read as UTF-8 when
// it is valid UTF-8, else in the code page of the style's character set (or
// of the charset argument).
Value TextSub(Context& c, CallArgs& args) {
    Clip clip = args.TakeClip();
    const std::string path = c.Resolve(args.String("file"));
    const long long charset = args.Integer("charset", -1);
    args.Number("fps", -1);
    args.Done();
    VideoTrack& v = VideoOf(clip, args);
    std::string srt, style;
    if (!ReadTextFile(path, srt)) throw LineError(args.Function() + ": cannot open \"" + path + "\"");
    const bool haveStyle = ReadTextFile(ResolveNoCase(path + ".style"), style);
    const int styleCharset = haveStyle ? StyleCharset(style) : -1;
    const int chosen = charset >= 0 ? static_cast<int>(charset) : styleCharset;
    const std::string utf8 = SubtitleTextToUtf8(srt, chosen < 0 ? 0 : chosen);
    const int height = v.separated ? v.height * 2 : v.height;
    const std::string ssa = SsaFromSrt(utf8, haveStyle ? style : std::string(), v.width, height);
    const std::string file = c.TempPath() + "subtitles" + std::to_string(v.filters.size()) + ".ssa";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << ssa;
    out.close();
    if (!out) throw LineError(args.Function() + ": cannot write \"" + file + "\"");
    v.filters.push_back("ass=filename=" + file);
    return clip;
}

Value MonitorFilter(Context&, CallArgs& args) {
    Clip clip = args.TakeClip();
    args.Done();
    return clip;
}

}  // namespace

Clip FadeVideo(Context& context, Clip clip, bool in, long long frames) {
    if (!clip.video) return clip;
    VideoTrack& v = *clip.video;
    if (in) {
        v.filters.push_back("fade=t=in:s=0:n=" + std::to_string(frames));
    } else {
        // ffmpeg fades out from a frame number: the clip's length comes
        // from running the graph so far. Its fade leaves the frame at its
        // start untouched and reaches black `frames` frames later, which is
        // to be the clip's last frame, as the script language's fade ends.
        const long long count = context.CountFrames(v);
        v.filters.push_back("fade=t=out:s=" + std::to_string(std::max(0LL, count - 1 - frames)) +
                            ":n=" + std::to_string(frames));
        v.frames = static_cast<double>(count);
    }
    return clip;
}

void AddVideoFunctions(std::map<std::string, Function>& table) {
    table["AVISOURCE"] = AviSource;
    table["DIRECTSHOWSOURCE"] = DirectShowSource;
    table["MPEG2SOURCE"] = Mpeg2Source;
    table["CONVERTTOYUY2"] = ConvertToYuy2;
    table["CONVERTTOYV12"] = ConvertToYv12;
    table["ASSUMEFPS"] = AssumeFps;
    table["CONVERTFPS"] = ConvertFps;
    table["TELECIDE"] = Telecide;
    table["DECIMATE"] = Decimate;
    table["SEPARATEFIELDS"] = SeparateFields;
    table["WEAVE"] = Weave;
    table["UNDOT"] = UnDot;
    table["CONVOLUTION3D"] = Convolution3d;
    table["BICUBICRESIZE"] = [](Context&, CallArgs& a) { return Resize(a, "BicubicResize"); };
    table["LANCZOSRESIZE"] = [](Context&, CallArgs& a) { return Resize(a, "LanczosResize"); };
    table["DIVXRESIZE"] = DivxResize;
    table["DIVXBORDERS"] = DivxBorders;
    table["TEXTSUB"] = TextSub;
    table["MONITORFILTER"] = MonitorFilter;
}

}  // namespace kivo::framesrv::detail
