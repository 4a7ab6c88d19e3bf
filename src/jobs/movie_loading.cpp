#include "jobs/movie_loading.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "jobs/list_editing.h"
#include "jobs/path_checks.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "platform/paths.h"

namespace kivo {

namespace {

// A folder under the name is no movie.
bool IsFile(const std::string& path) {
    // The error_code form does not throw: a path that cannot be examined counts as no file.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool Refuse(const std::string& text) {
    Window().ShowMessage(MsgType::Error, text, MsgButtons::Ok);
    return false;
}

// The header layout the repair writes into: "RIFF" form "AVI ", the header
// list "hdrl" with the 56-byte main header "avih" at 24, and the first stream
// list's 56-byte "vids" stream header at 100. Its frame size words are at 64
// and 68, the first stream's frame rectangle right and bottom at 160 and 162.
using AviHead = std::array<char, 164>;

std::optional<AviHead> RepairableAviHead(std::istream& file) {
    AviHead head{};
    file.seekg(0);
    if (!file.read(head.data(), static_cast<std::streamsize>(head.size()))) return std::nullopt;
    auto text = [&](std::size_t at, const char* four) { return std::string(head.data() + at, 4) == four; };
    auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(head[at + i]);
        return v;
    };
    if (text(0, "RIFF") && text(8, "AVI ") && text(20, "hdrl") && text(24, "avih") && word(28) == 56 &&
        text(100, "strh") && word(104) == 56 && text(108, "vids"))
        return head;
    return std::nullopt;
}

std::uint32_t HeadWord(const AviHead& head, std::size_t at) {
    const auto low = static_cast<unsigned char>(head[at]);
    const auto high = static_cast<unsigned char>(head[at + 1]);
    return static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 8;
}

// The repair leaves the stream format's own size odd, and that is the size
// the probe reads: without this, every reload of the list would ask again.
bool HeadHoldsRepairedSize(const std::string& path, std::uint32_t width, std::uint32_t height) {
    std::ifstream file(path, std::ios::binary);
    const std::optional<AviHead> head = RepairableAviHead(file);
    return head && HeadWord(*head, 64) == (width & 0xFFFF) && HeadWord(*head, 160) == (width & 0xFFFF) &&
           HeadWord(*head, 68) == (height & 0xFFFF) && HeadWord(*head, 162) == (height & 0xFFFF);
}

// Writes 16 bits, low byte first: 720 becomes D0 02. The rectangle's right and bottom are adjacent
// 16-bit fields, so a four-byte write at 160 would run over the one at 162. The seek is also what
// a file stream needs between reading and writing.
void WriteWord(std::fstream& file, std::streamoff at, std::uint32_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    file.seekp(at);
    file.write(bytes, 2);
}

std::string Decimal(std::int64_t n) { return std::to_string(n); }

}  // namespace

std::string MovieFilter() { return FileFilter("Movies (Avi, Mpeg)", {"avi", "wmv", "mpg", "mpv", "m1v", "m2v"}); }

// Both limits are exclusive: with target 40000 and tolerance 15, 40014 becomes 40000 and 40015
// stays. The difference is taken in 64 bits so that extreme values cannot overflow.
int SnapValue(int value, int target, int tolerance) {
    const long long d = static_cast<long long>(value) - target;
    return -tolerance < d && d < tolerance ? target : value;
}

std::int32_t SnapFrameTime(std::int32_t frameTimeUs) {
    // The three targets lie more than a thousand apart, so at most one of these steps changes the
    // value.
    std::int32_t t = SnapValue(frameTimeUs, PalFrameTime, 15);
    t = SnapValue(t, FilmFrameTime, 15);
    return SnapValue(t, NtscFrameTime, 15);
}

bool AcceptedFrameTime(std::int32_t frameTimeUs) {
    return frameTimeUs == PalFrameTime || frameTimeUs == FilmFrameTime || frameTimeUs == NtscFrameTime;
}

void RefuseFrameRate(const std::string& videoPath, std::int32_t frameTimeUs) {
    LogLine("ERROR : " + videoPath + ": Invalid frame rate flag = " + Decimal(frameTimeUs));
    Refuse(videoPath + " is an invalid AVI File!" + "\r\n" + "(invalid frame rate)");
}

