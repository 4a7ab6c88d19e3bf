#pragma once
// The argument strings of DGIndex, the video encoders and FFmpeg, the encoder
// control file (ECL), and the test whether a DGIndex project file can be
// used as it is. Each builder returns only the arguments; the stage machine
// puts the quoted tool path and a blank in front (ToolCommandLine).
#include "jobs/movie_probe.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kivo {

// "'<text>' is not a valid floating point value".
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The movie's project file (outDir + name + ".D2V") exists, is DGIndex's,
// is FINISHED and indexes to within 4 % of the movie's size. Throws
// ConversionError when the position field of its last data line is no number.
bool IsValidD2v(const std::string& outDir, int slot);

void DgIndexArguments(const std::string& outDir, int slot, std::string& args);

// The last frame the encoder is told to encode: the frames the video script
// delivers for the output standard.
std::uint32_t EclLastFrame(const aviRec& movie, bool palOutput);
// Copies the encoder's template from the program folder to avsPath with
// ".ECL" and sets its keys; eclPath gets that path. Throws IniWriteError.
void WriteEclFile(const std::string& outDir, int slot, const std::string& avsPath, std::string& eclPath);

void QuencArguments(const std::string& outDir, int slot, const std::string& avsPath, std::string& args);

// mode 0: stream copy of the movie's own audio; otherwise (2): the audio
// encode from the audio script.
void FfmpegArguments(const std::string& outDir, int slot, std::uint8_t mode, std::string& args);

}  // namespace kivo
