#pragma once
// KIVOsubs: the markup of subtitle text as people write it: style tags
// ("<b>", "</i>", "<u>", "<s>", "<font color=...>" and their closings, in
// any letter case), style codes in braces ("{\an8}") and the entities
// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and "&nbsp;". What a drawing
// of ours can show (bold, italic, underline) is drawn; the rest is left out.
#include <cstddef>
#include <string>
#include <vector>

#include <QString>

namespace kivo {

// The text an entry is written and drawn from, bytes as in the SRT (UTF-8
// when `utf8`, else the code page of the Windows character set `charset`):
// the bold, italic and underline tags kept, every other tag and every brace
// code left out, the entities as their characters, and lines that held
// nothing but markup and blanks dropped ("" when no line is left; a line
// of blanks alone stays). Lines are joined by "|".
std::string CleanSubtitleText(const std::string& text, bool utf8, int charset);

// A text CleanSubtitleText gave, with its italic tags only, for the STL
// script, which switches italic per entry and has no other markup.
std::string WithItalicTagsOnly(const std::string& text, bool utf8, int charset);

// The "|"-separated lines of an entry's text (bytes as for
// CleanSubtitleText): the second byte of a double-byte character may be a
// "|", and is no separator.
std::vector<std::string> SubtitleTextLines(const std::string& text, bool utf8, int charset);

// One line as the renderer draws it: its characters without tags, and the
// styles a tag anywhere in it asks for.
struct StyledLine {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
StyledLine StyleOfLine(const QString& line);

}  // namespace kivo
