#pragma once
// kivoAvi.
// The movie probe: a movie file (or an external audio file) turned into the
// media description every other part of the job model and the conversion
// engine works from.
#include <cstdint>
#include <string>

namespace kivo {

struct aviRec {
    float fileSize = 0;                 // bytes
    std::int32_t videoStreams = 0;
    std::int32_t audioStreams = 0;
    std::uint32_t durationSec = 0;      // durationMs div 1000
    std::uint32_t durationMs = 0;
    bool isMpeg = false;                // MPEG-1/2 video (program streams, elementary streams)
    bool isWmv = false;
    std::string videoCodec;             // upper case; "MPG1"/"MPG2" for MPEG video
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameCount = 0;
    std::int32_t frameTimeUs = 0;       // frame period; 0 when the stream gives no rate
    std::uint32_t videoKbps = 0;
    std::uint8_t aspect = 0;            // 43, 169 or 235
    std::int32_t videoDelayMs = 0;
    bool telecined = false;             // the three field flags are provisional until analysed
    bool interlaced = false;
    bool topFieldFirst = false;
    std::string audioCodec;             // as the library words it; MPEG audio as "MP2"/"MP3"; "???" none
    std::uint32_t sampleRate = 0;
    std::uint32_t audioKbps = 0;
    std::int32_t channels = 0;
    std::int32_t audioDelayMs = 0;
    std::uint32_t audioDurationMs = 0;
    bool durationFromAudio = false;     // MPEG movie whose general and video streams gave no time
};

// The accepted frame periods (microseconds per frame).
inline constexpr std::int32_t PalFrameTime = 40000;   // 25 fps
inline constexpr std::int32_t FilmFrameTime = 41708;  // 23.976 fps
inline constexpr std::int32_t NtscFrameTime = 33366;  // 29.97 fps

// Flag bits of ProbeMovie and QueryDuration.
inline constexpr int ProbeVideo = 1;
inline constexpr int ProbeAudio = 2;

// Bit 0 (ProbeVideo) probes the general and video part, bit 1 (ProbeAudio)
// the audio part; only the fields of the parts run are written. False when
// the file cannot be opened (rec unchanged), has no video stream (bit 0) or
// no audio stream (bit 1 alone).
bool ProbeMovie(const std::string& path, aviRec& rec, int flags);

// Forces 25 (pal) or 29.97 frames per second; the frame count follows durationMs.
void SetFrameRate(aviRec& rec, bool pal);

// Bit 0: video playing time in whole seconds; otherwise bit 1: audio playing
// time in milliseconds; 0 when there is nothing to measure.
std::uint32_t QueryDuration(const std::string& path, int flags);

// Aspect code of a picture size: below 1.5 gives 43, 1.5..2.0 gives 169, above 235.
std::uint8_t AspectFromSize(std::uint32_t width, std::uint32_t height);

// A delay written into the file name ("film DELAY -120ms.ac3"), 0 when none.
std::int32_t DelayFromFileName(const std::string& path);

// Channel count of the second stream of a RIFF AVI file, read at the fixed
// places of the usual header layout; `fallback` when it cannot be read or is 0.
std::int32_t AviHeaderChannels(const std::string& path, std::int32_t fallback);

}  // namespace kivo
