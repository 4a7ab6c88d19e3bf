#pragma once
// SubTextRenderer: draws one subtitle into an off-screen picture of the
// output video's size: the lines centred near the bottom edge in the
// subtitle font, on a plain background colour, with an outline grown pixel
// by pixel in exact colours; and the picture's reduction to 16 colours.
#include <cstdint>
#include <vector>

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include "jobs/settings_records.h"

namespace kivo {

// The off-screen picture of a rendering job and the state of its drawing
// surface (font, brush colour, character spacing). One per job, reused for
// every entry; it belongs to the thread that renders.
struct TSubPicture {
    QImage image;   // 32 bits a pixel while drawn: blue in the low byte, then green, then red
    QFont font;     // the surface's font
    Colour fontColor = 0;
    Colour brush = 0;
    int charExtra = 0;
    // The part of the image that may differ from the brush colour after the
    // last RenderSubtitle (which clears only that part next time; the
    // whole picture for anything drawn by other means).
    QRect dirty;
    bool dirtyKnown = false;
    // The last RenderSubtitle drew its text higher than the bottom margin
    // asked (or lower, for a margin below 0): at that margin the text would
    // have left the picture.
    bool marginClamped = false;
};

// The line separator of subtitle texts.
inline constexpr char16_t SubtitleLineSeparator = u'|';

// Pixels kept free at the left and the right of a line: a longer line is
// broken at its blanks (the text subtitles keep the same margins).
inline constexpr int SubtitleSideMargin = 25;

// Gives the picture the size width x height and draws the text ("|" between
// lines, style tags included) in `font`, with `outlineWidth` outline rings
// and `charSpacing` extra pixels after each character. A line wider than the
// space between the side margins is broken at blanks into lines that fit
// (the block grows upwards); a word wider than the picture starts at x 0. A
// bottom margin that would put the block out of the picture is taken as
// the one that keeps it at the edge (`marginClamped`). Returns 0.
int RenderSubtitle(TSubPicture& picture, const QString& text, int32_t width, int32_t height, int32_t bottomMargin,
                   const SubtitleFont& font, Colour outlineColor, Colour backColor, bool antialias,
                   int32_t outlineWidth, int32_t charSpacing);
// A line as drawn: its characters and the font they are drawn in.
struct DrawnLine {
    QString text;
    QFont font;
};
// The lines of the text in the surface's font: a line with a bold, italic
// or underline tag is drawn in that style as a whole, its tags left out;
// a line wider than `maxWidth` is broken at its blanks.
std::vector<DrawnLine> LayoutLines(const TSubPicture& picture, const QString& text, int maxWidth);
// Draws the lines from y = top, `spacing` extra pixels between them.
void DrawLines(TSubPicture& picture, int32_t top, int32_t spacing, const std::vector<DrawnLine>& lines, bool antialias);
void DrawLines(TSubPicture& picture, int32_t top, int32_t spacing, const QString& text, bool antialias);

struct OutlineRect {
    int left, top, right, bottom;
};
// One outline pass: every background pixel that touches a pixel of
// fromColor to its left, right, top or bottom becomes newColor (rows top to
// bottom - 1, each pixel against its right and its lower neighbour, changes
// seen by the tests after them).
void GrowOutline(QImage& picture, OutlineRect rect, Colour fromColor, Colour backColor, Colour newColor);
// The surface's font drawn antialiased (quality 4) or not (3).
void SetFontQuality(TSubPicture& picture, uint8_t quality);
// The number of "|" in the text, plus one.
int32_t CountLines(const QString& text);
// Fills the whole picture with the surface's brush colour.
void ClearImage(TSubPicture& picture);
// The renderer's own italic-tag stripper, for the characters it draws.
bool StripItalicTags(QString& text);

// The 32-bit pixel value of a colour (red and blue exchanged, top byte clear).
inline uint32_t SwapRedBlue(Colour c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }
inline Colour MakeColor(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
inline uint32_t RedOf(Colour c) { return c & 0xFFu; }
inline uint32_t GreenOf(Colour c) { return (c >> 8) & 0xFFu; }
inline uint32_t BlueOf(Colour c) { return (c >> 16) & 0xFFu; }

// The picture with every pixel as the index of its nearest colour of the
// 16-colour palette (foundation/vga_palette.h), whose table it carries.
QImage ReduceToVga(const QImage& picture);

// Windows' pixel height of a point size at 96 dots per inch.
int PointsToPixels(int points);

}  // namespace kivo
