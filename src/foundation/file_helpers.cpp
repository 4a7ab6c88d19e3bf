#include "foundation/file_helpers.h"

#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "platform/text_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kivo {

namespace fs = std::filesystem;



namespace {

std::string WithoutTrailingDelim(std::string folder) {
    while (folder.size() > 1 && folder.back() == PathDelim) folder.pop_back();
    return folder;
}

// Names of the entries directly inside the folder, in name order.
std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The demultiplexer's names, and nothing the user may have put beside them:
// the movie's name as it is spelt, " T", the two hexadecimal digits of a
// program stream's audio track (80-8F, A0-AF, C0-DF), a blank or "." ...,
// ending in an audio extension.
bool IsDemuxedAudioName(const std::string& entry, const std::string& name) {
    static const char* const audioExts[] = {".ac3", ".mpa", ".mp2", ".mp3", ".wav", ".dts"};
    if (entry.size() < name.size() + 5 || entry.compare(0, name.size(), name) != 0) return false;
    const size_t i = name.size();
    if (entry[i] != ' ' || entry[i + 1] != 'T') return false;
    const char high = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[i + 2])));
    const char low = entry[i + 3];
    if (std::string_view("8ACD").find(high) == std::string_view::npos ||
        !std::isxdigit(static_cast<unsigned char>(low)))
        return false;
    if (entry[i + 4] != ' ' && entry[i + 4] != '.') return false;
    const size_t dot = entry.rfind('.');
    if (dot == std::string::npos || dot < i + 4) return false;
    const std::string ext = entry.substr(dot);
    return std::any_of(std::begin(audioExts), std::end(audioExts),
                       [&](const char* a) { return SameTextNoCase(ext, a); });
}

// Output folder + the movie's name when that is a real folder directly inside
// the output folder, else "".
std::string GuardedMovieFolder(const std::string& outputFolder, const std::string& moviePath) {
    const std::string name = FileNameStem(moviePath);
    if (name.empty() || name == "." || name == "..") return {};
    const std::string output = outputFolder.empty() ? "." : outputFolder;
    const std::string folder = WithoutTrailingDelim(output) + PathDelimText + name;
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    std::error_code ec1, ec2;
    const fs::path real = fs::canonical(folder, ec1);
    const fs::path parent = fs::canonical(output, ec2);
    return !ec1 && !ec2 && real.parent_path() == parent ? folder : std::string();
}

void DeleteQuietly(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
}

