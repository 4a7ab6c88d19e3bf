#pragma once
// KIVOUnit1: the audio script FFmpeg reads a movie's sound from when it is
// encoded anew: a source chosen by the file's extension, the channel order,
// 48 kHz, the speed-up of a FILM movie on PAL output, the gain of MP2 output
// and the fades of a joined disc.
//
// The script's text is a pure function of the movie and the records it reads
// (AudioScriptLines); WriteAudioScript takes those from the program state and
// writes the file. The frame server (src/framesrv) runs it on Linux; the
// plug-in is named in the program folder's "avisynth plugins/".
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"

#include <string>
#include <vector>

namespace kivo {

// The channel-order line of a source with that many channels, or, for 1, 2
// and 4 channels, "amplifyDb(<gainDb>)" when gainDb is above 0; else empty.
void ChannelMapLine(int channels, int gainDb, std::string& line);
// The AC3 source line, CR LF, and ChannelMapLine (channels, 2).
void Ac3SourceLine(const std::string& path, int channels, std::string& text);

// The script's lines without their line ends (the AC3 source's entry holds
// its own CR LF). outDir and programFolder end with PathDelim. Throws the
// conversion error of StrToInt when the gain of an auto-gained MP2 output is
// no whole number.
std::vector<std::string> AudioScriptLines(const aviData& movie, const RunOptions& options, bool palOutput,
                                          const std::string& outDir, const std::string& programFolder, bool fade,
                                          bool alternate);

// Writes outDir + the movie's name + "_AUDIO.AVS"; avsPath gets its path
// before the file is made. Throws with the file's name when it cannot be
// created or written, and as AudioScriptLines.
void WriteAudioScript(const std::string& outDir, const aviData& movie, bool fade, bool alternate, std::string& avsPath);

}  // namespace kivo
