#include "menu/editor/menu_editor_window.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "foundation/window_bridge.h"
#include "jobs/settings_records.h"
#include "menu/editor/menu_editor_views.h"
#include "menu/menu_labels.h"
#include "menu/menu_render.h"
#include "menu/menu_templates.h"
#include "platform/paths.h"
#include "platform/text_case.h"
#include "widgets/font_dialog.h"

namespace kivo {

namespace {

// A click waits this long for a double click before it asks for a caption.
constexpr int ClickWaitMs = 350;

constexpr const char* TitleHint = "Click: changes caption; Double Click: Changes font; Drag n'drop: Moves";
constexpr const char* ItemHint =
    "Click: changes caption;\r\nDouble Click: Changes font;\r\nDrag n'drop: Moves label\r\nCtrl + Drag: Moves ALL labels";

const char* const HelpLines[] = {
    "KIVO Menu Quick Help:",
    "",
    "= BACKGROUND:",
    "",
    "Background starts empty but can be changed to a bitmap image.",
    "To Change background, Double click on any empty menu space.",
    "The selected file should be BMP or GIF with 720x576 (PAL) or 720x480 (NTSC) resolution.",
    "",
    "",
    "= LABELS:",
    "",
    "Labels define the title of the DVD and the name of every selectable item (movie).",
    "Every label can be changed in place, font type, color and size.",
    "All item labels shares the same font.",
    "Title label as it's own definition.",
    "",
    "- Use pre-defined TEMPLATES:",
    "Press the buttons in the top left to try the various AUTO-POSITION and AUTO-SIZE templates;",
    "",
    "- Change label POSITION:",
    "Drag n'drop label;",
    "Pressing CTRL when dragging moves ALL labels;",
    "",
    "- Edit label TEXT:",
    "SINGLE Click the label;",
    "",
    "- Change label FONT and COLOR:",
    "DOUBLE click the label.",
    "",
    "",
    "= Menu BUTTONS:",
    "",
    "Menu buttons will appear in the authored DVD under the labels that define the movie titles.",
    "Buttons are usually invisible and change to the \"highlight color\" when highlighted and to the \"select",
    "color\" when selected.",
    "",
    "- Define button HIGHLIGHT COLOR:",
    "Double click the highlight color box.",
    "",
    "- Define button SELECT COLOR:",
    "Double click the select color box.",
    "",
    "<Press ? to CLOSE THIS SCREEN>",
};

// Both overloads read the bytes as UTF-8, so literals and stored texts convert alike.
QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(const char* text) { return QString::fromUtf8(text); }

QString HelpText() {
    QStringList lines;
    for (const char* line : HelpLines) lines << Q(line);
    return lines.join(QLatin1Char('\n'));
}

// The hint texts break lines with CR LF; the tooltips get a plain line feed.
QString HintText(const char* text) { return Q(text).replace(QLatin1String("\r\n"), QLatin1String("\n")); }

// The shared font dialog; a menu font has no character set, and keeps its
// strike-out, which the dialog does not offer.
bool PlatformPickFont(QWidget* parent, TKvFont& font) {
    // The dialog works on a copy, so cancelling leaves the caller's font untouched.
    SubtitleFont picked;
    picked.name = font.name;
    picked.size = font.size;
    picked.color = font.color;
    picked.bold = (font.style & fsBold) != 0;
    picked.italic = (font.style & fsItalic) != 0;
    picked.underline = (font.style & fsUnderline) != 0;
    picked.charset = 0;
    if (!PickFont(parent, picked)) return false;
    font.name = picked.name;
    font.size = picked.size;
    font.color = picked.color;
    // The style is rebuilt from the three boxes the dialog offers, and the strike-out bit is
    // carried over from the old style. Bold with strike-out, changed to italic, becomes italic
    // with strike-out.
    font.style = static_cast<std::uint8_t>((picked.bold ? fsBold : 0) | (picked.italic ? fsItalic : 0) |
                                           (picked.underline ? fsUnderline : 0) | (font.style & fsStrikeOut));
    return true;
}

// Cancelling yields an invalid QColor; the caller's colour is then left alone and false is
// returned.
bool PlatformPickColour(QWidget* parent, Colour& colour) {
    const QColor chosen = QColorDialog::getColor(LabelQColor(colour), parent);
    if (!chosen.isValid()) return false;
    colour = ColourOfQColor(chosen);
    return true;
}

// Returns an empty string when the dialog is cancelled, which the caller takes as no choice.
std::string PlatformPickPicture(QWidget* parent, const std::string& startFolder) {
    QFileDialog dialog(parent, QString(), Q(startFolder), QStringLiteral("Bitmaps (*.bmp)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

// Cancelling returns the preset, so a caller can store the result without asking how the dialog
// ended. Confirming an emptied field returns an empty text instead.
std::string PlatformInputText(QWidget* parent, const std::string& title, const std::string& prompt,
                              const std::string& preset) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, Q(title), Q(prompt), QLineEdit::Normal, Q(preset), &ok);
    return ok ? answer.toStdString() : preset;
}

// Never freed: the window lives as long as the program.
TfrmKvMenu* instance = nullptr;

// Returns the widget with its own type, so it can be created, named and assigned in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                    int height) {
    auto* button = Named(new QPushButton(Q(caption), parent), name);
    button->setGeometry(left, top, width, height);
    // Push buttons in a QDialog are auto-default otherwise, and the Enter key would press one of
    // them.
    button->setAutoDefault(false);
    return button;
}

QLabel* Caption(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* label = Named(new QLabel(Q(text), parent), name);
    label->move(left, top);
    // No layout manager sizes the label, so it is fitted to its text here.
    label->adjustSize();
    return label;
}

}  // namespace

// The table is created on the first call and returned by mutable reference, so an entry can be
// replaced and the handlers will use the new function from their next call on.
MenuEditorDialogs& MenuDialogs() {
    static MenuEditorDialogs dialogs{PlatformPickFont, PlatformPickColour, PlatformPickPicture, PlatformInputText};
    return dialogs;
}

// ---------------------------------------------------------------- window

TfrmKvMenu::TfrmKvMenu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmKvMenu"));
    setWindowTitle(QStringLiteral("KIVO Menu Editor"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // Every child below is placed by absolute pixels, so the window must not be resized.
    setFixedSize(787, 624);
    // The window's own texts in the small face its fixed positions are made for.
    QFont small(QStringLiteral("Arial"));
    // The size is in pixels, not points, so the screen's resolution does not change how the texts
    // fit their places.
    small.setPixelSize(11);
    setFont(small);

    Bevel1 = Named(new QFrame(this), "Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(58, 2, 725, 581);
    Image1 = new MenuPictureView(this, this);
    Image1->setToolTip(QStringLiteral("Double click: changes background image"));
    // Index 0 is the title and 1 to MenuItemCount are the items, hence the inclusive bound.
    for (int i = 0; i <= MenuItemCount; ++i) {
        labels_[i] = new MenuLabelView(this, i, this);
        labels_[i]->setToolTip(HintText(i == 0 ? TitleHint : ItemHint));
    }

    LabelXb = Caption(this, "LabelXb", "Templates:", 2, 16);
    // Holds the addresses of the members, so the loop can fill each named button while treating
    // them alike.
    QPushButton** templates[] = {&btnTemplate1, &btnTemplate2, &btnTemplate3, &btnTemplate4};
    const char* names[] = {"btnTemplate1", "btnTemplate2", "btnTemplate3", "btnTemplate4"};
    QFont serif(QStringLiteral("serif"));
    serif.setPixelSize(10);
    for (int t = 0; t < MenuTemplateCount; ++t) {
        // Template numbers start at 1 while t starts at 0. For t = 2 this is template 3, its top
        // edge at 40 + 40 * 2 = 120.
        QPushButton* button = Button(this, names[t], MenuTemplateCaption(t + 1), 11, 40 + 40 * t, 33, 25);
        button->setFont(serif);
        button->setToolTip(QStringLiteral("Chooses pre-defined positions and auto-size templates"));
        // t is captured by value because the loop variable is gone by the time the button is
        // clicked.
        connect(button, &QPushButton::clicked, this, [this, t] { btnTemplateClick(t + 1); });
        *templates[t] = button;
    }

    SpeedButton1 = Named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("?"));
    SpeedButton1->setGeometry(16, 592, 23, 22);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmKvMenu::SpeedButton1Click);

    Label_highlight = Caption(this, "Label_highlight", "Highlight Color:", 80, 596);
    edithighLight = Named(new ColourBox(this), "edithighLight");
    edithighLight->setGeometry(160, 596, 25, 17);
    edithighLight->setToolTip(QStringLiteral("Double click changes color"));
    edithighLight->onDoubleClick = [this] { edithighLightDblClick(edithighLight); };
    Label_select = Caption(this, "Label_select", "Select Color:", 216, 596);
    EditSelect = Named(new ColourBox(this), "EditSelect");
    EditSelect->setGeometry(280, 596, 25, 17);
    EditSelect->setToolTip(QStringLiteral("Double click changes color"));
    // Both boxes share one handler, which tells them apart by the pointer passed.
    EditSelect->onDoubleClick = [this] { edithighLightDblClick(EditSelect); };

    btnClearBackground = Button(this, "btnClearBackground", "Clear Backgrnd", 352, 592, 89, 25);
    btnAccept = Button(this, "btnAccept", "Accept", 480, 592, 89, 25);
    btnReset = Button(this, "btnReset", "Reset", 584, 592, 89, 25);
    btnCancel = Button(this, "btnCancel", "Cancel", 688, 592, 89, 25);
    connect(btnClearBackground, &QPushButton::clicked, this, &TfrmKvMenu::btnClearBackgroundClick);
    connect(btnAccept, &QPushButton::clicked, this, &TfrmKvMenu::btnAcceptClick);
    connect(btnReset, &QPushButton::clicked, this, &TfrmKvMenu::btnResetClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmKvMenu::btnCancelClick);

    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setPlainText(HelpText());
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #A6CAF0; color: blue; }"));
    Memo1->hide();

    // Must come last: it uses the picture, the labels, the help text and both colour boxes, which
    // all have to exist by now.
    ShowEditorState();
}

TfrmKvMenu::~TfrmKvMenu() {
    // Clears the shared pointer so that a later EditMenu builds a new window instead of using a
    // destroyed one.
    if (instance == this) instance = nullptr;
}

// The index must be 0 for the title or 1 to MenuItemCount for an item; it is not checked.
MenuLabelView* TfrmKvMenu::LabelView(int index) const { return labels_[index]; }

// Brings all widgets in step with the editor state. The stacking order matters: the labels are
// raised above the picture, and the help is raised after them so that it covers both while it is
// visible.
void TfrmKvMenu::ShowEditorState() {
    const MenuEditorState& editor = MenuEditor();
    Image1->ShowPicture();
    // The help lies exactly over the picture.
    Memo1->setGeometry(Image1->geometry());
    for (MenuLabelView* label : labels_) {
        label->ShowLabel();
        label->raise();
    }
    Memo1->raise();
    edithighLight->SetColour(editor.highlightBox);
    EditSelect->SetColour(editor.selectBox);
}

void TfrmKvMenu::LabelClick(int index) {
    MenuEditorState& editor = MenuEditor();
    if (editor.dragCount >= 2) return;  // the end of a drag
    editor.doubleClickSeen = false;
    // A double click within the wait opens the font dialog only.
    QTimer::singleShot(ClickWaitMs, this, [this, index] {
        // A double click meanwhile, or the window closed meanwhile: no prompt.
        if (MenuEditor().doubleClickSeen || !isVisible()) return;
        MenuLabel& label = ItemLabel(index);
        label.SetCaption(MenuDialogs().inputText(this, "Kivo Menu editor", "Enter new Title", label.caption()));
        // A longer caption must not run off the menu (nor off the disc).
        FitCaptionsInPicture();
        ShowEditorState();
    });
}

void TfrmKvMenu::LabelDblClick(int index) {
    MenuEditor().doubleClickSeen = true;
    TKvFont font = ItemLabel(index).font();
    if (!MenuDialogs().pickFont(this, font)) return;
    if (index == 0) {
        ItemLabel(0).SetFont(font);
    } else {
        // The items always share one font, hidden ones too.
        for (int k = 1; k <= MenuItemCount; ++k) ItemLabel(k).SetFont(font);
    }
    FitCaptionsInPicture();
    ShowEditorState();
}

void TfrmKvMenu::LabelMouseMove(int index, bool leftButton, bool ctrl, int x, int y) {
    // The kivo:: prefix selects the free function; without it the name would resolve to this
    // member. The window is refreshed only when that function returns true.
    if (kivo::LabelMouseMove(index, leftButton, ctrl, x, y)) ShowEditorState();
}

void TfrmKvMenu::Image1DblClick() {
    const std::string file = MenuDialogs().pickPicture(this, ProgramFolder());
    if (file.empty()) return;
    const auto dot = file.rfind('.');
    // The extension is compared in any letter case, so "back.bmp" and "BACK.BMP" both pass. A name
    // without a dot or with another extension is dropped without a message.
    if (dot == std::string::npos || UpperCase(file.substr(dot)) != ".BMP") return;
    try {
        LoadBackground(MenuEditor().picture, file);
    } catch (const MenuPictureError& e) {
        Window().ShowMessage(MsgType::Error, e.what(), MsgButtons::Ok);
        return;
    }
    // The name is recorded only once the picture has loaded; after an error the previous name
    // stays.
    MenuEditor().backgroundName = file;
    ShowEditorState();
}

void TfrmKvMenu::edithighLightDblClick(ColourBox* box) {
    // The dialog starts from lastColour_, which both boxes share, so it offers the colour picked
    // last for either of them. Cancelling leaves both boxes as they are.
    if (!MenuDialogs().pickColour(this, lastColour_)) return;
    (box == edithighLight ? MenuEditor().highlightBox : MenuEditor().selectBox) = lastColour_;
    ShowEditorState();
}

void TfrmKvMenu::btnTemplateClick(int which) {
    ApplyMenuTemplate(which);
    ShowEditorState();
}

void TfrmKvMenu::SpeedButton1Click() { Memo1->setVisible(!Memo1->isVisible()); }

void TfrmKvMenu::btnClearBackgroundClick() {
    ClearBackground();
    ShowEditorState();
}

void TfrmKvMenu::btnAcceptClick() {
    // The layout is stored before accept() ends the modal loop, so it is complete when EditMenu
    // returns to its caller.
    StoreLayout();
    accept();
}

void TfrmKvMenu::btnResetClick() {
    // The fonts are reset first, so the template is applied to labels that already have their
    // reset fonts.
    ResetMenuFonts();
    ApplyMenuTemplate(mtRows22222);
    ShowEditorState();
}

void TfrmKvMenu::btnCancelClick() { reject(); }

// Null until EditMenu has built the window for the first time.
TfrmKvMenu* MenuEditorWindow() { return instance; }

void EditMenu(TKvMenu& layout) {
    // The menu is made in the run's standard (RenderMenu fits it so): the
    // editor shows it so, or rows placed below a 480-line picture would move.
    FitMenuToFormat(layout, VideoSettings().palOutput);
    SetActiveLayout(layout);
    std::string error;
    try {
        LoadMenuEditor();
    } catch (const MenuPictureError& e) {
        // The user can pick another picture or accept black.
        error = e.what();
        ClearBackground();
    }
    if (!instance) instance = new TfrmKvMenu();
    TfrmKvMenu* window = instance;
    window->setWindowTitle(QStringLiteral("KIVO Menu Editor"));
    window->Memo1->hide();
    window->ShowEditorState();
    if (!error.empty()) Window().ShowMessage(MsgType::Error, error, MsgButtons::Ok);
    window->exec();
}

}  // namespace kivo
