#pragma once
// The field-structure clips the scan tests judge, made by ffmpeg at test
// time: 720 x 576, a few seconds each. testsrc2's one-pixel lines look combed
// to any comb detector, so progressive sources get a slight blur first.
#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kivo::test {

// 25 frames per second progressive (150 frames).
inline std::string Progressive25Clip() {
    return MakeClip("field_progressive25.avi",
                    {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=6", "-vf", "gblur=sigma=1",
                     "-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-an"});
}

// 25 frames per second progressive WMV with sound, as a camera's home movie
// comes: its pictures start after the sound (100 frames).
inline std::string ProgressiveWmvWithSoundClip() {
    return MakeClip("field_progressive25_sound.wmv",
                    {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=4", "-f", "lavfi", "-i",
                     "sine=duration=4", "-vf", "gblur=sigma=1", "-c:v", "wmv2", "-b:v", "4000k", "-c:a", "wmav2"});
}

// 25 interlaced frames per second from 50p, top or bottom field first (150 frames).
inline std::string InterlacedClip(bool topFieldFirst) {
    const std::string scan = topFieldFirst ? "tff" : "bff";
    return MakeClip("field_interlaced_" + scan + ".avi",
                    {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=6", "-vf",
                     "interlace=scan=" + scan, "-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-an"});
}

// The top-field-first clip as an interlaced MPEG-2 program stream, the way
// DVD material comes (150 frames); `muxOptions` shift its timestamps.
inline std::string InterlacedMpegClip(const std::string& name = "field_interlaced_tff.mpg",
                                      const std::vector<std::string>& muxOptions = {}) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=6", "-vf",
                                     "interlace=scan=tff", "-c:v", "mpeg2video", "-b:v", "8000k", "-flags",
                                     "+ildct+ilme", "-top", "1", "-g", "12"};
    args.insert(args.end(), muxOptions.begin(), muxOptions.end());
    args.insert(args.end(), {"-f", "vob", "-an"});
    return MakeClip(name, args);
}

// That clip joined byte by byte to a copy whose timestamps lie ten minutes
// on, as a capture with a break has them (300 frames).
inline std::string InterlacedMpegClipWithABreak() {
    const std::string later = InterlacedMpegClip("field_interlaced_tff_600.mpg", {"-output_ts_offset", "600"});
    return MakeDerivedClip("field_interlaced_tff_break.mpg", {InterlacedMpegClip(), later},
                           [](const std::vector<std::string>& bytes) { return bytes[0] + bytes[1]; });
}

// 29.97 telecined from 23.976 with the 3:2 pattern (180 frames).
inline std::string TelecinedClip() {
    return MakeClip("field_telecined.avi",
                    {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=24000/1001:duration=6", "-vf",
                     "gblur=sigma=1,telecine=pattern=23", "-c:v", "mpeg4", "-q:v", "2", "-g", "30", "-an"});
}

// A still of fine detail (the edge of a fractal, 1440 x 1152) shown at `rate`
// pictures a second: film-like material for the pans and zooms below.
inline std::string DetailedStillGraph(const std::string& rate) {
    return "mandelbrot=size=1440x1152:rate=" + rate +
           ":maxiter=400:start_scale=0.02:start_x=-0.743643887037151:start_y=0.131825904205330:inner=period,"
           "trim=end_frame=1,loop=loop=-1:size=1,settb=1/(" + rate + "),setpts=N";
}

// That still panned in a `width` x `height` window under film grain; `fields`
// (an interlace or telecine filter, or "null") makes the movie's frames of
// the pictures. 4 seconds.
inline std::string GrainyPanClip(const std::string& name, const std::string& rate, int width, int height,
                                 const std::string& fields, const std::vector<std::string>& codec) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     DetailedStillGraph(rate) + ",crop=w=" + w + ":h=" + h + ":x='(iw-" + w +
                                         ")/2*(1+sin(t/2))':y='(ih-" + h +
                                         ")/2*(1+cos(t/3))',gblur=sigma=0.8,noise=alls=14:allf=t+u," + fields,
                                     "-t", "4"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back("-an");
    return MakeClip(name, args);
}

// A slow zoom into the still at 25 progressive frames a second (100 frames).
inline std::string SlowZoomClip(const std::string& name, const std::vector<std::string>& codec) {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     DetailedStillGraph("25") +
                                         ",zoompan=z='1+0.004*on':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:"
                                         "s=720x576:fps=25,gblur=sigma=0.6",
                                     "-t", "4"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back("-an");
    return MakeClip(name, args);
}