// After a refusal the info part may already hold probe results while the two paths are still
// unset, so the record is not usable.
bool LoadMovie(const std::string& videoPath, const std::string& audioPath, aviData& movie) {
    const bool externalAudio = audioPath != videoPath;
    // Refused before anything reads them: a reload of kivo.ini or of a batch
    // list must not slip such a path past the dialogs either.
    if (std::string why = PathRefusal(videoPath, false); !why.empty()) return Refuse(why);
    if (externalAudio) {
        if (std::string why = PathRefusal(audioPath, false); !why.empty()) return Refuse(why);
    }
    if (std::string why = MovieNameRefusal(videoPath); !why.empty()) return Refuse(why);

    if (!IsFile(videoPath)) return Refuse(videoPath + " was not found!");
    if (!IsFile(audioPath)) return Refuse(audioPath + " was not found!");
    if (!ProbeMovie(videoPath, movie.info, ProbeVideo | ProbeAudio))
        return Refuse("Error loading video file or bad movie file.\r\n" + videoPath);
    // DGIndex reads "!" as its delimiter; only MPEG movies are indexed.
    if (movie.info.isMpeg) {
        if (std::string why = PathRefusal(videoPath, true); !why.empty()) return Refuse(why);
    }
    // A WMV movie's own rate is replaced by that of the output standard, with a matching frame
    // count, so it passes the frame-period test below.
    if (movie.info.isWmv) SetFrameRate(movie.info, VideoSettings().palOutput);
    if (externalAudio && !LoadAudioInfo(audioPath, movie, 0))
        return Refuse("Error loading audio file!\r\n" + audioPath);

    // A 24 fps movie has a period of 41666, which is 42 away from the film period, so it is not
    // snapped and is refused.
    movie.info.frameTimeUs = SnapFrameTime(movie.info.frameTimeUs);
    if (!AcceptedFrameTime(movie.info.frameTimeUs)) {
        RefuseFrameRate(videoPath, movie.info.frameTimeUs);
        return false;
    }
    movie.videoPath = videoPath;
    movie.audioPath = audioPath;
    return true;
}

bool FixOddFrameSize(aviData& movie) {
    aviRec& info = movie.info;
    if (info.width % 2 == 0 && info.height % 2 == 0) return true;
    const std::string sizeText = ExtractFileName(movie.videoPath) + " has an INVALID frame size of " +
                                 Decimal(info.width) + "x" + Decimal(info.height) + "." + "\r\n" +
                                 "Both width and height must be multiple of 2.";
    const std::uint32_t width = info.width - info.width % 2;
    const std::uint32_t height = info.height - info.height % 2;
    // Rounding a 1-pixel side down would write a frame size of 0 into the
    // user's own file.
    if (width == 0 || height == 0) return Refuse(sizeText);
    if (!HeadHoldsRepairedSize(movie.videoPath, width, height)) {
        const std::string question =
            sizeText + "\r\n" + "\r\n" + "Do you allow Kivo to re-write the AVI file header to correct this problem?";
        if (Window().ShowMessage(MsgType::Confirmation, question, MsgButtons::YesNo) == MsgResult::No) return false;

        std::fstream file(movie.videoPath, std::ios::in | std::ios::out | std::ios::binary);
        // A file of another layout (a WMV movie, an AVI file with extra chunks
        // in its header) would be damaged by words written at these offsets.
        if (!file || !RepairableAviHead(file)) return Refuse("Error writing file header");
        file.clear();
        WriteWord(file, 64, width);
        WriteWord(file, 160, width);
        WriteWord(file, 68, height);
        WriteWord(file, 162, height);
        file.close();
        if (!file) return Refuse("Error writing file header");
    }
    info.width = width;
    info.height = height;
    return true;
}

bool LoadAudioInfo(const std::string& path, aviData& movie, int row) {
    // Into a copy: a file that opens but holds no audio stream has had the
    // audio fields reset by the probe, and the movie must keep its own.
    aviRec probed = movie.info;
    if (!ProbeMovie(path, probed, ProbeAudio)) {
        if (probed.audioCodec == "???") LogLine(path + " holds no audio stream: the movie keeps its audio");
        return false;
    }
    movie.info = probed;
    if (movie.info.durationFromAudio && row != 0 && row < GridRows) {
        Movies().grid[row][gcTime] = SecondsToHMS(static_cast<std::int32_t>(movie.info.durationSec));
        Window().MovieGridChanged(row);
        updateTimeBitrate();
    }
    return true;
}

