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

}  // namespace kivo::test
