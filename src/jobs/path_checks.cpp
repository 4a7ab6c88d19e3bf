/*
 * Decides whether a path, or the name of a movie, can be carried through the run, and words the
 * refusal if not. One check looks at the characters of the whole path, the other at the stem that
 * work files are named from. An empty result means accepted.
 */
#include "jobs/path_checks.h"

#include "foundation/text_encoding.h"
#include "platform/file_names.h"

#include <climits>
#include <string_view>

namespace kivo {

namespace {

// The longest ending the run gives a movie's name for a file of its own.
constexpr std::string_view LongestWorkFileSuffix = "_AUDIO.AVS";

std::string Refused(const std::string& path, const std::string& why) {
    return path + " cannot be used:" + "\r\n" + why;
}

}  // namespace

// The first match wins, so a path with several problems is refused for one of them: quote, line
// break, "!" when asked for, then encoding.
std::string PathRefusal(const std::string& path, bool refuseBang) {
    const char* what = nullptr;
    if (path.find('"') != std::string::npos) what = "a double quote (\")";
    else if (path.find_first_of("\r\n") != std::string::npos) what = "a line break";
    else if (refuseBang && path.find('!') != std::string::npos) what = "an exclamation mark (!)";
    // The media probe and the XML of the disc tools take names as UTF-8 text.
    else if (!IsValidUtf8(path)) what = "bytes that are not UTF-8 text";
    if (!what) return {};
    return Refused(path,
                   std::string("its path holds ") + what + ", which the tool command lines and scripts cannot carry.");
}

std::string MovieNameRefusal(const std::string& path) {
    // The stem is measured without its extension because the work file suffix brings its own.
    const std::string stem = FileNameStem(path);
    if (stem == "" || stem == "." || stem == "..")
        return Refused(path, "its name without extension is \"" + stem +
                                 "\", so its work files would name the output folder or the folder above it.");
    // Both sizes are in bytes, so a letter that takes two bytes in UTF-8 counts twice. The suffix
    // has 10 bytes: with a NAME_MAX of 255, a stem of 245 bytes passes and one of 246 is refused.
    if (stem.size() + LongestWorkFileSuffix.size() > NAME_MAX)
        return Refused(path, "its name without extension is " + std::to_string(stem.size()) +
                                 " bytes long, so the names of its work files (up to the name + \"" +
                                 std::string(LongestWorkFileSuffix) + "\") would be longer than the " +
                                 std::to_string(NAME_MAX) + " bytes a file name can have.");
    return {};
}

}  // namespace kivo
