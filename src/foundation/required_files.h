#pragma once
// filetest.
// The required-file list: the checks before start-up and before a run
// collect the files that are missing and report them in one warning box.
#include <functional>
#include <string>
#include <vector>

namespace kivo {

// At most this many missing files are kept; more are dropped silently.
inline constexpr int MaxMissingFiles = 20;

void ResetMissingFiles();
// Records the path unchanged when no file (not a folder) exists under exactly
// that name. Windows-only libraries that have no Linux counterpart
// ("dgdecode.dll", "AVSredirect.dll", "pthreadGC2.dll") and "mediainfo.dll",
// which is linked into the program, are never missing; nor is a file that
// the provided-file check answers for (the frame server's plug-in files).
void CheckRequiredFile(const std::string& path);
// The check that answers for files the program provides itself; nullptr
// removes it.
void SetProvidedFileCheck(std::function<bool(const std::string& path)> provided);
// When any file is missing: the warning box listing them, and true.
bool ReportMissingFiles();
// The paths recorded since the last reset, in the order found.
const std::vector<std::string>& MissingFiles();

}  // namespace kivo
