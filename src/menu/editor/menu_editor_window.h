#pragma once
// kivoMenu: the menu editor window. The user lays the one-page DVD menu out
// on a picture of the menu's size: a click retitles a label, a double click
// changes its font, dragging moves it, four templates place all labels at
// once; a double click on the picture picks the background, on a colour box
// the button colour. The window only shows and forwards: its contents are
// MenuEditor() (menu/menu_labels.h), and the rules live in the menu core.
// One instance, created by the first EditMenu and reused.
#include <QDialog>

#include <functional>
#include <string>

#include "menu/menu_layout.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace kivo {

class MenuLabelView;
class MenuPictureView;
class ColourBox;

// The dialogs the editor asks through; tests put their own in.
struct MenuEditorDialogs {
    // The label font dialog (face, size, style and colour); false when cancelled.
    std::function<bool(QWidget* parent, TKvFont& font)> pickFont;
    // The colour dialog, preset with the colour last chosen in it; false when cancelled.
    std::function<bool(QWidget* parent, Colour& colour)> pickColour;
    // The picture dialog; "" when cancelled.
    std::function<std::string(QWidget* parent, const std::string& startFolder)> pickPicture;
    // The input box; Cancel gives the preset back.
    std::function<std::string(QWidget* parent, const std::string& title, const std::string& prompt,
                              const std::string& preset)>
        inputText;
};
// The dialogs the editor uses; each starts as the platform's own.
MenuEditorDialogs& MenuDialogs();

class TfrmKvMenu : public QDialog {
    Q_OBJECT
public:
    explicit TfrmKvMenu(QWidget* parent = nullptr);
    ~TfrmKvMenu() override;

    // Shows MenuEditor() as it stands: labels, picture, colour boxes.
    void ShowEditorState();
    // The label widget of ItemLabel(index).
    MenuLabelView* LabelView(int index) const;

    MenuPictureView* Image1;
    QFrame* Bevel1;
    QLabel* LabelXb;
    QPushButton* btnTemplate1;
    QPushButton* btnTemplate2;
    QPushButton* btnTemplate3;
    QPushButton* btnTemplate4;
    QToolButton* SpeedButton1;
    QLabel* Label_highlight;
    ColourBox* edithighLight;
    QLabel* Label_select;
    ColourBox* EditSelect;
    QPushButton* btnClearBackground;
    QPushButton* btnAccept;
    QPushButton* btnReset;
    QPushButton* btnCancel;
    QPlainTextEdit* Memo1;

    // What the label views report (index 0 is the title).
    void LabelClick(int index);
    void LabelDblClick(int index);
    void LabelMouseMove(int index, bool leftButton, bool ctrl, int x, int y);
    void Image1DblClick();
    void edithighLightDblClick(ColourBox* box);

public Q_SLOTS:
    void btnTemplateClick(int which);
    void SpeedButton1Click();
    void btnClearBackgroundClick();
    void btnAcceptClick();
    void btnResetClick();
    void btnCancelClick();

private:
    MenuLabelView* labels_[MenuItemCount + 1];
    Colour lastColour_ = 0;  // the colour dialog's own colour
};

// The one window; null until the first EditMenu.
TfrmKvMenu* MenuEditorWindow();

// Shows the editor modally on the layout, first fitted to the run's output
// standard as the rendered menu will be (FitMenuToFormat). "Accept" stores
// the labels into the layout; "Cancel" and the close box leave it as it was
// (but for the standard, and for the item size a template or "Reset" already
// wrote). A background that cannot be loaded is reported and the editor opens
// on black.
void EditMenu(TKvMenu& layout);

}  // namespace kivo
