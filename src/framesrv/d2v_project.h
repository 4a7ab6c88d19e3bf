#pragma once
// Frame server: the project file of the MPEG indexer (".D2V"), written by our
// dgindex and read by the scripts' mpeg2source. The layout is our own, kept
// to what the conversion engine tests of such a file (`IsValidD2v`): a first
// line "DGIndexProjectFile" with a version, the source files, one data line a
// group of pictures whose fourth field is the group's byte position in the
// file (fields separated by single blanks), an end line that reaches the
// file's size, and a last line "FINISHED".
//
//   DGIndexProjectFile16
//   1                                   number of source files
//   /movies/My Movie.mpg                one line each
//
//   Stream_Type=1                       0 elementary stream, 1 program stream, 2 transport stream
//   MPEG_Type=2
//   Picture_Size=720x576
//   Aspect_Ratio=16:9
//   Frame_Rate=25/1                     the sequence header's rate
//   Field_Operation=0                   0 honour pulldown, 1 force film, 2 ignore pulldown
//   Field_Order=TFF                     of the first picture: TFF, BFF or PROGRESSIVE
//   Pictures=150
//   Repeated_Fields=0                   pictures flagged repeat_first_field
//
//   0 0 12 2048 13 1b 1b 13 ...         file, first picture, pictures, position, a flag byte a picture
//   ...
//   0 150 0 1234567 -                   the end: no pictures, the file's size
//
//   FINISHED  0.00% FILM
//
// Picture flags (hexadecimal): bits 0-1 the coding type (1 I, 2 P, 3 B), bit 2
// top field first, bit 3 repeat first field, bit 4 progressive frame.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framesrv/frame_rate.h"

namespace kivo::framesrv {

struct D2vGroup {
    int file = 0;
    std::uint64_t firstPicture = 0;
    std::uint64_t position = 0;          // byte position of the group in its file
    std::vector<std::uint8_t> pictures;  // flags, one a picture
};

struct D2vProject {
    std::vector<std::string> files;
    int streamType = 1;
    int mpegType = 2;
    int width = 0;
    int height = 0;
    std::string aspectRatio = "4:3";
    Rational frameRate{25, 1};
    int fieldOperation = 0;
    std::string fieldOrder = "TFF";  // TFF, BFF or PROGRESSIVE
    std::uint64_t pictures = 0;
    std::uint64_t repeatedFields = 0;
    std::vector<D2vGroup> groups;
    std::uint64_t endPosition = 0;  // the indexed file's size
    bool finished = false;

    // The frames mpeg2source delivers: with pulldown honoured, every two
    // repeated fields make one more frame.
    std::uint64_t DeliveredFrames() const;
    // The rate those frames play at.
    Rational DeliveredRate() const;
};

inline constexpr std::uint8_t kPictureTypeMask = 0x03;
inline constexpr std::uint8_t kPictureTopFirst = 0x04;
inline constexpr std::uint8_t kPictureRepeatField = 0x08;
inline constexpr std::uint8_t kPictureProgressive = 0x10;

// The file's text, CR LF line ends.
std::string D2vText(const D2vProject& project);

// Reads a project file's text. False with `error` set when it is not one of
// ours or is unfinished (the indexer was stopped).
bool ParseD2v(const std::string& text, D2vProject& project, std::string& error);

// Indexes an MPEG-1/2 video file (program, transport or elementary stream).
// `progress` gets the percentage read so far. False with `error` set when
// the file cannot be read or holds no MPEG video.
bool IndexMpegFile(const std::string& path, int fieldOperation, D2vProject& project,
                   const std::function<void(int percent)>& progress, std::string& error);

}  // namespace kivo::framesrv
