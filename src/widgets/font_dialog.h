#pragma once
// kivoWidgets: the font dialog of the subtitle font and the menu's fonts.
// It picks what the settings file stores of a font: face, point size, bold,
// italic, underline, colour and the Windows character set number, which
// Qt's own font dialog does not offer (colour and character set).
#include <QDialog>

#include "jobs/settings_records.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kivo {

// Shows the font dialog over `parent` with `font` in it; on OK replaces
// `font` with the choice and returns true. Cancel changes nothing.
bool PickFont(QWidget* parent, SubtitleFont& font);

class TFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFontDialog(QWidget* parent = nullptr);

    // Fills the controls from the font; a face, colour or character set that
    // the lists do not hold is shown as it is and kept.
    void SetFont(const SubtitleFont& font);
    // The font as the controls show it.
    SubtitleFont Font() const;

    QComboBox* comboFace;
    QSpinBox* editSize;
    QCheckBox* chkBold;
    QCheckBox* chkItalic;
    QCheckBox* chkUnderline;
    QComboBox* comboColor;
    QPushButton* btnColor;
    QComboBox* comboCharset;
    QLabel* lblSample;
    QDialogButtonBox* buttons;

private:
    void SelectColour(Colour colour);
    void SelectCharset(int charset);
    void PickOtherColour();
    void ShowSample();
};

}  // namespace kivo
