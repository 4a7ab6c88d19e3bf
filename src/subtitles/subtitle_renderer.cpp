// SubTextRenderer: one subtitle as a picture.
#include "subtitles/subtitle_renderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/vga_palette.h"

namespace kivo {
namespace {

// 96 dots per inch, the resolution Windows measures point sizes at.
constexpr int DotsPerMeter96 = 3780;

QColor ToQColor(Colour c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

QFont SurfaceFont(const SubtitleFont& font) {
    QFont f(QString::fromStdString(font.name));
    f.setPixelSize(std::max(1, PointsToPixels(font.size)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setKerning(false);
    return f;
}

// The first and last rows holding a pixel other than `back`; first > last
// when there is none.
void InkRows(const QImage& image, uint32_t back, int& first, int& last) {
    const int w = image.width(), h = image.height();
    first = h;
    last = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if ((row[x] & 0xFFFFFFu) != back) {
                first = std::min(first, y);
                last = y;
                break;
            }
        }
    }
}

}  // namespace

int PointsToPixels(int points) {
    // MulDiv(points, 96, 72): rounded, halves away from zero.
    const long long n = static_cast<long long>(points) * 96;
    return static_cast<int>(n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72));
}

bool StripItalicTags(QString& text) {
    QString kept;
    kept.reserve(text.size());
    bool removed = false;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype tag = 0;
        if (text[i] == u'<') {
            if (i + 2 < text.size() && text[i + 1].toUpper() == u'I' && text[i + 2] == u'>') tag = 3;
            else if (i + 3 < text.size() && text[i + 1] == u'/' && text[i + 2].toUpper() == u'I' && text[i + 3] == u'>')
                tag = 4;
        }
        if (tag) {
            removed = true;
            i += tag;
        } else {
            kept += text[i++];
        }
    }
    if (removed) text = kept;
    return removed;
}

int32_t CountLines(const QString& text) { return static_cast<int32_t>(text.count(SubtitleLineSeparator)) + 1; }

void ClearImage(TSubPicture& picture) { picture.image.fill(ToQColor(picture.brush)); }

void SetFontQuality(TSubPicture& picture, uint8_t quality) {
    picture.font.setStyleStrategy(quality == 4 ? QFont::PreferAntialias : QFont::NoAntialias);
}

void DrawLines(TSubPicture& picture, int32_t top, int32_t spacing, const QString& text, bool antialias) {
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    painter.setPen(ToQColor(picture.fontColor));
    const int lineHeight = QFontMetrics(picture.font).height();
    const int width = picture.image.width();
    int k = 1;
    qsizetype start = 0;
    for (;;) {
        const qsizetype bar = text.indexOf(SubtitleLineSeparator, start);
        QString part = text.mid(start, bar < 0 ? -1 : bar - start);
        const QFont remembered = picture.font;
        if (StripItalicTags(part)) picture.font.setItalic(true);
        SetFontQuality(picture, antialias ? 4 : 3);
        const QFontMetrics metrics(picture.font);
        const int w = metrics.horizontalAdvance(part);
        const int x = w > width ? 0 : (width - w) / 2;
        painter.setFont(picture.font);
        // The surface draws from the top of the line, as the measured height counts.
        painter.drawText(QPoint(x, top + (k - 1) * (lineHeight + spacing) + metrics.ascent()), part);
        picture.font = remembered;
        ++k;
        if (bar < 0) break;
        start = bar + 1;
    }
}

void GrowOutline(QImage& picture, OutlineRect rect, Colour fromColor, Colour backColor, Colour newColor) {
    const QImage::Format former = picture.format();
    const bool converted = former != QImage::Format_RGB32 && former != QImage::Format_ARGB32;
    if (converted) picture = picture.convertToFormat(QImage::Format_RGB32);
    // The last row and column are only ever neighbours: a rectangle reaching
    // past them would read outside the picture.
    const int right = std::min(rect.right, picture.width() - 1);
    const int bottom = std::min(rect.bottom, picture.height() - 1);
    const uint32_t from = SwapRedBlue(fromColor), back = SwapRedBlue(backColor);
    const uint32_t fresh = 0xFF000000u | SwapRedBlue(newColor);
    const int columns = std::min(right - rect.left, picture.width() - 1);
    for (int r = std::max(rect.top, 0); r < bottom; ++r) {
        auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(r));
        auto* below = reinterpret_cast<uint32_t*>(picture.scanLine(r + 1));
        for (int c = 0; c < columns; ++c) {
            uint32_t p = row[c] & 0xFFFFFFu;
            const uint32_t q = row[c + 1] & 0xFFFFFFu;
            if (p == from && q == back) row[c + 1] = fresh;
            else if (p == back && q == from) row[c] = fresh, p = fresh & 0xFFFFFFu;
            const uint32_t b = below[c] & 0xFFFFFFu;
            if (p == from && b == back) below[c] = fresh;
            else if (p == back && b == from) row[c] = fresh;
        }
    }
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
    }
    if (picture.image.isNull()) return 0;
    picture.font = SurfaceFont(font);
    picture.fontColor = font.color & 0xFFFFFFu;
    picture.brush = backColor & 0xFFFFFFu;
    ClearImage(picture);
    SetFontQuality(picture, antialias ? 4 : 3);
    picture.charExtra = charSpacing;
    picture.font.setLetterSpacing(QFont::AbsoluteSpacing, charSpacing);

    const int32_t lines = CountLines(text);
    const int32_t spacing = font.size / 7;
    const int32_t lineHeight = QFontMetrics(picture.font).height();
    const int32_t block = (lineHeight + spacing) * lines;
    const int32_t top = block > height ? 0 : height - block - bottomMargin;
    DrawLines(picture, top, spacing, text, antialias);

    if (outlineWidth > 0) {
        // Only rows near ink can change in a pass (each ring is one pixel
        // wider), so each pass sweeps those rows alone; the result is that of
        // passes over the whole picture. A text colour equal to the background
        // would grow from every background pixel: then the whole picture.
        const uint32_t backPixel = SwapRedBlue(picture.brush);
        const bool everywhere = SwapRedBlue(picture.fontColor) == backPixel;
        int first = 0, last = height - 1;
        if (!everywhere) InkRows(picture.image, backPixel, first, last);
        Colour from = picture.fontColor, fresh = outlineColor;
        for (int32_t pass = 1; pass <= outlineWidth && first <= last; ++pass) {
            if (pass > 1) {
                from = fresh;
                fresh = MakeColor(RedOf(from) + 1, GreenOf(from) + 1, BlueOf(from) + 1);
            }
            const OutlineRect rect = everywhere ? OutlineRect{0, 0, width - 1, height - 1}
                                                : OutlineRect{0, std::max(0, first - pass), width - 1,
                                                              std::min(height - 1, last + pass)};
            GrowOutline(picture.image, rect, from, picture.brush, fresh);
        }
    }
    return 0;
}

QImage ReduceToVga(const QImage& picture) {
    const QImage source = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                              ? picture
                              : picture.convertToFormat(QImage::Format_RGB32);
    QImage reduced(source.width(), source.height(), QImage::Format_Indexed8);
    if (reduced.isNull()) return reduced;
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
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
        uchar* out = reduced.scanLine(y);
        uint32_t lastColour = (in[0] & 0xFFFFFFu) ^ 1u;
        uchar lastIndex = 0;
        for (int x = 0; x < source.width(); ++x) {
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
