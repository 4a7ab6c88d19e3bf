#include "jobs/movie_probe.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <vector>

#include "foundation/window_bridge.h"
#include "jobs/media_info.h"
#include "platform/file_names.h"
#include "platform/text_case.h"

namespace kivo {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Closes the library handle on every way out of a probe.
class OpenMovie {
public:
    explicit OpenMovie(const std::string& path) : handle_(MediaInfoOpen(path)) {}
    ~OpenMovie() { MediaInfoClose(handle_); }
    // A copy would close the same handle twice.
    OpenMovie(const OpenMovie&) = delete;
    OpenMovie& operator=(const OpenMovie&) = delete;
    MediaInfoHandle get() const { return handle_; }

private:
    MediaInfoHandle handle_;
};

// Trunc(1e6 / fps); a rate so small that the period leaves 32 bits has no
// usable period and counts as none.
std::int32_t FramePeriod(float fps) {
    if (fps == 0) return 0;
    const double period = std::trunc(1000000.0 / static_cast<double>(fps));
    // Written as a negated comparison so that NaN is turned away too; a rate of 0.0004 would give
    // 2500000000, beyond the 32-bit limit.
    if (!(std::fabs(period) <= std::numeric_limits<std::int32_t>::max())) return 0;
    return static_cast<std::int32_t>(period);
}

// bytes must be 1 to 4. On failure value keeps what it held, and the clear lets a read follow an
// earlier failed one.
bool ReadLe(std::ifstream& file, std::uint64_t offset, int bytes, std::uint32_t& value) {
    unsigned char buf[4] = {0, 0, 0, 0};
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(reinterpret_cast<char*>(buf), bytes)) return false;
    value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | buf[i];
    return true;
}

// The pictures coded in an MPEG video elementary stream: its picture start
// codes, which the stream's syntax keeps from appearing anywhere else.
std::uint32_t CodedPictures(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    std::uint32_t pictures = 0;
    // The last three bytes read, so that a code across two reads is found.
    std::uint32_t window = 0xFFFFFFFFu;
    std::vector<char> buf(1 << 20);
    while (file) {
        file.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            window = (window << 8) | static_cast<unsigned char>(buf[i]);
            if (window == 0x00000100u) ++pictures;
        }
    }
    return pictures;
}

}  // namespace

// 720x576 is 1.25 and gives 43; 720x480 is exactly 1.5 and gives 169; 1920x800 is 2.4 and gives
// 235.
std::uint8_t AspectFromSize(std::uint32_t width, std::uint32_t height) {
    if (height == 0) return 43;
    const float r = static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
    if (r < 1.5f) return 43;
    if (r <= 2.0f) return 169;
    return 235;
}

// For "film DELAY -24ms.ac3" the rest is " -24ms.ac3", the number " -24" and the result -24.
// Positions found in the upper-case copy are applied to the original text, so UpperCase must keep
// its length.
std::int32_t DelayFromFileName(const std::string& path) {
    const std::string upper = UpperCase(path);
    const auto p = upper.find(" DELAY ");
    if (p == std::string::npos) return 0;
    // Keep the rest from the blank after DELAY.
    const std::string rest = path.substr(p + 6);
    const std::string restUpper = UpperCase(rest);
    // " MS" is tried first so that in "120 ms" the blank before the unit is cut off; left in, it
    // would fail the digit test below.
    auto q = restUpper.find(" MS");
    if (q == std::string::npos) q = restUpper.find("MS");
    if (q == std::string::npos) return 0;
    const std::string number = rest.substr(0, q);
    // The whole text must be a signed decimal number (leading blanks allowed).
    std::size_t i = 0;
    while (i < number.size() && number[i] == ' ') ++i;
    std::size_t start = i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    if (i == number.size()) return 0;
    for (std::size_t k = i; k < number.size(); ++k)
        if (number[k] < '0' || number[k] > '9') return 0;
    // strtoll reports overflow through errno and does not reset it on success.
    errno = 0;
    const long long value = std::strtoll(number.c_str() + start, nullptr, 10);
    if (errno != 0 || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

std::int32_t AviHeaderChannels(const std::string& path, std::int32_t fallback) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Window().ShowMessage(MsgType::Error, "Could not open " + path, MsgButtons::Ok);
        return fallback;
    }
    char riffType[4] = {0, 0, 0, 0};
    file.seekg(8);
    if (!file.read(riffType, 4) || std::string(riffType, 4) != "AVI ") {
        file.close();
        Window().ShowMessage(MsgType::Error, path + " it is not a valid video file", MsgButtons::Ok);
        return fallback;
    }
    // The usual layout: main header right after "hdrl", the first stream
    // list after it, the second stream list after that, and its format chunk
    // right after its stream header.
    std::uint32_t s1 = 0, s2 = 0, s3 = 0, channels = 0;
    // Each size leads to the next field. With a 56-byte main header, a first stream list of size
    // 116 and a 56-byte stream header, the reads fall at 28, 92, 228 and 298. The sums are 64-bit
    // so that huge sizes cannot wrap round to a small offset.
    if (!ReadLe(file, 28, 4, s1) || !ReadLe(file, std::uint64_t(s1) + 36, 4, s2) ||
        !ReadLe(file, std::uint64_t(s1) + s2 + 56, 4, s3) ||
        !ReadLe(file, std::uint64_t(s1) + s2 + s3 + 70, 2, channels))
        channels = 0;
    return channels != 0 ? static_cast<std::int32_t>(channels) : fallback;
}

