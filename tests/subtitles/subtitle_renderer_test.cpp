// The subtitle renderer: outline passes on small pictures pixel by pixel,
// where the lines land, and the colours a picture keeps after the
// reduction to 16 colours.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <map>
#include <set>

#include "foundation/vga_palette.h"
#include "subtitles/subtitle_renderer.h"

namespace kivo {
namespace {

// A Colour has red in its lowest byte, whereas QImage's pixels have blue there. SwapRedBlue
// converts wherever the two meet.
constexpr Colour Red = 0x0000FF, Blue = 0xFF0000, White = 0xFFFFFF, Black = 0x000000;

// A picture drawn as characters, one a pixel, each standing for a colour.
QImage Picture(const std::vector<std::string>& rows, const std::map<char, Colour>& colours) {
    // The first row sets the width, so the other rows must be at least as long. A character
    // missing from the map makes at() throw.
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | SwapRedBlue(colours.at(rows[size_t(y)][size_t(x)])));
    return image;
}

// The way back from Picture, so that a failed comparison prints two small drawings. Alpha is
// masked off before comparing.
std::vector<std::string> Drawn(const QImage& image, const std::map<char, Colour>& colours) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            // A colour that isn't in the map stays '?', which no expected drawing contains, so a
            // stray colour fails the comparison.
            char found = '?';
            for (const auto& [c, colour] : colours)
                if ((image.pixel(x, y) & 0xFFFFFFu) == SwapRedBlue(colour)) found = c;
            row += found;
        }
        rows.push_back(row);
    }
    return rows;
}

// A background pixel takes the new colour when a pixel directly above, below, left or right has
// the colour grown from; diagonal neighbours don't count. In "FF..." the third pixel of the row
// turns, and the fourth stays because its neighbour is new in this pass.
TEST(GrowOutline, OnePassPixelByPixel) {
    const std::map<char, Colour> colours = {{'.', Red}, {'F', White}, {'O', Black}};
    struct Case {
        const char* what;
        std::vector<std::string> before, after;
    } cases[] = {
        {"a ring around a pixel", {".....", ".....", "..F..", ".....", "....."},
         {".....", "..O..", ".OFO.", "..O..", "....."}},
        {"the last column is not tested against the rows above and below it",
         {".....", ".....", "....F", ".....", "....."}, {".....", ".....", "...OF", ".....", "....."}},
        {"the last row is only the lower neighbour of the row above it",
         {".....", ".....", ".....", ".....", "..F.."}, {".....", ".....", ".....", "..O..", "..F.."}},
        {"the first row and column", {"F....", ".....", "....."}, {"FO...", "O....", "....."}},
        {"a new pixel does not grow within its own pass", {"FF...", ".....", "....."},
         {"FFO..", "OO...", "....."}},
        {"letters that touch the outline colour already", {"..O..", ".OF..", "....."}, {"..O..", ".OFO.", "..O.."}},
    };
    for (const Case& c : cases) {
        QImage image = Picture(c.before, colours);
        // The corners of the rectangle are inclusive, hence the minus one. The colours are the one
        // grown from, the background that may be overwritten, and the new one.
        GrowOutline(image, {0, 0, image.width() - 1, image.height() - 1}, White, Red, Black);
        EXPECT_EQ(Drawn(image, colours), c.after) << c.what;
    }
}

TEST(GrowOutline, FurtherPassesGrowOneRingEachFromThePassBefore) {
    // The second ring needs a colour of its own: the pass grows from black, so its new pixels
    // mustn't be black or they would count as a source themselves.
    const Colour ring2 = 0x010101;
    const std::map<char, Colour> colours = {{'.', Red}, {'F', White}, {'O', Black}, {'2', ring2}};
    QImage image = Picture({".....", ".....", "..F..", ".....", "....."}, colours);
    const OutlineRect all{0, 0, 4, 4};
    GrowOutline(image, all, White, Red, Black);
    // Growing from black instead of white puts the new ring around the first. From the centre at
    // (2, 2), the first pass reaches distance 1 and this one distance 2, counted in horizontal and
    // vertical steps, which gives the diamond.
    GrowOutline(image, all, Black, Red, ring2);
    EXPECT_EQ(Drawn(image, colours), (std::vector<std::string>{"..2..", ".2O2.", "2OFO2", ".2O2.", "..2.."}));

    // A rectangle past the picture is cut to it; a picture of another depth
    // is grown all the same and keeps its format.
    QImage narrow = Picture({"...", ".F.", "..."}, colours).convertToFormat(QImage::Format_RGB888);
    GrowOutline(narrow, {0, 0, 100, 100}, White, Red, Black);
    EXPECT_EQ(narrow.format(), QImage::Format_RGB888);
    EXPECT_EQ(Drawn(narrow.convertToFormat(QImage::Format_RGB32), colours),
              (std::vector<std::string>{".O.", "OFO", ".O."}));
}

