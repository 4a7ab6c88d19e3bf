// The menu's pictures: the JPEG page and the two 4-bit overlays, the button
// rectangles, and the background picture rule.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>

#include "foundation/vga_palette.h"
#include "menu/menu_labels.h"
#include "menu/menu_render.h"
#include "menu_test_helpers.h"
#include "support/fixtures.h"

namespace kivo {
namespace {

using test::MenuTest;

class MenuRender : public MenuTest {
protected:
    std::string Jpg() const { return dir.file("kivo_menu.jpg"); }
    std::string Highlight() const { return dir.file("kivo_menu_highlight.png"); }
    std::string Select() const { return dir.file("kivo_menu_select.png"); }
    QImage Load(const std::string& path) const { return QImage(QString::fromStdString(path)); }
    // A picture file made with Qt's own writer.
    std::string Picture(const std::string& name, int width, int height, Qt::GlobalColor colour) const {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = dir.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        return path;
    }

    test::TempDir dir;
};

// The frame header of a JPEG file: marker (0xC0 baseline, 0xC2 progressive ...),
// height, width and component count.
struct JpegFrame {
    int marker = 0, height = 0, width = 0, components = 0;
};

JpegFrame ReadJpegFrame(const std::string& bytes) {
    JpegFrame frame;
    std::size_t at = 2;  // after SOI
    auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
    while (at + 4 < bytes.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        const std::size_t length = static_cast<std::size_t>(byte(at + 2) << 8 | byte(at + 3));
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            frame.marker = marker;
            frame.height = byte(at + 5) << 8 | byte(at + 6);
            frame.width = byte(at + 7) << 8 | byte(at + 8);
            frame.components = byte(at + 9);
            return frame;
        }
        at += 2 + length;
    }
    return frame;
}

// Bit depth and colour type of a PNG file's header chunk.
std::pair<int, int> PngDepthAndType(const std::string& bytes) {
    return {static_cast<unsigned char>(bytes.at(24)), static_cast<unsigned char>(bytes.at(25))};
}

int BrightPixels(const QImage& image, const QRect& area) {
    int bright = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) bright += qGray(image.pixel(x, y)) > 128;
    return bright;
}

