/*
 * Checks the PNG writer by reading its files back in two ways: ReadHeader takes the storage format
 * from the raw bytes, and QImage decodes the pixels. Both are needed, since a decoded picture does
 * not show that its palette indices were packed into four bits. SubtitlePicture draws the test
 * picture for the transparency test and for the run of spumux on a real clip. The last test covers
 * the palette and its nearest-colour search without any file.
 */
#include "foundation/png_writer.h"
#include "foundation/vga_palette.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>

namespace {

using namespace kivo;
using kivo::test::ReadFile;
using kivo::test::TempDir;

// The zeros stay when the bytes are too short or lack the PNG signature, so a bad file fails the
// checks for colour type and depth.
struct Header {
    int bitDepth = 0, colorType = 0, interlace = 0;
    bool hasPalette = false, hasTrns = false;
    int paletteEntries = 0;
};

// The IHDR fields and which chunks the file carries.
Header ReadHeader(const std::string& bytes) {
    Header h;
    // 33 bytes are the 8 of the signature and a whole IHDR chunk: 4 length, 4 type, 13 data, 4
    // checksum.
    if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return h;
    // The IHDR data starts at byte 16 with width and height, 4 bytes each, which puts the depth at
    // 24.
    h.bitDepth = static_cast<unsigned char>(bytes[24]);
    h.colorType = static_cast<unsigned char>(bytes[25]);
    h.interlace = static_cast<unsigned char>(bytes[28]);
    for (size_t pos = 8; pos + 8 <= bytes.size();) {
        // Goes through unsigned char first, as a negative char would spread its sign over the
        // upper bits of the length.
        const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])); };
        const uint32_t len = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
        const std::string type = bytes.substr(pos + 4, 4);
        if (type == "PLTE") {
            h.hasPalette = true;
            h.paletteEntries = static_cast<int>(len / 3);
        }
        if (type == "tRNS") h.hasTrns = true;
        // The length counts the data alone; length field, type and checksum add 12. From IHDR at 8
        // the next chunk is at 8 + 12 + 13 = 33.
        pos += 12 + len;
    }
    return h;
}

// A subtitle-like picture: blue background, white text with a black outline,
// on the 16-colour palette, blue transparent.
QImage SubtitlePicture(int w, int h, bool transparentBlue) {
    QImage rgb(w, h, QImage::Format_RGB32);
    rgb.fill(QColor(0, 0, 255));
    QPainter p(&rgb);
    // The black box reaches 2 pixels past the white one on each side. At 720x576 black starts at
    // (178,516) and white at (180,518).
    p.fillRect(w / 4 - 2, h - 60, w / 2 + 4, 34, Qt::black);
    p.fillRect(w / 4, h - 58, w / 2, 30, Qt::white);
    p.end();
    QList<QRgb> vga;
    for (QRgb c : {0xFF000000u, 0xFF800000u, 0xFF008000u, 0xFF808000u, 0xFF000080u, 0xFF800080u,
                   0xFF008080u, 0xFFC0C0C0u, 0xFF808080u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u,
                   0xFF0000FFu, 0xFFFF00FFu, 0xFF00FFFFu, 0xFFFFFFFFu})
        vga.push_back(c);
    QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8, vga, Qt::ThresholdDither);
    // Entry 12 is the blue of the table above. It turns transparent only after the conversion, so
    // the colours are matched against an opaque table.
    if (transparentBlue) indexed.setColor(12, qRgba(0, 0, 255, 0));
    return indexed;
}

TEST(SaveImageAsPNG, SixteenColoursBecomeFourBitPaletteWithTransparency) {
    TempDir dir;
    const QImage img = SubtitlePicture(720, 576, true);
    const std::string file = dir.file("0001.png");
    SaveImageAsPNG(img, file);
    const Header h = ReadHeader(ReadFile(file));
    EXPECT_EQ(h.colorType, 3);
    EXPECT_EQ(h.bitDepth, 4);
    EXPECT_EQ(h.interlace, 0);
    EXPECT_TRUE(h.hasPalette);
    EXPECT_EQ(h.paletteEntries, 16);
    EXPECT_TRUE(h.hasTrns);

    QImage back(QString::fromStdString(file));
    ASSERT_FALSE(back.isNull());
    ASSERT_EQ(back.size(), img.size());
    // Background, white text, black outline and the last pixel. The expected background has alpha
    // 0, so the transparency must survive too.
    for (const QPoint pt : {QPoint(5, 5), QPoint(360, 530), QPoint(179, 517), QPoint(719, 575)})
        EXPECT_EQ(back.pixel(pt), img.color(img.pixelIndex(pt))) << pt.x() << "," << pt.y();
}

