#include "engine/audio_stages.h"

#include "engine/audio_script.h"
#include "engine/tool_commands.h"
#include "engine/video_script.h"
#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "framesrv/served_script.h"
#include "jobs/movie_list.h"
#include "jobs/movie_probe.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"

#include <cstdio>

namespace kivo {

namespace {

// Every frame of a raw AC3 stream begins where the one before it ends (its
// size from the sample rate and size codes): mplex stops at the first that
// does not. A last frame cut short is left to it, as a stream cut short is.
bool Ac3FramesInStep(const std::string& path) {
    static constexpr std::uint16_t Words48k[19] = {64,  80,  96,  112, 128, 160, 192, 224,  256, 320,
                                                   384, 448, 512, 640, 768, 896, 1024, 1152, 1280};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;
    bool inStep = true;
    unsigned char head[5];
    while (std::fread(head, 1, sizeof head, f) == sizeof head) {
        const int rate = head[4] >> 6, code = head[4] & 0x3F;
        if (head[0] != 0x0B || head[1] != 0x77 || rate == 3 || code > 37) {
            inStep = false;
            break;
        }
        // 44.1 kHz frames take a word more at odd codes; 32 kHz ones half as much again.
        const long words = rate == 0   ? Words48k[code / 2]
                           : rate == 1 ? Words48k[code / 2] * 160L / 147 + (code & 1)
                                       : Words48k[code / 2] * 3L / 2;
        if (std::fseek(f, words * 2 - static_cast<long>(sizeof head), SEEK_CUR) != 0) break;
    }
    std::fclose(f);
    return inStep;
}

const std::string CRLF = "\r\n";

// at() throws when run.slot lies outside the slot array.
aviData& Movie(const encodeRec& run) { return Movies().slots.at(static_cast<std::size_t>(run.slot)); }

std::uint32_t SizeKB(const std::string& path) { return static_cast<std::uint32_t>(FileSizeKB(path)); }

// While FFmpeg runs: its progress, the time it has reached, from the
// console's last row.
bool FfmpegRuns(const aviData& movie) {
    if (!ProcessRunner()->IsActive()) return false;
    DismissApplicationError();
    std::string row;
    if (ProcessRunner()->GetConsoleLines(row, 1))
        ProgressFromConsole(row, "time=", ".", 0, static_cast<std::int32_t>(movie.info.durationSec));
    return true;
}

// The error of a failed multiplexing step: box, log between empty lines, one error.
void MuxError(const std::string& text) {
    ErrorBox(text);
    EmptyLogLine();
    LogLine(text);
    EmptyLogLine();
    CountError();
}

// The extension follows the selected audio output, so encoding, multiplexing and cleanup all
// arrive at the same file name.
std::string AudioStream(const encodeRec& run) { return ChangeFileExt(run.mpvPath, AudioExt()); }

// The encoded sound is as large as its bitrate makes it and lasts as long as
// the movie (a skipped frame or two aside), and FFmpeg ended without failing.
bool IsCompleteSound(const encodeRec& run, const std::string& stream, std::uint32_t sizeKB) {
    constexpr std::uint32_t shortBy = 1000;  // ms
    if (ProcessRunner()->ExitStatus() != 0) return false;
    if (static_cast<double>(sizeKB) < static_cast<double>(run.expectedKB) * 0.85) return false;
    const std::uint32_t movieMs = MovieDurationMs(run.slot);
    return QueryDuration(stream, ProbeAudio) + shortBy >= movieMs;
}

}  // namespace

void DemuxStage(encodeRec& run) {
    const aviData& movie = Movie(run);
    if (!DemuxesSound(movie)) {
        if (NeedsDemux(movie))
            LogLine("WARNING: The picture starts too long after the sound for mplex to place a copy; the audio "
                    "track is encoded again.");
        run.stage = esAudio;
        return;
    }
    const std::string& out = PathSettings().outputFolder;
    EmptyLogLine();
    LogLine("Starting AUDIO Demux:");
    std::string args;
    FfmpegArguments(out, run.slot, 0, args);
    DeleteOldOutput(AudioInputPath(movie));
    RunTool(PathSettings().ffmpegExe, args, Hidden().ErrorLog);
    Window().SetProgress(0);
    run.expectedKB = ExpectedStreamKB(movie.info.audioKbps, movie.info.durationSec);
    run.stage = esWaitDemux;
}

void WaitDemuxStage(encodeRec& run) {
    const aviData& movie = Movie(run);
    if (FfmpegRuns(movie)) return;
    Window().SetProgress(0);
    const std::string demuxed = AudioInputPath(movie);
    const std::uint32_t size = SizeKB(demuxed);
    if (size == 0) {
        const std::string text = "AUDIO ERROR:" + CRLF + ConsoleErrorText();
        ErrorBox(text);
        EmptyLogLine();
        LogLine(text);
        if (text.find("can't resample") != std::string::npos)
            LogLine("WARNING: Installing ac3filter should resolve the problem.");
        EmptyLogLine();
        CountError();
    } else {
        WarnBelow85(size, "WARNING: Encoded file " + demuxed + " is much smaller than expected!");
    }
    LogSizeLine(size);
    if (!CanCopyAc3(run.slot)) {
        run.stage = esAudio;
        return;
    }
    if (!Ac3FramesInStep(demuxed)) {
        LogLine("WARNING: The AC3 track has damaged frames; it is encoded again.");
        run.stage = esAudio;
        return;
    }
    LogLine("Using demuxed file at " + std::to_string(movie.info.audioKbps) + "kbps and bypassing audio re-encode.");
    const std::string target = ChangeFileExt(run.mpvPath, ".AC3");
    LogLine("Renaming to: " + target);
    std::remove(target.c_str());
    if (std::rename(demuxed.c_str(), target.c_str()) != 0) {
        const std::string text = "Error renaming to " + target;
        LogLine(text);
        ErrorBox(text);
        CountError();
    }
    run.stage = esMux;
}

void AudioStage(encodeRec& run) {
    const aviData& movie = Movie(run);
    const RunOptions& options = Options();
    const std::string& out = PathSettings().outputFolder;
    EmptyLogLine();
    LogLine("Starting AUDIO ENCODING:");
    LogLine(IsAc3Output() ? "AC3 audio output selected." : "MP2 audio output selected.");
    LogLine("Encoding at " + options.audioBitrate + "kbps.");
    std::string avsPath;
    WriteAudioScript(out, movie, options.joinMode && options.fadedJoin, run.audioAlternate, avsPath);
    std::string args;
    FfmpegArguments(out, run.slot, 2, args);
    if (options.advancedOptions && options.reviewScripts) ReviewScript(avsPath, movie);
    DumpFileToLog(avsPath);
    DeleteOldOutput(AudioStream(run));
    // The script's fades count frames of the output standard, which the
    // frame server cannot tell from the sound.
    ProcessRunner()->SetStartEnvironment(
        {{framesrv::OutputStandardVariable, VideoSettings().palOutput ? "PAL" : "NTSC"}});
    RunTool(PathSettings().ffmpegExe, args, Hidden().ErrorLog);
    Window().SetProgress(0);
    run.expectedKB =
        ExpectedStreamKB(static_cast<std::uint32_t>(StrToInt(options.audioBitrate)), movie.info.durationSec);
    run.stage = esWaitAudio;
}

void WaitAudioStage(encodeRec& run) {
    const aviData& movie = Movie(run);
    if (FfmpegRuns(movie)) return;
    run.stage = esMux;
    Window().SetProgress(0);
    const std::string stream = AudioStream(run);
    const std::uint32_t size = SizeKB(stream);
    const std::string errorText = ConsoleErrorText();
    const bool errorLines = Hidden().ErrorLog && !errorText.empty();
    if (size != 0 && errorLines && IsCompleteSound(run, stream, size)) {
        // FFmpeg names every damaged frame it skips and goes on: a stream it
        // ended normally with its whole size and length is the movie's sound.
        LogLine("WARNING: FFmpeg reported damaged input but made the whole audio stream:" + CRLF + errorText);
    } else if (size == 0 || errorLines) {
        const std::string text = "AUDIO ERROR:" + CRLF + errorText;
        LogLine(CRLF + text);
        if (run.audioAlternate) {
            ErrorBox(text);
            CountError();
        } else {
            LogLine("Re-encoding audio using ALTERNATE ENCODING METHOD");
            run.audioAlternate = true;
            run.stage = esAudio;
        }
        if (text.find("can't resample") != std::string::npos)
            LogLine("WARNING: Please read the user manual for correct ffdshow configuration.");
    } else if (static_cast<double>(size) < static_cast<double>(run.expectedKB) * 0.85) {
        LogLine("WARNING: Encoded file " + ExtractFileName(stream) + " is much smaller than expected!");
        LogLine("AUDIO ERROR:" + CRLF + errorText);
    }
    LogSizeLine(size);
}

void MuxStage(encodeRec& run) {
    if (!Options().multiplex) {
        run.stage = esNextMovie;
        return;
    }
    const aviData& movie = Movie(run);
    const std::string& out = PathSettings().outputFolder;
    EmptyLogLine();
    LogLine("Starting MULTIPLEXING STAGE:");
    const std::int32_t delay = MplexDelayMs(movie, VideoSettings().palOutput);
    if (delay != 0) LogLine("Final calculated Delay = " + std::to_string(delay) + " ms");
    const std::string args = MplexArgumentsFor(movie, Options(), out, delay);
    DeleteOldOutput(ChangeFileExt(run.mpvPath, ".MPG"));
    RunTool(DvdToolPath(PathSettings().dvdAuthorExe, "mplex"), args, Hidden().ErrorLog);
    Window().SetProgress(0);
    run.expectedKB = SizeKB(AudioStream(run)) + SizeKB(run.mpvPath);
    run.stage = esWaitMux;
}

void WaitMuxStage(encodeRec& run) {
    const std::string program = ChangeFileExt(run.mpvPath, ".MPG");
    if (ProcessRunner()->IsActive()) {
        ProgressFromSize(program, true, run.expectedKB);
        return;
    }
    Window().SetProgress(0);
    const std::uint32_t size = SizeKB(program);
    // mplex that stops on an error (a full disk) may leave a program stream
    // as large as its streams behind; its exit status tells.
    if (size == 0 || size < run.expectedKB || LastToolFailed())
        MuxError("MULTIPLEXING ERROR (or output is smaller than MPV+MPA):" + CRLF + ConsoleErrorText());
    LogSizeLine(size);
    const aviData& movie = Movie(run);
    // After an error the streams are kept.
    if (Options().deleteTempFiles && run.errorCount == 0) {
        LogLine("DELETING Video + Audio temporary files");
        std::remove(run.mpvPath.c_str());
        std::remove(AudioStream(run).c_str());
        // Without a demux this path names a file that DemuxStage did not make, so it must not be
        // deleted. A demuxed file already renamed for copying is simply not found, and the result
        // of remove is ignored.
        if (NeedsDemux(movie)) std::remove(AudioInputPath(movie).c_str());
    }
    if (run.errorCount != 0) return;
    // Subtitles are multiplexed only in mode 0; otherwise the movie is finished here.
    run.stage = movie.hasSubs && Options().subtitleMode == 0 ? esSubMux : esNextMovie;
}

void SubMuxStage(encodeRec& run) {
    const std::string& out = PathSettings().outputFolder;
    EmptyLogLine();
    LogLine("Starting SUBTITLES MULTIPLEXING process");
    const std::string executable = "\"" + DvdToolPath(PathSettings().dvdAuthorExe, "spumux") + "\"";
    std::string args;
    SpumuxArguments(out, run.slot, args);
    LogLine(executable + " -v 0 " + args);
    DeleteOldOutput(ChangeFileExt(run.mpvPath, "_SUBS.MPG"));
    // When the batch file cannot be written, no tool starts. As the old output is already deleted,
    // the wait stage then finds an empty result and reports it.
    if (WriteBatchFile(executable, args, out + "tmpbatch.bat")) {
        // spumux reads text subtitles only when it knows the output standard.
        RunBatch(out + "tmpbatch.bat", Hidden().ErrorLog,
                 {{"VIDEO_FORMAT", VideoSettings().palOutput ? "PAL" : "NTSC"}});
    }
    Window().SetProgress(0);
    // Subtitles are added to this program stream, so the result should not be smaller than it.
    run.expectedKB = SizeKB(ChangeFileExt(run.mpvPath, ".MPG"));
    run.stage = esWaitSubMux;
}

void WaitSubMuxStage(encodeRec& run) {
    const std::string subs = ChangeFileExt(run.mpvPath, "_SUBS.MPG");
    if (ProcessRunner()->IsActive()) {
        ProgressFromSize(subs, true, run.expectedKB);
        return;
    }
    LogLine(" ");
    Window().SetProgress(0);
    const std::uint32_t size = SizeKB(subs);
    // As for mplex: a spumux that fails on writing has copied most of its
    // input by then. The batch ends with spumux's own exit status.
    if (size == 0 || size < run.expectedKB || LastToolFailed())
        MuxError("SUBTITLES MUX ERROR (or output is smaller than expected):" + CRLF + ConsoleErrorText());
    LogSizeLine(size);
    // The plain program stream is spumux's input, so it is removed only once the run has no
    // errors; the version with subtitles then takes its place.
    if (Options().deleteTempFiles && run.errorCount == 0) {
        LogLine("DELETING MPG temporary file");
        std::remove(ChangeFileExt(run.mpvPath, ".MPG").c_str());
    }
    run.stage = esNextMovie;
}

// Only the stage is chosen here; run.slot stays on the finished movie. Disc stages come after the
// last list position, so they start once for the whole list, and useMenu matters only when a DVD
// is authored.
void NextMovieStage(encodeRec& run) {
    const RunOptions& options = Options();
    if (PositionOfSlot(run.slot) < Movies().count) run.stage = esStart;
    else if (options.authorDvd) run.stage = options.useMenu ? esMenu : esAuthor;
    else run.stage = esFinish;
}

}  // namespace kivo