bool ProbeMovie(const std::string& path, aviRec& rec, int flags) {
    OpenMovie movie(path);
    const MediaInfoHandle h = movie.get();
    if (!h) return false;

    if (flags & ProbeVideo) {
        rec.durationFromAudio = false;
        rec.fileSize = MediaInfoFileSize(h);
        rec.videoStreams = MediaInfoStreamCount(h, miVideo);
        if (rec.videoStreams == 0) return false;
        rec.durationMs = MediaInfoPlaytime(h, miGeneral, 0);
        if (rec.durationMs == 0) rec.durationMs = MediaInfoPlaytime(h, miVideo, 0);
        // The audio count is the one the record held before this probe.
        if (rec.durationMs == 0 && rec.audioStreams > 0) rec.durationMs = MediaInfoPlaytime(h, miAudio, 0);
        rec.durationSec = rec.durationMs / 1000;
        rec.frameCount = MediaInfoFrameCount(h, 0);
        rec.videoCodec = UpperCase(MediaInfoCodec(h, miVideo, 0));
        rec.videoKbps = MediaInfoBitrate(h, miVideo, 0) / 1000;
        rec.width = MediaInfoWidth(h, 0);
        rec.height = MediaInfoHeight(h, 0);
        const float fps = MediaInfoFrameRate(h, 0);
        rec.frameTimeUs = FramePeriod(fps);
        if (std::abs(static_cast<long long>(rec.frameTimeUs) - FilmFrameTime) < 10) rec.frameTimeUs = FilmFrameTime;
        rec.videoDelayMs = static_cast<std::int32_t>(MediaInfoDelay(h, miVideo, 0));
        rec.telecined = false;
        rec.topFieldFirst = true;
        rec.interlaced = MediaInfoInterlaced(h, 0);
        rec.isMpeg = Contains(rec.videoCodec, "MPEG") && !Contains(rec.videoCodec, "4");
        rec.isWmv = Contains(rec.videoCodec, "WMV");
        // An MPEG stream says its field order in every picture header: a
        // DV-sourced capture is bottom field first, and coding it top first
        // makes every movement judder. Where it says nothing clear (no
        // interlacing, pulldown, a change of order), top field first stands.
        if (rec.isMpeg && MediaInfoGetText(h, miVideo, 0, "ScanOrder") == "BFF") rec.topFieldFirst = false;
        // A soft-pulldown elementary stream has no timestamps: the library
        // guesses its length from the bit rate over the first part of the
        // file and times the frames at the display rate, so a movie of film
        // frames read long or short. Its shown length is its coded pictures
        // at the film rate.
        if (rec.isMpeg && MediaInfoGetText(h, miGeneral, 0, "Format") == "MPEG Video" &&
            Contains(MediaInfoGetText(h, miVideo, 0, "ScanOrder"), "Pulldown") && fps > 0) {
            const std::uint32_t pictures = CodedPictures(path);
            if (pictures > 0) {
                rec.frameCount = pictures;
                rec.durationMs = static_cast<std::uint32_t>(std::llround(pictures * 1000.0 / static_cast<double>(fps)));
                rec.durationSec = rec.durationMs / 1000;
            }
        }
        if (rec.isMpeg) {
            rec.durationFromAudio = rec.durationMs == 0;
            const std::string aspect = MediaInfoAspectRatio(h, 0);
            rec.aspect = aspect == "2.35" ? 235 : aspect == "16/9" ? 169 : 43;
            if (Contains(rec.videoCodec, "2") || rec.height == 576) {
                rec.videoCodec = "MPG2";
            } else {
                rec.videoCodec = "MPG1";
                rec.aspect = 43;
            }
        } else {
            rec.aspect = AspectFromSize(rec.width, rec.height);
        }
    }

    if (flags & ProbeAudio) {
        rec.audioStreams = MediaInfoStreamCount(h, miAudio);
        if (rec.audioStreams < 1) {
            rec.audioCodec = "???";
            rec.audioKbps = 0;
            rec.sampleRate = 0;
            rec.channels = 0;
            if (!(flags & ProbeVideo)) return false;
        }
        rec.audioCodec = MediaInfoCodecString(h, miAudio, 0);
        rec.audioKbps = MediaInfoBitrate(h, miAudio, 0) / 1000;
        rec.sampleRate = MediaInfoSamplingRate(h, 0);
        rec.channels = static_cast<std::int32_t>(MediaInfoChannels(h, 0));
        rec.audioDelayMs = static_cast<std::int32_t>(MediaInfoDelay(h, miAudio, 0));
        if (rec.audioDelayMs == 0) rec.audioDelayMs = DelayFromFileName(path);
        rec.audioDurationMs = MediaInfoPlaytime(h, miAudio, 0);
        if (rec.durationFromAudio) {
            rec.durationMs = rec.audioDurationMs;
            rec.durationSec = rec.durationMs / 1000;
            if (rec.frameCount == 0 && rec.frameTimeUs != 0)
                rec.frameCount = static_cast<std::uint32_t>(std::int64_t(rec.durationMs) * 1000 / rec.frameTimeUs);
        }
    }

    if (rec.isMpeg && ((flags & ProbeVideo) || (rec.durationFromAudio && rec.durationMs != 0))) {
        if (rec.durationSec > 0) {
            const double overall = std::trunc(static_cast<double>(rec.fileSize) / rec.durationSec / 1000 * 8);
            // Overall less audio; audio above the overall rate leaves no video rate.
            const double video = overall - rec.audioKbps;
            rec.videoKbps = video > 0 ? static_cast<std::uint32_t>(std::min(video, 4294967295.0)) : 0;
        } else {
            rec.videoKbps = 0;
        }
    }

    // (the handle is closed when `movie` goes)
    if (Contains(rec.audioCodec, "MPEG")) {
        if (Contains(rec.audioCodec, "layer 2"))
            rec.audioCodec = "MP2";
        else if (Contains(rec.audioCodec, "layer 3"))
            rec.audioCodec = "MP3";
    }

    if ((flags & ProbeAudio) && UpperCase(ExtractFileExt(path)) == ".AVI" && !rec.isWmv &&
        UpperCase(rec.audioCodec) == "AC3" && rec.channels > 2)
        rec.channels = AviHeaderChannels(path, rec.channels);
    return true;
}

