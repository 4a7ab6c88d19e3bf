#pragma once
// The field-structure clips the scan tests judge, made by ffmpeg at test
// time: 720 x 576, a few seconds each. testsrc2's one-pixel lines look combed
// to any comb detector, so progressive sources get a slight blur first.
#include <string>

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
// DVD material comes.
inline std::string InterlacedMpegClip() {
    return MakeClip("field_interlaced_tff.mpg",
                    {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=6", "-vf", "interlace=scan=tff",
                     "-c:v", "mpeg2video", "-b:v", "8000k", "-flags", "+ildct+ilme", "-top", "1", "-g", "12",
                     "-f", "vob", "-an"});
}

// 29.97 telecined from 23.976 with the 3:2 pattern (180 frames).
inline std::string TelecinedClip() {
    return MakeClip("field_telecined.avi",
                    {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=24000/1001:duration=6", "-vf",
                     "gblur=sigma=1,telecine=pattern=23", "-c:v", "mpeg4", "-q:v", "2", "-g", "30", "-an"});
}

}  // namespace kivo::test
