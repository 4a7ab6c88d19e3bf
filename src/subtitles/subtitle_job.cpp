// KIVOsubs: the subtitle job.
#include "subtitles/subtitle_job.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/file_helpers.h"
#include "foundation/png_writer.h"
#include "foundation/text_helpers.h"
#include "foundation/vga_palette.h"
#include "platform/file_names.h"
#include "platform/paths.h"
#include "platform/text_files.h"
#include "subtitles/subtitle_encoding.h"
#include "subtitles/subtitle_markup.h"

namespace kivo {
namespace {

// Both threads read the error text only after the job has ended; the lock
// keeps a stray read during a job from tearing it.
std::mutex& SubsErrorLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::string SubsErrorText;
int32_t SubsErrorCode = 0;

// Created on first use and never freed: a thread may still ask at exit.
std::mutex& SubsCancelLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
bool SubsCancelFlag = false;

void SetSubsError(const std::string& text) {
    std::lock_guard<std::mutex> hold(SubsErrorLock());
    SubsErrorText = text;
}

// The movie's picture folder, made when missing and emptied, when it is a
// real folder (not a link) directly inside the output folder under the
// movie's name; false otherwise. A movie named "..avi" would otherwise name
// the output folder itself, "...avi" the one above it.
bool ClearedPictureFolder(const std::string& outputFolder, const std::string& moviePath,
                          const std::string& folder) {
    const std::string name = FileNameStem(moviePath);
    // "", "." and ".." would name the output folder or its parent.
    if (name.empty() || name == "." || name == "..") return false;
    ::mkdir(folder.c_str(), 0777);
    return ClearMovieFolder(outputFolder, moviePath);
}

std::string PictureName(int32_t number) {
    // Four digits name 9999 pictures; past them the number as it is.
    return number <= 9999 ? FourDigits(number) : std::to_string(number);
}

// The one frame that spumux needs between an entry's start and end.
void GiveOneFrame(srtRecord& entry, int32_t fps) {
    if (TimeToMs(entry.endTime) > TimeToMs(entry.startTime)) return;
    const int32_t frameMs = fps > 0 ? (1000 + fps - 1) / fps : 40;
    MsToTime(entry.endTime, TimeToMs(entry.startTime) + static_cast<float>(frameMs));
}

// The job's font carries the rendering size while it renders, and its own
// size again afterwards, however the job ends.
class RenderingSize {
public:
    explicit RenderingSize(SubtitleFont& font) : font_(font), size_(font.size) {
        font.size = static_cast<int>(std::trunc(font.size / 32.0 * 20 + 0.5));
    }
    ~RenderingSize() { font_.size = size_; }
    RenderingSize(const RenderingSize&) = delete;
    RenderingSize& operator=(const RenderingSize&) = delete;

private:
    SubtitleFont& font_;
    int size_;
};

// Every entry of the SRT; false, with the error text, when it holds none.
bool ReadEntries(TSubDef& job, SrtFile& input, std::vector<srtRecord>& entries) {
    // Every mode reads the same SRT; the cleaned SRT's job, which a run
    // makes first, tells what was left out of it.
    std::vector<std::string> notTold;
    if (ReadSrtEntries(input, entries, job.mode == 0 ? job.warnings : notTold)) return true;
    SetSubsError("Invalid SRT input file.");
    return false;
}

// An entry as it is written: its text without the markup nothing draws and
// with its entities as characters, its times shifted to the disc's clock,
// sped up for PAL output and one frame long at least. False for an entry
// without text, or one over before the disc's clock starts, which is not
// written.
bool PrepareEntry(const TSubDef& job, srtRecord& entry, bool textIsUtf8) {
    entry.text = CleanSubtitleText(entry.text, textIsUtf8, job.font.charset);
    if (entry.text.empty()) return false;
    if (job.shiftMs != 0) {
        const float shift = static_cast<float>(job.shiftMs);
        const float end = TimeToMs(entry.endTime) + shift;
        if (end <= 0) return false;
        MsToTime(entry.startTime, std::max(0.0f, TimeToMs(entry.startTime) + shift));
        MsToTime(entry.endTime, end);
    }
    if (job.speedUp && job.fps == 25) {
        SpeedUpTime(entry.startTime);
        SpeedUpTime(entry.endTime);
    }
    GiveOneFrame(entry, job.fps);
    return true;
}

// The rendering part of a mode 2 job, from the picture folder to the last
// entry; the caller writes the closing lines whatever this returns.
// `reachedEnd` tells that the SRT was read to its end.
int32_t RenderEntries(TSubDef& job, bool readable, std::vector<srtRecord>& entries, SubsTextFile& output,
                      bool textIsUtf8, bool& reachedEnd) {
    reachedEnd = false;
    const std::string folder = WorkFileName(job.outputFolder, job.moviePath, "");
    if (!ClearedPictureFolder(job.outputFolder, job.moviePath, folder)) {
        SetSubsError("Error Creating folder for rendered subtitles: " + folder);
        return -1;
    }
    SpuXmlHead(output);
    if (!readable) return -1;
    TSubPicture picture;
    bool marginTold = false;
    const std::string pictureFolder = folder + PathDelimText;
    for (srtRecord& entry : entries) {
        if (!PrepareEntry(job, entry, textIsUtf8)) continue;
        if (IsSubsCancelled()) {
            SetSubsError("Subtitles Rendering Cancelled!");
            return 0;
        }
        if (!WriteSpuEntry(output, entry, job, picture, pictureFolder, textIsUtf8)) {
            SetSubsError("Error rendering subtitles");
            return -1;
        }
        if (picture.marginClamped && !marginTold) {
            job.warnings.push_back(BottomMarginWarning(job.bottomMargin));
            marginTold = true;
        }
        if (job.count >= 1 && job.progressBar && entry.number % 10 == 0)
            job.progressBar->Report(entry.number * 100 / job.count);
    }
    reachedEnd = true;
    return static_cast<int32_t>(entries.size());
}

}  // namespace

TSubDef& SubtitleJob() {
    static TSubDef job;
    return job;
}

SubsProgressBox& SubsProgress() {
    static SubsProgressBox box;
    return box;
}

void GetSubsError(std::string& text) {
    std::lock_guard<std::mutex> hold(SubsErrorLock());
    text = SubsErrorText;
}

std::string GetSubsError() {
    std::string text;
    GetSubsError(text);
    return text;
}

void CancelSubtitles() { SetSubsCancelled(true); }

void SetSubsCancelled(bool flag) {
    std::lock_guard<std::mutex> hold(SubsCancelLock());
    SubsCancelFlag = flag;
}

bool IsSubsCancelled() {
    std::lock_guard<std::mutex> hold(SubsCancelLock());
    return SubsCancelFlag;
}

std::string SubtitleInputPath(const std::string& moviePath) { return ResolveNoCase(ChangeFileExt(moviePath, ".srt")); }

bool OpenSubsFile(SrtFile& file, const std::string& name) {
    struct stat st;
    // A folder under the SRT's name is no SRT.
    if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SubsErrorCode = -1;
        SetSubsError("Subtitle file " + name + " was NOT found.");
        return false;
    }
    std::string bytes;
    if (!ReadTextFile(name, bytes)) {
        SubsErrorCode = errno ? errno : EIO;
        SetSubsError("Error openning subtitles file " + name + " - Possible sharing violation.");
        return false;
    }
    SubsErrorCode = 0;
    file = SrtFile(bytes);
    return true;
}

