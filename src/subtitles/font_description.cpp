// KIVOUnit1: the words that describe the subtitle font.
#include "subtitles/font_description.h"

#include <array>

namespace kivo {
namespace {

// Charset 1 (the default set) also reads "Western", but is not offered: a
// font that carries it keeps it until the user picks another.
constexpr std::array<CharsetChoice, 18> Charsets = {{
    {0, "Western"},
    {2, "Standard symbol"},
    {77, "Macintosh"},
    {128, "Japanese shift-JIS"},
    {129, "Korean (Wansung)"},
    {130, "Korean (Johab)"},
    {134, "Simplified Chinese"},
    {136, "Traditional Chinese"},
    {161, "Greek"},
    {162, "Turkish"},
    {163, "Vietnamese"},
    {177, "Hebrew"},
    {178, "Arabic"},
    {186, "Baltic"},
    {204, "Cyrillic"},
    {222, "Thai"},
    {238, "Eastern Europe"},
    {255, "OEM"},
}};

}  // namespace

std::string CharsetDisplayName(int charset) {
    for (const CharsetChoice& c : Charsets)
        if (c.charset == charset) return c.name;
    return "Western";
}

std::span<const CharsetChoice> CharsetChoices() { return Charsets; }

std::string FontDescription(const SubtitleFont& font) {
    std::string text = font.name + ", " + std::to_string(font.size) + ", ";
    if (font.bold) text += "Bold, ";
    if (font.italic) text += "Italic, ";
    if (font.underline) text += "Underline, ";
    if (!font.bold && !font.italic && !font.underline) text += "Normal, ";
    text += CharsetDisplayName(font.charset);
    text += ", Spacing = " + std::to_string(Hidden().HQ_charSpacing);
    text += ", Outlines = " + std::to_string(Hidden().HQ_Outlines);
    return text;
}

}  // namespace kivo
