#pragma once
// KIVOUnit1: the argument strings of DGIndex, the video encoders and FFmpeg,
// the encoder control file (ECL), and the test whether a DGIndex project file
// can be used as it is. Each builder returns only the arguments; the stage
// machine puts the quoted tool path and a blank in front (ToolCommandLine).
//
// Every builder is a pure function of the records it reads (the movie, the
// video settings, the paths, the options, the hack text, the output folder),
// and the system's routine of the same purpose (DgIndexArguments, ...) is a
// one-line wrapper that takes those records from the program state, so that
// the golden tests of the builders need no program state.
#include "jobs/movie_list.h"
#include "jobs/movie_probe.h"
#include "jobs/settings_records.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo {

// "'<text>' is not a valid floating point value".
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- The builders --------------------------------------------------------

// The text of a project file is DGIndex's, is FINISHED and indexes to within
// 4 % of the movie's size. Throws ConversionError when the position field of
// its last data line is no number.
bool D2vIndexesMovie(const std::string& projectText, float movieFileSize);
// The project file lists the movie as its one source file (the path DGIndex
// was given). A project of another movie of the same name, left in the
// output folder by an earlier run, indexes that movie and not this one:
// camera clips and disc rips repeat their file names (MOV001.MPG,
// VTS_01_1.VOB), and clips of one length their sizes.
bool D2vNamesMovie(const std::string& projectText, const std::string& videoPath);

// The indexer's field operation (-FO): 1, force film, for an MPEG movie
// probed as film (23.976) on PAL output; 0, the pulldown as coded, otherwise.
int DgIndexFieldOperation(const aviData& movie, bool palOutput);
// The project file was made with that field operation (no line: 0).
bool D2vHasFieldOperation(const std::string& projectText, int fieldOperation);

std::string DgIndexArgumentsFor(const aviData& movie, const std::string& outDir, bool palOutput);

// The last frame the encoder is told to encode: the frames the video script
// delivers for the output standard.
std::uint32_t EclLastFrame(const aviRec& movie, bool palOutput);

// One key of the encoder control file, in the order it is written.
struct EclKey {
    std::string section;
    std::string key;
    std::string value;
};
// The template the encoder's control file starts from (in the program folder).
std::string EclTemplateName(int encoder);
std::vector<EclKey> EclKeys(const aviData& movie, const videoRec& video, const std::string& avsPath);
// Copies the encoder's template from templateFolder to avsPath with ".ECL"
// (a missing template is no error: the file then holds only our keys) and
// writes EclKeys into it; returns that path. Throws IniWriteError.
std::string WriteEclFileFor(const aviData& movie, const videoRec& video, const std::string& avsPath,
                            const std::string& templateFolder);

std::string QuencArgumentsFor(const aviData& movie, const videoRec& video, const std::string& quencHack,
                              const std::string& avsPath);

// mode 0: stream copy of the movie's own audio (or of its demuxed copy in
// paths.outputFolder); otherwise (2): the audio encode from the audio script
// in outDir.
std::string FfmpegArgumentsFor(const aviData& movie, const pathsRec& paths, const RunOptions& options,
                               const std::string& outDir, std::uint8_t mode);

// The tools that live beside dvdauthor: the folder of dvdAuthorExe + name
// ("mplex", "spumux", "mkisofs", "jpeg2yuv", "mpeg2enc").
std::string DvdToolPath(const std::string& dvdAuthorExe, const std::string& name);

// A file name as a tool that reads it as a printf format takes it (mplex's
// "-o", which numbers the pieces of a split stream, and jpeg2yuv's "-j",
// which numbers the pictures): every "%" doubled, so that a name holding one
// ("50% off.avi", an output folder "100%") names the file it says instead of
// one with a number in its place, or none.
std::string FormatPatternText(const std::string& path);

// Whether the movie's sound is copied out of it first (NeedsDemux), but not
// for an AVI or WMV whose picture starts further after its sound than mplex
// can move a sound: that sound is encoded from the movie itself, which the
// audio script serves in step with the first picture.
bool DemuxesSound(const aviData& movie);
// The file the audio script reads the movie's sound from: the copy
// (AudioInputPath) when DemuxesSound, else the movie's sound file.
std::string SoundSourcePath(const aviData& movie, const std::string& outDir);

// What moves the movie's subtitles (timed from the movie's start) onto the
// disc's clock (from its first picture), in signed milliseconds: less the
// first picture's time for an AVI or WMV whose picture starts after its own
// sound (the frame server cuts that sound's start), else 0.
std::int32_t SubtitleShiftMs(const aviData& movie);

// The offset mplex gives the audio, in signed milliseconds: the movie's
// audio delay less its video delay, as the probe reads them. For an AVI or
// WMV whose own sound the frame server places, the gap it measures between
// the movie's first picture and first sound instead: 0 for a sound the audio
// script serves in step, the gap for a copy out of the movie (its AC3),
// which keeps no start of its own (played sped up on PAL output when the
// film is).
std::int32_t MplexDelayMs(const aviData& movie, bool palOutput);
// "-v 0 -f 8", " -O <-delay>ms" when `delay` (MplexDelayMs) is not 0, " -o"
// and the quoted program stream (as a format pattern), video stream and
// audio stream of the movie.
std::string MplexArgumentsFor(const aviData& movie, const RunOptions& options, const std::string& outDir,
                              std::int32_t delay);

// The arguments of the one-line subtitle batch: spumux reads the movie's
// control file (outDir + name + ".XML"), takes the program stream on its
// standard input and writes the one with subtitles to its standard output
// (" " + control + " < " + ".MPG" + " > " + "_SUBS.MPG" + " ", all quoted).
std::string SpumuxArgumentsFor(const aviData& movie, const std::string& outDir);

// " -x " + the quoted project file.
std::string DvdAuthorArgumentsFor(const std::string& projectPath);
// "-dvd-video -o " + the quoted outDir + "DVD.ISO" + " " + the quoted
// outDir + "AUTHOR" + PathDelim.
std::string MkisofsArgumentsFor(const std::string& outDir);

// ---- The system's routines: the movie in `slot` and the program state ----

// The movie's project file (outDir + name + ".D2V") exists, D2vIndexesMovie
// and D2vNamesMovie.
// Throws std::runtime_error ("I/O error reading " + path) when the file opened
// but could not be read.
bool IsValidD2v(const std::string& outDir, int slot);

void DgIndexArguments(const std::string& outDir, int slot, std::string& args);

// The template from the program folder; eclPath gets the file's path.
void WriteEclFile(const std::string& outDir, int slot, const std::string& avsPath, std::string& eclPath);

void QuencArguments(const std::string& outDir, int slot, const std::string& avsPath, std::string& args);

void FfmpegArguments(const std::string& outDir, int slot, std::uint8_t mode, std::string& args);

void MplexArguments(const std::string& outDir, int slot, std::string& args);
void SpumuxArguments(const std::string& outDir, int slot, std::string& args);

}  // namespace kivo
