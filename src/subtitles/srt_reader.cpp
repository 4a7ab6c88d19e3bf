// KIVOsubs: reading SRT files.
#include "subtitles/srt_reader.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/text_files.h"
#include "subtitles/subtitle_encoding.h"

namespace kivo {
namespace {

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The two times of a time line, at their fixed columns; false when the line
// is no time line.
bool ParseTimeLine(const std::string& line, srtTime& start, srtTime& end) {
    if (line.find(" --> ") == std::string::npos) return false;
    if (!ParseSrtTime(line.substr(0, 12), start)) return false;
    return line.size() >= 17 && ParseSrtTime(line.substr(17, 12), end);
}

// The lines `ahead` on are a number line and a time line: an entry begins there.
bool EntryBeginsAt(const SrtFile& file, size_t ahead) {
    const std::string& number = file.PeekLine(ahead);
    srtTime start, end;
    return !number.empty() && !HasNonDigit(number) && ParseTimeLine(file.PeekLine(ahead + 1), start, end);
}

}  // namespace

SrtFile::SrtFile(const std::string& bytes) {
    std::string_view text(bytes);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    utf8_ = IsValidUtf8(text);
    std::string lines(text);
    // A file of CR line ends alone (old Mac editors) holds no LF at all.
    if (lines.find('\n') == std::string::npos) std::replace(lines.begin(), lines.end(), '\r', '\n');
    lines_ = SplitLines(lines);
    // A file converted to CR LF twice ends its lines in CR CR LF.
    for (std::string& line : lines_)
        while (!line.empty() && line.back() == '\r') line.pop_back();
    // Editors leave empty and blank lines after the last entry; they end the
    // file as one empty line does, after the last text or after a time line
    // whose entry has none. Without a line of text before them they are all
    // the file has.
    size_t last = lines_.size();
    while (last > 0 && IsBlankLine(lines_[last - 1])) --last;
    if (last > 0 && last < lines_.size()) {
        lines_.resize(last + 1);
        lines_.back().clear();
    }
}

std::string SrtFile::ReadLine() { return Eof() ? std::string() : lines_[next_++]; }

const std::string& SrtFile::PeekLine(size_t ahead) const {
    static const std::string none;
    return next_ + ahead < lines_.size() ? lines_[next_ + ahead] : none;
}

bool ParseSrtTime(const std::string& text, srtTime& time) {
    if (text.size() < 12) return false;
    auto d = [&](size_t k) { return static_cast<int32_t>(static_cast<unsigned char>(text[k - 1])) - 48; };
    time.hours = d(1) * 10 + d(2);
    time.minutes = d(4) * 10 + d(5);
    time.seconds = d(7) * 10 + d(8);
    time.milliseconds = d(10) * 100 + d(11) * 10 + d(12);
    return time.hours >= 0 && time.hours <= 9 && time.minutes >= 0 && time.minutes <= 59 && time.seconds >= 0 &&
           time.seconds <= 59 && time.milliseconds >= 0 && time.milliseconds <= 999;
}

float TimeToMs(const srtTime& time) {
    return static_cast<float>((time.hours * 3600.0 + time.minutes * 60.0 + time.seconds) * 1000.0 +
                              time.milliseconds);
}

void MsToTime(srtTime& time, float ms) {
    const auto s = static_cast<int32_t>(std::trunc(static_cast<double>(ms) / 1000.0));
    time.milliseconds = static_cast<int32_t>(std::trunc(static_cast<double>(ms) - s * 1000.0));
    time.hours = s / 3600;
    time.minutes = (s % 3600) / 60;
    time.seconds = s % 60;
}

void SpeedUpTime(srtTime& time) {
    const auto x = static_cast<float>(static_cast<double>(TimeToMs(time)) / 25.0 * 23.976);
    MsToTime(time, x);
}

bool HasNonDigit(const std::string& text) { return text.find_first_not_of("0123456789") != std::string::npos; }

bool ReadSrtEntry(SrtFile& file, srtRecord& entry, int32_t& counter, srtTime previousEnd) {
    std::string line;
    while (!file.Eof() && line.empty()) line = file.ReadLine();
    if (line.empty()) {
        entry.text.clear();
        return false;
    }
    if (HasNonDigit(line) || file.Eof()) return false;
    entry.number = ++counter;

    const std::string times = file.ReadLine();
    if (file.Eof() || !ParseTimeLine(times, entry.startTime, entry.endTime)) return false;

    if (TimeToMs(entry.startTime) < TimeToMs(previousEnd))
        MsToTime(entry.startTime, TimeToMs(previousEnd) + 100);
    if (TimeToMs(entry.endTime) < TimeToMs(entry.startTime))
        MsToTime(entry.endTime, TimeToMs(entry.startTime) + 100);

    entry.text.clear();
    do {
        // A missing empty line between two entries: the next one's number
        // and times are no text of this one.
        if (EntryBeginsAt(file, 0)) break;
        if (IsBlankLine(file.PeekLine(0)) && EntryBeginsAt(file, 1)) {
            file.ReadLine();
            break;
        }
        line = file.ReadLine();
        if (line.empty()) break;
        if (!entry.text.empty()) entry.text += '|';
        entry.text += line;
    } while (!file.Eof());
    return true;
}

}  // namespace kivo