bool AllPixels(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

// The button of an item whose label's top lies at picture row `top`: the
// 4-row bar 2 rows below the caption's text, grown by at most a row at either
// end so that it starts and ends on an even row.
void ExpectBarRows(const TKvMenuItem& item, int top, int textHeight) {
    const int bar = top + textHeight + 2;
    EXPECT_EQ(item.y0 % 2, 0) << item.y0;
    EXPECT_EQ(item.y1 % 2, 0) << item.y1;
    EXPECT_TRUE(item.y0 == bar || item.y0 == bar - 1) << item.y0 << " for " << bar;
    EXPECT_TRUE(item.y1 == bar + 4 || item.y1 == bar + 5) << item.y1 << " for " << bar;
}

// The bounding box of the pixels that are not `colour`.
QRect Marked(const QImage& image, QRgb colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour) box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(MenuRender, DefaultLayoutWithTwoMovies) {
    ListMovies(2);
    RenderMenu(layout, Jpg());

    const std::string jpeg = test::ReadFile(Jpg());
    const JpegFrame frame = ReadJpegFrame(jpeg);
    EXPECT_EQ(frame.marker, 0xC0);  // baseline
    EXPECT_EQ(frame.width, 720);
    EXPECT_EQ(frame.height, 576);
    EXPECT_EQ(frame.components, 3);
    for (const std::string& png : {Highlight(), Select()}) {
        EXPECT_EQ(PngDepthAndType(test::ReadFile(png)), std::make_pair(4, 3)) << png;
        EXPECT_EQ(Load(png).size(), QSize(720, 576));
    }

    // Item 1 at editor (112, 256): a bar as wide as its caption, 2 pixels below its text.
    const LabelSize text = TextBox("movie1", layout.itemFont);
    EXPECT_EQ(Item(1).x0, 52);
    ExpectBarRows(Item(1), 252, text.height);
    EXPECT_EQ(Item(1).x1, 52 + text.width);
    EXPECT_EQ(Item(2).x0, 52);
    ExpectBarRows(Item(2), 316, text.height);
    EXPECT_EQ(Item(3).x1, 0);  // hidden: untouched

    const QImage highlight = Load(Highlight());
    const QImage select = Load(Select());
    EXPECT_EQ(highlight.pixel(52, Item(1).y0), qRgb(255, 0, 0));
    EXPECT_EQ(highlight.pixel(Item(1).x1 - 1, Item(1).y1 - 1), qRgb(255, 0, 0));
    EXPECT_EQ(highlight.pixel(Item(1).x1, Item(1).y0), qRgb(0, 0, 0));
    EXPECT_EQ(highlight.pixel(52, Item(1).y1), qRgb(0, 0, 0));
    EXPECT_EQ(select.pixel(52, Item(2).y0), qRgb(255, 255, 0));
    // Nothing but the two bars.
    EXPECT_EQ(Marked(highlight, qRgb(0, 0, 0)),
              QRect(QPoint(52, Item(1).y0), QPoint(std::max(Item(1).x1, Item(2).x1) - 1, Item(2).y1 - 1)));

    // The page shows the title and both captions in white on black, and nothing else.
    const QImage page = Load(Jpg());
    const QRect title(layout.title.left - 60, layout.title.top - 4, layout.title.right - layout.title.left,
                      layout.title.bottom - layout.title.top);
    const QRect caption1(52, 252, text.width, text.height);
    const QRect caption2(52, 316, text.width, text.height);
    EXPECT_GT(BrightPixels(page, title), 100);
    EXPECT_GT(BrightPixels(page, caption1), 50);
    EXPECT_GT(BrightPixels(page, caption2), 50);
    EXPECT_EQ(BrightPixels(page, page.rect()),
              BrightPixels(page, title) + BrightPixels(page, caption1) + BrightPixels(page, caption2));
}

TEST_F(MenuRender, NoVisibleItemGivesBlackOverlaysAndKeepsRectangles) {
    Item(1).x0 = 7;
    Item(1).y1 = 9;
    RenderMenu(layout, Jpg());
    EXPECT_TRUE(AllPixels(Load(Highlight()), qRgb(0, 0, 0)));
    EXPECT_TRUE(AllPixels(Load(Select()), qRgb(0, 0, 0)));
    EXPECT_EQ(Item(1).x0, 7);
    EXPECT_EQ(Item(1).y1, 9);
    // The title is drawn all the same.
    EXPECT_GT(BrightPixels(Load(Jpg()), Load(Jpg()).rect()), 100);
}

TEST_F(MenuRender, EmptyCaptionStoresAZeroWidthButton) {
    ListMovies(1);
    Item(1).caption = "";
    RenderMenu(layout, Jpg());
    EXPECT_EQ(Item(1).x1, Item(1).x0);
    ExpectBarRows(Item(1), 252, TextBox("", layout.itemFont).height);
    EXPECT_TRUE(AllPixels(Load(Highlight()), qRgb(0, 0, 0)));
}

TEST_F(MenuRender, ButtonsStartAndEndOnEvenRowsInsideThePicture) {
    // Label tops of either parity, with two item sizes, down to a bar that
    // ends on the picture's last row.
    for (const int size : {18, 13}) {
        SCOPED_TRACE(size);
        Movies().count = 0;
        InitMenuLayout(layout, true);
        ListMovies(4);
        layout.itemFont.size = size;
        const int textHeight = TextBox("movie1", layout.itemFont).height;
        const int tops[] = {0, 1, 317, 576 - textHeight - 2 - 4 - 1};  // picture rows
        for (int k = 1; k <= 4; ++k) {
            Item(k).top = 4 + tops[k - 1];
            Item(k).left = 112 + 180 * (k - 1);  // side by side, so each bar stands alone
        }
        RenderMenu(layout, Jpg());
        const QImage highlight = Load(Highlight());
        for (int k = 1; k <= 4; ++k) {
            ExpectBarRows(Item(k), tops[k - 1], textHeight);
            EXPECT_LE(Item(k).y1, 576);
            // The bar drawn is the button, row for row.
            const TKvMenuItem& item = Item(k);
            EXPECT_EQ(Marked(highlight.copy(item.x0 - 180 / 2, 0, 180, 576), qRgb(0, 0, 0)),
                      QRect(180 / 2, item.y0, item.x1 - item.x0, item.y1 - item.y0))
                << k;
        }
    }
}

TEST_F(MenuRender, OverlaysDifferOnlyInTheBarColour) {
    ListMovies(3);
    layout.selectColor = layout.highlightColor;
    RenderMenu(layout, Jpg());
    EXPECT_EQ(test::ReadFile(Highlight()), test::ReadFile(Select()));

    // A colour the 16 lack takes the nearest of them; black, red and yellow are exact.
    layout.highlightColor = 0x1010E0;  // a dark red
    layout.selectColor = 0x00A0FF;     // orange
    RenderMenu(layout, Jpg());
    EXPECT_EQ(Load(Highlight()).pixel(Item(2).x0, Item(2).y0), qRgb(255, 0, 0));
    EXPECT_EQ(Load(Select()).pixel(Item(2).x0, Item(2).y0), VgaPalette()[static_cast<std::size_t>(
                                                                  NearestVgaIndex(qRgb(0xFF, 0xA0, 0x00)))]);
}

TEST_F(MenuRender, JoinModeDrawsTheFirstItemOnly) {
    ListMovies(3);
    Options().joinMode = true;
    RenderMenu(layout, Jpg());
    EXPECT_TRUE(Item(1).visible);
    EXPECT_FALSE(Item(2).visible);
    EXPECT_FALSE(Item(3).visible);
    const QImage highlight = Load(Highlight());
    EXPECT_EQ(Marked(highlight, qRgb(0, 0, 0)), QRect(QPoint(Item(1).x0, Item(1).y0), QPoint(Item(1).x1 - 1, Item(1).y1 - 1)));
}

TEST_F(MenuRender, LayoutOfTheOtherStandardIsFittedToTheRun) {
    ListMovies(5);  // the "22222" bottom row at top 512 lies below 480 lines
    VideoSettings().palOutput = false;
    RenderMenu(layout, Jpg());
    EXPECT_FALSE(layout.isPal);
    EXPECT_EQ(Load(Jpg()).size(), QSize(720, 480));
    EXPECT_EQ(Load(Highlight()).size(), QSize(720, 480));
    EXPECT_EQ(Item(5).top, 4 + (512 - 4) * 480 / 576);
    EXPECT_EQ(layout.title.top, 4 + (75 - 4) * 480 / 576);
    EXPECT_EQ(Item(5).bottom - Item(5).top, LabelBox("movie5", layout.itemFont).height);
    EXPECT_LE(Item(5).y1, 480);

    // And back: PAL output makes the layout PAL again.
    VideoSettings().palOutput = true;
    RenderMenu(layout, Jpg());
    EXPECT_TRUE(layout.isPal);
    EXPECT_EQ(Load(Jpg()).size(), QSize(720, 576));
}

TEST_F(MenuRender, LabelBelowThePictureIsClippedButKeepsItsRectangle) {
    InitMenuLayout(layout, false);
    VideoSettings().palOutput = false;
    ListMovies(1);
    Item(1).top = 470;  // from a stored layout; the picture ends at 484
    RenderMenu(layout, Jpg());
    ExpectBarRows(Item(1), 466, TextBox("movie1", layout.itemFont).height);
    EXPECT_GT(Item(1).y1, 480);
    EXPECT_TRUE(AllPixels(Load(Highlight()), qRgb(0, 0, 0)));
}

TEST_F(MenuRender, LabelAsFarOffThePictureAsALoadedLayoutMayPlaceItGivesAnEmptyButton) {
    // The load keeps stored positions within the limit; there the button's
    // arithmetic, and that of the move to the other standard, stays in range.
    for (const bool pal : {true, false}) {
        for (const int top : {-MenuPositionLimit, MenuPositionLimit}) {
            SCOPED_TRACE(std::to_string(top) + (pal ? " PAL" : " moved to NTSC"));
            Movies().count = 0;
            InitMenuLayout(layout, true);
            VideoSettings().palOutput = pal;
            ListMovies(1);
            Item(1).top = top;
            Item(1).bottom = -top;
            RenderMenu(layout, Jpg());
            EXPECT_LE(Item(1).y0, Item(1).y1);
            EXPECT_TRUE(Item(1).y1 < 0 || Item(1).y0 > 576) << Item(1).y0 << ".." << Item(1).y1;
            EXPECT_TRUE(AllPixels(Load(Highlight()), qRgb(0, 0, 0)));
        }
    }
}

TEST_F(MenuRender, BackgroundKeepsItsTopLeftCutOrExtendedWithWhite) {
    layout.background = Picture("small.bmp", 640, 480, Qt::blue);
    RenderMenu(layout, Jpg());
    QImage page = Load(Jpg());
    EXPECT_GT(qBlue(page.pixel(600, 450)), 200);
    EXPECT_LT(qRed(page.pixel(600, 450)), 40);
    EXPECT_GT(qGray(page.pixel(700, 100)), 240);  // right 80 columns white
    EXPECT_GT(qGray(page.pixel(100, 560)), 240);  // bottom 96 rows white
    EXPECT_GT(qGray(page.pixel(719, 575)), 240);

    QImage large(1024, 768, QImage::Format_RGB32);
    large.fill(Qt::white);
    QPainter(&large).fillRect(0, 0, 720, 576, Qt::green);
    const std::string path = dir.file("large.bmp");
    ASSERT_TRUE(large.save(QString::fromStdString(path), "BMP"));
    layout.background = path;
    RenderMenu(layout, Jpg());
    page = Load(Jpg());
    EXPECT_EQ(page.size(), QSize(720, 576));
    EXPECT_GT(qGreen(page.pixel(715, 570)), 200);
    EXPECT_LT(qRed(page.pixel(715, 570)), 40);
}

// A 24-bit bitmap of width x height whose top rows are blue on their left
// 100 columns and red beyond, black below: the header and those rows only,
// the rest of the file left sparse.
std::string SparseBitmap(const std::string& path, int width, int height, int colouredRows) {
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(width) * 3;  // a multiple of 4 for the sizes used
    const std::uint64_t fileSize = 54 + std::uint64_t{rowBytes} * static_cast<std::uint64_t>(height);
    std::string header(54, '\0');
    auto put = [&header](std::size_t at, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) header[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, fileSize, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint64_t>(width), 4);
    put(22, static_cast<std::uint64_t>(height), 4);  // bottom-up: the top row is the last in the file
    put(26, 1, 2);
    put(28, 24, 2);
    std::string row(rowBytes, '\0');
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x) * 3 + (x < 100 ? 0 : 2)] = '\xFF';  // B G R
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << header;
    file.seekp(static_cast<std::streamoff>(fileSize - std::uint64_t{rowBytes} * static_cast<std::uint64_t>(colouredRows)));
    for (int r = 0; r < colouredRows; ++r) file << row;
    return path;
}

