#include "foundation/system_helpers.h"

#include "foundation/window_bridge.h"
#include "platform/paths.h"
#include "platform/power_off.h"
#include "platform/processes.h"
#include "platform/registry.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <cstdint>
#include <mutex>

namespace kivo {



namespace {

std::mutex aviSynthLock;
std::function<bool()> aviSynthCheck;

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

bool AviSynthInstalled() {
    std::function<bool()> check;
    {
        // The check is copied under the lock and called after its release: a check that itself
        // calls SetAviSynthCheck would otherwise deadlock on this non-recursive mutex, and a slow
        // one would hold up other threads.
        std::lock_guard lock(aviSynthLock);
        check = aviSynthCheck;
    }
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    return check ? check() : FfdshowInstalled();
}

void SetAviSynthCheck(std::function<bool()> check) {
    std::lock_guard lock(aviSynthLock);
    aviSynthCheck = std::move(check);
}

bool FfdshowInstalled() { return !FindProgram("ffmpeg").empty(); }

bool ConfigureFfdshow() {
    if (!FfdshowInstalled()) return false;
    EmulatedRegistry registry;
    const std::string root = "HKEY_CURRENT_USER\\Software\\GNU\\";
    for (const auto& row : ffdshowRows) {
        // The row {"ffdshow_vfw\\default", "outYV12", 1} sets the value outYV12 to 1 under
        // HKEY_CURRENT_USER\Software\GNU\ffdshow_vfw\default.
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

std::string GetWindowsFolder() { return ProgramFolder(); }

bool ShutdownWindows(unsigned flags) {
    // Tests the one bit, so other flags may be set beside it: 9 (8 + 1) goes on, 1 alone returns
    // false.
    if ((flags & EWX_POWEROFF) == 0) return false;
    return PowerOff().PowerOff();
}

std::int64_t DiskFreeBytes(const std::string& folder) {
    struct statvfs fs{};
    if (folder.empty() || ::statvfs(folder.c_str(), &fs) != 0) return 0;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize. Both are
    // widened before multiplying: 3,000,000 blocks of 4096 bytes are 12,288,000,000, beyond 32
    // bits.
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

std::string FolderWriteError(const std::string& folder) {
    std::string probe = folder.empty() ? "." : folder;
    if (probe.back() != PathDelim) probe += PathDelim;
    probe += ".kivo-write-test-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

bool KillProcessByName(const std::string& name) {
    bool result = false;
    // A failed kill does not end the loop; the remaining matches are still tried.
    for (const auto& p : FindProcessesByName(name)) result = KillProcess(p.pid);
    return result;
}

bool BrowseForFolder(const std::string& title, std::string& path) {
    const std::string chosen = Window().BrowseForFolder(title, path);
    // `path` is left as it came in when nothing was chosen, so the caller keeps its start folder.
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

}  // namespace kivo
