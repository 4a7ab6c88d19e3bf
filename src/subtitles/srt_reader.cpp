// KIVOsubs: reading SRT files.
#include "subtitles/srt_reader.h"

#include <cmath>
#include <string_view>

#include "platform/text_files.h"
#include "subtitles/subtitle_encoding.h"

namespace kivo {
namespace {

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number line: digits, with blanks around them.
bool IsNumberLine(const std::string& line) {
    const std::string number = Trimmed(line);
    return !number.empty() && !HasNonDigit(number);
}

bool IsTimeLine(const std::string& line) {
    srtTime start, end;
    return ParseSrtTimeLine(line, start, end);
}

// The lines `ahead` on are a number line and a time line: an entry begins there.
bool EntryBeginsAt(const SrtFile& file, size_t ahead) {
    return IsNumberLine(file.PeekLine(ahead)) && IsTimeLine(file.PeekLine(ahead + 1));
}

// Reads up to `digits` digits from text[at]; how many were read.
size_t ReadDigits(std::string_view text, size_t at, size_t digits, int32_t& value) {
    size_t n = 0;
    value = 0;
    while (n < digits && at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9')
        value = value * 10 + (text[at + n++] - '0');
    return n;
}

// The text lines of an entry whose time line was read last.
std::string ReadEntryText(SrtFile& file) {
    std::string text;
    while (!file.Eof()) {
        // A missing empty line between two entries: the next one's number
        // and times are no text of this one.
        if (EntryBeginsAt(file, 0)) break;
        if (IsBlankLine(file.PeekLine(0)) && EntryBeginsAt(file, 1)) {
            file.ReadLine();
            break;
        }
        const std::string line = file.ReadLine();
        if (line.empty()) break;
        if (!text.empty()) text += '|';
        text += line;
    }
    return text;
}

// Passes over the rest of a block that is no entry: up to an empty line or
// to where an entry begins.
void SkipBlock(SrtFile& file) {
    while (!file.Eof() && !EntryBeginsAt(file, 0) && !IsTimeLine(file.PeekLine(0)))
        if (file.ReadLine().empty()) break;
}

}  // namespace

SrtFile::SrtFile(const std::string& bytes) {
    std::string_view text(bytes);
    // Windows' "Unicode" text files: UTF-16 with its byte-order mark.
    std::string decoded;
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
        decoded = CodePageToUtf8(std::string(text.substr(2)), text[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE");
        text = decoded;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    utf8_ = IsValidUtf8(text);
    lines_ = SplitLines(std::string(text));
    // A file converted to CR LF twice ends its lines in CR CR LF.
    for (std::string& line : lines_) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        // Files joined into one keep the byte-order mark each of them began with.
        if (utf8_ && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    }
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
    const std::string t = Trimmed(text);
    size_t at = 0;
    int32_t* fields[] = {&time.hours, &time.minutes, &time.seconds};
    for (int32_t* field : fields) {
        const size_t n = ReadDigits(t, at, 2, *field);
        if (n == 0) return false;
        at += n;
        const char separator = at < t.size() ? t[at] : '\0';
        if (field != &time.seconds ? separator != ':' : separator != ',' && separator != '.') return false;
        ++at;
    }
    int32_t fraction = 0;
    const size_t digits = ReadDigits(t, at, 3, fraction);
    if (digits == 0 || at + digits != t.size()) return false;
    time.milliseconds = fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
    return time.hours <= 9 && time.minutes <= 59 && time.seconds <= 59;
}

bool ParseSrtTimeLine(const std::string& line, srtTime& start, srtTime& end) {
    const size_t arrow = line.find("-->");
    if (arrow == std::string::npos || !ParseSrtTime(line.substr(0, arrow), start)) return false;
    const size_t first = line.find_first_not_of(" \t", arrow + 3);
    if (first == std::string::npos) return false;
    const size_t after = line.find_first_of(" \t", first);
    return ParseSrtTime(line.substr(first, after == std::string::npos ? std::string::npos : after - first), end);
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

bool ReadSrtEntries(SrtFile& file, std::vector<srtRecord>& entries, std::vector<std::string>& warnings) {
    entries.clear();
    // An empty file has no entry, but nothing wrong with it either.
    const bool anyLine = !file.Eof();
    while (!file.Eof()) {
        const std::string first = file.ReadLine();
        if (first.empty()) continue;
        const size_t lineNumber = file.LineNumber();
        srtRecord entry;
        std::string times = first;
        if (IsNumberLine(first) && IsTimeLine(file.PeekLine(0))) times = file.ReadLine();
        if (!ParseSrtTimeLine(times, entry.startTime, entry.endTime)) {
            if (IsBlankLine(first)) continue;
            const std::string what =
                IsNumberLine(first) ? "Subtitle entry " + Trimmed(first) : std::string("A subtitle entry");
            warnings.push_back(what + " at line " + std::to_string(lineNumber) + " cannot be read; it is left out.");
            SkipBlock(file);
            continue;
        }
        entry.text = ReadEntryText(file);
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) return !anyLine;

    // Entries listed out of order are shown in the order of their times;
    // only a real overlap moves a start.
    std::stable_sort(entries.begin(), entries.end(), [](const srtRecord& a, const srtRecord& b) {
        return TimeToMs(a.startTime) < TimeToMs(b.startTime);
    });
    srtTime previousEnd;
    int32_t counter = 0;
    for (srtRecord& entry : entries) {
        if (TimeToMs(entry.startTime) < TimeToMs(previousEnd))
            MsToTime(entry.startTime, TimeToMs(previousEnd) + 100);
        if (TimeToMs(entry.endTime) < TimeToMs(entry.startTime))
            MsToTime(entry.endTime, TimeToMs(entry.startTime) + 100);
        previousEnd = entry.endTime;
        entry.number = ++counter;
    }
    return true;
}

}  // namespace kivo
