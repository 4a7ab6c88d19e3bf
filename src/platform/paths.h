#pragma once
// Platform layer: paths.
// Where the system's file names meet the Linux file system: one place for
// the folder separator and the program suffix, the program folder, and
// lookups of the user's own files that ignore letter case.
#include <cstdint>
#include <optional>
#include <string>

namespace kivo {

// "/" on Linux. Folder paths the system keeps end with it.
inline constexpr char PathDelim = '/';
inline constexpr const char* PathDelimText = "/";
// Programs carry no suffix on Linux ("" where Windows has ".exe").
inline constexpr const char* ProgramSuffix = "";

// Folder of the running program, with a trailing PathDelim.
std::string ProgramFolder();
// Tests point the program folder elsewhere; "" restores the real one.
void SetProgramFolderForTesting(const std::string& folder);

// The user's home folder with a trailing PathDelim (stands where Windows defaults say "C:\").
std::string HomeFolder();

// The path as it exists on disk when a file of that name exists in its
// folder under any letter case (an exact match is preferred; otherwise the
// first in name order); nullopt when none does.
std::optional<std::string> FindFileNoCase(const std::string& path);
// The found spelling, or `path` unchanged when there is none.
std::string ResolveNoCase(const std::string& path);

}  // namespace kivo
