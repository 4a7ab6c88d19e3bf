#pragma once
// KIVOsubs: the subtitle job. ProcessSubtitles turns the SRT beside a movie
// into a cleaned SRT (mode 0), an STL script (mode 1) or a picture per entry
// with the spumux file that lists them (mode 2, on the rendering thread).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "subtitles/srt_reader.h"
#include "subtitles/subtitle_records.h"
#include "subtitles/subtitle_renderer.h"
#include "subtitles/subtitle_writers.h"

namespace kivo {

// The main window's one subtitle job, for the program's lifetime.
TSubDef& SubtitleJob();
// Where the rendering thread leaves its progress for the progress bar.
SubsProgressBox& SubsProgress();

// Performs the job. Result: the numbered entries read when the SRT was read
// to its end; 0 when a file cannot be opened or the rendering is cancelled;
// -1 when the SRT is invalid, the picture folder cannot be made or a
// picture cannot be rendered. In modes 0 and 1 a write error on an output
// file is thrown (std::runtime_error) after both files are closed; mode 2
// turns it into -1 with its text.
int32_t ProcessSubtitles(TSubDef& job);
// The last error text of a job; "" after a job that read its SRT to the end.
void GetSubsError(std::string& text);
std::string GetSubsError();
// Asks the rendering job to stop before its next entry.
void CancelSubtitles();
// Stops the rendering thread of the main window's job and waits for its
// end; at once when none runs. The program calls it before it ends: the
// thread draws with the application's fonts, which go with it.
void StopSubtitleRendering();
void SetSubsCancelled(bool flag);
bool IsSubsCancelled();

// The SRT of a movie: beside it, under its name with ".srt" in any letter case.
std::string SubtitleInputPath(const std::string& moviePath);
// Opens the SRT for reading, whole; false with the error text set.
bool OpenSubsFile(SrtFile& file, const std::string& name);
// Creates an output; false with the error text set.
bool OpenSubsFile(SubsTextFile& file, const std::string& name);

// Writes the entry's SpuXml line, then renders its picture in the job's
// font and saves it 4-bit into the picture folder (ends with PathDelim) as
// the entry's number in four digits (plain digits past 9999) and ".png".
// False when the picture cannot be drawn or saved. The entry's text is UTF-8
// when `textIsUtf8`, else in the code page of the font's character set.
bool WriteSpuEntry(SubsTextFile& file, const srtRecord& entry, const TSubDef& job, TSubPicture& picture,
                   const std::string& pictureFolder, bool textIsUtf8);

// The colours of rendered pictures for a subtitle font colour. The
// background spumux makes transparent: red, or blue when the font's colour
// would become the palette's red. The outline: black, or white when the
// font's colour would become black, so the letters stay apart from it.
Colour SubsBackColor(Colour fontColor);
Colour SubsOutlineColor(Colour fontColor);

// The rendering thread of a mode 2 job.
class SubsThread {
public:
    // Runs ProcessSubtitles(job) on a thread of its own and sets the job's
    // threadId and threadHandle. The job must outlive the thread. A thread
    // the job still has running is waited for first.
    static std::shared_ptr<SubsThread> Start(TSubDef& job);
    ~SubsThread();
    SubsThread(const SubsThread&) = delete;
    SubsThread& operator=(const SubsThread&) = delete;

    // The thread has ended (a wait that does not block).
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // Waits without a time limit; the job's result, which is the thread's exit code.
    int32_t Wait();

private:
    SubsThread() = default;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    int32_t result_ = 0;
};

}  // namespace kivo
