#include "engine/subtitle_stages.h"

#include "engine/tool_commands.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/window_bridge.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "subtitles/font_description.h"
#include "subtitles/subtitle_job.h"

#include <filesystem>

namespace kivo {

namespace {

// A slot outside the list makes at() throw, which the tick logs and counts as an error that ends
// the run.
aviData& Movie(const encodeRec& run) { return Movies().slots.at(static_cast<std::size_t>(run.slot)); }

bool Selectable() { return Options().subtitleMode == 0; }
bool Permanent() { return Options().subtitleMode == 1; }
bool Rendered() { return Options().hqSubtitles && Selectable(); }

bool IsSrtThere(const aviData& movie) {
    std::error_code ec;
    return std::filesystem::is_regular_file(SubtitleInputPath(movie.videoPath), ec);
}

void SubsError(const std::string& error) {
    const std::string text = "SUBS ERROR: " + error;
    LogLine(text);
    ErrorBox(text);
    CountError();
}

void LogWarnings(const TSubDef& job) {
    for (const std::string& warning : job.warnings) LogLine("WARNING: " + warning);
}

void StartRendering(TSubDef& job) {
    const HiddenSettings& hidden = Hidden();
    LogLine("Starting HQ Subtitles rendering");
    job.antialias = false;
    job.outlineWidth = hidden.HQ_Outlines;
    job.charSpacing = hidden.HQ_charSpacing;
    LogLine("Outline level = " + std::to_string(job.outlineWidth) + " ; Character spacing = " +
            std::to_string(job.charSpacing));
    job.outlineColor = SubsOutlineColor(job.font.color);
    job.backColor = SubsBackColor(job.font.color);
    job.progressBar = &SubsProgress();
    job.mode = 2;
    // The fields are set before this call, since the thread may begin work as soon as it is
    // started.
    SubsThread::Start(job);
}

}  // namespace

void SubsStage(encodeRec& run) {
    aviData& movie = Movie(run);
    const videoRec& video = VideoSettings();
    const std::string& out = PathSettings().outputFolder;
    LogLine("");
    LogLine("Starting SUBTITLES processing");

    TSubDef& job = SubtitleJob();
    job.threadHandle.reset();
    job.moviePath = movie.videoPath;
    job.outputFolder = out;
    job.count = 0;
    job.speedUp = NeedsPalSpeedUp(run.slot);
    job.shiftMs = SubtitleShiftMs(movie);
    job.width = video.outWidth;
    job.height = video.outHeight;
    job.bottomMargin = StrToInt(Options().subtitleMargin);
    job.font = Options().subtitleFont;
    job.fps = video.palOutput ? 25 : 30;
    LogLine("Using Font: " + FontDescription(job.font));

    job.mode = 0;
    run.subsResult = ProcessSubtitles(job);
    const std::int32_t cleaned = run.subsResult;
    LogWarnings(job);
    LogLine("SRT format processed");
    movie.hasSubs = job.count > 0;
    // The rendered pictures keep their text inside by themselves; spumux's
    // text subtitles and the burnt-in ones are told a margin that does.
    if (!Rendered()) {
        const std::int32_t fitting = FittingTextBottomMargin(job.bottomMargin, job.height, job.font);
        if (fitting != job.bottomMargin && movie.hasSubs) LogLine("WARNING: " + BottomMarginWarning(job.bottomMargin));
        job.bottomMargin = fitting;
    }
    if (run.subsResult >= 1 && Selectable()) {
        job.mode = 1;
        run.subsResult = ProcessSubtitles(job);
        LogLine("STL format processed");
    }
    if (run.subsResult >= 1) {
        if (Rendered()) {
            StartRendering(job);
        } else {
            std::string xmlPath;
            WriteSpumuxTextsubXml(movie.videoPath, out, job, xmlPath);
        }
    }
    if (Permanent()) {
        LogLine("Creating SRT style file for permanent subs.");
        if (!WriteSrtStyle(run.mpvPath, video.outWidth, video.outHeight, job.bottomMargin, job.font))
            LogLine("WARNING: Could NOT create SRT style file - permanent subs may differ from expected!");
    }
    if (run.subsResult < 0 && movie.hasSubs) SubsError(GetSubsError());
    if (!movie.hasSubs) {
        // A file that is there but cannot be read is no missing file: say why.
        if (cleaned < 0)
            LogLine("WARNING: " + GetSubsError());
        else if (const std::string error = GetSubsError(); !error.empty() && IsSrtThere(movie))
            // The SRT is there but its cleaned copy could not be written:
            // the movie would lose its subtitles without a word.
            SubsError(error);
        else
            LogLine("Subtitle file not found: " + ChangeFileExt(ExtractFileName(movie.videoPath), ".SRT"));
    }
    run.stage = Rendered() && movie.hasSubs ? esWaitSubs : esDispatch;
}

void WaitSubsStage(encodeRec& run) {
    TSubDef& job = SubtitleJob();
    if (const int position = SubsProgress().Take(); position >= 0) Window().SetProgress(position);
    if (job.threadHandle && !job.threadHandle->Finished()) return;
    if (job.threadHandle) job.threadHandle->Wait();
    job.threadHandle.reset();
    LogWarnings(job);
    if (const std::string error = GetSubsError(); !error.empty() && Movie(run).hasSubs) SubsError(error);
    Window().SetProgress(0);
    LogLine("HQ Subtitles rendering completed");
    run.stage = esDispatch;
}

void CancelSubtitleRendering() {
    TSubDef& job = SubtitleJob();
    // The request has to come before the wait, which would otherwise last until the whole
    // rendering is done.
    CancelSubtitles();
    if (job.threadHandle) job.threadHandle->Wait();
    job.threadHandle.reset();
    // The last reported position is taken and dropped, so that it does not show up on the progress
    // bar of a later run.
    SubsProgress().Take();
    Window().SetProgress(0);
}

}  // namespace kivo
