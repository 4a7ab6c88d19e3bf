#pragma once
// Movies whose file opens but whose video cannot be streamed, made at test
// time: each fails at its own step (the video stream, its frames, its decoder).
#include <string>

#include "support/fixtures.h"

namespace kivo::test {

// An MPEG program stream with sound only.
inline std::string SoundOnlyClip() {
    return MakeClip("unstreamable_sound_only.mpg", {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "mp2", "-f", "vob"});
}

// An AVI whose video stream holds no frames.
inline std::string NoFramesClip() {
    return MakeClip("unstreamable_no_frames.avi", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=1",
                                                   "-frames:v", "0", "-c:v", "mpeg4", "-an"});
}

// An AVI whose header names a FourCC that no decoder knows.
inline std::string UnknownCodecClip() {
    const std::string avi = MakeClip("unstreamable_source.avi", {"-f", "lavfi", "-i",
                                                                 "testsrc2=size=176x144:rate=25:duration=2", "-c:v",
                                                                 "mpeg4", "-an"});
    return MakeDerivedClip("unstreamable_unknown_fourcc.avi", {avi}, [](const std::vector<std::string>& bytes) {
        std::string header = bytes[0].substr(0, 4096);
        for (size_t at; (at = header.find("FMP4")) != std::string::npos;) header.replace(at, 4, "KV00");
        return header + bytes[0].substr(header.size());
    });
}

}  // namespace kivo::test
