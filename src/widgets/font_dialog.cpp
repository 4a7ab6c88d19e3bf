// kivoWidgets: the font dialog of the subtitle font and the menu's fonts.
#include "widgets/font_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>

#include "foundation/colour_values.h"
#include "foundation/vga_palette.h"
#include "subtitles/font_description.h"

namespace kivo {
namespace {

// The palette's own order (foundation/vga_palette.h).
constexpr std::array<const char*, VgaColourCount> VgaColourNames = {
    "Black", "Maroon", "Green", "Olive", "Navy",    "Purple", "Teal", "Silver",
    "Gray",  "Red",    "Lime",  "Yellow", "Blue", "Fuchsia", "Aqua", "White"};


// Fills a 16 by 16 icon with one plain colour; the colour list shows it beside the palette names
// and beside the "Custom" entry.
QIcon Swatch(Colour c) {
    QPixmap pixmap(16, 16);
    pixmap.fill(ToQColor(c));
    return QIcon(pixmap);
}

// Sizes far beyond what a subtitle or a menu caption can use are refused.
constexpr int MaxPointSize = 500;

}  // namespace

// Creates the controls first, then connects them, then loads a default font. The order matters:
// filling a combo box already changes its current entry, and ShowSample reads the controls through
// Font() and the OK button through `buttons`, so a connection made earlier would run it on
// pointers that are not set yet.
TFontDialog::TFontDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("FontDialog");
    setWindowTitle("Font");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    comboFace = new QComboBox(this);
    comboFace->setObjectName("comboFace");
    // Editable: a face that fontconfig only answers through an alias
    // ("Arial") keeps its own name.
    comboFace->setEditable(true);
    // Without this, pressing Enter in the editable box would add the typed text to the list of
    // families.
    comboFace->setInsertPolicy(QComboBox::NoInsert);
    comboFace->addItems(QFontDatabase::families());
    form->addRow("&Font:", comboFace);

    editSize = new QSpinBox(this);
    editSize->setObjectName("editSize");
    // The lower bound matters to ShowSample too, as QFont::setPointSize accepts only sizes above
    // zero.
    editSize->setRange(1, MaxPointSize);
    form->addRow("&Size:", editSize);

    auto* styles = new QHBoxLayout;
    chkBold = new QCheckBox("&Bold", this);
    chkBold->setObjectName("chkBold");
    chkItalic = new QCheckBox("&Italic", this);
    chkItalic->setObjectName("chkItalic");
    chkUnderline = new QCheckBox("&Underline", this);
    chkUnderline->setObjectName("chkUnderline");
    styles->addWidget(chkBold);
    styles->addWidget(chkItalic);
    styles->addWidget(chkUnderline);
    styles->addStretch(1);
    form->addRow("Style:", styles);

    auto* colours = new QHBoxLayout;
    comboColor = new QComboBox(this);
    comboColor->setObjectName("comboColor");
    // Palette entries take the indexes 0 to VgaColourCount - 1, which SelectColour relies on to
    // place its extra entry. The item data holds the Colour itself; Font() reads it back and
    // SelectColour searches by it, so the names are for display only.
    for (int i = 0; i < VgaColourCount; ++i) {
        const QRgb rgb = VgaPalette()[size_t(i)];
        const Colour c = ToColour(QColor(rgb));
        comboColor->addItem(Swatch(c), VgaColourNames[size_t(i)], QVariant::fromValue(c));
    }
    btnColor = new QPushButton("&Other...", this);
    btnColor->setObjectName("btnColor");
    colours->addWidget(comboColor, 1);
    colours->addWidget(btnColor);
    // The field of this row is a layout, and QFormLayout gives a label no buddy in that case. The
    // label is therefore made by hand, so that its shortcut reaches the combo box.
    auto* colourLabel = new QLabel("&Colour:", this);
    colourLabel->setBuddy(comboColor);
    form->addRow(colourLabel, colours);

    comboCharset = new QComboBox(this);
    comboCharset->setObjectName("comboCharset");
    for (const CharsetChoice& c : CharsetChoices()) comboCharset->addItem(c.name, c.charset);
    form->addRow("Sc&ript:", comboCharset);

