// SubTextRenderer: one subtitle as a picture.
#include "subtitles/subtitle_renderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/colour_values.h"
#include "foundation/vga_palette.h"
#include "subtitles/subtitle_markup.h"
#include "subtitles/subtitle_records.h"

namespace kivo {
namespace {

// 96 dots per inch, the resolution Windows measures point sizes at.
constexpr int DotsPerMeter96 = 3780;

QFont SurfaceFont(const SubtitleFont& font) {
    QFont f(QString::fromStdString(font.name));
    f.setPixelSize(std::max(1, PointsToPixels(font.size)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setKerning(false);
    return f;
}

// A row of `width` pixels of one colour, as the picture holds them.
std::vector<uint32_t> PlainRow(int width, uint32_t rgb) { return std::vector<uint32_t>(size_t(width), 0xFF000000u | rgb); }

// Where the pixels other than the background (as ClearImage leaves it) lie:
// rows top..bottom, columns left..right; top > bottom when there are none.
struct InkBox {
    int top, bottom, left, right;
};
InkBox FindInk(const QImage& image, uint32_t back) {
    const int w = image.width(), h = image.height();
    const std::vector<uint32_t> plain = PlainRow(w, back);
    const size_t bytes = plain.size() * sizeof(uint32_t);
    InkBox ink{h, -1, w, -1};
    for (int y = 0; y < h; ++y) {
        if (std::memcmp(image.constScanLine(y), plain.data(), bytes) == 0) continue;
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        int x = 0;
        while (row[x] == plain[0]) ++x;
        ink.left = std::min(ink.left, x);
        x = w - 1;
        while (row[x] == plain[0]) --x;
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = y;
    }
    return ink;
}

// The outline pass over rows top..bottom - 1 (each with the row below) and
// columns first..last (each with its right neighbour).
void GrowOutlineSpan(QImage& picture, int top, int bottom, int first, int last, uint32_t from, uint32_t back,
                     uint32_t fresh) {
    for (int r = top; r < bottom; ++r) {
        auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(r));
        auto* below = reinterpret_cast<uint32_t*>(picture.scanLine(r + 1));
        for (int c = first; c <= last; ++c) {
            uint32_t p = row[c] & 0xFFFFFFu;
            const uint32_t q = row[c + 1] & 0xFFFFFFu;
            if (p == from && q == back) row[c + 1] = fresh;
            else if (p == back && q == from) row[c] = fresh, p = fresh & 0xFFFFFFu;
            const uint32_t b = below[c] & 0xFFFFFFu;
            if (p == from && b == back) below[c] = fresh;
            else if (p == back && b == from) row[c] = fresh;
        }
    }
}

}  // namespace

int PointsToPixels(int points) {
    // MulDiv(points, 96, 72): rounded, halves away from zero.
    const long long n = static_cast<long long>(points) * 96;
    return static_cast<int>(n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72));
}

bool StripItalicTags(QString& text) { return StripItalicTagsFrom(text); }

int32_t CountLines(const QString& text) { return static_cast<int32_t>(text.count(SubtitleLineSeparator)) + 1; }

void ClearImage(TSubPicture& picture) {
    picture.image.fill(ToQColor(picture.brush));
    picture.dirty = QRect();
    picture.dirtyKnown = true;
}

void SetFontQuality(TSubPicture& picture, uint8_t quality) {
    picture.font.setStyleStrategy(quality == 4 ? QFont::PreferAntialias : QFont::NoAntialias);
}

namespace {

// A run without blanks wider than maxWidth, in parts no wider, broken
// where its script lets a line break: Chinese, Japanese and Thai set no
// blanks between words. A run with no such place stays whole.
void BreakInside(const QString& run, const QFontMetrics& metrics, int maxWidth, std::vector<QString>& parts) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, run);
    qsizetype start = 0, fits = 0;
    for (qsizetype at = breaks.toNextBoundary(); at > 0; at = breaks.toNextBoundary()) {
        if (metrics.horizontalAdvance(run.mid(start, at - start)) <= maxWidth) {
            fits = at;
            continue;
        }
        // What fitted ends a part; a piece wider on its own is a part too.
        const qsizetype end = fits > start ? fits : at;
        parts.push_back(run.mid(start, end - start));
        start = end;
        fits = at;
        if (start < at && metrics.horizontalAdvance(run.mid(start, at - start)) > maxWidth) {
            parts.push_back(run.mid(start, at - start));
            start = at;
        }
    }
    if (start < run.size()) parts.push_back(run.mid(start));
}