// Deletes the files directly inside the folder whose names `wanted` takes.
// An empty path or the root would empty a folder the run never made. The
// folder is opened without following a link (and without the trailing
// delimiter, through which the kernel would follow one anyway), and every
// deletion goes through that one open folder.
template <class Wanted>
void DeleteFilesInside(const std::string& folder, Wanted wanted) {
    if (folder.empty()) return;
    const int fd = ::open(WithoutTrailingDelim(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat self, root;
    if (::fstat(fd, &self) != 0 ||
        (::stat("/", &root) == 0 && self.st_dev == root.st_dev && self.st_ino == root.st_ino)) {
        ::close(fd);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && wanted(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // A file goes, a link to a file as the link; a folder stays, and so
        // does a link to one (a subfolder, as a file deletion would leave it).
        struct stat st, target;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        if (S_ISLNK(st.st_mode) && ::fstatat(fd, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) continue;
        ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir);
}

// The names the subtitle renderer gives its pictures: the entry's number in
// four digits or more, then ".png".
bool IsSubtitlePictureName(const std::string& name) {
    const std::size_t digits = name.size() >= 4 ? name.size() - 4 : 0;
    return digits >= 4 && name.compare(digits, 4, ".png") == 0 &&
           std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The movie's picture folder may be a folder of the user's own that happens
// to bear the movie's name (the output folder is the home folder by default):
// only the renderer's pictures go from it.
void DeleteSubtitlePictures(const std::string& folder) { DeleteFilesInside(folder, IsSubtitlePictureName); }

}  // namespace

bool FolderExists(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

void ClearFolder(const std::string& folder) {
    DeleteFilesInside(folder, [](const std::string&) { return true; });
}

bool IsMovieWorkFolder(const std::string& outputFolder, const std::string& moviePath) {
    return !GuardedMovieFolder(outputFolder, moviePath).empty();
}

bool ClearMovieFolder(const std::string& outputFolder, const std::string& moviePath) {
    const std::string folder = GuardedMovieFolder(outputFolder, moviePath);
    if (folder.empty()) return false;
    DeleteSubtitlePictures(folder);
    return true;
}

std::string FindDemuxedAudio(const std::string& outputFolder, const std::string& moviePath) {
    const std::string name = FileNameStem(moviePath);
    for (const auto& entry : EntryNames(outputFolder.empty() ? "." : outputFolder)) {
        if (!IsDemuxedAudioName(entry, name)) continue;
        struct stat st;
        const std::string path = outputFolder + entry;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

namespace {

// The suffixes of a movie's work files that every run ends by deleting; the
// cleaned subtitles under the spelling their writer gives them.
const char* const ScriptSuffixes[] = {".AVS", "_AUDIO.AVS", ".ECL", ".VAF", ".XML", ".srt", ".stl"};
// Those deleted with the intermediates.
const char* const IntermediateSuffixes[] = {".D2V", ".MPG", "_SUBS.MPG"};
// The streams and the permanent subtitles' style file, deleted or rewritten
// by the stages themselves.
const char* const StreamSuffixes[] = {".MPV", ".MP2", ".AC3", ".srt.style"};

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

bool IsMovieWorkFile(const std::string& outputFolder, const std::string& moviePath, const std::string& path) {
    const auto isAny = [&](const auto& suffixes) {
        return std::any_of(std::begin(suffixes), std::end(suffixes), [&](const char* suffix) {
            return SameFile(path, WorkFileName(outputFolder, moviePath, suffix));
        });
    };
    if (isAny(ScriptSuffixes) || isAny(IntermediateSuffixes) || isAny(StreamSuffixes)) return true;
    return SameFile(ExtractFilePath(path).empty() ? "." : ExtractFilePath(path),
                    outputFolder.empty() ? "." : outputFolder) &&
           IsDemuxedAudioName(ExtractFileName(path), FileNameStem(moviePath));
}

void DeleteWorkFiles(const std::string& outputFolder, const std::string& moviePath,
                     bool alsoIntermediates) {
    const auto work = [&](const char* suffix) { return WorkFileName(outputFolder, moviePath, suffix); };
    for (const char* suffix : ScriptSuffixes) DeleteQuietly(work(suffix));
    // Only the movie's own folder: a name such as "..avi" would name the
    // output folder, "...avi" the one above it.
    if (const std::string pictures = GuardedMovieFolder(outputFolder, moviePath); !pictures.empty()) {
        DeleteSubtitlePictures(pictures);
        ::rmdir(pictures.c_str());
    }
    if (!alsoIntermediates) return;
    for (const char* suffix : IntermediateSuffixes) DeleteQuietly(work(suffix));
    if (const std::string audio = FindDemuxedAudio(outputFolder, moviePath); !audio.empty())
        DeleteQuietly(audio);
}

int32_t FileSizeKB(const std::string& path) {
    // Exactly the name given: what is measured is a tool's output, named by
    // the system, and another movie's output may differ in letter case alone.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    struct stat st;
    const bool ok = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(f);
    if (!ok) return 0;
    return static_cast<int32_t>(std::min<int64_t>(st.st_size / 1024, INT32_MAX));
}

int32_t FolderSizeKB(const std::string& folder) {
    const std::string dir = WithoutTrailingDelim(folder) + PathDelimText;
    int64_t total = 0;
    for (const auto& name : EntryNames(folder)) total += FileSizeKB(dir + name);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

bool FileExistsNoCase(const std::string& path) {
    const auto found = FindFileNoCase(path);
    std::error_code ec;
    return found && !fs::is_directory(*found, ec);
}

bool CheckFileExists(const std::string& path, const std::string& message) {
    // A produced file, checked under the name its writer gave it.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return true;
    Window().ShowMessage(MsgType::Error, message + "\n\r(" + ExtractFileName(path) + ")", MsgButtons::Ok);
    return false;
}

bool FileMissingOrEmpty(const std::string& path) {
    if (!FileExistsNoCase(path)) return true;
    std::error_code ec;
    const auto size = fs::file_size(ResolveNoCase(path), ec);
    return ec || size == 0;
}

bool CheckFileNotEmpty(const std::string& path, const std::string& message) {
    if (!FileMissingOrEmpty(path)) return true;
    Window().ShowMessage(MsgType::Error, message + "\n\r(" + ExtractFileName(path) + ")", MsgButtons::Ok);
    return false;
}

}  // namespace kivo
