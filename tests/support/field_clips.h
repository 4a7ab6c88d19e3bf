#pragma once
// The field-structure clips the scan tests judge, made by ffmpeg at test
// time: 720 x 576, a few seconds each. testsrc2's one-pixel lines look combed
// to any comb detector, so progressive sources get a slight blur first.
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

}  // namespace kivo::test
