#pragma once
// KIVOsubs: reading SRT files entry by entry, with the times repaired where
// entries overlap.
#include <cstdint>
#include <string>
#include <vector>

#include "subtitles/subtitle_records.h"

namespace kivo {

// The lines of an SRT file as the reader walks them. Lines end in LF or
// CR LF (CRs repeated before the LF included), or in CR alone in a file
// without any LF. A UTF-8 signature at the start is skipped, and empty or
// blank-only lines after the last line with text end the file as one empty
// line would (a file of nothing but such lines keeps them, and stays
// invalid).
class SrtFile {
public:
    SrtFile() = default;
    explicit SrtFile(const std::string& bytes);
    bool Eof() const { return next_ >= lines_.size(); }
    // The next line without its line end; "" at the end of the file.
    std::string ReadLine();
    // A line still to be read, unread: 0 the next one, 1 the one after it;
    // "" past the end of the file.
    const std::string& PeekLine(size_t ahead) const;
    // The whole file (signature aside) is valid UTF-8.
    bool IsUtf8() const { return utf8_; }

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
    bool utf8_ = true;
};

// Reads "HH:MM:SS,mmm" by fixed positions (the separators are not looked
// at); false for a shorter text or a field out of range (hours 0..9 only).
bool ParseSrtTime(const std::string& text, srtTime& time);
float TimeToMs(const srtTime& time);
void MsToTime(srtTime& time, float ms);
// Scales the time by 23.976 / 25: a film played at 25 frames a second.
void SpeedUpTime(srtTime& time);
// A character other than "0".."9"; false for "".
bool HasNonDigit(const std::string& text);

// Reads the next entry: number line, time line, text lines up to an empty
// line or up to the next entry's number and time lines where the empty line
// between them is missing (a line of blanks just before them is no text
// either). `counter` counts the numbered entries; a start before
// `previousEnd` moves to 100 ms after it, an end before the start to 100 ms
// after the start. False when the file holds no valid further entry.
bool ReadSrtEntry(SrtFile& file, srtRecord& entry, int32_t& counter, srtTime previousEnd);

}  // namespace kivo