// The values are in QImage's order, so a red background appears as 0xFF0000 here although the
// constant Red is 0x0000FF.
std::set<uint32_t> PixelValues(const QImage& image) {
    std::set<uint32_t> values;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) values.insert(image.pixel(x, y) & 0xFFFFFFu);
    return values;
}

// pixelIndex needs an image with a colour table, so this is for the reduced picture and not for
// the one the renderer draws.
std::set<int> Indices(const QImage& reduced) {
    std::set<int> indices;
    for (int y = 0; y < reduced.height(); ++y)
        for (int x = 0; x < reduced.width(); ++x) indices.insert(reduced.pixelIndex(x, y));
    return indices;
}

// Rows and columns that hold a pixel other than the background.
struct Ink {
    // All four stay -1 when the picture is plain background.
    int top = -1, bottom = -1, left = -1, right = -1;
};
Ink InkOf(const QImage& image, Colour back) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != SwapRedBlue(back)) {
                // Rows are visited from the top, so the first hit is the top and the latest one
                // the bottom. Left and right have to be compared across all rows.
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
                if (ink.left < 0 || x < ink.left) ink.left = x;
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

// The size is in points; the last test in this file shows that 20 points are 27 pixels.
const SubtitleFont Arial20{"Arial", 20, White, false, false, false, 0};

// This depends on the fonts of the machine and not on the renderer. If it fails, look at the font
// setup before the other tests.
TEST(RenderSubtitle, ArialIsAnsweredByAMetricCompatibleFace) {
    EXPECT_EQ(QFontInfo(QFont("Arial")).family(), "Liberation Sans");
}

TEST(RenderSubtitle, LinesSitAboveTheMarginAndStackUpwards) {
    TSubPicture one, two;
    RenderSubtitle(one, "Hg", 720, 576, 35, Arial20, Black, Red, false, 0, 2);
    RenderSubtitle(two, "Hg|Hg", 720, 576, 35, Arial20, Black, Red, false, 0, 2);
    // The font is taken from the picture after rendering, so it is measured as it was used for
    // drawing.
    const int lineHeight = QFontMetrics(one.font).height();
    // A line takes its height plus a gap of a seventh of the font size; the integer division makes
    // 20 / 7 two pixels. The gap lies below the last line too, so its top is at 541 minus one
    // step.
    const int step = lineHeight + 20 / 7;
    const int top = 576 - 35 - step;

    const Ink ink = InkOf(one.image, Red);
    EXPECT_GE(ink.top, top);
    EXPECT_LT(ink.bottom, top + lineHeight);
    // Centred by its measured width.
    const QFontMetrics metrics(one.font);
    // The line's width is centred, not its ink: the H starts its left bearing further right than
    // the line does. One pixel is allowed for rounding.
    EXPECT_NEAR(ink.left, (720 - metrics.horizontalAdvance("Hg")) / 2 + metrics.leftBearing(u'H'), 1);
    // The second line where the single one was, the first a step higher.
    for (int y = top; y < top + step; ++y) {
        // Both lines hold the same text, so each must match the single line byte for byte. A row
        // is 720 pixels of 4 bytes.
        EXPECT_EQ(0, std::memcmp(two.image.constScanLine(y), one.image.constScanLine(y), 720 * 4)) << y;
        EXPECT_EQ(0, std::memcmp(two.image.constScanLine(y - step), one.image.constScanLine(y), 720 * 4)) << y;
    }
}

TEST(RenderSubtitle, ATallBlockStartsAtTheTopAWordWiderThanThePictureAtTheLeft) {
    TSubPicture tall, drawn;
    RenderSubtitle(tall, "One|Two|Three", 200, 60, 35, Arial20, Black, Red, false, 0, 0);
    RenderSubtitle(drawn, "", 200, 60, 35, Arial20, Black, Red, false, 0, 0);
    DrawLines(drawn, 0, 20 / 7, "One|Two|Three", false);
    EXPECT_EQ(tall.image, drawn.image);

    TSubPicture wide, narrow;
    RenderSubtitle(wide, "Unbreakablywidewordofaline", 120, 60, 5, Arial20, Black, Red, false, 0, 0);
    RenderSubtitle(narrow, "i", 120, 60, 5, Arial20, Black, Red, false, 0, 0);
    EXPECT_LE(InkOf(wide.image, Red).left, 3);
    EXPECT_GT(InkOf(narrow.image, Red).left, 50);
}

TEST(RenderSubtitle, ALineTooWideIsBrokenAtBlanksAndGrowsUpwards) {
    const QString words = "These words make a line far wider than any picture of the movie";
    // Chinese and Japanese set no blanks between words: a line breaks
    // between their characters.
    const QString chinese = QString::fromUtf8(
        "\xE6\x88\x91\xE4\xBB\xAC\xE4\xBB\x8A\xE5\xA4\xA9\xE6\x99\x9A\xE4\xB8\x8A\xE8\xA6\x81\xE5\x8E\xBB"
        "\xE7\x9C\x8B\xE4\xB8\x80\xE9\x83\xA8\xE9\x9D\x9E\xE5\xB8\xB8\xE9\x95\xBF\xE7\x9A\x84\xE7\x94\xB5"
        "\xE5\xBD\xB1\xEF\xBC\x8C\xE7\x84\xB6\xE5\x90\x8E\xE5\x86\x8D\xE5\x8E\xBB\xE5\x90\x83\xE4\xB8\x80"
        "\xE9\xA1\xBF\xE5\xBE\x88\xE5\xA5\xBD\xE5\x90\x83\xE7\x9A\x84\xE6\x99\x9A\xE9\xA5\xAD\xE3\x80\x82");
    const QString japanese = QString::fromUtf8(
        "\xE7\xA7\x81\xE3\x81\x9F\xE3\x81\xA1\xE3\x81\xAF\xE4\xBB\x8A\xE5\xA4\x9C\xE3\x81\xA8\xE3\x81\xA6"
        "\xE3\x82\x82\xE9\x95\xB7\xE3\x81\x84\xE6\x98\xA0\xE7\x94\xBB\xE3\x82\x92\xE8\xA6\x8B\xE3\x81\xAB"
        "\xE8\xA1\x8C\xE3\x81\xA3\xE3\x81\xA6\xE3\x80\x81\xE3\x81\x9D\xE3\x82\x8C\xE3\x81\x8B\xE3\x82\x89"
        "\xE3\x81\x8A\xE3\x81\x84\xE3\x81\x97\xE3\x81\x84\xE6\x99\xA9\xE3\x81\x94\xE9\xA3\xAF\xE3\x82\x92"
        "\xE9\xA3\x9F\xE3\x81\xB9\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82");
    struct Case {
        QString text;
        int width, outline;
    } cases[] = {{words, 720, 3}, {words, 352, 3}, {words, 720, 0}, {chinese + chinese, 720, 3},
                 {japanese, 352, 3}, {"Hello " + japanese + japanese, 720, 3}};
    for (const Case& c : cases) {
        TSubPicture wide, one;
        RenderSubtitle(wide, c.text, c.width, 576, 35, Arial20, Black, Red, false, c.outline, 2);
        RenderSubtitle(one, "Hg", c.width, 576, 35, Arial20, Black, Red, false, c.outline, 2);
        const Ink ink = InkOf(wide.image, Red), single = InkOf(one.image, Red);
        // Every word inside the side margins, the outline included.
        EXPECT_GE(ink.left, SubtitleSideMargin - c.outline) << c.text.toStdString() << c.width;
        EXPECT_LE(ink.right, c.width - 1 - SubtitleSideMargin + c.outline) << c.text.toStdString() << c.width;
        // The last line on the margin, the first ones above it.
        const int step = QFontMetrics(one.font).height() + 20 / 7;
        EXPECT_LE(ink.bottom, single.bottom) << c.width;
        EXPECT_GT(ink.bottom, single.bottom - step / 2) << c.width;
        EXPECT_LE(ink.top, single.top - step) << c.width;
    }
    // A line that fits stays one line.
    TSubPicture fits;
    RenderSubtitle(fits, "A short line", 720, 576, 35, Arial20, Black, Red, false, 3, 2);
    const int step = QFontMetrics(fits.font).height() + 20 / 7;
    EXPECT_GT(InkOf(fits.image, Red).top, 576 - 35 - step - 3);
}

TEST(RenderSubtitle, ABottomMarginTooLargeKeepsTheTextAtTheTopEdge) {
    struct Case {
        int margin;
        bool clamped;
    } cases[] = {{35, false}, {500, false}, {999, true}, {-40, true}};
    for (const Case& c : cases) {
        TSubPicture picture;
        RenderSubtitle(picture, "One|Two", 720, 576, c.margin, Arial20, Black, Red, false, 3, 2);
        EXPECT_EQ(picture.marginClamped, c.clamped) << c.margin;
        const Ink ink = InkOf(picture.image, Red);
        ASSERT_GE(ink.top, 0) << c.margin << ": nothing drawn";
        EXPECT_LT(ink.bottom, 576) << c.margin;
        if (c.margin == 999) {
            EXPECT_LT(ink.top, 10);
        } else if (c.margin < 0) {
            EXPECT_GT(ink.bottom, 576 - 10);
        }
    }
}

TEST(RenderSubtitle, BoldAndUnderlineTagsStyleTheirLine) {
    SubtitleFont bold = Arial20, underlined = Arial20;
    bold.bold = true;
    underlined.underline = true;
    struct Case {
        const char* tagged;
        SubtitleFont font;
    } cases[] = {{"<b>Hello</b>", bold}, {"<u>Hello</u>", underlined}};
    for (const Case& c : cases) {
        TSubPicture tagged, styled, plain;
        RenderSubtitle(tagged, c.tagged, 720, 100, 10, Arial20, Black, Red, false, 1, 2);
        RenderSubtitle(styled, "Hello", 720, 100, 10, c.font, Black, Red, false, 1, 2);
        RenderSubtitle(plain, "Hello", 720, 100, 10, Arial20, Black, Red, false, 1, 2);
        EXPECT_EQ(tagged.image, styled.image) << c.tagged;
        EXPECT_NE(tagged.image, plain.image) << c.tagged;
    }
}

TEST(RenderSubtitle, AnItalicTagMakesItsWholeLineItalic) {
    SubtitleFont italic = Arial20;
    italic.italic = true;
    TSubPicture tagged, allItalic, plain;
    RenderSubtitle(tagged, "<i>Hello</i>|World", 720, 576, 35, Arial20, Black, Red, false, 0, 0);
    RenderSubtitle(allItalic, "Hello|World", 720, 576, 35, italic, Black, Red, false, 0, 0);
    RenderSubtitle(plain, "Hello|World", 720, 576, 35, Arial20, Black, Red, false, 0, 0);
    const int step = QFontMetrics(plain.font).height() + 20 / 7;
    const int firstLine = 576 - 35 - 2 * step;
    // Compares the rows from the first up to, but not including, the last. Both images must have
    // the same size and format, since one row length serves for both.
    auto sameRows = [](const QImage& a, const QImage& b, int from, int to) {
        for (int y = from; y < to; ++y)
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.bytesPerLine())) != 0) return false;
        return true;
    };
    EXPECT_TRUE(sameRows(tagged.image, allItalic.image, firstLine, firstLine + step));
    // Without this check a renderer that ignored italics altogether would pass. The last
    // comparison then shows that the style ends with its line.
    EXPECT_FALSE(sameRows(tagged.image, plain.image, firstLine, firstLine + step));
    EXPECT_TRUE(sameRows(tagged.image, plain.image, firstLine + step, 576));
}

