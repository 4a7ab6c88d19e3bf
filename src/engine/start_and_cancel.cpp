#include "engine/start_and_cancel.h"

#include "engine/disc_stages.h"
#include "engine/run_tick.h"
#include "engine/subtitle_stages.h"
#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/required_files.h"
#include "foundation/system_helpers.h"
#include "foundation/text_helpers.h"
#include "platform/file_names.h"
#include "foundation/window_bridge.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "platform/paths.h"
#include "platform/text_case.h"
#include "subtitles/subtitle_job.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace kivo {

namespace fs = std::filesystem;

void CheckRunToolFiles() {
    const pathsRec& paths = PathSettings();
    CheckRequiredFile(paths.dgIndexExe);
    // The DLL name is appended directly, so ExtractFilePath has to return the folder with its
    // trailing separator.
    CheckRequiredFile(ExtractFilePath(paths.dgIndexExe) + "dgdecode.dll");
    CheckRequiredFile(paths.videoEncoderExe);
    CheckRequiredFile(paths.ffmpegExe);
    CheckRequiredFile(ExtractFilePath(paths.ffmpegExe) + "AVSredirect.dll");
    CheckRequiredFile(ExtractFilePath(paths.ffmpegExe) + "pthreadGC2.dll");
    CheckRequiredFile(paths.dvdAuthorExe);
}

namespace {

const std::string CannotStart = "KIVO encoding cannot start: ";

// The movies of the list in list order.
std::vector<const aviData*> ListedMovies() {
    std::vector<const aviData*> movies;
    // Positions count from 1, and slot 0 means that no movie stands there. The pointers lead into
    // Movies().slots, so they are for use at once, not for keeping across a change of the list.
    for (int position = 1; position <= Movies().count; ++position)
        if (const int slot = SlotAtPosition(position); slot != 0) movies.push_back(&Movies().slots[slot]);
    return movies;
}

// The folder as the file system names it: links and "." / ".." resolved,
// so two spellings of one folder compare equal.
fs::path Resolved(const std::string& folder) {
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts do not exist yet, such as an output
    // folder still to be made. An empty text stands for the current folder.
    fs::path resolved = fs::weakly_canonical(fs::path(folder.empty() ? "." : folder), ec);
    if (ec) resolved = fs::path(folder);
    // "a/b/" and "a/b" are one folder.
    if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path())
        resolved = resolved.parent_path();
    return resolved;
}

fs::path FolderOfFile(const std::string& path) { return Resolved(path).parent_path(); }

// Asks the user on the low-space warning; true to go on.
bool GoOnWithLowSpace() {
    LogLine("WARNING: Not enough disk space on destination drive.");
    if (Window().ShowMessage(MsgType::Warning,
                             "KIVO detect probable not enough disk space.\r\nContinue at your own risk!",
                             MsgButtons::OkCancel) == MsgResult::Ok)
        return true;
    LogLine("Cancelled.");
    return false;
}

bool RequiredToolsMissing() {
    // The list of missing files is shared, so names left by an earlier attempt have to go before
    // the tools are checked again.
    ResetMissingFiles();
    CheckRunToolFiles();
    return ReportMissingFiles();
}

void Inform(const std::string& text) { Window().ShowMessage(MsgType::Information, text, MsgButtons::Ok); }

void StartRun() {
    const RunOptions& options = Options();
    if (!options.encodeVideo && !options.encodeAudio && !options.multiplex && !options.authorDvd) return;
    if (!CheckInputsNotInOutput()) {
        Inform(CannotStart + "One or more INPUTS (movies) are in the OUTPUT FOLDER.");
        return;
    }
    if (const std::string path = InputInEmptiedFolder(); !path.empty()) {
        Inform(CannotStart + path + " lies in a folder that the run empties.");
        return;
    }
    if (const std::string name = RepeatedMovieName(); !name.empty()) {
        Inform(CannotStart + "two movies are named " + name + ".");
        return;
    }
    if (const std::string path = InputIsRunFile(); !path.empty()) {
        Inform(CannotStart + path + " has the name of a file that the run writes.");
        return;
    }
    const std::string& out = PathSettings().outputFolder;
    if (const std::string why = FolderWriteError(out); !why.empty()) {
        Inform(CannotStart + "the OUTPUT FOLDER " + out + " cannot be written (" + why + ").");
        return;
    }
    if (!CheckDiskSpace(out)) return;
    if (RequiredToolsMissing()) return;

    Window().EnableControls(false);
    Window().SetEncodeCaption("Cancel Encoding");
    // Stage and slot stay 0: the first tick takes the movie at position 1.
    BeginRun();
}

