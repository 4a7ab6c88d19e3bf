#pragma once
// Frame server: the movie reader.
// Random access to the pictures of a movie by frame number, for sampling:
// a request far from the decoder's position seeks to the key frame before it
// and decodes forward, so reading a few runs never decodes the whole movie.
//
// MPEG-1/2 video in a program or transport stream is numbered by the place
// of its pictures in the file, not by their timestamps: the timestamps of a
// joined VOB set or of a capture with a break jump, and a frame number taken
// from them would point into the wrong part of the movie or past its end.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framesrv/scan_measures.h"

namespace kivo::framesrv {

// The step at which opening a movie failed.
enum class MovieOpenFailure {
    None,
    File,           // the file cannot be opened or read as a movie
    NoVideoStream,  // it holds no video stream
    Stream,         // its video stream gives no frames to read (no frame count, no frame size, no pictures)
    Decoder,        // no decoder takes its video stream
};

class MovieReader {
public:
    ~MovieReader();
    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;

    // Opens the movie's first video stream; nullptr with `error` set (and
    // `failure`, when given, telling the step) when it cannot be read. Setting
    // `abort` stops the reading of a program stream's pictures, which takes
    // one pass over the file (and fails the open).
    static std::unique_ptr<MovieReader> Open(const std::string& path, std::string& error,
                                             MovieOpenFailure* failure = nullptr,
                                             const std::atomic<bool>* abort = nullptr);

    // Frames in the movie (the pictures in the file for MPEG program and
    // transport streams, else the container's count or its duration).
    uint32_t FrameCount() const;
    // Frame `index` as 8-bit 4:2:0; an index past FrameCount() gives the last
    // frame, as the clips of the script language do. False with `error` set
    // when the frame cannot be decoded: the file ends before it (a truncated
    // or damaged movie), or it lies too far from any key frame to reach.
    bool ReadFrame(uint32_t index, Picture& picture, std::string& error);

    // The field order the stream declares: 1 top field first, 0 bottom
    // field first, -1 when it declares none (or says it is progressive).
    int DeclaredTopFieldFirst() const;

    // Frames handed out by the decoder so far (decoded, whether used or not).
    uint64_t DecodedFrames() const;
    // Seeks made so far.
    uint64_t Seeks() const;

private:
    MovieReader();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kivo::framesrv