// The line broken at blanks into parts no wider than maxWidth, as far as
// its words allow.
std::vector<QString> BrokenAtBlanks(const QString& line, const QFontMetrics& metrics, int maxWidth) {
    if (metrics.horizontalAdvance(line) <= maxWidth) return {line};
    std::vector<QString> parts;
    QString current;
    for (const QString& word : line.split(u' ', Qt::SkipEmptyParts)) {
        if (current.isEmpty()) {
            current = word;
        } else if (metrics.horizontalAdvance(current + u' ' + word) <= maxWidth) {
            current += u' ' + word;
        } else {
            parts.push_back(current);
            current = word;
        }
        if (metrics.horizontalAdvance(current) > maxWidth) {
            BreakInside(current, metrics, maxWidth, parts);
            current = parts.back();
            parts.pop_back();
        }
    }
    parts.push_back(current);
    return parts;
}

}  // namespace

std::vector<DrawnLine> LayoutLines(const TSubPicture& picture, const QString& text, int maxWidth) {
    std::vector<DrawnLine> lines;
    for (const QString& part : text.split(SubtitleLineSeparator)) {
        const StyledLine styled = StyleOfLine(part);
        QFont font = picture.font;
        if (styled.bold) font.setBold(true);
        if (styled.italic) font.setItalic(true);
        if (styled.underline) font.setUnderline(true);
        for (QString& broken : BrokenAtBlanks(styled.text, QFontMetrics(font), maxWidth))
            lines.push_back({std::move(broken), font});
    }
    return lines;
}

void DrawLines(TSubPicture& picture, int32_t top, int32_t spacing, const std::vector<DrawnLine>& lines,
               bool antialias) {
    picture.dirtyKnown = false;
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    painter.setPen(ToQColor(picture.fontColor));
    const int lineHeight = QFontMetrics(picture.font).height();
    const int width = picture.image.width();
    const QFont remembered = picture.font;
    int k = 1;
    for (const DrawnLine& line : lines) {
        picture.font = line.font;
        SetFontQuality(picture, antialias ? 4 : 3);
        const QFontMetrics metrics(picture.font);
        const int w = metrics.horizontalAdvance(line.text);
        const int x = w > width ? 0 : (width - w) / 2;
        painter.setFont(picture.font);
        // The surface draws from the top of the line, as the measured height counts.
        painter.drawText(QPoint(x, top + (k - 1) * (lineHeight + spacing) + metrics.ascent()), line.text);
        ++k;
    }
    picture.font = remembered;
}

void DrawLines(TSubPicture& picture, int32_t top, int32_t spacing, const QString& text, bool antialias) {
    const int width = picture.image.width();
    DrawLines(picture, top, spacing, LayoutLines(picture, text, width - 2 * SubtitleSideMargin), antialias);
}

void GrowOutline(QImage& picture, OutlineRect rect, Colour fromColor, Colour backColor, Colour newColor) {
    const QImage::Format former = picture.format();
    const bool converted = former != QImage::Format_RGB32 && former != QImage::Format_ARGB32;
    if (converted) picture = picture.convertToFormat(QImage::Format_RGB32);
    // The last row and column are only ever neighbours: a rectangle reaching
    // past them would read outside the picture.
    const int right = std::min(rect.right, picture.width() - 1);
    const int bottom = std::min(rect.bottom, picture.height() - 1);
    const int columns = std::min(right - rect.left, picture.width() - 1);
    GrowOutlineSpan(picture, std::max(rect.top, 0), bottom, 0, columns - 1, SwapRedBlue(fromColor),
                    SwapRedBlue(backColor), 0xFF000000u | SwapRedBlue(newColor));
    if (converted) picture = picture.convertToFormat(former);
}