TEST(RenderSubtitle, CharacterSpacingWidensTheLine) {
    TSubPicture tight, spaced;
    RenderSubtitle(tight, "HHHHH", 720, 100, 10, Arial20, Black, Red, false, 0, 0);
    RenderSubtitle(spaced, "HHHHH", 720, 100, 10, Arial20, Black, Red, false, 0, 10);
    const Ink a = InkOf(tight.image, Red), b = InkOf(spaced.image, Red);
    // Five letters have four gaps, so 10 more pixels of spacing widen the ink by 40. Widths are
    // compared and not right edges, because centring moves the left edge as well.
    EXPECT_NEAR((b.right - b.left) - (a.right - a.left), 4 * 10, 1);
}

// Each further ring adds one to red, green and blue of the ring before, so black is followed by
// 0x010101 and 0x020202. The reduction brings these back to index 0, and three rings leave the
// same three indices as one. After the white outline the second ring is 0x000101 and the third
// 0x010202.
TEST(RenderSubtitle, OutlineRingsAndTheColoursLeftAfterTheReduction) {
    SubtitleFont black = Arial20;
    black.color = Black;
    struct Case {
        const char* what;
        SubtitleFont font;
        Colour outline, back;
        int passes;
        std::set<uint32_t> pixels;  // before the reduction
        std::set<int> indices;      // after
    } cases[] = {
        {"no outline", Arial20, Black, Red, 0, {0xFFFFFF, 0xFF0000}, {15, 9}},
        {"one ring", Arial20, Black, Red, 1, {0xFFFFFF, 0x000000, 0xFF0000}, {15, 0, 9}},
        {"three rings from a black outline", Arial20, Black, Red, 3,
         {0xFFFFFF, 0x000000, 0x010101, 0x020202, 0xFF0000}, {15, 0, 9}},
        // White plus one spills into the next byte: red 0, green 1, blue 1.
        {"three rings from a white outline", black, White, Red, 3,
         {0x000000, 0xFFFFFF, 0x000101, 0x010202, 0xFF0000}, {0, 15, 9}},
        {"a red font on blue", SubtitleFont{"Arial", 20, Red, false, false, false, 0}, Black, Blue, 1,
         {0xFF0000, 0x000000, 0x0000FF}, {9, 0, 12}},
    };
    for (const Case& c : cases) {
        TSubPicture picture;
        RenderSubtitle(picture, "Outlined|Text", 720, 576, 35, c.font, c.outline, c.back, false, c.passes, 2);
        // The sets must be equal, so a single blended pixel would fail; that is why antialiasing
        // is off here.
        EXPECT_EQ(PixelValues(picture.image), c.pixels) << c.what;
        const QImage reduced = ReduceToVga(picture.image);
        // The colour table has 16 entries even if the picture uses two or three of them.
        EXPECT_EQ(reduced.colorCount(), 16) << c.what;
        EXPECT_EQ(Indices(reduced), c.indices) << c.what;
    }
}

