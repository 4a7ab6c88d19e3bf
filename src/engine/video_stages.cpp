#include "engine/video_stages.h"

#include "analysis/analyzer_slots.h"
#include "engine/tool_commands.h"
#include "engine/video_script.h"
#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/file_names.h"
#include "foundation/window_bridge.h"
#include "jobs/movie_list.h"
#include "jobs/movie_probe.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "platform/text_case.h"

#include <filesystem>

namespace kivo {

namespace {

// The checked access throws std::out_of_range for a slot outside the list; a negative slot turns
// into a huge index and throws too. The reference points into the list, so changes such as
// clearing hasSubs stay with the movie.
aviData& Movie(const encodeRec& run) { return Movies().slots.at(static_cast<std::size_t>(run.slot)); }

// Whether the movie's "_SUBS.MPG" exists and is not older than its ".MPG"
// (spumux writes it from that ".MPG", so it is the later of a pair made together).
bool SubtitledStreamIsNewer(const std::string& outDir, const std::string& videoPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path subs = WorkFileName(outDir, videoPath, "_SUBS.MPG");
    if (!fs::is_regular_file(subs, ec)) return false;
    const fs::path plain = WorkFileName(outDir, videoPath, ".MPG");
    if (!fs::is_regular_file(plain, ec)) return true;
    const auto subsTime = fs::last_write_time(subs, ec);
    if (ec) return true;
    const auto plainTime = fs::last_write_time(plain, ec);
    return ec || subsTime >= plainTime;
}

// For the three ECL encoders this also writes the control file, which names the script, so avsPath
// must be final before the call. An unknown encoder yields empty arguments.
std::string EncoderArguments(const encodeRec& run, const std::string& avsPath) {
    const std::string& out = PathSettings().outputFolder;
    std::string args;
    switch (VideoSettings().encoder) {
        case encAQE:
        case encCCE270:
        case encECLCCE: {
            std::string eclPath;
            WriteEclFile(out, run.slot, avsPath, eclPath);
            return (VideoSettings().encoder == encAQE ? "-ecl \"" : "-batch -ecl \"") + eclPath + "\"";
        }
        case encQUENC: QuencArguments(out, run.slot, avsPath, args); return args;
        default: return {};
    }
}

// Has to agree with what the chosen encoder shows in its title. The "%" for CCE 2.70 is the same
// mark MinimizeToolWindows looks for, and ECLCCE is matched by its control file's name, such as
// MOV001.ECL for MOV001.MPG.
std::string WatchedCaption(const encodeRec& run) {
    switch (VideoSettings().encoder) {
        case encAQE: return PathSettings().videoEncoderExe;
        case encCCE270: return "%";
        case encECLCCE: return ChangeFileExt(ExtractFileName(Movie(run).videoPath), ".ECL");
        case encQUENC: return "QUENC 0.";
        default: return {};
    }
}

void LogVideoInput(const aviData& movie) {
    const videoRec& video = VideoSettings();
    switch (movie.info.frameTimeUs) {
        case NtscFrameTime: LogLine("NTSC input"); break;
        case PalFrameTime: LogLine("PAL input"); break;
        case FilmFrameTime: LogLine("FILM input"); break;
        default: break;
    }
    LogLine(UpperCase(FormatWord(video.palOutput)) + " output, resolution " + std::to_string(video.outWidth) + "x" +
            std::to_string(video.outHeight));
    // Follows the same test as FrameRateLines in the script builder; change both together, or the
    // log names a conversion the script does not do.
    if (video.palOutput && movie.info.frameTimeUs == NtscFrameTime)
        LogLine(movie.info.telecined ? "Conversion to PAL via IVTC" : "Conversion to PAL via BLEND MODE");
    if (video.noiseReduction) LogLine("Video NR activated");
    if (video.passes == 1) LogLine("1 ENCODING PASS SELECTED! Final file size may be different from expected.");
}

// The tool windows of CCE 2.70 and of the AviSynth monitor, minimised once
// per encoder run. On Linux neither opens a window, and the searches find none.
void MinimizeToolWindows(encodeRec& run, TExecute& runner) {
    // The window is minimised only once its caption holds a "%". Until then the flag stays false
    // and each tick looks again; afterwards the caption is no longer read, so a user can restore
    // the window.
    if (runner.IsActive() && VideoSettings().encoder == encCCE270) {
        DismissApplicationError();
        std::string caption;
        if (!run.encoderMinimized) runner.GetWindowCaption(caption);
        if (!run.encoderMinimized && caption.find('%') != std::string::npos) {
            runner.SetMinimized(true);
            run.encoderMinimized = true;
        }
    }
    // Not tied to a running encoder or to its type; the search is repeated on each tick until the
    // monitor window has been found.
    if (VideoSettings().monitor && !run.monitorFound)
        run.monitorFound = MinimizeWindowByCaption("Avisynth Monitor", true);
}

}  // namespace

void StartStage(encodeRec& run) {
    if (run.slot == 0) Window().ShowLogPage();
    run.slot = NextSlot(run.slot);
    Window().SetProgress(0);
    aviData& movie = Movie(run);
    const int position = PositionOfSlot(run.slot);
    LogLine(position == 1 ? std::string(63, '=') : std::string(120, '-'));
    LogLine("");
    LogLine("Movie #" + std::to_string(position) + " = " + ExtractFileName(movie.videoPath));
    run.mpvPath = WorkFileName(PathSettings().outputFolder, movie.videoPath, ".MPV");
    run.videoAlternate = false;
    run.audioAlternate = false;
    run.subsResult = 0;
    movie.hasSubs = false;
    if (FindAnalyzerSlot(run.slot) != 0) LogLine("Waiting for KIVO Analyzer...");
    const RunOptions& options = Options();
    const bool makesStreams = options.encodeVideo || options.multiplex;
    // A run that only authors (or encodes the sound alone) takes the program
    // streams an earlier run left: a movie given subtitles then has its
    // "_SUBS.MPG", which the subtitle stage does not run to tell. A later
    // multiplex without subtitles leaves that file (it is not its own) and
    // writes a newer ".MPG": the newer of the two is the movie's last encode.
    if (!makesStreams) movie.hasSubs = SubtitledStreamIsNewer(PathSettings().outputFolder, movie.videoPath);
    run.stage = makesStreams ? esSubs : esDispatch;
}

// Returning without touching run.stage is the wait. Then the first wanted step is chosen: video
// goes through the index for MPEG and straight to the encoder otherwise, a run without video
// starts at the audio, and one without either at the multiplexer.
void DispatchStage(encodeRec& run) {
    // The movie's field flags are final only when its analysis has ended.
    if (FindAnalyzerSlot(run.slot) != 0) return;
    const RunOptions& options = Options();
    if (options.encodeVideo)
        run.stage = Movie(run).info.isMpeg ? esIndex : esVideo;
    else
        run.stage = options.encodeAudio ? esDemux : esMux;
}

// Both ways end in esWaitIndex. When a usable project file is found nothing is started, the runner
// is idle, and the next tick passes straight through.
void IndexStage(encodeRec& run) {
    const std::string& out = PathSettings().outputFolder;
    LogLine("");
    LogLine("Starting MPEG file processing.");
    if (IsValidD2v(out, run.slot)) {
        LogLine("Detected valid d2v.");
        LogLine("Skipping DGINDEX.");
        LogLine("");
    } else {
        LogLine("Starting DGINDEX.");
        // Removed before DGIndex starts, so that a failed run cannot leave the rejected project
        // file for the video script to read.
        DeleteOldOutput(WorkFileName(out, Movie(run).videoPath, ".D2V"));
        std::string args;
        DgIndexArguments(out, run.slot, args);
        RunTool(PathSettings().dgIndexExe, args, false);
    }
    run.stage = esWaitIndex;
}

void WaitIndexStage(encodeRec& run) {
    if (ProcessRunner()->IsActive()) return;
    // DGIndex is not judged: a missing or broken index fails the video step.
    run.stage = Options().encodeVideo ? esVideo : esMux;
}

// The order matters: the aspect decision feeds the script, the script must exist before the
// encoder's control file names it, and the encoder starts last. The retry enters here again with
// run.videoAlternate set and rebuilds script and arguments from scratch.
void VideoStage(encodeRec& run) {
    const aviData& movie = Movie(run);
    const RunOptions& options = Options();
    LogLine("");
    LogLine("Starting VIDEO STAGE:");
    DecideAspect(run);
    LogVideoInput(movie);

    std::string avsPath;
    WriteVideoScript(PathSettings().outputFolder, movie, movie.hasSubs && options.subtitleMode == 1,
                     options.joinMode && options.fadedJoin, run.videoAlternate, avsPath);
    if (options.advancedOptions && options.reviewScripts) ReviewScript(avsPath, movie);
    // Logged after the review, so that the log shows the script as the encoder will read it, with
    // the user's changes.
    DumpFileToLog(avsPath);

    const std::string args = EncoderArguments(run, avsPath);
    run.monitorFound = false;
    // A stream left by an earlier run or by the first try would otherwise be measured by
    // WaitVideoStage as if this encoder had written it.
    DeleteOldOutput(run.mpvPath);
    RunTool(PathSettings().videoEncoderExe, args, false, true);
    if (VideoSettings().encoder == encCCE270) run.encoderMinimized = false;
    ProcessRunner()->SetWindowCaption(WatchedCaption(run));
    // Serves twice in WaitVideoStage: as the full mark of the progress bar and as the measure for
    // a failed encode.
    run.expectedKB = ExpectedStreamKB(static_cast<std::uint32_t>(VideoSettings().videoKbps), movie.info.durationSec);
    run.stage = esWaitVideo;
}

void WaitVideoStage(encodeRec& run) {
    TExecute& runner = *ProcessRunner();
    MinimizeToolWindows(run, runner);
    if (runner.IsActive()) {
        ProgressFromSize(run.mpvPath, true, run.expectedKB);
        return;
    }
    std::uint8_t next = Options().encodeAudio ? esDemux : esMux;
    const auto size = static_cast<std::uint32_t>(FileSizeKB(run.mpvPath));
    const std::uint32_t seconds = QueryDuration(run.mpvPath, ProbeVideo);
    const std::uint32_t movieSeconds = MovieSeconds(run.slot);
    // A stream far longer than the movie is as wrong as one far shorter:
    // pictures repeated or played slower than the sound.
    const bool failed = size <= run.expectedKB / 10 || seconds + 10 < movieSeconds || seconds > movieSeconds + 10;
    if (failed && run.videoAlternate) {
        ErrorBox("VIDEO Encoding ERROR !");
        LogLine("ERROR: no output generated - Video encoding ERROR!");
        LogLine("");
        CountError();
    } else if (failed) {
        LogLine("Video Error: Re-encoding video using ALTERNATE ENCODING METHOD");
        run.videoAlternate = true;
        next = esVideo;
    } else {
        WarnBelow85(size, "WARNING: Encoded file " + ExtractFileName(run.mpvPath) + " is smaller than expected!");
    }
    LogSizeLine(size);
    LogLine("Encoded duration = " + SecondsToHMS(static_cast<std::int32_t>(seconds)) + " (expected " +
            SecondsToHMS(static_cast<std::int32_t>(movieSeconds)) + ")");
    run.stage = next;
}

void DecideAspect(encodeRec& run) {
    const aviData& movie = Movie(run);
    const bool wide = EncodeWide(movie);
    const std::uint8_t aspect = movie.info.aspect;
    LogLine("Aproximated video aspect ratio: " + AspectCodeText(aspect) + ". Encoding as " +
            (wide ? "16:9." : "4:3."));
    if (aspect == 43)
        LogLine(wide ? "Forcing 4:3 source encode as 16:9! Are you sure? May produce distorced images!"
                     : "Encoding as 4:3 (4:3 sources should be encoded as 4:3) !");
    // Code 169 needs borders only if wide output is off, code 235 needs them with either setting,
    // and code 43 gets none. WriteVideoScript picks the result up, so this must be set before the
    // script is written.
    run.addBorders = (aspect == 169 && !VideoSettings().wideOutput) || aspect == 235;
    if (run.addBorders) LogLine("ADDING borders");
}

}  // namespace kivo