bool AddMovie(const std::string& videoPath, const std::string& audioPath, bool autoScan) {
    MovieList& list = Movies();
    aviData local;
    if (IsInList(videoPath) || !LoadMovie(videoPath, audioPath, local) || list.count >= MaxMovies ||
        !FixOddFrameSize(local) || FirstFreeSlot() == 0)
        return false;
    const int s = FirstFreeSlot();
    const int p = ++list.count;
    VideoSettings().moviePath = videoPath;
    list.slots[s] = local;
    list.slots[s].listPos = p;
    aviData& movie = list.slots[s];
    SetGridRow(p, movie);

    // An MPEG movie shows the flags its stream declares until its scan
    // reports: a stream can declare progressive pictures that are telecined.
    if (movie.info.isMpeg) Window().ShowFieldStatus(s);
    if (autoScan && Options().autoScanFields) {
        Window().StartFieldAnalyses(p, p, true);
    } else if (!movie.info.isMpeg) {
        movie.info.telecined = movie.info.interlaced = movie.info.topFieldFirst = false;
        list.grid[p][gcFields] = "---";
        Window().MovieGridChanged(p);
    }

    const GridRow& cells = list.grid[p];
    const aviRec& info = movie.info;
    LogLine("Added Movie:");
    LogLine("[" + videoPath + "]");
    LogLine(cells[gcCodec] + ", " + cells[gcWidth] + "x" + cells[gcHeight] + ", " + cells[gcAspect] + ", " +
            cells[gcFps] + " fps, " + Decimal(info.frameCount) + " frames, " + Decimal(info.videoKbps) + " kbps, " +
            cells[gcTime] + ", Delay = " + Decimal(info.videoDelayMs) + " ms");
    LogLine(info.audioCodec + ", " + Decimal(info.channels) + " channels, " + Decimal(info.sampleRate) + " Hz, " +
            Decimal(info.audioKbps) + " kbps, Delay = " + Decimal(info.audioDelayMs) + " ms");

    Window().ShowMenuItem(p, videoPath);
    return true;
}

std::string FindCompanionAudio(const std::string& videoPath) {
    // The order is a preference: with both film.mpa and film.ac3 beside film.mpv, the .mpa file is
    // taken.
    for (const char* ext : {".MPA", ".MP2", ".M2A", ".AC3", ".WAV"})
        if (const auto found = FindFileNoCase(ChangeFileExt(videoPath, ext)); found && IsFile(*found)) return *found;
    return {};
}

void btnAddClick() {
    MovieList& list = Movies();
    if (list.count >= MaxMovies) return;
    const std::vector<std::string> files =
        Window().OpenFileDialog(MovieDialogTitle, VideoSettings().moviePath, {MovieFilter()}, true);
    const int n = static_cast<int>(files.size());
    for (int i = 0; i < n && list.count < MaxMovies; ++i) {
        const std::string& file = files[static_cast<std::size_t>(i)];
        Window().ShowWaitMessage("KIVO", "Loading Movies\r\n\r\nPlease wait.", i * 10 / n, false);
        if (AddMovie(file, file, true)) {
            const int s = SlotAtPosition(list.count);
            // Refers into the fixed slot array, so it stays valid even after the removal below.
            aviData& movie = list.slots[s];
            if (movie.info.isMpeg && movie.info.audioKbps == 0) {
                const std::string companion = FindCompanionAudio(movie.videoPath);
                if (!companion.empty() && LoadAudioInfo(companion, movie, list.count)) {
                    movie.audioPath = companion;
                } else {
                    // Without a usable companion the user is asked; if the bitrate is still 0
                    // afterwards, the movie is taken out.
                    Window().SelectGridRow(list.count);
                    btnAudioClick(list.count);
                    if (movie.info.audioKbps == 0) btnRemoveClick(list.count);
                }
            }
            // Shown also when the movie has just been taken out again for
            // lack of audio: its record is still in the freed slot.
            if (movie.info.durationMs == 0)
                Window().ShowMessage(
                    MsgType::Warning,
                    ExtractFileName(file) + " has a detect duration of 0 ms." + "\r\n" +
                        "To be possible to convert-it, try one of the following:" + "\r\n" + "\r\n" +
                        "1. Load an external audio file with the correct duration;" + "\r\n" + "or" + "\r\n" +
                        "2. Demux-it with a demuxer like DGINDEX and feed KIVO with the video elementary stream "
                        "(MPV);" +
                        "\r\n" + "or" + "\r\n" +
                        "3. Remux-it with a muxer like TMPGENC and feed KIVO with the new program stream (MPG).",
                    MsgButtons::Ok);
        }
        Window().ProcessEvents();
    }
    Window().CloseWaitMessage();
    updateTimeBitrate();
}

}  // namespace kivo
