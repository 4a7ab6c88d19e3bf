#pragma once
// quenc: what the video encoder is asked to do, from its own command line
//   -i "script.AVS" -o "out.MPV" -b 4500 -maxbitrate 8000 -priority 5 -2
//   -aspectratio 16:9 -interlaced -nocmatrix -tff -dc 8 -vbr -scene
//   -gopsize 12 -maxbframes 2 -nohq -notrell -nocgop -silent -auto -close
// or from an encoder control file ("-ecl file" and "-batch -ecl file", the
// command lines of the other encoders), and the ffmpeg encoding options that
// carry it out: an MPEG-2 elementary stream within the limits of DVD-Video.
#include <optional>
#include <string>
#include <vector>

#include "framesrv/served_script.h"
#include "video_buffer.h"

namespace kivo::quenc {

struct QuencSettings {
    std::string script;  // the video script
    std::string output;  // the MPEG-2 elementary stream
    int averageKbps = 0;
    int maxKbps = 0;  // 0: the DVD maximum
    int minKbps = 0;  // read, but a variable-rate stream is not held to it (EncoderArguments)
    int passes = 1;
    std::string aspect = "4:3";
    bool interlaced = false;
    std::optional<bool> topFirst;  // unset: the field order the script delivers
    bool alternateScan = false;
    bool constantRate = false;  // -cbr
    bool closedGop = false;
    bool sceneDetection = true;
    int dcPrecision = 8;
    int gopSize = 12;
    int maxBFrames = 2;
    // Rate-distortion macroblock decision and trellis quantisation: the
    // encoder spends its time on quality unless told not to.
    bool highQuality = true;
    bool trellis = true;
    // From a control file: the frames to encode and the rate to label them with.
    long long firstFrame = 0;
    long long lastFrame = -1;  // -1: to the end
    std::optional<framesrv::Rational> frameRate;
    std::vector<std::string> warnings;
};

// Reads the command line (the arguments after the program's name). False
// with `error` set when a value is missing or no number, or when the input,
// the output or a control file is named a second time; an unknown option is
// only a warning. A control file named by "-ecl" is read at once.
bool ParseQuencArguments(const std::vector<std::string>& args, QuencSettings& settings, std::string& error);

// Reads an encoder control file (an INI file of the ECL keys).
bool ReadEclSettings(const std::string& path, QuencSettings& settings, std::string& error);

// DVD-Video limits.
inline constexpr int DvdMaxKbps = 9800;
inline constexpr int DvdBufferBits = 1835008;  // 224 KiB of video buffer

// The maximum rate the stream is encoded for (kbps): the asked one within
// DVD-Video's.
int MaxKbpsOf(const QuencSettings& settings);

// The decoder's buffer the stream must decode within, at the maximum rate
// and the frame rate of the stream.
BufferModel DvdBufferModel(const QuencSettings& settings, const framesrv::VideoFormat& video);

// The ffmpeg output options that encode the script's picture in one pass of
// PassOrder. `passLog` is the prefix of the rate control's statistics that
// the passes share. Every pass but the last of several writes no stream.
// The frame range and rate of a control file are the caller's to apply to
// the graph (a range not starting at 0, a rate other than the script's).
// `wholeQuantiserRange`: the non-linear quantiser scale, for a picture too
// hard for the DVD buffer on the linear one.
std::vector<std::string> EncoderArguments(const QuencSettings& settings, const framesrv::VideoFormat& video, int pass,
                                          const std::string& passLog, bool wholeQuantiserRange = false);

// The passes in the order they run: 1, then 3 (reads and writes the
// statistics) for every middle pass, then 2; one pass alone is 0.
std::vector<int> PassOrder(int passes);

}  // namespace kivo::quenc
