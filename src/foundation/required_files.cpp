#include "foundation/required_files.h"

#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "platform/file_names.h"
#include "platform/text_case.h"

#include <filesystem>

namespace kivo {

namespace {

std::vector<std::string> missing;
std::function<bool(const std::string&)> providedCheck;

bool HasNoLinuxFile(const std::string& path) {
    const std::string name = UpperCase(ExtractFileName(path));
    return name == "DGDECODE.DLL" || name == "AVSREDIRECT.DLL" || name == "PTHREADGC2.DLL" ||
           name == "MEDIAINFO.DLL";
}

}  // namespace

void ResetMissingFiles() { missing.clear(); }

void SetProvidedFileCheck(std::function<bool(const std::string& path)> provided) {
    providedCheck = std::move(provided);
}

void CheckRequiredFile(const std::string& path) {
    // Every checked file is a program or one of the program's own files, which
    // the runner and the tools open by their exact name: no case-blind look-up.
    std::error_code ec;
    if (static_cast<int>(missing.size()) >= MaxMissingFiles || HasNoLinuxFile(path) ||
        (providedCheck && providedCheck(path)) ||
        (!path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)))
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
