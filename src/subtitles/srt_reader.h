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
// without any LF. A UTF-8 signature at the start is skipped; a file that
// begins with a UTF-16 byte-order mark (either byte order) is read as its
// text in UTF-8. Empty or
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
    // The number of the line read last, counted from 1 in the file.
    size_t LineNumber() const { return next_; }
    // The whole file (signature aside) is valid UTF-8.
    bool IsUtf8() const { return utf8_; }

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
    bool utf8_ = true;
};

// Reads "H:MM:SS,mmm" as files really hold it: blanks around it, one or two
// digits in each of the first three fields, "," or "." before the fraction
// of a second, whose one to three digits are tenths, hundredths or
// thousandths (",5" and ",50" are 500 ms); false for anything else or a
// field out of range (hours 0..9 only).
bool ParseSrtTime(const std::string& text, srtTime& time);
// The two times of a time line: "-->" with any blanks around it, anything
// after the end time (position tags) ignored.
bool ParseSrtTimeLine(const std::string& line, srtTime& start, srtTime& end);
float TimeToMs(const srtTime& time);
void MsToTime(srtTime& time, float ms);
// Scales the time by 23.976 / 25: a film played at 25 frames a second.
void SpeedUpTime(srtTime& time);
// A character other than "0".."9"; false for "".
bool HasNonDigit(const std::string& text);

// Reads every entry of the file: number line (blanks around the number
// allowed; a time line without one is an entry as well), time line, text
// lines up to an empty line or up to the next entry's number and time lines
// where the empty line between them is missing (a line of blanks just
// before them is no text either). A block that is no entry is left out, and
// `warnings` says which, by its number and line; the entries around it stay.
// The entries come in the order they are shown (by start time; equal starts
// as listed), numbered from 1 in that order, their times repaired: a start
// before the previous end (an entry without text included) moves to 100 ms
// after it, an end before the start to 100 ms after the start. False when
// the file holds lines but no entry.
bool ReadSrtEntries(SrtFile& file, std::vector<srtRecord>& entries, std::vector<std::string>& warnings);

}  // namespace kivo
