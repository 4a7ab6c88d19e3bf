#include "foundation/required_files.h"

#include "foundation/text_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/window_bridge.h"
#include "platform/file_names.h"
#include "platform/text_case.h"

namespace kivo {

namespace {

std::vector<std::string> missing;

bool HasNoLinuxFile(const std::string& path) {
    const std::string name = UpperCase(ExtractFileName(path));
    return name == "DGDECODE.DLL" || name == "AVSREDIRECT.DLL" || name == "PTHREADGC2.DLL" ||
           name == "MEDIAINFO.DLL";
}

}  // namespace

void ResetMissingFiles() { missing.clear(); }

void CheckRequiredFile(const std::string& path) {
    if (static_cast<int>(missing.size()) >= MaxMissingFiles || HasNoLinuxFile(path) ||
        FileExistsNoCase(path))
        return;
    missing.push_back(path);
}

bool ReportMissingFiles() {
    if (missing.empty()) return false;
    std::string text = "The following files were not found: \r\n";
    for (const auto& p : missing) text += p + "\r\n";
    Window().ShowMessage(MsgType::Warning, text, MsgButtons::Ok);
    return true;
}

const std::vector<std::string>& MissingFiles() { return missing; }

}  // namespace kivo