// Needs durationMs from an earlier probe. For 29.97 the period is 33366, and 60000 ms give 1798
// frames, the fraction being dropped.
void SetFrameRate(aviRec& rec, bool pal) {
    const float fps = pal ? 25.0f : 29.97f;
    rec.frameTimeUs = static_cast<std::int32_t>(std::trunc(1000000.0 / static_cast<double>(fps)));
    rec.frameCount = static_cast<std::uint32_t>(std::trunc(static_cast<double>(rec.durationMs) * fps / 1000));
}

// The unit depends on the flags: 90500 ms come back as 90 (seconds) for video but as 90500
// (milliseconds) for audio. With both flags set video wins, and 0 also stands for a failed open or
// a missing stream.
std::uint32_t QueryDuration(const std::string& path, int flags) {
    OpenMovie movie(path);
    const MediaInfoHandle h = movie.get();
    if (!h) return 0;
    if (flags & ProbeVideo) {
        if (MediaInfoStreamCount(h, miVideo) == 0) return 0;
        std::uint32_t ms = MediaInfoPlaytime(h, miGeneral, 0);
        if (ms == 0) ms = MediaInfoPlaytime(h, miVideo, 0);
        return ms / 1000;
    }
    if (flags & ProbeAudio) {
        if (MediaInfoStreamCount(h, miAudio) == 0) return 0;
        return MediaInfoPlaytime(h, miAudio, 0);
    }
    return 0;
}

}  // namespace kivo
