#pragma once
// The clips the script and stand-in tests run on, made by ffmpeg at test time
// (a few seconds each; 720 wide where the size matters, small otherwise), and
// the scripts written the way the system writes them (CR LF lines).
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kivo::test {

// Softened testsrc2 (its one-pixel lines look combed otherwise), MPEG-4 in AVI.
inline std::string AviClip(const std::string& name, const std::string& size, const std::string& rate, double seconds,
                           const std::string& extraFilter = "") {
    std::string filter = "gblur=sigma=1";
    if (!extraFilter.empty()) filter += "," + extraFilter;
    return MakeClip(
        name, {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds),
               "-vf", filter, "-c:v", "mpeg4", "-q:v", "3", "-g", "25", "-an"});
}

// 25 frames per second, 720 x 576, 3 s: 75 frames.
inline std::string PalAvi() { return AviClip("script_pal25.avi", "720x576", "25", 3); }
// 23.976 frames per second, 720 x 576, 3 s: 72 frames.
inline std::string FilmAvi() { return AviClip("script_film.avi", "720x576", "24000/1001", 3); }
// 29.97 frames per second, 720 x 480, 3 s: 90 frames.
inline std::string NtscAvi() { return AviClip("script_ntsc.avi", "720x480", "30000/1001", 3); }
// 23.976 telecined to 29.97 with the 3:2 pattern, 720 x 480: 90 frames. The
// AVI's stream does not say which field comes first.
inline std::string TelecinedAvi(bool topFirst = true) {
    return MakeClip(topFirst ? "script_telecined.avi" : "script_telecined_bff.avi",
                    {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=24000/1001:duration=3", "-vf",
                     std::string("gblur=sigma=1,telecine=pattern=23:first_field=") + (topFirst ? "top" : "bottom"),
                     "-c:v", "mpeg4", "-q:v", "3", "-g", "30", "-an"});
}
// 25 interlaced frames per second from 50p, top field first, 720 x 576: 75 frames.
inline std::string InterlacedAvi() {
    return MakeClip("script_interlaced_tff.avi",
                    {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=3", "-vf", "interlace=scan=tff",
                     "-c:v", "mpeg4", "-q:v", "3", "-g", "25", "-an"});
}
// Square pixels 16:9 (1024 x 576) and 2.35:1 (720 x 304), 2 s at 25.
inline std::string WideAvi() { return AviClip("script_wide169.avi", "1024x576", "25", 2); }
inline std::string ScopeAvi() { return AviClip("script_wide235.avi", "720x304", "25", 2); }
// Frames alternately black and white at 29.97, small: a blend of two makes grey.
inline std::string FlashingAvi() {
    return MakeClip("script_flashing.avi",
                    {"-f", "lavfi", "-i", "color=c=black:size=352x288:rate=30000/1001:duration=3", "-vf",
                     "geq=lum='if(mod(N,2),235,16)':cb=128:cr=128", "-c:v", "mpeg4", "-q:v", "2", "-g", "30", "-an"});
}
// A still picture under moving grain, small.
inline std::string NoisyAvi() {
    return MakeClip("script_noisy.avi", {"-f", "lavfi", "-i", "color=c=gray:size=352x288:rate=25:duration=2", "-vf",
                                         "noise=alls=12:allf=t", "-c:v", "mpeg4", "-q:v", "1", "-g", "25", "-an"});
}
// WMV at 25, small, 2 s.
inline std::string WmvClip() {
    return MakeClip("script_clip.wmv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "wmv2",
                                        "-q:v", "4", "-an"});
}
// An interlaced MPEG-2 program stream, top field first, flagged 16:9, 720 x 576, 3 s.
inline std::string InterlacedMpeg() {
    return MakeClip("script_interlaced_169.mpg", {"-f",      "lavfi",
                                                  "-i",      "testsrc2=size=720x576:rate=50:duration=3",
                                                  "-vf",     "gblur=sigma=1,interlace=scan=tff",
                                                  "-c:v",    "mpeg2video",
                                                  "-b:v",    "6000k",
                                                  "-flags",  "+ildct+ilme",
                                                  "-top",    "1",
                                                  "-g",      "12",
                                                  "-aspect", "16:9",
                                                  "-f",      "vob",
                                                  "-an"});
}

// The tones of the six-channel clips, by ffmpeg's channel name. The LFE
// channel of AC3 carries nothing above about 120 Hz.
struct ChannelTone {
    const char* channel;
    double hz;
};
inline const std::vector<ChannelTone>& SixTones() {
    static const std::vector<ChannelTone> tones = {{"FL", 440}, {"FR", 550}, {"FC", 660},
                                                   {"LFE", 60}, {"SL", 880}, {"SR", 990}};
    return tones;
}

// One tone a channel (of SixTones, by the layout's channel names), in
// ffmpeg's `layout`: `codec` makes the file (an AC3 stream, a WAV file, the
// sound of an AVI beside a small picture).
inline std::string ToneClip(const std::string& name, const std::string& layout,
                            const std::vector<std::string>& channels, const std::vector<std::string>& codec,
                            bool withVideo = false) {
    std::vector<std::string> args;
    if (withVideo) args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3"};
    const int first = withVideo ? 1 : 0;
    std::string join, map;
    for (size_t i = 0; i < channels.size(); ++i) {
        double hz = 0;
        for (const ChannelTone& t : SixTones())
            if (channels[i] == t.channel) hz = t.hz;
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(hz) + ":duration=3:sample_rate=48000"});
        join += "[" + std::to_string(first + static_cast<int>(i)) + "]";
        map += (i ? "|" : "") + std::to_string(i) + ".0-" + channels[i];
    }
    join += "join=inputs=" + std::to_string(channels.size()) + ":channel_layout=" + layout + ":map=" + map + "[a]";
    args.insert(args.end(), {"-filter_complex", join, "-map", "[a]"});
    if (withVideo) args.insert(args.end(), {"-map", "0:v", "-c:v", "mpeg4", "-q:v", "5"});
    args.insert(args.end(), codec.begin(), codec.end());
    return MakeClip(name, args);
}

// Six tones in the 5.1(side) layout.
inline std::string SixToneClip(const std::string& name, const std::vector<std::string>& codec, bool withVideo = false) {
    return ToneClip(name, "5.1(side)", {"FL", "FR", "FC", "LFE", "SL", "SR"}, codec, withVideo);
}

// A stereo tone (left 440 Hz, right 550 Hz) at `db` below full scale.
inline std::string StereoToneClip(const std::string& name, int sampleRate, double db,
                                  const std::vector<std::string>& codec) {
    std::vector<std::string> args = {
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=440:duration=3:sample_rate=" + std::to_string(sampleRate),
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=550:duration=3:sample_rate=" + std::to_string(sampleRate),
        "-filter_complex",
        "[0][1]join=inputs=2:channel_layout=stereo,volume=" + std::to_string(db + 18) + "dB[a]",
        "-map",
        "[a]"};
    args.insert(args.end(), codec.begin(), codec.end());
    return MakeClip(name, args);
}

// The script's text as the system writes it: CR LF after every line.
inline std::string ScriptText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// The four header lines of the video and audio scripts.
inline std::vector<std::string> ScriptHeader(bool video) {
    return {
        "###############################################",
        video ? "###### KIVO script for VIDEO transcoding ######" : "###### KIVO script for AUDIO transcoding ######",
        "## All the correct codecs must be installed ###", "###############################################"};
}

}  // namespace kivo::test
