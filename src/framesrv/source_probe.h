#pragma once
// Frame server: what a script's source file holds, read in-process before the
// filter graph is built (picture size and rate, field order, the sound's
// channels), so that every line after the source knows the clip it works on.
#include <cmath>
#include <string>
#include <vector>

#include "framesrv/frame_rate.h"

namespace kivo::framesrv {

// Field order of interlaced frames; Unknown when the stream does not say.
enum class FieldOrder { Unknown, Progressive, TopFirst, BottomFirst };

struct VideoStreamInfo {
    bool present = false;
    int width = 0;
    int height = 0;
    Rational sampleAspect{0, 1};  // 0/1 when unknown
    Rational rate{0, 1};          // frames per second the stream plays at
    FieldOrder fieldOrder = FieldOrder::Unknown;
    std::string pixelFormat;
    double frames = 0;  // from the container, else duration x rate
};

struct AudioStreamInfo {
    bool present = false;
    int sampleRate = 0;
    // The channels in the order the decoder delivers them, by ffmpeg's names
    // ("FL", "FR", "FC", "LFE", ...); a stream that names no layout gets the
    // usual layout for its channel count.
    std::vector<std::string> channels;
    std::string layout;  // ffmpeg's name of that layout ("5.1(side)")
    double seconds = 0;
};

struct SourceInfo {
    std::string container;
    VideoStreamInfo video;  // the first video stream
    AudioStreamInfo audio;  // the first audio stream
};

// Opens the file and reads its stream headers. False with `error` set to the
// reason (the library's text, such as "No such file or directory").
bool ProbeSource(const std::string& path, SourceInfo& info, std::string& error);

// When the first picture and the first sound of an AVI or ASF (WMV) file
// play, on the container's clock, in seconds. Each script source serves its
// stream from its first frame or sample, so a sound served apart from its
// picture is moved by the difference. False when the file is of another
// container (MPEG keeps its delays through the multiplexer), lacks either
// stream or gives no timestamps.
// An AVI's first picture plays at its place on the AVI's frame clock (frame
// n at n / rate), whatever time its decoder stamps it with.
bool FirstPictureAndSoundTimes(const std::string& path, double& picture, double& sound);
// Whether the sound of an AVI or ASF (WMV) file may be served by its
// timestamps, so that frames lost to damage become silence of their length
// instead of pulling every later sample forward: when each of its packets
// starts where the one before ended, within two samples (an ASF tick), or
// later, by a whole number of packets in an AVI (where a damaged one was
// dropped). An old muxer's AVI header can time a variable-rate MP3 by its
// byte count, whose timestamps are false; such a sound, and any of another
// container, is served by its sample count. `shortestPacket` is then the
// shortest packet's length, s.
// Reads the sound's packets only, none of them decoded.
bool SoundTimedByPackets(const std::string& path, double& shortestPacket);
// Whether a gap between a movie's first picture and first sound can be
// moved by: a damaged header's timestamps can put them days apart (or give
// no number), and a movie so cut would lose all its sound. Such a movie is
// served as it is.
inline constexpr double MaxStartGapSeconds = 24 * 3600;
inline bool IsStartGap(double seconds) { return std::isfinite(seconds) && std::abs(seconds) <= MaxStartGapSeconds; }

// The media library's text for one of its error codes.
std::string LibavErrorText(int code);

// ffmpeg's usual layout for a channel count: its name and channel names.
void DefaultLayout(int channels, std::string& layout, std::vector<std::string>& names);

}  // namespace kivo::framesrv
