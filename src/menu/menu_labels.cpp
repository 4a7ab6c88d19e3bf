#include "menu/menu_labels.h"

#include <QColor>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <algorithm>

#include "foundation/colour_values.h"

namespace kivo {

namespace {

// Points to pixels at 96 dots per inch, rounded as the menu's fonts always were.
int PixelsOfPoints(std::int32_t points) {
    const long long scaled = static_cast<long long>(points) * 96;
    const long long pixels = scaled >= 0 ? (scaled + 36) / 72 : (scaled - 36) / 72;
    return static_cast<int>(std::clamp<long long>(pixels, 1, 4096));
}

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// Every measurement is made on one 96-dpi device, the dpi of the pictures
// the renderer draws on.
const QImage& MeasuringDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

QImage BlankPicture(int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(colour);
    return image;
}

// `source` at the top-left of a white picture of the given size. Only the
// part that shows is converted, so a huge picture costs no second copy.
QImage FitPicture(const QImage& source, int width, int height) {
    QImage fitted = BlankPicture(width, height, Qt::white);
    QPainter painter(&fitted);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage shown = source.copy(QRect(0, 0, width, height) & source.rect());
    painter.drawImage(0, 0, shown.convertToFormat(QImage::Format_RGB32));
    return fitted;
}

// The image library refuses by default to decode a picture of more than a
// few thousand pixels square; this holds the largest bitmap it can read
// (16384 x 16384), so a background of any size loads and is cut.
constexpr int LargestBackgroundMB = 1024;

// Raises the image library's decoding limit while it lives.
class BackgroundAllocationLimit {
public:
    BackgroundAllocationLimit() : saved_(QImageReader::allocationLimit()) {
        if (saved_ != 0 && saved_ < LargestBackgroundMB) QImageReader::setAllocationLimit(LargestBackgroundMB);
    }
    ~BackgroundAllocationLimit() { QImageReader::setAllocationLimit(saved_); }
    BackgroundAllocationLimit(const BackgroundAllocationLimit&) = delete;
    BackgroundAllocationLimit& operator=(const BackgroundAllocationLimit&) = delete;

private:
    int saved_;
};

}  // namespace

QFont LabelQFont(const TKvFont& font) {
    QFont q(ToQString(font.name));
    q.setPixelSize(PixelsOfPoints(font.size));
    q.setBold((font.style & fsBold) != 0);
    q.setItalic((font.style & fsItalic) != 0);
    q.setUnderline((font.style & fsUnderline) != 0);
    q.setStrikeOut((font.style & fsStrikeOut) != 0);
    q.setStyleStrategy(QFont::PreferAntialias);
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

QColor LabelQColor(Colour colour) { return ToQColor(colour); }

Colour ColourOfQColor(const QColor& colour) { return ToColour(colour); }

LabelSize TextBox(const std::string& caption, const TKvFont& font) {
    const QFontMetrics metrics(LabelQFont(font), &MeasuringDevice());
    return {metrics.horizontalAdvance(ToQString(caption)), metrics.height()};
}

LabelSize LabelBox(const std::string& caption, const TKvFont& font) {
    return TextBox(caption.empty() ? std::string(" ") : caption, font);
}

void MenuLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    Resize();
}

void MenuLabel::SetFont(const TKvFont& font) {
    font_ = font;
    Resize();
}

void MenuLabel::SetFontSize(std::int32_t size) {
    font_.size = size;
    Resize();
}

void MenuLabel::Resize() { size_ = LabelBox(caption_, font_); }

MenuEditorState& MenuEditor() {
    static MenuEditorState editor;
    return editor;
}

MenuLabel& ItemLabel(int index) { return MenuEditor().labels.at(static_cast<std::size_t>(index)); }

void LoadLabel(MenuLabel& label, const TKvMenuItem& item, const TKvFont& font) {
    label.visible = item.visible;
    label.SetCaption(item.caption);
    label.left = item.left;
    label.top = item.top;
    label.SetFont(font);
}

void StoreLabel(TKvMenuItem& item, TKvFont& font, const MenuLabel& label, bool visible) {
    item.caption = label.caption();
    item.visible = visible;
    item.left = label.left;
    item.top = label.top;
    item.right = label.left + label.width();
    item.bottom = label.top + label.height();
    font = label.font();
}

void SetPictureHeight(MenuPictureArea& picture, int height) {
    picture.height = height;
    if (picture.bitmap.isNull()) {
        picture.bitmap = BlankPicture(picture.width, height, Qt::black);
    } else if (picture.bitmap.height() != height || picture.bitmap.width() != picture.width) {
        picture.bitmap = FitPicture(picture.bitmap, picture.width, height);
    }
}

void LoadBackground(MenuPictureArea& picture, const std::string& fileName) {
    QImageReader reader(ToQString(fileName));
    QImage loaded;
    {
        const BackgroundAllocationLimit limit;
        loaded = reader.read();
    }
    if (loaded.isNull())
        throw MenuPictureError("Cannot load the picture \"" + fileName + "\": " +
                               reader.errorString().toStdString());
    picture.bitmap = FitPicture(loaded, picture.width, picture.height);
}

void ClearBackground() {
    MenuEditorState& editor = MenuEditor();
    editor.picture.bitmap = BlankPicture(editor.picture.width, editor.picture.height, Qt::black);
    editor.backgroundName.clear();
}

}  // namespace kivo