TEST(RenderSubtitle, OutlinePassesAsOverTheWholePicture) {
    // The renderer sweeps only around the letters; the rings must be those
    // of passes over the whole picture, edges of the picture included, also
    // for colours whose rings spread past the letters' box (an outline in
    // the letters' own colour floods, one in the background's colour grows
    // from the whole background in the next pass).
    struct Case {
        const char* text;
        // A negative margin pushes the line past the bottom edge: with a height of 30 and -10, the
        // block ends at row 40. This is how letters cut off at the edge are made.
        int width, height, margin;
        Colour font, outline;
    } cases[] = {
        {"Outlined|<i>Text</i>", 720, 576, 35, White, Black},
        {"Cut off at the edges of the picture", 90, 30, -10, White, Black},
        {"Ab", 200, 60, 5, White, White},
        {"Ab", 200, 60, 5, White, Red},
        {"Ab", 200, 60, 5, Red, Black},
    };
    for (const Case& c : cases) {
        SubtitleFont font = Arial20;
        font.color = c.font;
        TSubPicture swept, whole;
        RenderSubtitle(swept, c.text, c.width, c.height, c.margin, font, c.outline, Red, false, 3, 2);
        // Drawn with no passes, so that the loop below can grow the rings over the full picture
        // with the same colours.
        RenderSubtitle(whole, c.text, c.width, c.height, c.margin, font, c.outline, Red, false, 0, 2);
        const OutlineRect all{0, 0, c.width - 1, c.height - 1};
        Colour from = c.font, fresh = c.outline;
        for (int pass = 1; pass <= 3; ++pass) {
            // The first pass grows the outline colour from the letters. Later ones grow from the
            // ring just made, so from must take over fresh before the next colour is worked out
            // from it.
            if (pass > 1) from = fresh, fresh = MakeColor(RedOf(from) + 1, GreenOf(from) + 1, BlueOf(from) + 1);
            GrowOutline(whole.image, all, from, Red, fresh);
        }
        EXPECT_EQ(swept.image, whole.image) << c.text << " font " << std::hex << c.font << " outline " << c.outline;
        // The next entry on the same picture starts from a plain background.
        TSubPicture fresh1;
        // swept still holds three rings of the entry before, possibly spread over the whole
        // picture. It must come out equal to a picture that was never used.
        RenderSubtitle(swept, "x", c.width, c.height, c.margin, Arial20, Black, Red, false, 1, 2);
        RenderSubtitle(fresh1, "x", c.width, c.height, c.margin, Arial20, Black, Red, false, 1, 2);
        EXPECT_EQ(swept.image, fresh1.image) << c.text;
    }
}

