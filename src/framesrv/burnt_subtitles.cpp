#include "framesrv/burnt_subtitles.h"

#include "foundation/text_encoding.h"
#include "platform/command_line.h"
#include "platform/text_case.h"
#include "platform/text_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kivo::framesrv {

namespace {

// Empty parts are kept, so "a,,b" gives three parts and an empty string gives one. StyleCharset
// needs this, since it matches a Format name to a Style value by position alone.
std::vector<std::string> SplitCommas(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        parts.push_back(TrimText(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// "HH:MM:SS,mmm" (or with "."); -1 when it is not a time.
long long SrtMilliseconds(const std::string& text) {
    int h = 0, m = 0, s = 0, ms = 0;
    char sep = 0;
    // All five conversions must succeed. Text after the milliseconds is ignored, so position data
    // behind the end time does no harm. "00:01:02,345" gives ((0 * 60 + 1) * 60 + 2) * 1000 + 345
    // = 62345.
    if (std::sscanf(TrimText(text).c_str(), "%d:%d:%d%c%d", &h, &m, &s, &sep, &ms) != 5 || (sep != ',' && sep != '.'))
        return -1;
    return ((static_cast<long long>(h) * 60 + m) * 60 + s) * 1000 + ms;
}

// SSA times count centiseconds.
std::string SsaTime(long long ms) {
    if (ms < 0) ms = 0;
    // The last millisecond digit is cut off, not rounded: 62345 ms becomes 6234 cs and prints as
    // "0:01:02.34".
    const long long cs = ms / 10;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%02lld", cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100);
    return buf;
}

// `at` must not lie beyond the end of the text, or the unsigned subtraction wraps round. Letter
// case is ignored, so "<I>" matches "<i>".
bool TagAt(const std::string& text, size_t at, const char* tag) {
    const size_t n = std::strlen(tag);
    return text.size() - at >= n && SameTextNoCase(text.substr(at, n), tag);
}

// SRT's tags as SSA overrides; any other text stays as it is.
std::string SsaText(const std::string& text) {
    static const struct {
        const char* tag;
        const char* code;
    } simple[] = {{"<i>", "{\\i1}"}, {"</i>", "{\\i0}"}, {"<b>", "{\\b1}"},   {"</b>", "{\\b0}"},
                  {"<u>", "{\\u1}"}, {"</u>", "{\\u0}"}, {"</font>", "{\\c}"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool done = false;
        for (const auto& s : simple) {
            if (TagAt(text, i, s.tag)) {
                out += s.code;
                i += std::strlen(s.tag);
                done = true;
                break;
            }
        }
        if (done) continue;
        if (TagAt(text, i, "<font color=\"#")) {
            const size_t start = i + std::strlen("<font color=\"#");
            const size_t close = text.find("\">", start);
            if (close != std::string::npos && close - start == 6) {
                const std::string rgb = text.substr(start, 6);
                out += "{\\c&H" + rgb.substr(4, 2) + rgb.substr(2, 2) + rgb.substr(0, 2) + "&}";
                i = close + 2;
                continue;
            }
        }
        // Braces open the drawing's codes and a backslash with one of these
        // letters is a line break, a hard space or an escaped brace: in
        // subtitle text they are text. A word joiner (drawn as nothing)
        // parts such a backslash from its letter.
        const char c = text[i++];
        if (c == '{' || c == '}') {
            out += '\\';
        } else if (c == '\\' && i < text.size() && text[i] != '\0' && std::strchr("Nnh{}", text[i]) != nullptr) {
            out += "\\\xE2\x81\xA0";
            continue;
        }
        out += c;
    }
    return out;
}

struct Entry {
    long long start = 0, end = 0;
    std::vector<std::string> lines;
};

std::vector<Entry> ReadSrt(const std::string& text) {
    std::vector<Entry> entries;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t arrow = lines[i].find("-->");
        if (arrow == std::string::npos) continue;
        Entry e;
        e.start = SrtMilliseconds(lines[i].substr(0, arrow));
        e.end = SrtMilliseconds(lines[i].substr(arrow + 3));
        if (e.start < 0 || e.end < 0) continue;
        // Only an empty line ends the text: a line of blanks is one of its
        // lines, as the cleaned SRT and the other subtitle modes keep it.
        for (++i; i < lines.size() && !lines[i].empty(); ++i) e.lines.push_back(lines[i]);
        if (!e.lines.empty()) entries.push_back(std::move(e));
    }
    return entries;
}

// The script resolution equals the picture size, so the font size and margins count in pixels of
// the picture.
std::string DefaultStyle(int width, int height) {
    return "[Script Info]\r\n"
           "PlayResX: " +
           std::to_string(width) +
           "\r\n"
           "PlayResY: " +
           std::to_string(height) +
           "\r\n"
           "\r\n"
           "[V4 Styles]\r\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, "
           "Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\r\n"
           "Style: Default, Arial, 32 ,&Hffffff,&H00ffff,&H000000,&H000000,0,0,1,2,1,2,20,20,50,0,0\r\n";
}

}  // namespace

std::string SubtitleTextToUtf8(const std::string& bytes, int charset) {
    // The test for UTF-8 comes first, so `charset` matters only for bytes that fail it. Plain
    // ASCII passes and is returned unchanged.
    if (IsValidUtf8(bytes)) return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
    return CodePageToUtf8(bytes, CharsetName(charset));
}

int StyleCharset(const std::string& styleText) {
    int encodingField = -1;
    for (const std::string& line : SplitLines(styleText)) {
        const std::string t = TrimText(line);
        if (StartsWithNoCase(t, "Format:")) {
            const std::vector<std::string> names = SplitCommas(t.substr(7));
            // Each Format line starts afresh, so a later one without an Encoding column cannot
            // leave an old index in use.
            encodingField = -1;
            for (size_t k = 0; k < names.size(); ++k)
                if (SameTextNoCase(names[k], "Encoding")) encodingField = static_cast<int>(k);
        } else if (StartsWithNoCase(t, "Style:") && encodingField >= 0) {
            const std::vector<std::string> values = SplitCommas(t.substr(6));
            if (values.empty() || !SameTextNoCase(values[0], "Default")) continue;
            // A Default style too short to reach the column counts as naming no character set.
            if (static_cast<size_t>(encodingField) >= values.size()) return -1;
            int charset = -1;
            if (std::sscanf(values[static_cast<size_t>(encodingField)].c_str(), "%d", &charset) != 1) return -1;
            return charset;
        }
    }
    return -1;
}

std::string SsaFromSrt(const std::string& srtUtf8, const std::string& styleText, int width, int height) {
    std::string ssa = styleText.empty() ? DefaultStyle(width, height) : styleText;
    // Style text that stops in mid-line would otherwise run into what is appended next.
    if (!ssa.empty() && ssa.back() != '\n') ssa += "\r\n";
    // The style file is SSA ([V4 Styles]) as the subtitle writers make it;
    // an ASS style section takes the ASS event format.
    const bool ass = ssa.find("[V4+ Styles]") != std::string::npos;
    ssa += "\r\n[Events]\r\n";
    ssa += ass ? "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
               : "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
    for (const Entry& e : ReadSrt(srtUtf8)) {
        std::string text;
        // SRT line breaks become "\N", the forced line break of SSA, because an event has to stay
        // on one line.
        for (size_t k = 0; k < e.lines.size(); ++k) text += (k ? "\\N" : "") + SsaText(e.lines[k]);
        // The first field follows the Format line chosen above: a layer number for ASS, "Marked=0"
        // for SSA. The text comes last, so commas in it do not split the event.
        ssa += std::string(ass ? "Dialogue: 0," : "Dialogue: Marked=0,") + SsaTime(e.start) + "," + SsaTime(e.end) +
               ",Default,,0000,0000,0000,," + text + "\r\n";
    }
    return ssa;
}

}  // namespace kivo::framesrv
