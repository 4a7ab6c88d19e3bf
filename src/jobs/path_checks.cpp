#include "jobs/path_checks.h"

#include "platform/file_names.h"

namespace kivo {

namespace {

std::string Refused(const std::string& path, const std::string& why) {
    return path + " cannot be used:" + "\r\n" + why;
}

}  // namespace

std::string PathRefusal(const std::string& path, bool refuseBang) {
    const char* what = nullptr;
    if (path.find('"') != std::string::npos) what = "a double quote (\")";
    else if (path.find_first_of("\r\n") != std::string::npos) what = "a line break";
    else if (refuseBang && path.find('!') != std::string::npos) what = "an exclamation mark (!)";
    if (!what) return {};
    return Refused(path,
                   std::string("its path holds ") + what + ", which the tool command lines and scripts cannot carry.");
}

std::string MovieNameRefusal(const std::string& path) {
    const std::string stem = FileNameStem(path);
    if (stem != "" && stem != "." && stem != "..") return {};
    return Refused(path, "its name without extension is \"" + stem +
                             "\", so its work files would name the output folder or the folder above it.");
}

}  // namespace kivo
