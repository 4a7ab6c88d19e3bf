#pragma once
// KIVOaux: file and folder helpers: sizes, existence, clearing, a movie's work files.
#include <cstdint>
#include <string>

namespace kivo {



// The folder exists (a folder path, with or without a trailing PathDelim).
bool FolderExists(const std::string& folder);
// Deletes every file directly inside the folder; subfolders stay with their
// contents, and so do links to folders. Refuses "", the root folder and a
// folder named by a link; a link to a file inside goes as a link. Quiet on
// every failure.
void ClearFolder(const std::string& folder);
// The movie's folder of subtitle pictures (output folder + the movie's name
// without extension) is a real folder, not a link, directly inside the output
// folder. False for the names "", "." and "..", which name the output folder or
// the one above it, and for a folder that is missing.
bool IsMovieWorkFolder(const std::string& outputFolder, const std::string& moviePath);
// Deletes the subtitle pictures (four digits or more, ".png") directly inside
// the movie's folder of subtitle pictures, only when IsMovieWorkFolder; the
// folder may be the user's own, whose other files stay. Returns whether it
// was cleared.
bool ClearMovieFolder(const std::string& outputFolder, const std::string& moviePath);
// Output folder + the first file (in name order) that the demultiplexer wrote
// for the movie: the movie's name in its own letter case, " T", a program
// stream's audio track id (80-8F, A0-AF, C0-DF), then a blank or "." and an
// audio extension (.ac3 .mpa .mp2 .mp3 .wav .dts, any case); "" when there is none.
std::string FindDemuxedAudio(const std::string& outputFolder, const std::string& moviePath);
// Whether the existing file `path` is one that a run writes or deletes for
// the movie in the output folder: its streams, scripts, control files,
// cleaned subtitles, index file, program streams or the demultiplexer's
// audio. Compared as the file system compares names (one file under two
// spellings or links is one file).
bool IsMovieWorkFile(const std::string& outputFolder, const std::string& moviePath, const std::string& path);
// Deletes the movie's work files in the output folder (scripts, control
// files, cleaned subtitles, the subtitle pictures with their folder when it
// is empty then, as ClearMovieFolder) and, with
// `alsoIntermediates`, its index file, program streams and demultiplexed
// audio. Quiet on every failure.
void DeleteWorkFiles(const std::string& outputFolder, const std::string& moviePath,
                     bool alsoIntermediates);
// Size in whole KB of 1024 bytes; 0 when the file cannot be opened under
// exactly that name.
int32_t FileSizeKB(const std::string& path);
// Sum of FileSizeKB over the files directly inside the folder (not recursive).
int32_t FolderSizeKB(const std::string& folder);
// A file (not a folder) of that name exists, letter case aside.
bool FileExistsNoCase(const std::string& path);
// True when a file (not a folder) exists under exactly that name; otherwise
// an error box with the message, "\n\r", and the file name in brackets, and false.
bool CheckFileExists(const std::string& path, const std::string& message);
// No file of that name (letter case aside), or one of 0 bytes: what a tool
// or a redirection that fails leaves behind.
bool FileMissingOrEmpty(const std::string& path);
// As CheckFileExists, and a file of 0 bytes counts as missing too.
bool CheckFileNotEmpty(const std::string& path, const std::string& message);

}  // namespace kivo