    lblSample = new QLabel("AaBbYyZz", this);
    lblSample->setObjectName("lblSample");
    lblSample->setAlignment(Qt::AlignCenter);
    lblSample->setTextFormat(Qt::PlainText);
    // A label does not paint its own background by default; without this the Window colour that
    // ShowSample sets would not be seen.
    lblSample->setAutoFillBackground(true);
    lblSample->setFixedHeight(90);
    lblSample->setMinimumWidth(300);
    layout->addWidget(lblSample);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(comboFace, &QComboBox::currentTextChanged, this, [this] { ShowSample(); });
    connect(editSize, &QSpinBox::valueChanged, this, [this] { ShowSample(); });
    for (QCheckBox* box : {chkBold, chkItalic, chkUnderline})
        connect(box, &QCheckBox::toggled, this, [this] { ShowSample(); });
    connect(comboColor, &QComboBox::currentIndexChanged, this, [this] { ShowSample(); });
    connect(btnColor, &QPushButton::clicked, this, [this] { PickOtherColour(); });

    SetFont(SubtitleFont{});
}

// Setting a control to a new value runs ShowSample through its signal, with the later controls
// still holding old values. The call at the end shows the complete font, also when no control
// changed and so no signal came.
void TFontDialog::SetFont(const SubtitleFont& font) {
    comboFace->setCurrentText(QString::fromStdString(font.name));
    // The spin box clamps to its range: a stored 0 becomes 1 and a stored 700 becomes 500, and
    // Font() then returns the clamped size.
    editSize->setValue(font.size);
    chkBold->setChecked(font.bold);
    chkItalic->setChecked(font.italic);
    chkUnderline->setChecked(font.underline);
    SelectColour(font.color);
    SelectCharset(font.charset);
    ShowSample();
}

SubtitleFont TFontDialog::Font() const {
    SubtitleFont font;
    // Blanks around a typed name are dropped, so a name of blanks alone comes out empty and
    // ShowSample disables OK.
    font.name = comboFace->currentText().trimmed().toStdString();
    font.size = editSize->value();
    font.bold = chkBold->isChecked();
    font.italic = chkItalic->isChecked();
    font.underline = chkUnderline->isChecked();
    font.color = comboColor->currentData().value<Colour>();
    font.charset = comboCharset->currentData().toInt();
    return font;
}

// Selects the palette entry with this colour, or adds it as "Custom". Only the low 24 bits count:
// 0x01FF0000 is looked up as 0xFF0000.
void TFontDialog::SelectColour(Colour colour) {
    colour &= 0xFFFFFF;
    // One entry beyond the sixteen holds a colour of the user's own.
    if (comboColor->count() > VgaColourCount) comboColor->removeItem(VgaColourCount);
    // Searched only after an earlier custom entry is gone, so a match is a palette entry.
    // Otherwise the new entry lands right behind the sixteen, at index 16, which is
    // VgaColourCount.
    int index = comboColor->findData(QVariant::fromValue(colour));
    if (index < 0) {
        comboColor->addItem(Swatch(colour), "Custom", QVariant::fromValue(colour));
        index = VgaColourCount;
    }
    comboColor->setCurrentIndex(index);
}

// An entry added here stays in the list, so a later call with the same number finds it. The combo
// box has no connection to ShowSample, because the sample does not depend on the character set.
void TFontDialog::SelectCharset(int charset) {
    int index = comboCharset->findData(charset);
    if (index < 0) {
        // A number the list does not offer (a stored 1, say) stays the font's
        // until another is picked.
        comboCharset->insertItem(0, QString("%1 (%2)").arg(CharsetDisplayName(charset).c_str()).arg(charset),
                                 charset);
        index = 0;
    }
    comboCharset->setCurrentIndex(index);
}

void TFontDialog::PickOtherColour() {
    const QColor chosen =
        QColorDialog::getColor(ToQColor(comboColor->currentData().value<Colour>()), this, "Colour");
    // A cancelled colour dialog returns an invalid colour, and the selection stays. A chosen
    // colour that equals a palette entry selects that entry instead of a custom one.
    if (chosen.isValid()) SelectColour(ToColour(chosen));
}

// Rebuilds the sample from all controls at once instead of from the one that changed. It also
// decides whether OK can be pressed, so each change to the face must pass through here.
void TFontDialog::ShowSample() {
    const SubtitleFont font = Font();
    QFont qfont(QString::fromStdString(font.name));
    qfont.setPointSize(font.size);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    lblSample->setFont(qfont);
    QPalette pal = lblSample->palette();
    pal.setColor(QPalette::WindowText, ToQColor(font.color));
    pal.setColor(QPalette::Window, ToQColor(FontLabelBackground(font.color)));
    lblSample->setPalette(pal);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!font.name.empty());
}

// The dialog works on its own copy in the controls; `font` is written only after OK, so every
// other way of closing leaves it untouched.
bool PickFont(QWidget* parent, SubtitleFont& font) {
    TFontDialog dialog(parent);
    dialog.SetFont(font);
    if (dialog.exec() != QDialog::Accepted) return false;
    font = dialog.Font();
    return true;
}

}  // namespace kivo