// A 25p AVI as a capture program leaves it when it writes to a stream, or is
// stopped before it finishes the file: no frame counts in its headers, sizes
// of "unknown", no index (100 frames).
inline std::string HeaderlessCaptureClip() {
    const std::string avi =
        MakeClip("field_capture_source.avi", {"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=4", "-vf",
                                              "gblur=sigma=1", "-c:v", "mpeg4", "-an"});
    return MakeDerivedClip("field_capture_headerless.avi", {avi}, [](const std::vector<std::string>& bytes) {
        std::string file = bytes[0];
        const auto put32 = [&file](size_t at, uint32_t value) {
            for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        file = file.substr(0, file.rfind("idx1"));
        put32(4, 0xFFFFFFFFu);                      // RIFF size
        put32(48, 0);                               // the main header's total frames
        put32(file.find("strh") + 8 + 32, 0);       // the video stream's length
        put32(file.find("movi") - 4, 0xFFFFFFFFu);  // the size of the frames' list
        return file;
    });
}

// Movies without motion anywhere, `rate` frames a second of `size`: a still
// picture (one frame of soft detail, held), or a slide show of three still
// test cards, 2 s each.
inline std::string StillPictureGraph(const std::string& size, const std::string& rate) {
    return "testsrc2=size=" + size + ":rate=" + rate + ",trim=end_frame=1,loop=loop=-1:size=1,settb=1/(" + rate +
           "),setpts=N,gblur=sigma=1";
}
inline std::string SlideShowGraph(const std::string& size, const std::string& rate) {
    const std::string card = "=size=" + size + ":rate=" + rate + ":duration=2";
    return "smptebars" + card + "[a];rgbtestsrc" + card + "[b];pal75bars" + card + "[c];[a][b][c]concat=n=3";
}
// 6 s of such a graph in the coding given.
inline std::string MotionlessClip(const std::string& name, const std::string& graph,
                                  const std::vector<std::string>& coding) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", graph, "-t", "6"};
    args.insert(args.end(), coding.begin(), coding.end());
    args.push_back("-an");
    return MakeClip(name, args);
}

}  // namespace kivo::test

namespace kivo::test {

// --- movies as real footage has them ---------------------------------------
// Each kind in each container the system takes, at 25 (720 x 576) or 29.97
// (720 x 480) frames a second, 6 seconds. Interlaced kinds are made from
// pictures at twice the rate, woven into fields.

enum class FieldKind {
    Progressive,
    Interlaced,  // a busy picture in motion
    Telecined,   // 3:2 pulldown of 23.976 film; 29.97 only
    Dark,        // interlaced, luma in 16-60: a night scene
    DarkProgressive,
    TalkingHead,  // interlaced: a head moving less than a pixel a field in a still room
    TalkingHeadProgressive,
    StillThenMotion,  // interlaced: a still shot for 2 s, then motion
};

enum class FieldContainer { Avi, Wmv, MpegPs };

inline bool KindIsInterlaced(FieldKind kind) {
    return kind != FieldKind::Progressive && kind != FieldKind::Telecined && kind != FieldKind::DarkProgressive &&
           kind != FieldKind::TalkingHeadProgressive;
}

inline const char* FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Progressive: return "progressive";
        case FieldKind::Interlaced: return "interlaced";
        case FieldKind::Telecined: return "telecined";
        case FieldKind::Dark: return "dark";
        case FieldKind::DarkProgressive: return "dark-progressive";
        case FieldKind::TalkingHead: return "talking-head";
        case FieldKind::TalkingHeadProgressive: return "talking-head-progressive";
        case FieldKind::StillThenMotion: return "still-then-motion";
    }
    return "?";
}

inline const char* FieldContainerName(FieldContainer c) {
    switch (c) {
        case FieldContainer::Avi: return "avi";
        case FieldContainer::Wmv: return "wmv";
        case FieldContainer::MpegPs: return "mpg";
    }
    return "?";
}

inline std::string DoubleSize(const std::string& size) {
    const size_t x = size.find('x');
    return std::to_string(2 * std::stoi(size.substr(0, x))) + "x" + std::to_string(2 * std::stoi(size.substr(x + 1)));
}

