/*
 * Splits path strings at the last PathDelim and the file name's last "."; nothing here touches the
 * disk. ExtractFilePath and ExtractFileName cut at the same place, so joining their results gives
 * the path back.
 */
#include "platform/file_names.h"

#include "platform/paths.h"

namespace kivo {

namespace {

// Position of the file name's last "."; npos when the name has none (a "."
// in a folder name does not count).
std::size_t ExtensionDot(const std::string& path) {
    const std::size_t slash = path.rfind(PathDelim);
    const std::size_t dot = path.rfind('.');
    // In "a.d/readme" the dot is at 1 and the slash at 3, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

}  // namespace

std::string ExtractFileName(const std::string& path) {
    const std::size_t slash = path.rfind(PathDelim);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
    const std::size_t slash = path.rfind(PathDelim);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    const std::size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& suffix) {
    const std::size_t dot = ExtensionDot(path);
    // The suffix brings its own ".": "a/b.tar.gz" with ".txt" becomes "a/b.tar.txt".
    return (dot == std::string::npos ? path : path.substr(0, dot)) + suffix;
}

std::string FileNameStem(const std::string& path) { return ChangeFileExt(ExtractFileName(path), ""); }

}  // namespace kivo
