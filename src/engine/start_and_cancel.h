#pragma once
// KIVOUnit1: the Encode button: the checks before a run starts, the start,
// and the confirmed cancel of a running conversion.
#include "jobs/settings_records.h"

#include <cstdint>
#include <string>

namespace kivo {

// The handler of btnEncode (TForm1.btnEncodeClick): starts a run after its
// checks when none is active, otherwise asks and cancels it. An empty list
// does nothing.
void btnEncodeClick();

// Adds the tools a run starts (and the files beside them they need) to the
// missing files when they are not there; the caller resets and reports.
void CheckRunToolFiles();

// False when a movie of the list lies directly in the output folder. Folders
// are compared as the file system does: resolved, with exact letter case.
bool CheckInputsNotInOutput();
// A movie or audio file of the list that lies in a folder the run empties
// (a movie's subtitle picture folder, the authored VIDEO_TS); "" when none.
std::string InputInEmptiedFolder();
// The name (without extension) that two movies of the list share, letter
// case aside: their work files would overwrite each other; "" when none.
std::string RepeatedMovieName();
// A movie, sound or subtitle file of the list that is one of the files the
// run writes or deletes, for any movie of the list or for the disc; "" when
// none is.
std::string InputIsRunFile();

// The disk space a run of the list needs, in MB: the streams of the whole
// list, times the copies the options keep on the disk at once.
std::uint32_t DiskSpaceEstimateMB(std::uint32_t audioKbps, std::uint32_t videoKbps, std::uint32_t totalSeconds,
                                  const RunOptions& options);
// True when the output folder's file system has room for the run, or when
// the user chooses to go on after the low-space warning.
bool CheckDiskSpace(const std::string& outputFolder);

}  // namespace kivo
