#pragma once
// KIVOUnit1: the video script every encoder reads its picture from, and the
// review of a generated script in the editor before its tool runs.
//
// The script's text is a pure function of the movie, the video settings, the
// folders and the run's choices (VideoScriptLines); WriteVideoScript takes
// those from the program state and writes the file. The frame server
// (src/framesrv) runs the script on Linux: folders end with PathDelim, and the
// plug-ins it provides are named in the program folder's "avisynth plugins/".
#include "jobs/movie_list.h"
#include "jobs/settings_records.h"

#include <string>
#include <vector>

namespace kivo {

// What the run decided for this script.
struct VideoScriptChoices {
    bool addBorders = false;     // DecideAspect's letterbox decision
    bool wide = false;           // EncodeWide for the movie
    bool permanentSubs = false;  // subtitles burnt into the picture
    bool fade = false;           // joined movies fade in and out
    bool alternate = false;      // the retry: the generic source filter
};

// The script's lines, without line ends. outDir and programFolder end with
// PathDelim; "dgdecode.dll" is named in the folder of dgIndexExe.
std::vector<std::string> VideoScriptLines(const aviData& movie, const videoRec& video, const std::string& outDir,
                                          const std::string& programFolder, const std::string& dgIndexExe,
                                          const VideoScriptChoices& choices);

// Creates (replacing) the file and writes each line ended by CR LF. Throws
// std::runtime_error naming the file and the reason when it cannot be
// created or written; a half-written file may remain.
void WriteScriptFile(const std::string& path, const std::vector<std::string>& lines);

// Writes outDir + the movie's name + ".AVS" for the current run
// (Encoding().addBorders, the video settings, the DGIndex path, the program
// folder); avsPath gets its path. Throws as WriteScriptFile.
void WriteVideoScript(const std::string& outDir, const aviData& movie, bool permanentSubs, bool fade,
                      bool alternate, std::string& avsPath);

// The question of the script review: the movie's file name, the question and
// the script's path.
std::string ReviewQuestion(const std::string& avsPath, const aviData& movie);
// Asks whether to edit the script (Cancel when the 60 s run out); on OK opens
// it in the editor beside the program and blocks until the editor is closed.
void ReviewScript(const std::string& avsPath, const aviData& movie);

}  // namespace kivo