TEST_F(MenuRender, HugeBackgroundIsCutToItsTopLeft) {
    // 9000 x 8000 pixels: beyond what the image library decodes by default.
    layout.background = SparseBitmap(dir.file("huge.bmp"), 9000, 8000, 10);
    RenderMenu(layout, Jpg());
    const QImage& bitmap = MenuEditor().picture.bitmap;
    EXPECT_EQ(bitmap.size(), QSize(720, 576));
    EXPECT_EQ(bitmap.pixel(50, 5), qRgb(0, 0, 255));
    EXPECT_EQ(bitmap.pixel(719, 9), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(50, 10), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap.pixel(719, 575), qRgb(0, 0, 0));
}

TEST_F(MenuRender, BackgroundThatCannotBeLoadedFailsBeforeAnythingIsWritten) {
    ListMovies(1);
    layout.background = dir.file("gone.bmp");
    EXPECT_THROW(RenderMenu(layout, Jpg()), MenuPictureError);
    EXPECT_FALSE(std::filesystem::exists(Jpg()));
    EXPECT_FALSE(std::filesystem::exists(Highlight()));
    EXPECT_EQ(layout.background, dir.file("gone.bmp"));
    EXPECT_EQ(Item(1).x1, 0);

    test::WriteFile(dir.file("broken.bmp"), "BM not a picture");
    layout.background = dir.file("broken.bmp");
    EXPECT_THROW(RenderMenu(layout, Jpg()), MenuPictureError);
}

TEST_F(MenuRender, UnwritableFolderRaisesTheWriteError) {
    ListMovies(1);
    try {
        RenderMenu(layout, dir.file("missing/kivo_menu.jpg"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.file("missing/kivo_menu.jpg"));
    }
    // The rectangles were stored before the first file failed.
    EXPECT_EQ(Item(1).x0, 52);
}

TEST_F(MenuRender, LoadBackgroundLeavesThePictureAsItWasOnError) {
    MenuPictureArea& picture = MenuEditor().picture;
    LoadBackground(picture, Picture("red.bmp", 720, 576, Qt::red));
    EXPECT_EQ(picture.bitmap.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_THROW(LoadBackground(picture, dir.file("none.bmp")), MenuPictureError);
    EXPECT_EQ(picture.bitmap.pixel(10, 10), qRgb(255, 0, 0));
    ClearBackground();
    EXPECT_TRUE(AllPixels(picture.bitmap, qRgb(0, 0, 0)));
    EXPECT_TRUE(MenuEditor().backgroundName.empty());
}

}  // namespace
}  // namespace kivo
