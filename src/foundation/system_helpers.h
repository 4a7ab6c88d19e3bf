#pragma once
// KIVOaux: system services: decoder presence and settings, the editor's folder, process kill,
// power-off, the folder browser.
#include <cstdint>
#include <functional>
#include <string>

namespace kivo {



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
// Free bytes for this user on the file system that holds the folder; 0 when
// that cannot be read.
std::int64_t DiskFreeBytes(const std::string& folder);
// Why no file can be created in the folder ("" when one can): a file is made
// and removed again, so read-only file systems and rights are all taken into
// account.
std::string FolderWriteError(const std::string& folder);
// The folder browser: true and `path` replaced when a folder was chosen;
// `path` in is the folder to start in.
bool BrowseForFolder(const std::string& title, std::string& path);

}  // namespace kivo
