#pragma once
// Job model: the planner.
// The plan of the batch (playing time on the disc, average audio bitrate,
// the video bitrate that fills the target size) and the per-movie encoding
// decisions the conversion engine and the authoring files ask for.
// Everything reads Movies(), VideoSettings(), PathSettings() and Options().
#include <cstdint>
#include <string>

#include "jobs/movie_list.h"
#include "jobs/settings_records.h"

namespace kivo {

// Upper bound of every planned or typed video bitrate (not videoRec.maxKbps).
inline constexpr int MaxPlanKbps = 8000;
inline constexpr int MinTypedKbps = 500;
// The most a DVD's video stream may have, and so the most the encoder is
// handed as its maximum.
inline constexpr int DvdMaxVideoKbps = 9800;

// Playing time of the movie in a slot on the disc (PAL output speeds FILM up).
std::uint32_t MovieDurationMs(int slot);
std::uint32_t MovieSeconds(int slot);
std::uint32_t TotalSeconds();
// Duration-weighted audio bitrate of the list, kbps.
std::uint32_t AverageAudioKbps();
// Average video bitrate, kbps, that fills targetMB in `seconds`; clamped to 0..8000.
int VideoKbpsForSize(std::uint32_t seconds, int targetMB);
// Chapter start times: "00:00:00.00" and one ",HH:MM:SS.00" for each multiple
// of `minutes` below the movie's whole minutes on the disc.
std::string ChapterList(int slot, int minutes);
// The same of one movie for the given output standard, without the list.
std::uint32_t MovieDurationMs(const aviData& movie, bool palOutput);
std::string ChapterList(const aviData& movie, bool palOutput, int minutes);

// The plan fields below the movie grid that are not options: the total time
// (EditTime), the planned bitrate (editBitRate) and its warning colour. The
// target size is Options().targetSize.
struct PlanFields {
    std::string timeText = "00:00:00";
    std::string bitRateText;
    // Red background of the bitrate field: some source has at least as many
    // bits per pixel as the plan gives the output.
    bool bitRateWarning = false;
};
PlanFields& PlanView();  // a view of the program state (jobs/program_state.h)

// Replans from Options().targetSize: writes PlanView(), videoRec.videoKbps,
// and tells the window (PlanChanged). The window calls it when the target
// size field is left and when the audio bitrate changes; the core after every
// change of the list, a duration or the audio plan.
void updateTimeBitrate();
// The bitrate field was left with `typed`: clamps it to 500..8000, turns it
// into a target size and replans.
void editBitRateExit(const std::string& typed);
// Target size back to "4300", then replans.
void btnDefaultSpaceClick();

// Per-movie decisions. The overloads that take the records they read are
// pure; the others read them from the program state.
bool NeedsPalSpeedUp(int slot);
bool NeedsPalSpeedUp(const aviData& movie, bool palOutput);
bool EncodeWide(const aviData& movie);
bool EncodeWide(const aviData& movie, const videoRec& video);
std::string AspectText(bool wide);
std::string FormatWord(bool pal);
std::string PlaceholderMenuPath(bool pal);
std::string AudioExt();
std::string AudioExt(const RunOptions& options);
bool IsAc3Output();
bool IsAc3Output(const RunOptions& options);
bool NeedsDemux(const aviData& movie);
// The movie's own audio, or its demuxed copy in the output folder.
std::string AudioInputPath(const aviData& movie);
std::string AudioInputPath(const aviData& movie, const std::string& outputFolder);
bool CanCopyAc3(int slot);

}  // namespace kivo
