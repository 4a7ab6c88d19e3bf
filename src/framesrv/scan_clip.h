#pragma once
// Frame server: the scan clip.
// A scan script served as a clip: it opens the script's movie, tells how many
// frames the script puts out, and for every frame requested takes the
// script's measurements on the sampled full-size pictures and appends the
// script's WriteFile line to its log, as the script language would.
//
// The error codes of a failed open are those of the Video for Windows AVI
// file services that the field analysis reports.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framesrv/movie_reader.h"
#include "framesrv/scan_script.h"

namespace kivo::framesrv {

inline constexpr uint32_t AVIERR_BADFORMAT = 0x80044066;
inline constexpr uint32_t AVIERR_MEMORY = 0x80044067;
inline constexpr uint32_t AVIERR_FILEREAD = 0x8004406D;
inline constexpr uint32_t AVIERR_FILEOPEN = 0x8004406F;

// The delivered picture: the script crops its output to 16 x 16.
inline constexpr int kScanOutputSize = 16;

class ScanClip {
public:
    ~ScanClip();
    ScanClip(const ScanClip&) = delete;
    ScanClip& operator=(const ScanClip&) = delete;

    // Reads and checks the script and opens its movie. nullptr on failure,
    // with `code` one of the AVIERR_ values (FILEOPEN: the script cannot be
    // opened; FILEREAD: it cannot be read; BADFORMAT: it is not a scan script
    // or its movie cannot be read as a movie) and `detail` saying why. A movie
    // that opens but whose video cannot be streamed gives a clip of no frames
    // whose streaming steps below fail where the movie did. `abort` stops
    // the opening of a movie that takes a pass over the file (a program
    // stream).
    static std::unique_ptr<ScanClip> Open(const std::string& scriptPath, uint32_t& code, std::string& detail,
                                          const std::atomic<bool>* abort = nullptr);

    // The steps of starting to stream the clip, in the order the AVI file
    // services take them: its video stream (false when the movie has none),
    // the streaming (false when the stream gives no frames to read) and the
    // decompression (false when no decoder takes the stream). `error` says why.
    bool GetStream(std::string& error) const;
    bool BeginStreaming(std::string& error) const;
    bool OpenDecompression(std::string& error) const;

    const ScanScript& Script() const { return script_; }
    // Frames the script puts out.
    uint32_t FrameCount() const { return frameCount_; }
    // Frames of the movie itself.
    uint32_t MovieFrameCount() const;
    // The movie's declared field order (MovieReader::DeclaredTopFieldFirst).
    int DeclaredTopFieldFirst() const;

    // Evaluates output frame `e`: measures, appends its log line and gives
    // the 16 x 16 luma crop of the picture measured. False (with `error`) when
    // `e` is out of range, a picture it measures cannot be decoded (the movie
    // ends before it) or the log cannot be written.
    bool GetFrame(uint32_t e, Plane* output, std::string& error);

    // Frames decoded from the movie so far (to show that only samples are read).
    uint64_t DecodedFrames() const;

private:
    ScanClip() = default;
    bool Sample(uint32_t k, const Picture*& picture, std::string& error);
    bool MovieFrame(uint32_t frame, const Picture*& picture, std::string& error);
    void MeasureRun(uint32_t run);
    uint32_t SourceFrame(uint32_t k) const;
    bool AppendLog(const std::string& line, std::string& error);
    bool StreamStep(MovieOpenFailure failsAt, std::string& error) const;

    ScanScript script_;
    std::unique_ptr<MovieReader> reader_;  // nullptr when the movie's video cannot be streamed
    MovieOpenFailure movieFailure_ = MovieOpenFailure::None;
    std::string movieFailureDetail_;
    uint32_t samples_ = 0;     // frames of the SelectRangeEvery clip
    uint32_t frameCount_ = 0;  // frames of the script's output

    // The last pictures read: each measurement compares a picture with the
    // one before it.
    static constexpr int kCachedPictures = 3;
    struct Cached {
        int64_t frame = -1;  // of the movie
        Picture picture;
    };
    Cached cache_[kCachedPictures];
    int nextCache_ = 0;

    // The combing pass judges a frame within its run (3:2 pulldown shows in
    // the run, not in one frame), so a run is measured whole when its first
    // frame is asked for: the log lines of its frames, each frame's 16 x 16
    // crop, and why the frame after the last one measured could not be.
    static constexpr uint32_t kNoRun = UINT32_MAX;
    uint32_t measuredRun_ = kNoRun;
    std::vector<std::string> runLines_;
    std::vector<Plane> runCrops_;
    std::string runError_;
};

// Frames that SelectRangeEvery(every, length) keeps of a clip of `frames`.
uint32_t SelectRangeEveryCount(uint32_t frames, uint32_t every, uint32_t length);

}  // namespace kivo::framesrv
