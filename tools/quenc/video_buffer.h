#pragma once
// quenc: the DVD video buffer of an encoded MPEG-2 elementary stream. The
// pictures of the stream are read back, checked against the decoder's
// buffer, and a stream that stays below its asked average is brought up to
// it with stuffing where the buffer would be full anyway.
#include <cstdint>
#include <string>
#include <vector>

namespace kivo::quenc {

// The variable-rate buffer of the decoder: filled at the maximum rate until
// full, emptied by a whole picture at once.
struct BufferModel {
    double size = 0;            // bits
    double bitsPerPicture = 0;  // the maximum rate over the frame rate
    double initial = 0;         // bits in the buffer when the first picture is taken
};

// Where each picture of the stream ends, in stream order: the offset of the
// first header (sequence, group or picture) that follows its last slice, or
// the stream's end code, or the end of the file. A picture begins where the
// one before it ends (the first at 0). False with `error` set when the file
// cannot be read.
bool ScanPictureEnds(const std::string& path, std::vector<std::uint64_t>& ends, std::string& error);

// The sizes in bytes of the pictures that end at `ends`.
std::vector<std::uint64_t> PictureSizes(const std::vector<std::uint64_t>& ends);

// The first picture that is not wholly in the buffer when it is taken; -1
// when the stream decodes within the buffer.
long long FirstUnderflow(const std::vector<std::uint64_t>& sizes, const BufferModel& model);

// The stuffing bytes to write after each picture so that the stream holds
// `targetBytes` (or as near below it as the buffer allows). Stuffing goes
// only where the buffer overflows before the next picture, so the buffer
// reaches the same fullness as without it and no picture arrives later.
std::vector<std::uint64_t> StuffingFor(const std::vector<std::uint64_t>& sizes, const BufferModel& model,
                                       std::uint64_t targetBytes);

// Rewrites the stream with the stuffing (zero bytes, which MPEG-2 allows
// before any start code) after each picture: the new stream is written
// beside it and then takes its place, so a failure leaves the stream as it
// was. False with `error` set when it cannot be written.
bool WriteStuffing(const std::string& path, const std::vector<std::uint64_t>& ends,
                   const std::vector<std::uint64_t>& stuffing, std::string& error);

}  // namespace kivo::quenc