int RenderSubtitle(TSubPicture& picture, const QString& text, int32_t width, int32_t height, int32_t bottomMargin,
                   const SubtitleFont& font, Colour outlineColor, Colour backColor, bool antialias,
                   int32_t outlineWidth, int32_t charSpacing) {
    if (picture.image.width() != width || picture.image.height() != height ||
        picture.image.format() != QImage::Format_RGB32) {
        picture.image = QImage(width, height, QImage::Format_RGB32);
        picture.image.setDotsPerMeterX(DotsPerMeter96);
        picture.image.setDotsPerMeterY(DotsPerMeter96);
        picture.dirtyKnown = false;
    }
    if (picture.image.isNull()) return 0;
    picture.font = SurfaceFont(font);
    picture.fontColor = font.color & 0xFFFFFFu;
    // The picture of the entry before is plain but where it was drawn on:
    // only that part needs the brush again.
    if (picture.dirtyKnown && picture.brush == (backColor & 0xFFFFFFu)) {
        const uint32_t plain = 0xFF000000u | SwapRedBlue(picture.brush);
        for (int y = picture.dirty.top(); y <= picture.dirty.bottom(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(picture.image.scanLine(y));
            std::fill(row + picture.dirty.left(), row + picture.dirty.right() + 1, plain);
        }
        picture.dirty = QRect();
    } else {
        picture.brush = backColor & 0xFFFFFFu;
        ClearImage(picture);
    }
    SetFontQuality(picture, antialias ? 4 : 3);
    picture.charExtra = charSpacing;
    picture.font.setLetterSpacing(QFont::AbsoluteSpacing, charSpacing);

    const std::vector<DrawnLine> lines = LayoutLines(picture, text, width - 2 * SubtitleSideMargin);
    const int32_t spacing = font.size / 7;
    const int32_t lineHeight = QFontMetrics(picture.font).height();
    const auto block = static_cast<int32_t>((lineHeight + spacing) * static_cast<int64_t>(lines.size()));
    // A margin the block does not fit above would put it out of the picture
    // (every picture blank): the block then sits at the edge.
    const int32_t margin = std::clamp(bottomMargin, 0, std::max(0, height - block));
    picture.marginClamped = block <= height && margin != bottomMargin;
    const int32_t top = block > height ? 0 : height - block - margin;
    DrawLines(picture, top, spacing, lines, antialias);
    const uint32_t backPixel = SwapRedBlue(picture.brush);
    bool everywhere = SwapRedBlue(picture.fontColor) == backPixel;
    const InkBox ink = everywhere ? InkBox{0, height - 1, 0, width - 1} : FindInk(picture.image, backPixel);
    // Each outline ring lies one pixel further out than the one before.
    const int rings = std::max(outlineWidth, 0);
    picture.dirty = ink.top > ink.bottom ? QRect()
                                         : QRect(QPoint(std::max(0, ink.left - rings), std::max(0, ink.top - rings)),
                                                 QPoint(std::min(width - 1, ink.right + rings),
                                                        std::min(height - 1, ink.bottom + rings)));

    // A pass changes only pixels next to the ring before it, so each pass
    // sweeps the box around the letters, one pixel wider than the pass
    // before; the result is that of passes over the whole picture. A pass
    // that grows from the background, or into its own colour, spreads
    // beyond any ring: then it and the passes after it take the whole
    // picture.
    Colour from = picture.fontColor, fresh = outlineColor;
    for (int32_t pass = 1; pass <= outlineWidth; ++pass) {
        if (pass > 1) {
            from = fresh;
            fresh = MakeColor(RedOf(from) + 1, GreenOf(from) + 1, BlueOf(from) + 1);
        }
        if (SwapRedBlue(from) == backPixel || SwapRedBlue(fresh) == SwapRedBlue(from)) everywhere = true;
        if (!everywhere && ink.top > ink.bottom) break;  // nothing to grow from
        const int grown = everywhere ? width + height : pass;
        GrowOutlineSpan(picture.image, std::max(0, ink.top - grown), std::min(height - 1, ink.bottom + grown),
                        std::max(0, ink.left - grown), std::min(width - 2, ink.right + grown - 1),
                        SwapRedBlue(from), backPixel, 0xFF000000u | SwapRedBlue(fresh));
    }
    picture.dirtyKnown = !everywhere;
    return 0;
}

QImage ReduceToVga(const QImage& picture) {
    const QImage source = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                              ? picture
                              : picture.convertToFormat(QImage::Format_RGB32);
    QImage reduced(source.width(), source.height(), QImage::Format_Indexed8);
    if (reduced.isNull() || source.width() == 0 || source.height() == 0) return reduced;
    QList<QRgb> table(VgaPalette().begin(), VgaPalette().end());
    reduced.setColorTable(table);
    // A subtitle holds a handful of colours: remember the ones met.
    std::vector<std::pair<uint32_t, uchar>> known;
    auto indexOf = [&](uint32_t rgb) -> uchar {
        for (const auto& [colour, index] : known)
            if (colour == rgb) return index;
        const auto index = static_cast<uchar>(NearestVgaIndex(0xFF000000u | rgb));
        if (known.size() < 64) known.emplace_back(rgb, index);
        return index;
    };
    const int width = source.width(), height = source.height();
    // Rows of one colour (most of a subtitle's picture) in one go.
    const uint32_t first = source.pixel(0, 0) & 0xFFFFFFu;
    const std::vector<uint32_t> plain = PlainRow(width, first);
    const uchar plainIndex = indexOf(first);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
        uchar* out = reduced.scanLine(y);
        if (std::memcmp(in, plain.data(), plain.size() * sizeof(uint32_t)) == 0) {
            std::memset(out, plainIndex, size_t(width));
            continue;
        }
        uint32_t lastColour = first;
        uchar lastIndex = plainIndex;
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = in[x] & 0xFFFFFFu;
            if (rgb != lastColour) {
                lastColour = rgb;
                lastIndex = indexOf(rgb);
            }
            out[x] = lastIndex;
        }
    }
    return reduced;
}

}  // namespace kivo
