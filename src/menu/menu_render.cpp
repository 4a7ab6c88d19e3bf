#include "menu/menu_render.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "foundation/png_writer.h"
#include "foundation/vga_palette.h"
#include "jobs/settings_records.h"
#include "menu/jpeg_writer.h"
#include "menu/menu_labels.h"
#include "platform/file_names.h"

namespace kivo {

namespace {

constexpr int AntialiasedQuality = 4;
constexpr int NonAntialiasedQuality = 3;
constexpr int BarGap = 2;
constexpr int BarHeight = 4;

void DrawCaption(QPainter& canvas, const MenuLabel& label, const MenuPictureArea& p) {
    // Qt draws text from its baseline, while a label stores its top edge. With label top 104,
    // picture top 4 and ascent 20, the baseline is at 120.
    const int ascent = QFontMetrics(canvas.font(), canvas.device()).ascent();
    canvas.drawText(QPoint(label.left - p.left, label.top - p.top + ascent), QString::fromStdString(label.caption()));
}

// Multiplies before dividing, so the integer division loses less than one pixel. From height 576
// to 480 a top of 292 becomes 4 + 288 * 480 / 576 = 244, and the bottom follows at the old height.
void MoveTop(TKvMenuItem& item, int from, int to) {
    const int height = item.bottom - item.top;
    item.top = PictureTop + (item.top - PictureTop) * to / from;
    item.bottom = item.top + height;
}

// Rows counted from the picture's top (y grows downwards).
int EvenRowAtOrAbove(int y) { return y & ~1; }
int EvenRowAtOrBelow(int y) { return (y + 1) & ~1; }

QImage BlackOverlay(int width, int height) {
    QImage overlay(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (const QRgb entry : VgaPalette()) table.push_back(entry);
    overlay.setColorTable(table);
    overlay.fill(0);  // black, the palette's first entry
    return overlay;
}

}  // namespace

void FitMenuToFormat(TKvMenu& layout, bool pal) {
    // Without this return a second call for the same standard would still be harmless, but below
    // it the tops are rescaled from the old height, which is read before isPal changes.
    if (layout.isPal == pal) return;
    const int from = PictureHeight(layout.isPal), to = PictureHeight(pal);
    layout.isPal = pal;
    MoveTop(layout.title, from, to);
    for (int k = 1; k <= MenuItemCount; ++k) MoveTop(layout.items[static_cast<std::size_t>(k)], from, to);
}

void SetFontQuality(QPainter& canvas, int quality) {
    QFont font = canvas.font();
    font.setStyleStrategy(quality == AntialiasedQuality      ? QFont::PreferAntialias
                          : quality == NonAntialiasedQuality ? QFont::NoAntialias
                                                             : QFont::PreferDefault);
    canvas.setFont(font);
}

void DrawItemCaptions(QPainter& canvas, Colour colour, int quality) {
    const MenuPictureArea& p = MenuEditor().picture;
    canvas.setBrush(Qt::NoBrush);
    canvas.setFont(LabelQFont(ItemLabel(1).font()));
    canvas.setPen(LabelQColor(colour));
    // Changes the font the canvas already holds, so it has to come after setFont.
    SetFontQuality(canvas, quality);
    for (int k = 1; k <= MenuItemCount; ++k)
        if (ActiveLayout().items[static_cast<std::size_t>(k)].visible) DrawCaption(canvas, ItemLabel(k), p);
}

void DrawButtonBars(QImage& canvas, Colour colour) {
    const MenuPictureArea& p = MenuEditor().picture;
    const TKvFont& font = ItemLabel(1).font();
    const QColor q = LabelQColor(colour);
    const uint index = static_cast<uint>(NearestVgaIndex(q.rgb()));
    const bool indexed = canvas.format() == QImage::Format_Indexed8;
    for (int k = 1; k <= MenuItemCount; ++k) {
        TKvMenuItem& item = ActiveLayout().items[static_cast<std::size_t>(k)];
        if (!item.visible) continue;
        const MenuLabel& label = ItemLabel(k);
        const LabelSize text = TextBox(label.caption(), font);
        item.x0 = label.left - p.left;
        item.y0 = label.top - p.top + text.height + BarGap;
        item.x1 = item.x0 + text.width;
        item.y1 = item.y0 + BarHeight;
        // A button whose rows start or end odd may not show on an interlaced
        // screen, whose two fields each carry every other row (spumux warns
        // for each): the bar grows to even rows. The picture's height is
        // even, so a bar inside it stays inside.
        item.y0 = EvenRowAtOrAbove(item.y0);
        item.y1 = EvenRowAtOrBelow(item.y1);
        // The stored rectangle is the bar's; only its drawing is clipped.
        const int x0 = std::max(item.x0, 0), x1 = std::min(item.x1, canvas.width());
        const int y0 = std::max(item.y0, 0), y1 = std::min(item.y1, canvas.height());
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                if (indexed) {
                    canvas.setPixel(x, y, index);
                } else {
                    canvas.setPixelColor(x, y, q);
                }
            }
    }
}

void RenderMenu(TKvMenu& layout, const std::string& jpgPath) {
    // A joined disc has exactly one button, and the menu clip is encoded in
    // the run's standard: the pictures must match both.
    SetJoinVisibility(layout, Options().joinMode);
    // Changes only the layout, so it runs before LoadMenuEditor, which takes the label positions
    // and the picture height from it.
    FitMenuToFormat(layout, VideoSettings().palOutput);
    SetActiveLayout(layout);
    LoadMenuEditor();
    const MenuPictureArea& p = MenuEditor().picture;

    // A copy, so the captions drawn on it do not end up in the editor's background.
    QImage page = p.bitmap.copy();
    {
        // The inner block ends the painter before the page is read and saved.
        QPainter canvas(&page);
        const MenuLabel& title = ItemLabel(0);
        canvas.setFont(LabelQFont(title.font()));
        canvas.setPen(LabelQColor(title.font().color));
        canvas.setBrush(Qt::NoBrush);
        SetFontQuality(canvas, AntialiasedQuality);
        DrawCaption(canvas, title, p);
        DrawItemCaptions(canvas, ItemLabel(1).font().color, AntialiasedQuality);
    }
    QImage overlay = BlackOverlay(page.width(), page.height());
    DrawButtonBars(overlay, layout.highlightColor);
    SaveImageAsJPEG(page, ChangeFileExt(jpgPath, ".jpg"));
    SaveImageAsPNG(overlay, ChangeFileExt(jpgPath, "_highlight.png"));
    // Reuses the overlay: labels and font are unchanged, so the bars cover the same pixels and no
    // highlight colour remains, and the stored rectangles come out the same.
    DrawButtonBars(overlay, layout.selectColor);
    SaveImageAsPNG(overlay, ChangeFileExt(jpgPath, "_select.png"));
}

}  // namespace kivo