TEST(RenderSubtitle, TheMostRingsAndTheWidestSpacingASettingsFileMayHold) {
    // Every ring lies one pixel further out, also at the most rings the
    // settings allow; the widest spacing either way still draws.
    TSubPicture plain, ringed;
    RenderSubtitle(plain, "x", 720, 576, 200, Arial20, Black, Red, false, 0, 2);
    RenderSubtitle(ringed, "x", 720, 576, 200, Arial20, Black, Red, false, MaxHqOutlines, 2);
    const Ink a = InkOf(plain.image, Red), b = InkOf(ringed.image, Red);
    EXPECT_EQ(b.left, a.left - MaxHqOutlines);
    EXPECT_EQ(b.right, a.right + MaxHqOutlines);
    EXPECT_EQ(b.top, std::max(0, a.top - MaxHqOutlines));
    EXPECT_EQ(b.bottom, std::min(575, a.bottom + MaxHqOutlines));
    for (const int spacing : {MaxHqCharSpacing, -MaxHqCharSpacing}) {
        TSubPicture spaced;
        RenderSubtitle(spaced, "Spaced out|text", 720, 576, 35, Arial20, Black, Red, false, 3, spacing);
        EXPECT_GE(InkOf(spaced.image, Red).top, 0) << spacing;
    }
}