TEST(SaveImageAsPNG, BitDepthFollowsThePalette) {
    TempDir dir;
    struct Case { int colours; int depth; };
    // The counts stand at the limits: 3 colours already take 4 bits, not 2, and 17 is the first
    // count too large for 4.
    for (const Case& c : {Case{2, 1}, {3, 4}, {16, 4}, {17, 8}, {256, 8}}) {
        QImage img(33, 7, QImage::Format_Indexed8);  // odd width: the last byte is partly used
        img.setColorCount(c.colours);
        for (int i = 0; i < c.colours; ++i) img.setColor(i, qRgb(i, 255 - i, i / 2));
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, static_cast<uint>((x + y) % c.colours));
        const std::string file = dir.file("p" + std::to_string(c.colours) + ".png");
        SaveImageAsPNG(img, file);
        const Header h = ReadHeader(ReadFile(file));
        EXPECT_EQ(h.colorType, 3) << c.colours;
        EXPECT_EQ(h.bitDepth, c.depth) << c.colours;
        EXPECT_FALSE(h.hasTrns) << c.colours;
        QImage back(QString::fromStdString(file));
        ASSERT_FALSE(back.isNull());
        for (int x = 0; x < img.width(); ++x)
            EXPECT_EQ(back.pixel(x, 3), img.pixel(x, 3)) << c.colours << " x=" << x;
    }
    QImage mono(9, 3, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    // One black pixel off the middle of a white picture shows a swapped palette or a reversed bit
    // order.
    mono.setPixel(4, 1, 0);
    SaveImageAsPNG(mono, dir.file("mono.png"));
    EXPECT_EQ(ReadHeader(ReadFile(dir.file("mono.png"))).bitDepth, 1);
    EXPECT_EQ(QImage(QString::fromStdString(dir.file("mono.png"))).pixel(4, 1), qRgb(0, 0, 0));
}

TEST(SaveImageAsPNG, DeeperPicturesBecomeRgbAndFailuresRaise) {
    TempDir dir;
    QImage img(20, 10, QImage::Format_ARGB32);
    img.fill(qRgb(10, 200, 30));
    const std::string file = dir.file("rgb.png");
    // If this text stayed at the start, the signature check would fail and the header would read
    // as zeros.
    test::WriteFile(file, "an older file that must be replaced entirely, longer than it");
    SaveImageAsPNG(img, file);
    const Header h = ReadHeader(ReadFile(file));
    EXPECT_EQ(h.colorType, 2);
    EXPECT_EQ(h.bitDepth, 8);
    EXPECT_EQ(QImage(QString::fromStdString(file)).pixel(3, 3), qRgb(10, 200, 30));

    const std::string bad = dir.file("no/such/folder/x.png");
    try {
        SaveImageAsPNG(img, bad);
        // Without this, a save that returned quietly would pass.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + bad);
    }
}

// The subtitle pictures are for spumux: it must accept the 4-bit file as it stands.
TEST(SaveImageAsPNG, SpumuxReadsTheFourBitPicture) {
    TempDir dir;
    const std::string movie = test::MakeClip(
        "png_spumux_pal.mpg", {"-f", "lavfi", "-i", "color=c=gray:s=720x576:r=25:d=2", "-f", "lavfi",
                               "-i", "anullsrc=r=48000:cl=stereo", "-t", "2", "-target", "pal-dvd",
                               "-b:v", "1000k"});
    const std::string png = dir.file("0001.png");
    // The palette stays opaque here because the XML below names blue as the transparent colour.
    SaveImageAsPNG(SubtitlePicture(720, 576, false), png);
    const std::string xml = dir.file("subs.xml");
    test::WriteFile(xml, "<subpictures>\n <stream>\n  <spu start=\"00:00:00.20\" end=\"00:00:01.50\" image=\"" +
                             png + "\" transparent=\"0000FF\" > </spu>\n </stream>\n</subpictures>\n");
    const std::string out = dir.file("out.mpg");
    std::string log;
    // The words after the script become $0 to $3, so the paths need no quoting of their own inside
    // it.
    const int rc = test::RunProgram(
        {"sh", "-c", "exec spumux -s0 \"$1\" < \"$2\" > \"$3\"", "sh", xml, movie, out}, &log);
    EXPECT_EQ(rc, 0) << log;
    EXPECT_EQ(log.find("ERR"), std::string::npos) << log;
    EXPECT_NE(log.find("1 subtitles added"), std::string::npos) << log;
    EXPECT_GT(std::filesystem::file_size(out), std::filesystem::file_size(movie));
}

}  // namespace

TEST(VgaPalette, ExactEntriesMapToThemselvesAndOthersToTheNearest) {
    const auto& palette = kivo::VgaPalette();
    // This also proves that no colour stands twice, since equal entries could not each give their
    // own index.
    for (int i = 0; i < kivo::VgaColourCount; ++i)
        EXPECT_EQ(kivo::NearestVgaIndex(palette[static_cast<size_t>(i)]), i) << i;
    // The loop above would pass in any order; these entries pin the order itself.
    EXPECT_EQ(palette[9], qRgb(255, 0, 0));
    EXPECT_EQ(palette[11], qRgb(255, 255, 0));
    EXPECT_EQ(palette[12], qRgb(0, 0, 255));
    EXPECT_EQ(kivo::NearestVgaIndex(qRgb(250, 10, 5)), 9);     // almost red
    // 0xB0 is 16 below silver's 0xC0 but 48 above grey's 0x80.
    EXPECT_EQ(kivo::NearestVgaIndex(qRgb(0xB0, 0xB0, 0xB0)), 7);  // nearer silver than grey
    EXPECT_EQ(kivo::NearestVgaIndex(qRgba(255, 255, 255, 0)), 15);  // alpha is not a colour
}
