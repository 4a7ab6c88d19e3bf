// The font dialog: every stored property of a font survives a visit, the
// user's changes reach the font only through OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include "widgets/font_dialog.h"

namespace kivo {
namespace {

// Faces are compared letter for letter, so a dialog that returned an installed substitute for an
// unknown face would fail the comparison.
bool SameFont(const SubtitleFont& a, const SubtitleFont& b) {
    return a.name == b.name && a.size == b.size && a.color == b.color && a.bold == b.bold &&
           a.italic == b.italic && a.underline == b.underline && a.charset == b.charset;
}

std::string Describe(const SubtitleFont& f) {
    return f.name + " " + std::to_string(f.size) + " colour " + std::to_string(f.color) + " b" +
           std::to_string(f.bold) + " i" + std::to_string(f.italic) + " u" + std::to_string(f.underline) +
           " charset " + std::to_string(f.charset);
}

// Runs `act` on the font dialog once PickFont has shown it.
void WhenDialogShows(std::function<void(TFontDialog&)> act) {
    // The zero timer fires once an event loop runs, and that is the dialog's own loop inside
    // PickFont, so this must be called before PickFont. A failed ASSERT leaves just this lambda:
    // `act` is skipped and the test itself goes on.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<TFontDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

TEST(FontDialog, KeepsEveryPropertyOfTheFontItIsGiven) {
    // An alias face, a colour outside the sixteen and a character set the
    // list does not offer are kept as they are.
    const SubtitleFont fonts[] = {
        SubtitleFont{},
        {"Arial", 36, 0x0000FF, true, true, true, 204},
        {"Liberation Serif", 12, 0x123456, false, true, false, 1},
        {"No Such Face", 500, 0x000000, true, false, true, 3},
        {"DejaVu Sans", 1, 0xF0CAA6, false, false, true, 255},
    };
    // One dialog takes the fonts in turn, so a value left behind by the previous font shows up as
    // a mismatch in the next.
    TFontDialog dialog;
    for (const SubtitleFont& font : fonts) {
        dialog.SetFont(font);
        EXPECT_TRUE(SameFont(dialog.Font(), font)) << Describe(font) << " came back as " << Describe(dialog.Font());
        EXPECT_TRUE(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
    }
}

TEST(FontDialog, OkTakesTheUsersChoice) {
    SubtitleFont font;
    WhenDialogShows([](TFontDialog& d) {
        d.comboFace->setCurrentText("Liberation Serif");
        d.editSize->setValue(28);
        d.chkBold->setChecked(true);
        d.chkUnderline->setChecked(true);
        // findText gives -1 for a name that is not in the list, and setting that index deselects
        // the box instead of choosing an entry.
        d.comboColor->setCurrentIndex(d.comboColor->findText("Yellow"));
        d.comboCharset->setCurrentIndex(d.comboCharset->findText("Cyrillic"));
        d.buttons->button(QDialogButtonBox::Ok)->click();
    });
    // The dialog is modal, so this returns after the queued lambda has clicked OK.
    ASSERT_TRUE(PickFont(nullptr, font));
    // Yellow is red plus green; as 0x00FFFF it shows that red is the lowest byte of a colour and
    // blue the third.
    const SubtitleFont expected{"Liberation Serif", 28, 0x00FFFF, true, false, true, 204};
    EXPECT_TRUE(SameFont(font, expected)) << Describe(font);
}

TEST(FontDialog, CancelChangesNothing) {
    SubtitleFont font{"Arial", 36, 0x123456, false, true, false, 1};
    const SubtitleFont before = font;
    WhenDialogShows([](TFontDialog& d) {
        // Each value set here differs from the font's own, so a change that leaked past Cancel
        // would be seen in the comparison below.
        d.comboFace->setCurrentText("Liberation Serif");
        d.editSize->setValue(10);
        d.comboCharset->setCurrentIndex(d.comboCharset->findText("Greek"));
        d.buttons->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(PickFont(nullptr, font));
    EXPECT_TRUE(SameFont(font, before)) << Describe(font);
}

TEST(FontDialog, FaceLessFontCannotBeConfirmed) {
    TFontDialog dialog;
    // Blanks instead of an empty text: a face made of nothing else must count as missing too.
    // Setting a real face afterwards shows that the button is judged anew at each change.
    dialog.comboFace->setCurrentText("   ");
    EXPECT_FALSE(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
    dialog.comboFace->setCurrentText("Arial");
    EXPECT_TRUE(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST(FontDialog, OffersTheCharacterSetsByName) {
    TFontDialog dialog;
    const std::pair<const char*, int> sets[] = {{"Western", 0},   {"Standard symbol", 2}, {"Japanese shift-JIS", 128},
                                                {"Hebrew", 177},  {"Eastern Europe", 238}, {"OEM", 255}};
    for (const auto& [name, number] : sets) {
        const int index = dialog.comboCharset->findText(name);
        // An ASSERT, because index -1 would make the number read below meaningless; a wrong number
        // alone lets the remaining names be checked.
        ASSERT_GE(index, 0) << name;
        dialog.comboCharset->setCurrentIndex(index);
        EXPECT_EQ(dialog.Font().charset, number) << name;
    }
}

}  // namespace
}  // namespace kivo