TEST(RenderSubtitle, AntialiasedLettersBlendIntoTheBackground) {
    TSubPicture picture;
    RenderSubtitle(picture, "Smooth", 300, 80, 10, Arial20, Black, Red, true, 0, 0);
    // With no outline and hard edges there would be exactly two values, letters and background; a
    // third can only be a blend.
    EXPECT_GT(PixelValues(picture.image).size(), 2u);
}

TEST(RenderSubtitle, ThePictureStartsAfreshForEveryEntry) {
    TSubPicture reused, fresh;
    RenderSubtitle(reused, "<i>First entry</i>|with two lines", 720, 576, 35, Arial20, Black, Red, false, 3, 2);
    // The second entry differs in size, style and number of lines, so leftovers of any of these
    // would show. QImage's comparison covers the size as well as the pixels.
    RenderSubtitle(reused, "Second", 352, 288, 20, Arial20, Black, Red, false, 3, 2);
    RenderSubtitle(fresh, "Second", 352, 288, 20, Arial20, Black, Red, false, 3, 2);
    EXPECT_EQ(reused.image, fresh.image);
}

TEST(RenderSubtitle, PointSizesAsWindowsMeasuresThem) {
    // Points times 96 / 72, rounded to the nearest pixel: 20 gives 26.67 and so 27, 1 gives 1.33
    // and so 1.
    const std::pair<int, int> sizes[] = {{20, 27}, {32, 43}, {36, 48}, {15, 20}, {1, 1}};
    for (const auto& [points, pixels] : sizes) EXPECT_EQ(PointsToPixels(points), pixels) << points;
    // The count is the number of bars plus one. An empty text is therefore one line, and the empty
    // piece between two bars counts too.
    EXPECT_EQ(CountLines(""), 1);
    EXPECT_EQ(CountLines("a|b||c"), 4);
}

}  // namespace
}  // namespace kivo
