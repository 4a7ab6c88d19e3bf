/*
 * Small helpers for the rest of the program: number and time texts, file names, work files, PNG
 * output and system services. The names of a movie's work files come from WorkFileName, and
 * DeleteWorkFiles rebuilds the same names to remove them, so a new kind of work file has to be
 * added there too. SaveImageAsPNG first plans the pixels in memory and then lets libpng write
 * them. Functions that carry Windows names are answered from the program folder, an emulated
 * registry, the process list and the power-off service.
 */
#include "foundation/KIVOaux.h"

#include "foundation/window_bridge.h"
#include "platform/paths.h"
#include "platform/power_off.h"
#include "platform/processes.h"
#include "platform/text_case.h"
#include "platform/registry.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <cctype>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kivo {

namespace fs = std::filesystem;

// ---- Numbers and times -------------------------------------------------

namespace {

// A number that does not fit shows as X's instead of widening the text: with width 2, 7 gives "07"
// and 100 gives "XX". The limit must not have more digits than width, because the count of zeros
// is an unsigned difference.
std::string Padded(int32_t n, int width, int32_t limit) {
    if (n < 0 || n > limit) return std::string(static_cast<size_t>(width), 'X');
    std::string s = std::to_string(n);
    return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

}  // namespace

std::string TwoDigits(int32_t n) { return Padded(n, 2, 99); }
std::string ThreeDigits(int32_t n) { return Padded(n, 3, 999); }
std::string FourDigits(int32_t n) { return Padded(n, 4, 9999); }

// 5400 gives "01:30:00". From 100 hours on the hour field reads "XX" while the rest stays right; a
// negative time shows X's in the fields that come out negative, so -1 gives "00:00:XX".
std::string SecondsToHMS(int32_t s) {
    return TwoDigits(s / 3600) + ":" + TwoDigits((s % 3600) / 60) + ":" + TwoDigits((s % 3600) % 60);
}

std::string MillisecondsToHMS(int32_t ms) {
    // Whole seconds within the current hour: for 3661005 ms this is 3661 % 3600 = 61, and the
    // result reads "01:01:01.005".
    const int32_t t = (ms / 1000) % 3600;
    return TwoDigits(ms / 3600000) + ":" + TwoDigits(t / 60) + ":" + TwoDigits(t % 60) + "." +
           ThreeDigits(ms % 1000);
}

// The fraction is cut off, not rounded: at 40000 us a frame the rate is 25, so 1500 frames give 60
// and 1499 give 59. An unknown frame time of 0 yields 0 instead of a division by zero.
int32_t FramesToSeconds(uint32_t frames, uint32_t frameTimeUs) {
    if (frameTimeUs == 0) return 0;
    const double rate = 1000000.0 / frameTimeUs;
    return static_cast<int32_t>(frames / rate);
}

// Stops at the first character that is no digit, so "12ab" gives 12, while an empty text, "ab" and
// "-5" give 0.
int32_t LeadingNumber(const std::string& text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Tested after each digit, so that a long run of digits ends at the largest int32_t before
        // the 64-bit value can overflow.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// Reads the number that stands between start and the next end after it: "fps=25;" with "fps=" and
// ";" gives 25. A missing marker gives 0, which a caller cannot tell from a real 0. The mode has
// no effect.
int32_t ExtractValue(const std::string& text, const std::string& start, const std::string& end,
                     uint8_t mode) {
    (void)mode;
    const size_t s = text.find(start);
    if (s == std::string::npos) return 0;
    const std::string rest = text.substr(s + start.size());
    const size_t e = rest.find(end);
    if (e == std::string::npos) return 0;
    return LeadingNumber(rest.substr(0, e));
}

// Bits per second for each pixel of the picture, without regard to the frame rate: 4000 kbps at
// 720x576 is 4000000 / 414720, about 9.65. An unknown size gives 0.
double BitrateDensity(int32_t kbps, int32_t width, int32_t height) {
    if (width == 0 || height == 0) return 0;
    const auto pixels = static_cast<int32_t>(static_cast<int64_t>(width) * height);
    return kbps * 1000.0 / pixels;
}

void SwapIntegers(int32_t& a, int32_t& b) { std::swap(a, b); }
void SwapStrings(std::string& a, std::string& b) { std::swap(a, b); }

// ---- File names -------------------------------------------------------

std::string ExtractFileName(const std::string& path) {
    // A path without a delimiter is already a name, and one that ends in a delimiter gives an
    // empty name.
    const size_t slash = path.rfind(PathDelim);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only a dot behind the last delimiter starts an extension: "/a.b/clip" with ".AVS" becomes
// "/a.b/clip.AVS". The suffix need not begin with a dot, so "clip.avi" with "_AUDIO.AVS" becomes
// "clip_AUDIO.AVS". A name such as ".avi" is all extension and leaves just the suffix.
std::string ChangeFileExt(const std::string& path, const std::string& suffix) {
    const size_t slash = path.rfind(PathDelim);
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + suffix;
    return path.substr(0, dot) + suffix;
}

// outputFolder is joined as it stands and has to end with the delimiter. Folder and extension of
// the movie are dropped, so clip.avi and clip.mpg share their work file names.
std::string WorkFileName(const std::string& outputFolder, const std::string& moviePath,
                         const std::string& suffix) {
    return outputFolder + ChangeFileExt(ExtractFileName(moviePath), suffix);
}

// ---- Files and folders -----------------------------------------------

namespace {

// At least one character stays, so the root folder does not turn into an empty path.
std::string WithoutTrailingDelim(std::string folder) {
    while (folder.size() > 1 && folder.back() == PathDelim) folder.pop_back();
    return folder;
}

// Names of the entries directly inside the folder, in name order.
std::vector<std::string> EntryNames(const std::string& folder) {
    // A folder that cannot be read gives an empty list, not an exception. The names are collected
    // before a caller acts on them, so deleting files does not disturb the walk, and sorting makes
    // the first match of FindDemuxedAudio independent of the file system's order.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "name T<hex>" then a blank or "." ..., ending in an audio extension: the
// demultiplexer's names, and nothing the user may have put beside them.
bool IsDemuxedAudioName(const std::string& entry, const std::string& name) {
    static const char* const audioExts[] = {".ac3", ".mpa", ".mp2", ".mp3", ".wav", ".dts"};
    // The three extra characters make sure that the blank, the T and one more character can be
    // read below without running past the end.
    if (entry.size() < name.size() + 3 || !StartsWithNoCase(entry, name)) return false;
    size_t i = name.size();
    if (entry[i] != ' ' || (entry[i + 1] != 'T' && entry[i + 1] != 't')) return false;
    i += 2;
    const size_t digits = i;
    while (i < entry.size() && std::isxdigit(static_cast<unsigned char>(entry[i]))) ++i;
    // For the movie MOV001, "MOV001 T80 x.ac3" passes with the digits 80, while "MOV001
    // Trailer.mp3" is refused because no hex digit follows the T.
    if (i == digits || i == entry.size() || (entry[i] != ' ' && entry[i] != '.')) return false;
    const size_t dot = entry.rfind('.');
    // A dot before this point belongs to the movie's own name and is no extension, as in "a.b T80
    // x".
    if (dot == std::string::npos || dot < i) return false;
    const std::string ext = entry.substr(dot);
    return std::any_of(std::begin(audioExts), std::end(audioExts),
                       [&](const char* a) { return SameTextNoCase(ext, a); });
}

// lstat looks at the entry itself, so a symbolic link is removed and its target stays. Folders are
// left alone, and a missing file or a failed removal is ignored.
void DeleteQuietly(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace

// The error_code form makes an unreadable path count as not existing instead of throwing.
bool FolderExists(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

void ClearFolder(const std::string& folder) {
    // An empty path or the root would empty a folder the run never made.
    if (folder.empty()) return;
    std::error_code ec;
    // Resolving links and ".." first lets the root be recognised under any spelling, such as
    // "/tmp/..". A folder that does not exist fails here and ends the call.
    const fs::path real = fs::canonical(folder, ec);
    if (ec || real == real.root_path()) return;
    const std::string dir = WithoutTrailingDelim(folder) + PathDelimText;
    // Only direct entries that are not folders go; subfolders keep their contents, and the folder
    // itself stays.
    for (const auto& name : EntryNames(folder)) DeleteQuietly(dir + name);
}

// Returns the first match in name order, or an empty string when there is none. An empty output
// folder is searched as the current one, and the path returned is then the bare file name. stat
// follows links, so a link to a regular file counts.
std::string FindDemuxedAudio(const std::string& outputFolder, const std::string& moviePath) {
    const std::string name = ChangeFileExt(ExtractFileName(moviePath), "");
    for (const auto& entry : EntryNames(outputFolder.empty() ? "." : outputFolder)) {
        if (!IsDemuxedAudioName(entry, name)) continue;
        struct stat st;
        const std::string path = outputFolder + entry;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

// The scripts, control files and subtitle files always go; the project file, the program streams
// and the demuxed audio go only on request, as later stages may still need them.
void DeleteWorkFiles(const std::string& outputFolder, const std::string& moviePath,
                     bool alsoIntermediates) {
    const auto work = [&](const char* suffix) { return WorkFileName(outputFolder, moviePath, suffix); };
    // The cleaned subtitles under the spelling their writer gives them.
    for (const char* suffix : {".AVS", "_AUDIO.AVS", ".ECL", ".VAF", ".XML", ".srt", ".stl"})
        DeleteQuietly(work(suffix));
    // A movie named only by its extension would name the output folder itself.
    if (!ChangeFileExt(ExtractFileName(moviePath), "").empty()) {
        // With an empty suffix this is a folder named like the movie, for example MOV001 in the
        // output folder for MOV001.MPG. rmdir removes it only when it is empty, so one that holds
        // subfolders stays.
        const std::string pictures = work("");
        ClearFolder(pictures);
        ::rmdir(pictures.c_str());
    }
    if (!alsoIntermediates) return;
    for (const char* suffix : {".D2V", ".MPG", "_SUBS.MPG"}) DeleteQuietly(work(suffix));
    if (const std::string audio = FindDemuxedAudio(outputFolder, moviePath); !audio.empty())
        DeleteQuietly(audio);
}

// Rounds down, so a file under 1024 bytes has size 0, the same answer as for one that is missing,
// cannot be opened or is no regular file. Sizes beyond the range are held at the largest int32_t.
int32_t FileSizeKB(const std::string& path) {
    FILE* f = std::fopen(ResolveNoCase(path).c_str(), "rb");
    if (!f) return 0;
    struct stat st;
    const bool ok = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(f);
    if (!ok) return 0;
    return static_cast<int32_t>(std::min<int64_t>(st.st_size / 1024, INT32_MAX));
}

// Counts only files directly inside the folder; a subfolder adds 0. Each file is rounded down
// before it is added, so three files of 1500 bytes give 3 KB.
int32_t FolderSizeKB(const std::string& folder) {
    const std::string dir = WithoutTrailingDelim(folder) + PathDelimText;
    int64_t total = 0;
    for (const auto& name : EntryNames(folder)) total += FileSizeKB(dir + name);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// A folder of that name does not count as a file.
bool FileExistsNoCase(const std::string& path) {
    const auto found = FindFileNoCase(path);
    std::error_code ec;
    return found && !fs::is_directory(*found, ec);
}

// Shows the error box itself when the file is missing, so callers need only stop; the box names
// the file without its folder.
bool CheckFileExists(const std::string& path, const std::string& message) {
    if (FileExistsNoCase(path)) return true;
    Window().ShowMessage(MsgType::Error, message + "\n\r(" + ExtractFileName(path) + ")", MsgButtons::Ok);
    return false;
}

// ---- PNG ------------------------------------------------------------------

namespace {

// Holds everything WritePng needs. libpng gets pointers into these vectors, so the plan must
// outlive the writing and its rows must not be resized meanwhile.
struct PngPlan {
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;        // tRNS entries, trailing opaque ones dropped
    std::vector<std::vector<png_byte>> rows;  // packed rows as the file holds them
};

PngPlan PlanIndexed(const QImage& source) {
    // Qt's 1-bit formats are read as indexed pixels; the palette keeps its order.
    const QImage img = source.format() == QImage::Format_Indexed8
                           ? source
                           : source.convertToFormat(QImage::Format_Indexed8, source.colorTable());
    PngPlan plan;
    plan.colorType = PNG_COLOR_TYPE_PALETTE;
    const int w = img.width(), h = img.height();
    // The pixels are scanned because an image may use an index beyond its colour table; the
    // palette is then extended to cover it.
    int highest = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < w; ++x) highest = std::max<int>(highest, line[x]);
    }
    // Every pixel must name a palette entry, or readers reject the file.
    const int entries = std::max<int>(std::max<int>(img.colorCount(), highest + 1), 1);
    // 2 entries fit 1 bit and 3 to 16 take 4 bits. Indexes are bytes, so 8 bits are enough for the
    // rest.
    plan.bitDepth = entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
    const QList<QRgb> table = img.colorTable();
    for (int i = 0; i < entries; ++i) {
        // Indexes beyond the image's own table become black and, two lines below, fully opaque.
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        plan.palette.push_back({static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)),
                                static_cast<png_byte>(qBlue(c))});
        plan.alpha.push_back(static_cast<png_byte>(i < table.size() ? qAlpha(c) : 255));
    }
    while (!plan.alpha.empty() && plan.alpha.back() == 255) plan.alpha.pop_back();

    // Rows are rounded up to whole bytes: 5 pixels of 4 bits, two to a byte, need 3 bytes.
    const int perByte = 8 / plan.bitDepth;
    for (int y = 0; y < h; ++y) {
        std::vector<png_byte> row(static_cast<size_t>((w + perByte - 1) / perByte), 0);
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // PNG wants the leftmost pixel in the highest bits. At 4 bits pixel 0 is shifted by 4
            // and pixel 1 by 0; at 1 bit pixel 0 is shifted by 7. The row starts as zeros, so
            // or-ing is enough.
            const int shift = 8 - plan.bitDepth * (x % perByte + 1);
            row[static_cast<size_t>(x / perByte)] |= static_cast<png_byte>(line[x] << shift);
        }
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

// Any transparency is dropped here. Only width * 3 bytes of a line are copied, because QImage pads
// its lines to a multiple of four: 5 pixels use 15 of 16 bytes.
PngPlan PlanRgb(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    PngPlan plan;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        plan.rows.emplace_back(line, line + static_cast<size_t>(img.width()) * 3);
    }
    return plan;
}

// libpng does not allow its error handler to return, so control jumps to the setjmp in WritePng;
// the message is dropped.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Everything with a destructor lives in the caller, so the error jump skips none.
bool WritePng(FILE* file, const QImage& image, PngPlan& plan) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rowPointers;
    for (auto& r : plan.rows) rowPointers.push_back(r.data());
    // An error in one of the png calls below comes back to this point with a non-zero value and
    // takes the same clean-up as a failed info struct. png, info and rowPointers are complete
    // before setjmp and not changed until the clean-up, so their values still hold after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()), plan.bitDepth, plan.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (plan.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, plan.palette.data(), static_cast<int>(plan.palette.size()));
        // The table may be shorter than the palette; readers take the entries left out as opaque,
        // which is why PlanIndexed can drop them.
        if (!plan.alpha.empty())
            png_set_tRNS(png, info, plan.alpha.data(), static_cast<int>(plan.alpha.size()), nullptr);
    }
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void SaveImageAsPNG(const QImage& image, const std::string& path) {
    const std::string failure = "Unable to write to " + path;
    // Checked before the file is opened, so a null image does not destroy an existing file.
    if (image.isNull()) throw std::runtime_error(failure);
    const bool indexed = image.format() == QImage::Format_Indexed8 ||
                         image.format() == QImage::Format_Mono ||
                         image.format() == QImage::Format_MonoLSB;
    PngPlan plan = indexed ? PlanIndexed(image) : PlanRgb(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error(failure);
    const bool written = WritePng(file, image, plan);
    // fclose stands first so that the file is closed in either case, and its failure counts
    // because buffered data may be written only then. The broken file is removed before the
    // exception, so no partial picture stays behind.
    if (std::fclose(file) != 0 || !written) {
        std::remove(path.c_str());
        throw std::runtime_error(failure);
    }
}

// ---- System helpers ----------------------------------------------------

namespace {

// Guards aviSynthCheck, which may be set and read from different threads.
std::mutex aviSynthLock;
std::function<bool()> aviSynthCheck;

// The section is appended to the root key, so a backslash inside it leads to a subkey.
struct RegistryRow {
    const char* section;
    const char* name;
    int value;
};

// The decoder settings, in the order they are written.
const RegistryRow ffdshowRows[] = {
    {"ffdshow", "trayIcon", 0}, {"ffdshow", "_3iv", 9}, {"ffdshow", "xvid", 9},
    {"ffdshow", "div3", 1}, {"ffdshow", "divx", 9}, {"ffdshow", "dx50", 9}, {"ffdshow", "fvfw", 9},
    {"ffdshow_vfw", "trayIcon", 0}, {"ffdshow_vfw", "_3iv", 9}, {"ffdshow_vfw", "xvid", 9},
    {"ffdshow_vfw", "div3", 1}, {"ffdshow_vfw", "divx", 9}, {"ffdshow_vfw", "dx50", 9},
    {"ffdshow_vfw", "fvfw", 9},
    {"ffdshow_vfw\\default", "outYV12", 1}, {"ffdshow_vfw\\default", "outYUY2", 1},
    {"ffdshow_audio", "trayIcon", 0}, {"ffdshow_audio", "mp2", 6}, {"ffdshow_audio", "mp3", 6},
    {"ffdshow_audio", "ac3", 15}, {"ffdshow_audio", "vorbis", 1}, {"ffdshow_audio", "dts", 17},
    {"ffdshow_audio\\default", "isMixer", 0}, {"ffdshow_audio\\default", "mixerOut", 16},
    {"ffdshow_audio\\default", "isVolume", 0}, {"ffdshow_audio\\default", "iseq", 0},
    {"ffdshow_audio\\default", "isfreeverb", 0}, {"ffdshow_audio\\default", "isDolbyDecoder", 0},
    {"ffdshow_audio\\default", "isFIR", 0}, {"ffdshow_audio\\default", "isConvolver", 0},
    {"ffdshow_audio\\default", "isAudioDenoise", 0}, {"ffdshow_audio\\default", "isWinamp2", 0},
    {"ffdshow_audio\\default", "isCrystality", 0}, {"ffdshow_audio\\default", "isResample", 0},
    {"ffdshow_audio\\default", "isDelay", 0}, {"ffdshow_audio\\default", "isLFEcrossover", 0},
    {"ffdshow_audio\\default", "isChannelSwap", 0},
    {"ffdshow_audio\\default", "outAC3bitrate", 224},
};

const char* const presetSections[] = {"ffdshow", "ffdshow_vfw", "ffdshow_audio"};

}  // namespace

// The check is copied under the lock and called outside it, so a slow check does not block others
// and one that calls SetAviSynthCheck does not deadlock. Without a check the answer is that of
// FfdshowInstalled.
bool AviSynthInstalled() {
    std::function<bool()> check;
    {
        std::lock_guard lock(aviSynthLock);
        check = aviSynthCheck;
    }
    return check ? check() : FfdshowInstalled();
}

// Passing an empty function brings back the default answer.
void SetAviSynthCheck(std::function<bool()> check) {
    std::lock_guard lock(aviSynthLock);
    aviSynthCheck = std::move(check);
}

// Here the decoders count as installed when an ffmpeg program is found on the search path.
bool FfdshowInstalled() { return !FindProgramOnPath("ffmpeg").empty(); }

// Writes nothing and returns false when the decoders are missing. Each run writes the full set
// again, so values changed in between are overwritten.
bool ConfigureFfdshow() {
    if (!FfdshowInstalled()) return false;
    EmulatedRegistry registry;
    const std::string root = "HKEY_CURRENT_USER\\Software\\GNU\\";
    for (const auto& row : ffdshowRows) {
        const std::string key = root + row.section;
        // A value the decoders keep as text stays text.
        if (registry.Read(key, row.name).kind == EmulatedRegistry::Kind::String)
            registry.WriteString(key, row.name, std::to_string(row.value));
        else
            registry.WriteDword(key, row.name, static_cast<uint32_t>(row.value));
    }
    for (const char* section : presetSections)
        registry.WriteString(root + section, "activePreset", "default");
    return true;
}

// The program's own folder takes this role, so ReviewScript looks for its editor there.
std::string GetWindowsFolder() { return ProgramFolder(); }

// Acts only when the power-off flag is among the flags; a request without it returns false and
// does nothing.
bool ShutdownWindows(unsigned flags) {
    if ((flags & EWX_POWEROFF) == 0) return false;
    return PowerOff().PowerOff();
}

// Tries each process of that name, not just the first; with no match the result is false.
bool KillProcessByName(const std::string& name) {
    bool result = false;
    for (const auto& p : FindProcessesByName(name)) result = KillProcess(p.pid);
    return result;
}

// path is both the folder the dialog is given and the result; when the user chooses nothing it
// keeps its value.
bool BrowseForFolder(const std::string& title, std::string& path) {
    const std::string chosen = Window().BrowseForFolder(title, path);
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

}  // namespace kivo
