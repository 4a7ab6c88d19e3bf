#include "jobs/planner.h"

#include <cmath>

#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "platform/paths.h"

namespace kivo {

namespace {

bool ValidSlot(int slot) { return slot >= 1 && slot <= MaxMovies; }

const aviData& Slot(int slot) { return Movies().slots[slot]; }

// The planner's arithmetic stores some steps as 32-bit floats; the rounding
// there decides results (a typed 4000 kbps replans to 4001).
float F(double value) { return static_cast<float>(value); }

}  // namespace

// An invalid slot counts as zero time, so TotalSeconds can add up positions without checking them.
std::uint32_t MovieDurationMs(int slot) {
    if (!ValidSlot(slot)) return 0;
    return MovieDurationMs(Slot(slot), VideoSettings().palOutput);
}

std::uint32_t MovieDurationMs(const aviData& movie, bool palOutput) {
    float x = F(movie.info.durationMs);
    // Film at 23.976 fps played at 25 fps gets shorter: 6000000 ms become 6000000 * 23976 / 25000
    // = 5754240 ms.
    if (NeedsPalSpeedUp(movie, palOutput)) x = F(static_cast<double>(x) * 23976 / 25000);
    // The longest time the record holds rounds up to 2^32 as a float.
    return TruncClamped<std::uint32_t>(static_cast<double>(x));
}

// The fraction is dropped for each movie before the total is formed, so two movies of 1900 ms
// count as 2 seconds, not 3.
std::uint32_t MovieSeconds(int slot) { return MovieDurationMs(slot) / 1000; }

std::uint32_t TotalSeconds() {
    std::uint32_t total = 0;
    for (int p = 1; p <= Movies().count; ++p) total += MovieSeconds(SlotAtPosition(p));
    return total;
}

std::uint32_t AverageAudioKbps() {
    // Seconds times kbps of a full list passes 32 bits only for absurd
    // lengths, but nothing is gained by letting it wrap.
    std::uint64_t sumWeighted = 0;
    std::uint32_t sumWeights = 0;
    const std::uint32_t chosenKbps = static_cast<std::uint32_t>(LeadingNumber(Options().audioBitrate));
    for (int p = 1; p <= Movies().count; ++p) {
        const int s = SlotAtPosition(p);
        if (!ValidSlot(s)) continue;
        // A movie whose AC3 is copied keeps its own bitrate; the others are counted at the chosen
        // one.
        const std::uint32_t kbps = CanCopyAc3(s) ? Slot(s).info.audioKbps : chosenKbps;
        // The weight is the source's length, not the sped-up one. For 3600 s at 448 kbps and 1800
        // s at 192 kbps the result is 1958400 / 5400, cut to 362.
        const std::uint32_t weight = Slot(s).info.durationSec;
        sumWeighted += std::uint64_t(weight) * kbps;
        sumWeights += weight;
    }
    return sumWeights == 0 ? 0 : static_cast<std::uint32_t>(sumWeighted / sumWeights);
}

// Turns megabytes of 1024 * 1024 bytes into kilobits of 1000 bits per second, then takes off the
// audio. For 4300 MB, 7200 seconds and 192 kbps audio: about 5009.86 - 192 = 4817.86, which gives
// 4818. Zero seconds give 0 and avoid the division.
int VideoKbpsForSize(std::uint32_t seconds, int targetMB) {
    float d = 0;
    if (seconds != 0) {
        d = F(static_cast<double>(targetMB) * 1024);
        d = F(static_cast<double>(d) / 1000);
        d = F(static_cast<double>(d) * 1024);
        d = F(static_cast<double>(d) / seconds);
        d = F(static_cast<double>(d) * 8);
        d = F(static_cast<double>(d) - AverageAudioKbps());
    }
    // The difference goes below zero when the audio alone needs more than the target size, so both
    // ends are clamped before the conversion to int.
    if (d > MaxPlanKbps)
        d = MaxPlanKbps;
    else if (d < 0)
        d = 0;
    // d is not negative here, so adding 0.5 and truncating rounds to the nearest whole number.
    return static_cast<int>(std::trunc(static_cast<double>(d) + 0.5));
}

std::string ChapterList(int slot, int minutes) {
    if (!ValidSlot(slot)) return ChapterList(aviData{}, false, minutes);
    return ChapterList(Slot(slot), VideoSettings().palOutput, minutes);
}

std::string ChapterList(const aviData& movie, bool palOutput, int minutes) {
    std::string text = "00:00:00.00";
    // A negative interval would never reach the end of the movie.
    if (minutes <= 0) return text;
    const std::uint32_t limit = MovieDurationMs(movie, palOutput) / 1000 / 60;
    // The limit itself is left out, so no chapter starts at the movie's last whole minute: 90
    // minutes at an interval of 15 give 0, 15, 30, 45, 60 and 75.
    for (std::uint32_t b = static_cast<std::uint32_t>(minutes); b < limit; b += static_cast<std::uint32_t>(minutes))
        text += "," + SecondsToHMS(static_cast<std::int32_t>(b * 60)) + ".00";
    return text;
}

void updateTimeBitrate() {
    PlanFields& view = PlanView();
    videoRec& video = VideoSettings();
    const int targetMB = LeadingNumber(Options().targetSize);
    const std::uint32_t total = TotalSeconds();
    view.timeText = SecondsToHMS(static_cast<std::int32_t>(total));
    // Must be stored before the warning is worked out, because the planned density below is taken
    // from it.
    video.videoKbps = VideoKbpsForSize(total, targetMB);
    view.bitRateText = std::to_string(video.videoKbps);
    if (Movies().count > 0) {
        const double planned = BitrateDensity(video.videoKbps, video.outWidth, video.outHeight);
        bool warning = false;
        // One movie that reaches the planned density is enough, so the loop stops at the first.
        for (int p = 1; p <= Movies().count && !warning; ++p) {
            const int s = SlotAtPosition(p);
            if (!ValidSlot(s)) continue;
            const aviRec& info = Slot(s).info;
            warning = BitrateDensity(static_cast<std::int32_t>(info.videoKbps), static_cast<std::int32_t>(info.width),
                                     static_cast<std::int32_t>(info.height)) >= planned;
        }
        view.bitRateWarning = warning;
    }
    Window().PlanChanged();
}

// The typed bitrate is not kept as such. It becomes a whole number of megabytes, and the replan
// derives the bitrate from that again, so the field can end up slightly off what was typed.
void editBitRateExit(const std::string& typed) {
    std::uint32_t kbps = static_cast<std::uint32_t>(LeadingNumber(typed));
    if (kbps > MaxPlanKbps) {
        kbps = MaxPlanKbps;
        PlanView().bitRateText = std::to_string(MaxPlanKbps);
    }
    if (kbps < MinTypedKbps) {
        kbps = MinTypedKbps;
        PlanView().bitRateText = std::to_string(MinTypedKbps);
    }
    // The reverse of VideoKbpsForSize: 4818 + 192 kbps are 626250 bytes per second, and over 7200
    // seconds about 4300.12 MB, stored as "4300".
    const double bytesPerSecond = (static_cast<double>(kbps) + AverageAudioKbps()) * 1000 / 8;
    float mb = F(static_cast<double>(TotalSeconds()) * bytesPerSecond);
    mb = F(static_cast<double>(mb) / 1024 / 1024);
    Options().targetSize = std::to_string(static_cast<long long>(std::trunc(static_cast<double>(mb) + 0.5)));
    updateTimeBitrate();
}

void btnDefaultSpaceClick() {
    Options().targetSize = DefaultTargetSize;
    updateTimeBitrate();
}

bool NeedsPalSpeedUp(int slot) { return ValidSlot(slot) && NeedsPalSpeedUp(Slot(slot), VideoSettings().palOutput); }

bool NeedsPalSpeedUp(const aviData& movie, bool palOutput) {
    if (!palOutput) return false;
    const aviRec& info = movie.info;
    // Periods are compared exactly, so only the accepted constants match. Telecined NTSC counts as
    // well, since it carries film frames; plain 29.97 fps material keeps its speed.
    return info.frameTimeUs == FilmFrameTime || (info.frameTimeUs == NtscFrameTime && info.telecined);
}

bool EncodeWide(const aviData& movie) { return EncodeWide(movie, VideoSettings()); }

bool EncodeWide(const aviData& movie, const videoRec& video) {
    // wideOutput has the last word: without it even forceWide gives 4:3. With it, every aspect
    // code other than 43 is encoded wide.
    return video.wideOutput && (video.forceWide || movie.info.aspect != 43);
}

std::string AspectText(bool wide) { return wide ? "16:9" : "4:3"; }

std::string FormatWord(bool pal) { return pal ? "pal" : "ntsc"; }

std::string PlaceholderMenuPath(bool pal) { return ProgramFolder() + "kivo_" + FormatWord(pal) + ".mpg"; }

std::string AudioExt() { return AudioExt(Options()); }
std::string AudioExt(const RunOptions& options) { return IsAc3Output(options) ? ".AC3" : ".MP2"; }

bool IsAc3Output() { return IsAc3Output(Options()); }
bool IsAc3Output(const RunOptions& options) { return options.audioMode == 1; }

// LPCM (a DVD's own sound) has no stream file of its own that a copy could
// write: the audio script reads it from the movie file itself.
bool NeedsDemux(const aviData& movie) {
    // Equal paths mean the sound is still inside the movie file; an external audio file is used as
    // it is.
    return movie.audioPath == movie.videoPath && (movie.info.isMpeg || movie.info.audioCodec == "AC3") &&
           movie.info.audioCodec != "PCM";
}

std::string AudioInputPath(const aviData& movie) { return AudioInputPath(movie, PathSettings().outputFolder); }

std::string AudioInputPath(const aviData& movie, const std::string& outputFolder) {
    if (!NeedsDemux(movie)) return movie.audioPath;
    // The folder is joined as it stands, so it has to end in a separator. The codec name serves as
    // the extension: "film.mpg" with MP2 sound gives "film_DEMUXED.MP2".
    return outputFolder + ChangeFileExt(ExtractFileName(movie.audioPath), "_DEMUXED." + movie.info.audioCodec);
}

bool CanCopyAc3(int slot) {
    if (!ValidSlot(slot) || NeedsPalSpeedUp(slot) || Slot(slot).info.audioCodec != "AC3" || !IsAc3Output())
        return false;
    // DVD-Video carries AC3 only at 48 kHz and up to 448 kbit/s; any other
    // track (or one whose rate the probe could not read) is encoded instead.
    const aviRec& info = Slot(slot).info;
    return info.sampleRate == 48000 && info.audioKbps > 0 && info.audioKbps <= 448;
}

}  // namespace kivo
