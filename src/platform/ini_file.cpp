#include "platform/ini_file.h"

#include "platform/text_case.h"
#include "platform/text_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kivo {

namespace {

// A file as its lines, line ends removed. Lines that are neither a section
// header nor a key (comments, blanks, stray text) are kept as they stand.
using Lines = std::vector<std::string>;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Reads the file; false when it cannot be read (absent or unreadable).
bool ReadLines(const std::string& fileName, Lines& lines) {
    std::string text;
    if (!ReadTextFile(fileName, text)) return false;
    // Written without a byte-order mark, but one left by an editor must not
    // hide the first section; an editor that adds one to a file that has one
    // already leaves several.
    while (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    for (auto& line : SplitLines(text)) lines.push_back(std::move(line));
    return true;
}

// Section name of a header line, or false when the line is not one.
bool SectionHeader(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    const size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Key of a key line (text before the first "=", trimmed), or false.
bool KeyLine(const std::string& line, std::string& key) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    return !key.empty();
}

struct SectionSpan {
    size_t header;  // index of the header line
    size_t end;     // one past the section's last line (the next header or the end)
};

// The first section of that name.
bool FindSection(const Lines& lines, const std::string& section, SectionSpan& span) {
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!SectionHeader(lines[i], name) || !SameTextNoCase(name, section)) continue;
        size_t j = i + 1;
        while (j < lines.size() && !SectionHeader(lines[j], name)) ++j;
        span = {i, j};
        return true;
    }
    return false;
}

// Index of the first line of that key inside the span.
bool FindKey(const Lines& lines, const SectionSpan& span, const std::string& key, size_t& index) {
    std::string k;
    for (size_t i = span.header + 1; i < span.end; ++i) {
        if (KeyLine(lines[i], k) && SameTextNoCase(k, key)) {
            index = i;
            return true;
        }
    }
    return false;
}

bool FindValue(const std::string& fileName, const std::string& section, const std::string& key,
               std::string& value) {
    Lines lines;
    if (!ReadLines(fileName, lines)) return false;
    SectionSpan span;
    size_t index;
    if (!FindSection(lines, section, span) || !FindKey(lines, span, key, index)) return false;
    const std::string& line = lines[index];
    value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

// A line end inside a key or value would split it into lines of its own
// (a file name can hold one on Linux), so it is written as a blank.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

void WriteLines(const std::string& shownName, const Lines& lines) {
    // A linked settings file is written where the link points, and stays linked.
    std::string fileName = shownName;
    if (char* real = ::realpath(shownName.c_str(), nullptr)) {
        fileName = real;
        std::free(real);
    }
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    const auto fail = [&]() { throw IniWriteError("Unable to write to " + shownName); };

    // Written beside the file and renamed over it, so that a full disk or a
    // crash mid-write never leaves the settings cut short.
    static std::atomic<unsigned> serial{0};
    const std::string temp =
        fileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    struct stat st;
    const bool existed = ::stat(fileName.c_str(), &st) == 0;
    // A file the user may not write stays as it is, as it would when written in place.
    if (existed && ::access(fileName.c_str(), W_OK) != 0) fail();
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
        if (existed) ::fchmod(::fileno(f), st.st_mode & 07777);
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        const bool closed = std::fclose(f) == 0;
        if (ok && closed && std::rename(temp.c_str(), fileName.c_str()) == 0) return;
        std::remove(temp.c_str());
    }
    // A folder that takes no new files may still let the file itself be rewritten.
    FILE* f = std::fopen(fileName.c_str(), "wb");
    if (!f) fail();
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) fail();
}

}  // namespace

bool ParseProfileInteger(const std::string& text, int& out) {
    std::string s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.erase(0, 1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.erase(0, 2);
    }
    if (s.empty()) return false;
    unsigned long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    long long value;
    if (base == 16) {
        // Hexadecimal spells the 32-bit pattern: $FFFFFFFF is -1.
        if (v > 0xFFFFFFFFull) return false;
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
    } else {
        if (v > 2147483648ull) return false;
        value = static_cast<long long>(v);
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

namespace {

bool ParseFloat(const std::string& text, double& out) {
    std::string s = Trim(text);
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    if (s.empty()) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    std::string value;
    return FindValue(fileName_, section, key, value) ? value : def;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    std::string value;
    int n;
    return FindValue(fileName_, section, key, value) && ParseProfileInteger(value, n) ? n : def;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
    std::string value;
    double d;
    return FindValue(fileName_, section, key, value) && ParseFloat(value, d) ? d : def;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    const std::string sec = OneLine(section), k = OneLine(key), v = OneLine(value);
    Lines lines;
    ReadLines(fileName_, lines);
    SectionSpan span;
    if (!FindSection(lines, sec, span)) {
        lines.push_back("[" + sec + "]");
        lines.push_back(k + "=" + v);
    } else if (size_t index; FindKey(lines, span, k, index)) {
        // The key keeps the spelling it has in the file; only its value changes.
        std::string stored;
        KeyLine(lines[index], stored);
        lines[index] = stored + "=" + v;
    } else {
        // After the section's last non-blank line, so that the blank lines
        // that part it from the next section stay where they are.
        size_t at = span.end;
        while (at > span.header + 1 && Trim(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<long>(at), k + "=" + v);
    }
    WriteLines(fileName_, lines);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    // Fifteen significant digits with a "." whatever the locale.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    WriteString(section, key, ec == std::errc() ? std::string(buf, end) : std::string("0"));
}

bool IniFile::SectionExists(const std::string& section) const {
    Lines lines;
    SectionSpan span;
    return ReadLines(fileName_, lines) && FindSection(lines, section, span);
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    std::string value;
    return FindValue(fileName_, section, key, value);
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    Lines lines;
    SectionSpan span;
    if (!ReadLines(fileName_, lines) || !FindSection(lines, section, span)) return keys;
    std::string k;
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (KeyLine(lines[i], k)) keys.push_back(k);
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    Lines lines;
    if (!ReadLines(fileName_, lines)) return names;
    std::string name;
    for (const auto& l : lines)
        if (SectionHeader(l, name)) names.push_back(name);
    return names;
}

void IniFile::EraseSection(const std::string& section) {
    Lines lines;
    if (!ReadLines(fileName_, lines)) return;
    bool changed = false;
    SectionSpan span;
    // Every section of that name goes, so that none is left to answer for it.
    while (FindSection(lines, section, span)) {
        lines.erase(lines.begin() + static_cast<long>(span.header),
                    lines.begin() + static_cast<long>(span.end));
        changed = true;
    }
    if (changed) WriteLines(fileName_, lines);
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    Lines lines;
    SectionSpan span;
    size_t index;
    if (!ReadLines(fileName_, lines) || !FindSection(lines, section, span) ||
        !FindKey(lines, span, key, index))
        return;
    lines.erase(lines.begin() + static_cast<long>(index));
    WriteLines(fileName_, lines);
}

}  // namespace kivo
