#pragma once
// KIVOsubs: the files the subtitle job and the stage machine write: the
// cleaned SRT, the STL script, the spumux control files of rendered pictures
// (SpuXml) and of text subtitles (TextsubXml), and the style file of burnt-in
// subtitles (SrtStyleFile). Every line ends in CR LF; entry texts are copied
// byte for byte from the SRT.
#include <cstdint>
#include <cstdio>
#include <string>

#include "subtitles/subtitle_records.h"

namespace kivo {

// A text file that the writers fill line by line. A write that fails after
// the file was created throws std::runtime_error naming the file and the
// reason; the destructor closes a file still open, quietly.
class SubsTextFile {
public:
    SubsTextFile() = default;
    ~SubsTextFile();
    SubsTextFile(const SubsTextFile&) = delete;
    SubsTextFile& operator=(const SubsTextFile&) = delete;

    // Creates the file, replacing one that exists; false (errno set) when it
    // cannot be created.
    bool Create(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    // The text and CR LF.
    void Line(const std::string& text);
    // Writes what is buffered and closes.
    void Close();

private:
    [[noreturn]] void Fail(int error);
    std::FILE* file_ = nullptr;
    std::string path_;
};

// HH:MM:SS,mmm (or with `separator` before the milliseconds).
std::string SrtTimeText(const srtTime& time, char separator = ',');
// The text with &, <, >, " and the tab, LF and CR as XML references, for
// attribute values (which keep those three as they are only as references).
std::string XmlEscaped(const std::string& text);

// One entry of the cleaned SRT: an empty line before every number above 1,
// the number, the times, the text lines (its bytes UTF-8 when `utf8`, else
// in the code page of the character set `charset`).
void WriteSrtEntry(SubsTextFile& file, const srtRecord& entry, bool utf8, int charset);
// The fixed header of the STL script, with the font's name, size and styles.
void WriteStlHeader(SubsTextFile& file, const SubtitleFont& font);
// One STL entry; the entry's milliseconds become frame numbers at `fps` and
// its italic tags go (an entry with one is switched to italic as a whole).
void WriteStlEntry(SubsTextFile& file, srtRecord& entry, int32_t fps);
// The two opening and the two closing lines of SpuXml.
void SpuXmlHead(SubsTextFile& file);
void SpuXmlTail(SubsTextFile& file);
// The SpuXml line of one rendered entry.
std::string SpuXmlEntryLine(const srtRecord& entry, const std::string& picturePath, Colour backColor);

// Writes output folder + the movie's name + ".XML", the spumux control file
// that has spumux render the cleaned "name.srt" itself; xmlPath := its path,
// or "" when it cannot be created. The character set is "UTF-8" when the
// cleaned SRT is valid UTF-8, else CharsetName of the font's.
void WriteSpumuxTextsubXml(const std::string& moviePath, const std::string& outputFolder, const TSubDef& job,
                           std::string& xmlPath);
// The bottom margin at which the text subtitles (spumux draws them under
// their top margin of 50) and the burnt-in ones keep two lines of the font
// inside a picture of `height` lines: `margin` when they do, else the
// largest margin that does (0 at least). Both leave out a text that would
// run past the picture, so a larger margin blanks every subtitle.
int32_t FittingTextBottomMargin(int32_t margin, int32_t height, const SubtitleFont& font);
// The log's words for a margin that was not kept.
std::string BottomMarginWarning(int32_t margin);

// Writes `path` with its extension replaced by ".srt.style", the style of
// burnt-in subtitles; false when it cannot be created.
bool WriteSrtStyle(const std::string& path, int32_t width, int32_t height, int32_t marginV,
                   const SubtitleFont& font);

}  // namespace kivo
