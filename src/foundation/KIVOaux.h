#pragma once
// Helpers the whole system shares: number and time texts, reading numbers out
// of tool output, file and folder helpers, the PNG writer, and the few system
// services (decoder presence and settings, the editor's folder, process kill,
// power-off, the folder browser).
#include <cstdint>
#include <functional>
#include <string>

class QImage;

namespace kivo {

// ---- Numbers and times -------------------------------------------------

// n zero-padded to 2, 3 or 4 digits; outside 0..99 (0..999, 0..9999) the
// placeholder "XX" ("XXX", "XXXX").
std::string TwoDigits(int32_t n);
std::string ThreeDigits(int32_t n);
std::string FourDigits(int32_t n);
// HH:MM:SS; hours are not wrapped at 24 (100 hours and more show "XX").
std::string SecondsToHMS(int32_t seconds);
// HH:MM:SS.mmm
std::string MillisecondsToHMS(int32_t milliseconds);
// Whole seconds of `frames` frames lasting `frameTimeUs` microseconds each (0 when that is 0).
int32_t FramesToSeconds(uint32_t frames, uint32_t frameTimeUs);
// Value of the decimal digits at the start of the text (no sign, no blank);
// 0 when it starts with anything else. A run too long for 32 bits gives INT32_MAX.
int32_t LeadingNumber(const std::string& text);
// LeadingNumber of the text between the first `start` and the next `end`;
// 0 when either is missing. `mode` 0 is the only mode.
int32_t ExtractValue(const std::string& text, const std::string& start, const std::string& end,
                     uint8_t mode = 0);
// Bits per pixel per second of a stream of `kbps`; 0 for an empty frame.
double BitrateDensity(int32_t kbps, int32_t width, int32_t height);
void SwapIntegers(int32_t& a, int32_t& b);
void SwapStrings(std::string& a, std::string& b);

// ---- File names -------------------------------------------------------

// The name after the last PathDelim.
std::string ExtractFileName(const std::string& path);
// The path with the text from the file name's last "." on replaced by
// `suffix` (appended when the name has no ".").
std::string ChangeFileExt(const std::string& path, const std::string& suffix);
// Output folder (with its trailing PathDelim) + the movie's file name with its
// extension replaced by `suffix`: the name of every work file of a movie.
std::string WorkFileName(const std::string& outputFolder, const std::string& moviePath,
                         const std::string& suffix);

// ---- Files and folders -----------------------------------------------

// The folder exists (a folder path, with or without a trailing PathDelim).
bool FolderExists(const std::string& folder);
// Deletes every file directly inside the folder; subfolders stay with their
// contents. Refuses "" and the root folder. Quiet on every failure.
void ClearFolder(const std::string& folder);
// Output folder + the first file (in name order) that the demultiplexer wrote
// for the movie: the movie's name, " T", its hexadecimal track id, then a
// blank or "." and an audio extension (.ac3 .mpa .mp2 .mp3 .wav .dts, any
// case); "" when there is none.
std::string FindDemuxedAudio(const std::string& outputFolder, const std::string& moviePath);
// Deletes the movie's work files in the output folder (scripts, control
// files, cleaned subtitles, the subtitle picture folder) and, with
// `alsoIntermediates`, its index file, program streams and demultiplexed
// audio. Quiet on every failure.
void DeleteWorkFiles(const std::string& outputFolder, const std::string& moviePath,
                     bool alsoIntermediates);
// Size in whole KB of 1024 bytes; 0 when the file cannot be opened. The
// name is looked up without regard to letter case when not found as given.
int32_t FileSizeKB(const std::string& path);
// Sum of FileSizeKB over the files directly inside the folder (not recursive).
int32_t FolderSizeKB(const std::string& folder);
// A file (not a folder) of that name exists, letter case aside.
bool FileExistsNoCase(const std::string& path);
// True when the file exists; otherwise an error box with the message, "\n\r",
// and the file name in brackets, and false.
bool CheckFileExists(const std::string& path, const std::string& message);

// Writes the picture as a non-interlaced PNG, replacing an existing file. An
// indexed picture keeps its palette (1 bit for up to 2 colours, 4 bits for up
// to 16, else 8 bits), with a transparency chunk when a palette colour is not
// opaque; any other picture becomes 8-bit RGB. Throws std::runtime_error
// ("Unable to write to " + path) when the file cannot be written.
void SaveImageAsPNG(const QImage& image, const std::string& path);

// ---- System helpers ----------------------------------------------------

// The script reader is installed: the frame server answers when it has
// registered its check (SetAviSynthCheck); until then, when ffmpeg is found.
bool AviSynthInstalled();
void SetAviSynthCheck(std::function<bool()> check);
// The decoders are installed: the ffmpeg program is found on the PATH.
bool FfdshowInstalled();
// Writes the fixed decoder settings into the emulated registry file; false
// (nothing written) when the decoders are not installed. Throws
// IniWriteError when the file cannot be written.
bool ConfigureFfdshow();
// The folder of the text editor the script review opens (our own "notepad"
// beside the program), with a trailing PathDelim.
std::string GetWindowsFolder();

inline constexpr unsigned EWX_POWEROFF = 8;
// Asks the system to power off (EWX_POWEROFF); true when the request was accepted.
bool ShutdownWindows(unsigned flags);
// Terminates every process of this user whose executable's file name, or
// full path, equals `name` without regard to case. True when the last
// termination succeeded; false when nothing matched.
bool KillProcessByName(const std::string& name);
// The folder browser: true and `path` replaced when a folder was chosen;
// `path` in is the folder to start in.
bool BrowseForFolder(const std::string& title, std::string& path);

}  // namespace kivo