void CancelRun() {
    if (Window().ShowMessage(MsgType::Confirmation, "Are you sure you want to cancel encoding?",
                             MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // The run goes on while the question is open, and may have ended.
    if (!RunActive()) return;
    encodeRec& run = Encoding();
    // The timer goes off first, so that no tick moves the run to another stage while its work is
    // being stopped. EndRun has to wait until the end, because it clears the stage that the choice
    // below depends on.
    Window().EnableRunTimer(false);
    if (run.stage == esWaitSubs) {
        // The rendering stops before its next entry; it is not killed.
        CancelSubtitleRendering();
    } else {
        // The encoder by job file leaves its worker, which the runner does not own.
        if (run.stage == esWaitVideo && VideoSettings().encoder == encECLCCE) KillProcessByName("CCTSPT.EXE");
        if (TExecute* runner = ProcessRunner()) runner->Terminate(0);
    }
    EndRun();
    Window().SetEncodeCaption("&Encode");
    Window().EnableControls(true);
    // EndRun leaves the error count alone; BeginRun is what sets it to 0, so the total can still
    // be read here.
    LogLine(std::to_string(run.errorCount) + " errors were detected during encoding.");
    LogLine("");
    LogLine(std::string(120, '-'));
    LogLine("KIVO Cancelled !");
    Window().SetProgress(0);
    LogLine(" ");
}

}  // namespace

void btnEncodeClick() {
    if (Movies().count == 0) return;
    if (RunActive())
        CancelRun();
    else
        StartRun();
}

bool CheckInputsNotInOutput() {
    const fs::path output = Resolved(PathSettings().outputFolder);
    // Only the direct parent folder counts: with output folder /v/out, /v/out/a.avi is refused,
    // while /v/out/sub/a.avi passes this check and is left to InputInEmptiedFolder.
    for (const aviData* movie : ListedMovies())
        if (FolderOfFile(movie->videoPath) == output) return false;
    return true;
}

std::string InputInEmptiedFolder() {
    const std::string& out = PathSettings().outputFolder;
    const std::vector<const aviData*> movies = ListedMovies();
    std::vector<fs::path> emptied = {Resolved(out + "AUTHOR" + PathDelimText + "VIDEO_TS")};
    // The folders of all movies are gathered before any file is tested, because a file may lie in
    // the folder that belongs to another movie.
    for (const aviData* movie : movies) emptied.push_back(Resolved(WorkFileName(out, movie->videoPath, "")));
    for (const aviData* movie : movies) {
        // The movie's SRT lies beside the movie; its audio may lie elsewhere.
        for (const std::string* path : {&movie->videoPath, &movie->audioPath}) {
            if (path->empty()) continue;
            const fs::path folder = FolderOfFile(*path);
            for (const fs::path& e : emptied)
                if (folder == e) return *path;
        }
    }
    return {};
}

std::string RepeatedMovieName() {
    const std::vector<const aviData*> movies = ListedMovies();
    for (std::size_t i = 0; i < movies.size(); ++i) {
        const std::string name = FileNameStem(movies[i]->videoPath);
        // Starting at i + 1 compares each pair once. Folder and extension play no part: a/Film.avi
        // and b/FILM.mkv clash, and "Film", the spelling of the earlier one, is returned.
        for (std::size_t j = i + 1; j < movies.size(); ++j)
            if (SameTextNoCase(name, FileNameStem(movies[j]->videoPath))) return name;
    }
    return {};
}

std::string InputIsRunFile() {
    const std::string& out = PathSettings().outputFolder;
    const std::vector<const aviData*> movies = ListedMovies();
    std::vector<std::string> runFiles = {out + "DVD.ISO"};
    for (const std::string& name : DiscWorkFileNames()) runFiles.push_back(out + name);
    for (const aviData* movie : movies)
        if (NeedsDemux(*movie)) runFiles.push_back(AudioInputPath(*movie, out));
    const auto isRunFile = [&](const std::string& path) {
        std::error_code ec;
        for (const std::string& file : runFiles)
            if (fs::equivalent(path, file, ec)) return true;
        return std::any_of(movies.begin(), movies.end(),
                           [&](const aviData* m) { return IsMovieWorkFile(out, m->videoPath, path); });
    };
    for (const aviData* movie : movies) {
        for (const std::string& path : {movie->videoPath, movie->audioPath, SubtitleInputPath(movie->videoPath)})
            if (!path.empty() && isRunFile(path)) return path;
    }
    return {};
}

std::uint32_t DiskSpaceEstimateMB(std::uint32_t audioKbps, std::uint32_t videoKbps, std::uint32_t totalSeconds,
                                  const RunOptions& options) {
    // Kilobits to megabytes in whole numbers: 192 + 5000 kbps over 7200 s is 37,382,400 kbit,
    // which gives 4672 MB.
    const std::uint32_t streams = (audioKbps + videoKbps) * totalSeconds / 1000 / 8;
    if (options.deleteTempFiles) return streams * 2;
    const std::uint32_t author = options.authorDvd ? 1 : 0;
    const std::uint32_t mux = options.multiplex ? 1 : 0;
    const std::uint32_t iso = options.authorDvd && options.createIso ? 1 : 0;
    // The ISO adds its copy only together with authoring. With authoring, multiplexing and ISO all
    // on, the factor is 2 + 3 + 2 + 1 = 8, so 4672 MB of streams ask for 37,376 MB.
    return streams * (2 + 3 * author + 2 * mux + iso);
}

bool CheckDiskSpace(const std::string& outputFolder) {
    const std::uint32_t estimate =
        DiskSpaceEstimateMB(AverageAudioKbps(), static_cast<std::uint32_t>(VideoSettings().videoKbps),
                            TotalSeconds(), Options());
    // Linux has no drive letters: the file system that holds the folder.
    const std::int64_t freeMB = DiskFreeBytes(outputFolder) / (1 << 20);
    // The estimate counts in steps of 1000 and the free space in steps of 1024, so the comparison
    // leans to the careful side. Equal numbers already bring up the question.
    if (static_cast<std::int64_t>(estimate) < freeMB) return true;
    return GoOnWithLowSpace();
}

}  // namespace kivo
