/*
 * Locates the program's folder and the user's home, and finds files whose names differ from the
 * request only in letter case. The folders come back ending in PathDelim, so a file name can be
 * appended directly. A test folder, shared under folderLock, takes precedence over the real
 * program folder, which is worked out once and then kept.
 */
#include "platform/paths.h"

#include "platform/text_case.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace kivo {

namespace fs = std::filesystem;

namespace {

std::mutex folderLock;
std::string testFolder;

std::string WithDelim(std::string folder) {
    if (folder.empty() || folder.back() != PathDelim) folder += PathDelim;
    return folder;
}

}  // namespace

std::string ProgramFolder() {
    {
        std::lock_guard lock(folderLock);
        if (!testFolder.empty()) return testFolder;
    }
    static const std::string real = [] {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (ec) return WithDelim(fs::current_path(ec).string());
        return WithDelim(exe.parent_path().string());
    }();
    return real;
}

void SetProgramFolderForTesting(const std::string& folder) {
    std::lock_guard lock(folderLock);
    testFolder = folder.empty() ? std::string() : WithDelim(folder);
}

std::string HomeFolder() {
    // A HOME that is set but empty counts as unset, and the user database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home) return WithDelim(home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return WithDelim(pw->pw_dir);
    return "/";
}

std::optional<std::string> FindFileNoCase(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    // The link itself is checked, not its target, so a dangling link still counts as an exact
    // match.
    if (fs::exists(fs::symlink_status(path, ec))) return path;
    const size_t slash = path.rfind(PathDelim);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return std::nullopt;

    // Directory order is arbitrary on Linux; name order makes the choice repeatable.
    std::vector<std::string> matches;
    // Only the last part of the path is matched without case; the folder must be spelled as on
    // disk.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (SameTextNoCase(entry, name)) matches.push_back(entry);
    }
    if (matches.empty()) return std::nullopt;
    // Byte order puts capitals first: "README" wins over "Readme".
    return folder + *std::min_element(matches.begin(), matches.end());
}

std::string ResolveNoCase(const std::string& path) {
    return FindFileNoCase(path).value_or(path);
}

}  // namespace kivo