// The filter graph of the kind's pictures, before the fields are woven:
// `rate` pictures a second of `size`.
inline std::string FieldKindGraph(FieldKind kind, const std::string& size, const std::string& rate) {
    const std::string src = "testsrc2=size=" + size + ":rate=" + rate;
    const std::string frozen = ",trim=end_frame=1,loop=loop=-1:size=1,settb=1/(" + rate + "),setpts=N";
    // Luma 16-235 into 16-60, colours faded with it.
    const std::string darken = ",lutyuv=y='16+(val-16)*44/219':u='128+(val-128)/4':v='128+(val-128)/4'";
    switch (kind) {
        case FieldKind::Progressive:
        case FieldKind::Interlaced: return src + ",gblur=sigma=0.7";
        case FieldKind::Telecined: return "testsrc2=size=" + size + ":rate=24000/1001,gblur=sigma=1";
        case FieldKind::Dark:
        case FieldKind::DarkProgressive: return src + ",gblur=sigma=0.7" + darken + ",noise=alls=2:allf=t";
        case FieldKind::TalkingHead:
        case FieldKind::TalkingHeadProgressive:
            // A still room, and a head turning to and fro, less than a
            // pixel a field (turned with interpolation, so that it moves by
            // fractions of a pixel, not in steps).
            return "testsrc2=size=" + DoubleSize(size) + ":rate=" + rate + frozen +
                   ",gblur=sigma=2[room];testsrc=size=240x320:rate=" + rate + frozen +
                   ",gblur=sigma=2,rotate=a='0.06*sin(2*PI*t/2.5)+0.03*sin(2*PI*t/0.9)'[head];"
                   "[room][head]overlay=x=600:y=360,scale=" + size + ",noise=alls=2:allf=t";
        case FieldKind::StillThenMotion:
            return src + ",gblur=sigma=0.7,split[a][b];[a]trim=end_frame=1,loop=loop=-1:size=1,settb=1/(" + rate +
                   "),setpts=N,trim=duration=2[still];[b]setpts=PTS-STARTPTS[moving];[still][moving]concat=n=2:v=1:a=0,"
                   "noise=alls=2:allf=t";
    }
    return src;
}

// The kind's clip; its file name tells kind, field order, rate and container.
inline std::string FieldKindClip(FieldKind kind, bool topFieldFirst, FieldContainer container, bool ntsc) {
    const bool woven = KindIsInterlaced(kind);
    const std::string size = ntsc ? "720x480" : "720x576";
    const std::string frameRate = ntsc ? "30000/1001" : "25";
    const std::string pictureRate = woven ? (ntsc ? "60000/1001" : "50") : frameRate;
    std::string graph = FieldKindGraph(kind, size, pictureRate);
    if (woven) graph += std::string(",interlace=scan=") + (topFieldFirst ? "tff" : "bff");
    if (kind == FieldKind::Telecined) graph += ",telecine=pattern=23";
    std::vector<std::string> args = {"-f", "lavfi", "-i", graph, "-t", "6", "-r", frameRate};
    switch (container) {
        case FieldContainer::Avi:
            args.insert(args.end(), {"-c:v", "mpeg4", "-q:v", "3", "-g", "25", "-vtag", "XVID"});
            if (woven) args.insert(args.end(), {"-flags", "+ildct+ilme", "-top", topFieldFirst ? "1" : "0"});
            break;
        case FieldContainer::Wmv: args.insert(args.end(), {"-c:v", "wmv2", "-b:v", "5000k", "-g", "25"}); break;
        case FieldContainer::MpegPs:
            args.insert(args.end(), {"-c:v", "mpeg2video", "-b:v", "6000k", "-maxrate", "8000k", "-bufsize", "1835k",
                                     "-g", ntsc ? "15" : "12", "-bf", "2"});
            if (woven) args.insert(args.end(), {"-flags", "+ildct+ilme", "-top", topFieldFirst ? "1" : "0"});
            args.insert(args.end(), {"-f", "vob"});
            break;
    }
    args.push_back("-an");
    const std::string order = woven ? (topFieldFirst ? "_tff" : "_bff") : "";
    return MakeClip(std::string("fieldkind_") + FieldKindName(kind) + order + (ntsc ? "_2997." : "_25.") +
                        FieldContainerName(container),
                    args);
}

// A still shot under grain for 4 s, then a thing moving over it for 2 s,
// woven from 59.94 pictures a second into 29.97 interlaced frames, 720 x
// 480. Where the coding keeps the grain, the still part changes every
// picture about as much as the motion does.
inline std::string GrainyStillThenMotionGraph(bool topFieldFirst) {
    return "mandelbrot=size=720x480:rate=60000/1001:maxiter=300:start_x=-0.1011:start_y=0.9563:"
           "start_scale=0.03:end_scale=0.03:inner=black,gblur=sigma=2[room];"
           "testsrc2=size=128x96:rate=60000/1001[thing];"
           "[room][thing]overlay=x='40+mod(180*t\\,520)':y='180+60*sin(t)',"
           "tpad=start_mode=clone:start_duration=4,noise=alls=6:allf=t,tinterlace=mode=interleave_" +
           std::string(topFieldFirst ? "top" : "bottom") + ",format=yuv420p";
}

