#pragma once
// Frame server: the movie reader.
// Random access to the pictures of a movie by frame number, for sampling:
// a request far from the decoder's position seeks to the key frame before it
// and decodes forward, so reading a few runs never decodes the whole movie.
#include <cstdint>
#include <memory>
#include <string>

#include "framesrv/scan_measures.h"

namespace kivo::framesrv {

class MovieReader {
public:
    ~MovieReader();
    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;

    // Opens the movie's first video stream; nullptr with `error` set when the
    // file cannot be read or holds no decodable video.
    static std::unique_ptr<MovieReader> Open(const std::string& path, std::string& error);

    // Frames in the movie (from the container's count, else its duration).
    uint32_t FrameCount() const;
    // Frame `index` as 8-bit 4:2:0. A frame past the movie's real end gives
    // the last frame, as the AVI source of the script language does. False
    // with `error` set when no picture can be decoded at all.
    bool ReadFrame(uint32_t index, Picture& picture, std::string& error);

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