bool OpenSubsFile(SubsTextFile& file, const std::string& name) {
    if (name.empty() || !file.Create(name)) {
        SubsErrorCode = errno ? errno : EIO;
        SetSubsError("Error creating output subtitles file " + name);
        return false;
    }
    SubsErrorCode = 0;
    return true;
}

bool WriteSpuEntry(SubsTextFile& file, const srtRecord& entry, const TSubDef& job, TSubPicture& picture,
                   const std::string& pictureFolder, bool textIsUtf8) {
    const std::string picturePath = pictureFolder + PictureName(entry.number) + ".png";
    file.Line(SpuXmlEntryLine(entry, picturePath, job.backColor));
    RenderSubtitle(picture, DecodeSubtitleText(entry.text, textIsUtf8, job.font.charset), job.width, job.height,
                   job.bottomMargin, job.font, job.outlineColor, job.backColor, job.antialias, job.outlineWidth,
                   job.charSpacing);
    if (picture.image.isNull()) return false;
    const QImage reduced = ReduceToVga(picture.image);
    if (reduced.isNull()) return false;
    try {
        SaveImageAsPNG(reduced, picturePath);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

namespace {

// The job from its files on, the cancel request already cleared.
int32_t RunSubtitleJob(TSubDef& job) {
    job.warnings.clear();
    const char* suffix = job.mode == 0 ? ".srt" : job.mode == 1 ? ".stl" : ".XML";
    SrtFile input;
    if (!OpenSubsFile(input, SubtitleInputPath(job.moviePath))) return 0;
    SubsTextFile output;
    if (!OpenSubsFile(output, WorkFileName(job.outputFolder, job.moviePath, suffix))) return 0;
    std::vector<srtRecord> entries;
    const bool readable = ReadEntries(job, input, entries);
    const auto counter = static_cast<int32_t>(entries.size());

    if (job.mode == 2) {
        if (job.progressBar) job.progressBar->Report(0);
        const RenderingSize rendering(job.font);
        int32_t result;
        bool reachedEnd = false;
        try {
            result = RenderEntries(job, readable, entries, output, input.IsUtf8(), reachedEnd);
            SpuXmlTail(output);
            output.Close();
        } catch (const std::exception& e) {
            // A write that failed: the job ends with its text, the file closed.
            SetSubsError(e.what());
            return -1;
        }
        if (reachedEnd) {
            SetSubsError("");
            job.count = counter;
        }
        return result;
    }

    if (job.mode == 1) WriteStlHeader(output, job.font);
    if (!readable) {
        output.Close();
        return -1;
    }
    for (srtRecord& entry : entries) {
        if (!PrepareEntry(job, entry, input.IsUtf8())) continue;
        if (job.mode == 0) {
            WriteSrtEntry(output, entry, input.IsUtf8(), job.font.charset);
        } else {
            entry.text = WithItalicTagsOnly(entry.text, input.IsUtf8(), job.font.charset);
            WriteStlEntry(output, entry, job.fps);
        }
    }
    output.Close();
    SetSubsError("");
    job.count = counter;
    return counter;
}

}  // namespace

int32_t ProcessSubtitles(TSubDef& job) {
    SetSubsCancelled(false);
    return RunSubtitleJob(job);
}

void StopSubtitleRendering() {
    TSubDef& job = SubtitleJob();
    if (!job.threadHandle) return;
    if (!job.threadHandle->Finished()) CancelSubtitles();
    job.threadHandle->Wait();
}

Colour SubsBackColor(Colour fontColor) {
    constexpr Colour red = 0x0000FF, blue = 0xFF0000;
    return NearestVgaIndex(qRgb(int(RedOf(fontColor)), int(GreenOf(fontColor)), int(BlueOf(fontColor)))) ==
                   NearestVgaIndex(qRgb(0xFF, 0, 0))
               ? blue
               : red;
}

Colour SubsOutlineColor(Colour fontColor) {
    return NearestVgaIndex(qRgb(int(RedOf(fontColor)), int(GreenOf(fontColor)), int(BlueOf(fontColor)))) == 0
               ? 0xFFFFFF
               : 0x000000;
}

std::shared_ptr<SubsThread> SubsThread::Start(TSubDef& job) {
    // One thread a job: two would write the same files and scale the same
    // font's size, leaving it at the rendering size.
    if (job.threadHandle) job.threadHandle->Wait();
    // Cleared before the thread runs, not by it: a cancel asked for as soon
    // as the thread has started would otherwise be undone by the thread.
    SetSubsCancelled(false);
    std::shared_ptr<SubsThread> handle(new SubsThread);
    std::promise<uint32_t> id;
    std::future<uint32_t> started = id.get_future();
    SubsThread* self = handle.get();
    self->thread_ = std::thread([self, &job, id = std::move(id)]() mutable {
        id.set_value(static_cast<uint32_t>(::syscall(SYS_gettid)));
        int32_t result;
        try {
            result = RunSubtitleJob(job);
        } catch (...) {
            SetSubsError("Error rendering subtitles");
            result = -1;
        }
        self->result_ = result;
        self->finished_.store(true, std::memory_order_release);
    });
    job.threadId = started.get();
    job.threadHandle = handle;
    return handle;
}

int32_t SubsThread::Wait() {
    if (thread_.joinable()) thread_.join();
    return result_;
}

SubsThread::~SubsThread() {
    if (thread_.joinable()) {
        CancelSubtitles();
        thread_.join();
    }
}

}  // namespace kivo
