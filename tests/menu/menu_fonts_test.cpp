// The menu's fonts: "Arial" must be a face with Arial's metrics on every
// machine, and a label's box must not depend on the screen it is shown on.
#include <gtest/gtest.h>

#include <QColor>
#include <QFontInfo>

#include "menu/menu_labels.h"

namespace kivo {
namespace {

TKvFont Arial(int size, std::uint8_t style = 0) {
    TKvFont font;
    DefaultMenuFont(font);
    font.size = size;
    font.style = style;
    return font;
}

TEST(MenuFonts, ArialResolvesToLiberationSans) {
    EXPECT_EQ(QFontInfo(LabelQFont(Arial(18))).family().toStdString(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(LabelQFont(Arial(24, fsBold | fsItalic))).family().toStdString(), "Liberation Sans");
}

TEST(MenuFonts, BoxesOfKnownCaptionsAtNinetySixDpi) {
    // Arial's own advance widths and line heights at 24 and 32 pixels.
    const LabelSize item = LabelBox("Movie 1", Arial(18));
    EXPECT_EQ(item.width, 84);
    EXPECT_EQ(item.height, 27);
    const LabelSize title = LabelBox("KIVO Menu", Arial(24));
    EXPECT_EQ(title.width, 165);
    EXPECT_EQ(title.height, 36);
    // Bold is wider; the smallest automatic size is still a readable box.
    EXPECT_GT(LabelBox("Movie 1", Arial(18, fsBold)).width, item.width);
    EXPECT_EQ(LabelBox("Movie 1", Arial(7)).height, 10);
}

TEST(MenuFonts, EmptyCaptionKeepsAClickableLabelButNoText) {
    EXPECT_EQ(LabelBox("", Arial(18)).width, LabelBox(" ", Arial(18)).width);
    EXPECT_GT(LabelBox("", Arial(18)).width, 0);
    EXPECT_EQ(TextBox("", Arial(18)).width, 0);
    EXPECT_EQ(TextBox("", Arial(18)).height, 27);
}

TEST(MenuFonts, ColoursKeepRedInTheLowByte) {
    EXPECT_EQ(LabelQColor(0x0000FF).rgb(), qRgb(255, 0, 0));
    EXPECT_EQ(LabelQColor(0x00FFFF).rgb(), qRgb(255, 255, 0));
    EXPECT_EQ(LabelQColor(0xFF0000).rgb(), qRgb(0, 0, 255));
    EXPECT_EQ(ColourOfQColor(QColor(0x12, 0x34, 0x56)), 0x563412u);
}

}  // namespace
}  // namespace kivo
