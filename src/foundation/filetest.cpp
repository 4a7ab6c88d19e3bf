/*
 * Gathers the paths of required files that were not found in one shared list, from a reset through
 * the checks to a single warning box.
 */
#include "foundation/filetest.h"

#include "foundation/KIVOaux.h"
#include "foundation/window_bridge.h"
#include "platform/paths.h"

#include <algorithm>
#include <cctype>

namespace kivo {

namespace {

std::vector<std::string> missing;

// Only the file name counts, in any letter case: "x/MediaInfo.dll" matches, so it is never listed
// as missing.
bool HasNoLinuxFile(const std::string& path) {
    std::string name = ExtractFileName(path);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "dgdecode.dll" || name == "avsredirect.dll" || name == "pthreadgc2.dll" ||
           name == "mediainfo.dll";
}

}  // namespace

void ResetMissingFiles() { missing.clear(); }

void CheckRequiredFile(const std::string& path) {
    // A full list returns before any file lookup.
    if (static_cast<int>(missing.size()) >= MaxMissingFiles || HasNoLinuxFile(path) ||
        FindFileNoCase(path))
        return;
    missing.push_back(path);
}

// The list outlives the box, so a second call shows it again.
bool ReportMissingFiles() {
    if (missing.empty()) return false;
    std::string text = "The following files were not found: \r\n";
    for (const auto& p : missing) text += p + "\r\n";
    Window().ShowMessage(MsgType::Warning, text, MsgButtons::Ok);
    return true;
}

// The live list, not a copy: a later reset or check changes it.
const std::vector<std::string>& MissingFiles() { return missing; }

}  // namespace kivo
