#pragma once
// KIVOUnit1 (TForm1): movie loading, the road by which a movie enters the
// list: the "+" button with its companion-audio search, AddMovie (which the
// settings load uses too), LoadMovie's validation with the frame-period
// snapping, the repair of an odd frame size in the AVI header, and the probe
// of an external audio file. Boxes, dialogs and the wait box go through the
// window (Window()); so do the field analysis and the menu items that follow
// the list (ListFollowers).
#include <cstdint>
#include <string>

#include "jobs/movie_list.h"

namespace kivo {

inline constexpr const char* MovieDialogTitle = "Select Movie(s)";

// The filter of the movie dialog, both letter cases of each extension.
std::string MovieFilter();

// target when -tolerance < value - target < tolerance, else value.
int SnapValue(int value, int target, int tolerance);
// The period snapped to 40000, then 41708, then 33366, each within 14 µs.
std::int32_t SnapFrameTime(std::int32_t frameTimeUs);
// 40000, 41708 or 33366.
bool AcceptedFrameTime(std::int32_t frameTimeUs);
// The log line and error box of a movie whose frame period is not accepted.
void RefuseFrameRate(const std::string& videoPath, std::int32_t frameTimeUs);

// Validates and probes one movie into `movie`, which the caller has zeroed;
// audioPath equals videoPath when no external audio is wanted. Every refusal
// shows its own error box and returns false.
bool LoadMovie(const std::string& videoPath, const std::string& audioPath, aviData& movie);

// True when width and height are even, or after the user allowed the repair
// of the AVI header and it was written; false when refused, or when the file
// cannot be opened or is not laid out as the repair expects (nothing is
// written then).
bool FixOddFrameSize(aviData& movie);

// Probes the audio part of `path` into the movie. A file without audio, or
// one that cannot be read, leaves the movie as it was and gives false. When
// the movie's duration comes from this audio and row is not 0, grid row
// `row`'s time cell and the plan are refreshed.
bool LoadAudioInfo(const std::string& path, aviData& movie, int row);

// Puts one movie into the list at the next position: false (without a box
// of its own) when it is listed already, LoadMovie refuses it, the list is
// full or the frame-size repair is refused. autoScan: the user is adding
// (a field analysis starts when "Auto Scan Fields" is ticked); false when a
// saved list is reloaded with its own field flags.
bool AddMovie(const std::string& videoPath, const std::string& audioPath, bool autoScan);

// The first of videoPath with ".MPA", ".MP2", ".M2A", ".AC3", ".WAV" that
// exists, letter case aside, as its name is on disk; "" when none does.
std::string FindCompanionAudio(const std::string& videoPath);

// "+" and the pop-up's "&Add": the movie dialog, then each chosen file added
// while the list has room, an MPEG movie without audio given its companion
// audio or the audio dialog, and the plan recomputed.
void btnAddClick();

}  // namespace kivo