// That shot coded as `coding` into `extension`, 6 s without sound.
inline std::string GrainyStillThenMotionClip(bool topFieldFirst, const std::string& extension,
                                             const std::vector<std::string>& coding) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", GrainyStillThenMotionGraph(topFieldFirst), "-t", "6", "-an"};
    args.insert(args.end(), coding.begin(), coding.end());
    return MakeClip(std::string("grainystill_motion_") + (topFieldFirst ? "tff." : "bff.") + extension, args);
}

// MPEG-2 at 6 Mbit/s with interlaced DCT, as a DVD recorder codes it.
inline std::vector<std::string> InterlacedMpeg2Coding(bool topFieldFirst) {
    return {"-c:v", "mpeg2video", "-b:v", "6000k", "-maxrate", "9000k", "-bufsize", "1835k", "-g", "15",
            "-bf", "2", "-flags", "+ildct+ilme", "-top", topFieldFirst ? "1" : "0", "-f", "vob"};
}

// --- 3:2 pulldown as film transfers and captures have it ------------------
// Film at 23.976 pictures a second made 29.97 by the 3:2 pattern (two woven
// frames in every five), 720 x 480, 6 seconds, unlike the clean soft picture
// of the kinds below: grain over soft detail, soft detail in low light, a
// fractal zoom.

inline const std::string kGrainyFilm =
    "testsrc2=size=720x480:rate=24000/1001,gblur=sigma=1.5,noise=alls=22:allf=t+u";
inline const std::string kDarkFilm =
    "testsrc2=size=720x480:rate=24000/1001,gblur=sigma=1.5,lutyuv=y='16+(val-16)*34/219'";
inline const std::string kZoomFilm = "mandelbrot=size=720x480:rate=24000/1001";
inline const std::string kHeavyGrainFilm =
    "testsrc2=size=720x480:rate=24000/1001,gblur=sigma=1.2,noise=alls=30:allf=t+u";

// The coding of such a clip in `container`, as the capture or the authoring
// tool chose it: interlaced DCT in AVI and MPEG (the usual way of NTSC
// MPEG-2), wmv2 starved at 4 Mbit/s.
inline std::vector<std::string> PulldownCoding(FieldContainer container, bool topFieldFirst = true) {
    const std::string top = topFieldFirst ? "1" : "0";
    switch (container) {
        case FieldContainer::Avi:
            return {"-c:v", "mpeg4", "-q:v", "4", "-g", "50", "-flags", "+ildct+ilme", "-top", top};
        case FieldContainer::Wmv: return {"-c:v", "wmv2", "-b:v", "4000k"};
        case FieldContainer::MpegPs:
            return {"-c:v", "mpeg2video", "-b:v", "6000k", "-g", "15", "-bf", "2", "-flags", "+ildct+ilme",
                    "-top", top, "-f", "vob"};
    }
    return {};
}

// `film` made 29.97 by 3:2 pulldown from its top field (or its bottom field)
// first, `capture` (filters such as the noise of a tape) applied to the
// result, and coded by `coding`.
inline std::string PulldownClip(const std::string& name, const std::string& film, const std::vector<std::string>& coding,
                                bool topFieldFirst = true, const std::string& capture = "") {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     film + ",telecine=" + (topFieldFirst ? "" : "first_field=bottom:") +
                                         "pattern=23" + capture + ",format=yuv420p",
                                     "-t", "6"};
    args.insert(args.end(), coding.begin(), coding.end());
    args.push_back("-an");
    return MakeClip(name, args);
}

// 4 minutes of interlaced MPEG-2 with B-frames and sound in a program
// stream, a group of 12 pictures, at a small size (6000 frames).
inline std::string LongInterlacedMpegClip() {
    return MakeClip("reader_mpeg2_4min.mpg",
                    {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=50:duration=240", "-f", "lavfi", "-i",
                     "sine=duration=240", "-vf", "interlace=scan=tff", "-c:v", "mpeg2video", "-b:v", "1000k",
                     "-flags", "+ildct+ilme", "-top", "1", "-g", "12", "-bf", "2", "-c:a", "mp2", "-b:a", "128k",
                     "-f", "vob"});
}

}  // namespace kivo::test
