// KIVOsubs: the markup of subtitle text.
#include "subtitles/subtitle_markup.h"

#include <array>
#include <string_view>

#include "foundation/text_encoding.h"
#include "platform/text_files.h"

namespace kivo {
namespace {

enum class Tag { None, Bold, Italic, Underline, Other };

char32_t CodeAt(const std::string& text, size_t i) { return static_cast<unsigned char>(text[i]); }
char32_t CodeAt(const QString& text, qsizetype i) { return text[i].unicode(); }

char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The markup element that starts at i and its length; 0 when none does.
// An element never runs past the end of its line.
template <class Text, class Index>
Index MarkupAt(const Text& text, Index i, Tag& tag) {
    const Index n = text.size();
    auto at = [&](Index k) { return k < n ? Lower(CodeAt(text, k)) : char32_t(0); };
    if (at(i) == '{' && at(i + 1) == '\\') {
        for (Index k = i + 2; k < n && at(k) != '|'; ++k)
            if (at(k) == '}') {
                tag = Tag::Other;
                return k + 1 - i;
            }
        return 0;
    }
    if (at(i) != '<') return 0;
    Index k = i + 1;
    if (at(k) == '/') ++k;
    const char32_t name = at(k);
    if ((name == 'b' || name == 'i' || name == 'u' || name == 's') && at(k + 1) == '>') {
        tag = name == 'b' ? Tag::Bold : name == 'i' ? Tag::Italic : name == 'u' ? Tag::Underline : Tag::Other;
        return k + 2 - i;
    }
    if (name == 'f' && at(k + 1) == 'o' && at(k + 2) == 'n' && at(k + 3) == 't' &&
        (at(k + 4) == '>' || at(k + 4) == ' ')) {
        for (Index e = k + 4; e < n && at(e) != '|' && at(e) != '<'; ++e)
            if (at(e) == '>') {
                tag = Tag::Other;
                return e + 1 - i;
            }
    }
    return 0;
}

// The length of the character at i: two bytes from a lead byte of a
// double-byte code page, whose second byte may look like "<", "{", "|" or
// "&" and is no markup.
size_t CharacterLength(const std::string& text, size_t i, int leadBytes) {
    const auto b = static_cast<unsigned char>(text[i]);
    bool lead = false;
    switch (leadBytes) {
        case 128: lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); break;
        case 129:
        case 134:
        case 136: lead = b >= 0x81 && b <= 0xFE; break;
        case 130: lead = (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9); break;
        default: break;
    }
    return lead && i + 1 < text.size() ? 2 : 1;
}

struct Entity {
    std::string_view name;
    const char* utf8;
};
constexpr std::array<Entity, 6> Entities = {{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&apos;", "'"},
    {"&nbsp;", "\xC2\xA0"},
}};

// The no-break space in the text's code page; a plain blank where the code
// page has none.
std::string NoBreakSpace(bool utf8, int charset) {
    if (utf8) return "\xC2\xA0";
    const std::string inCodePage = Utf8ToCodePage("\xC2\xA0", CharsetName(charset));
    return inCodePage.empty() ? " " : inCodePage;
}

// A numbered entity ("&#233;", "&#xE9;") at i: its length, and its
// character in the text's encoding. 0 when there is none, and for a
// character that would end a line or cut the file (a control character,
// "|"), that is none, or that the code page cannot hold: such an entity
// stays as it is written. 128 to 159 are the Windows characters web pages
// mean by them, as browsers read them.
size_t NumberedEntityAt(const std::string& text, size_t i, bool utf8, int charset, std::string& character) {
    if (text.compare(i, 2, "&#") != 0) return 0;
    size_t k = i + 2;
    const bool hex = k < text.size() && (text[k] == 'x' || text[k] == 'X');
    if (hex) ++k;
    const size_t first = k;
    char32_t code = 0;
    for (; k < text.size() && k - first < 8; ++k) {
        const char c = text[k];
        const int digit = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0) break;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (k == first || k >= text.size() || text[k] != ';' || code > 0x10FFFF) return 0;
    if (code < 0x20 || code == 0x7F || code == '|' || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    std::string asUtf8;
    AppendUtf8(asUtf8, code);
    if (code >= 0x80 && code <= 0x9F) {
        asUtf8 = CodePageToUtf8(std::string(1, static_cast<char>(code)), "CP1252");
        if (asUtf8 == "\xEF\xBF\xBD") return 0;
    }
    character = utf8 ? asUtf8 : Utf8ToCodePage(asUtf8, CharsetName(charset));
    return character.empty() ? 0 : k + 1 - i;
}

enum class Keep { StyleTags, ItalicTags };

// One pass over the text: markup left out (or kept), entities decoded when
// asked, lines without text dropped.
std::string Cleaned(const std::string& text, bool utf8, int charset, Keep keep, bool decodeEntities) {
    const int leadBytes = utf8 ? 0 : charset;
    std::string nbsp;
    std::string out, line;
    bool lineHasText = false, lineHadMarkup = false, firstLine = true;
    auto endLine = [&] {
        // A line of blanks stays a line; one that only held markup goes.
        if (lineHasText || !lineHadMarkup) {
            if (!firstLine) out += '|';
            out += line;
            firstLine = false;
        }
        line.clear();
        lineHasText = lineHadMarkup = false;
    };
    for (size_t i = 0; i < text.size();) {
        Tag tag = Tag::None;
        if (const size_t markup = MarkupAt(text, i, tag)) {
            if (keep == Keep::StyleTags ? tag != Tag::Other : tag == Tag::Italic) line.append(text, i, markup);
            i += markup;
            lineHadMarkup = true;
            continue;
        }
        if (text[i] == '|') {
            endLine();
            ++i;
            continue;
        }
        if (decodeEntities && text[i] == '&') {
            bool decoded = false;
            for (const Entity& e : Entities) {
                if (std::string_view(text).substr(i, e.name.size()) != e.name) continue;
                if (e.name == "&nbsp;") {
                    if (nbsp.empty()) nbsp = NoBreakSpace(utf8, charset);
                    line += nbsp;
                } else {
                    line += e.utf8;
                    lineHasText = true;
                }
                i += e.name.size();
                decoded = true;
                break;
            }
            if (decoded) continue;
            std::string character;
            if (const size_t length = NumberedEntityAt(text, i, utf8, charset, character)) {
                line += character;
                lineHasText |= character != " " && character != NoBreakSpace(utf8, charset);
                i += length;
                continue;
            }
        }
        const size_t length = CharacterLength(text, i, leadBytes);
        if (length > 1 || (text[i] != ' ' && text[i] != '\t')) lineHasText = true;
        line.append(text, i, length);
        i += length;
    }
    endLine();
    return out;
}

}  // namespace

std::string CleanSubtitleText(const std::string& text, bool utf8, int charset) {
    return Cleaned(text, utf8, charset, Keep::StyleTags, true);
}

std::string WithItalicTagsOnly(const std::string& text, bool utf8, int charset) {
    return Cleaned(text, utf8, charset, Keep::ItalicTags, false);
}

std::vector<std::string> SubtitleTextLines(const std::string& text, bool utf8, int charset) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '|') {
            lines.emplace_back();
            ++i;
            continue;
        }
        const size_t length = CharacterLength(text, i, utf8 ? 0 : charset);
        lines.back().append(text, i, length);
        i += length;
    }
    return lines;
}

StyledLine StyleOfLine(const QString& line) {
    StyledLine styled;
    styled.text.reserve(line.size());
    for (qsizetype i = 0; i < line.size();) {
        Tag tag = Tag::None;
        if (const qsizetype markup = MarkupAt(line, i, tag)) {
            styled.bold |= tag == Tag::Bold;
            styled.italic |= tag == Tag::Italic;
            styled.underline |= tag == Tag::Underline;
            i += markup;
            continue;
        }
        styled.text += line[i++];
    }
    return styled;
}

}  // namespace kivo
