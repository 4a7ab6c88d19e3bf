#pragma once
// kivoMenu: the contents of the menu editor without its window: the picture
// area, the title and item labels, the two colour boxes, the remembered
// background name and the drag state. The editor window shows exactly this,
// and the renderer draws from it, so both agree on every label's box.
#include <array>
#include <stdexcept>
#include <string>

#include <QFont>
#include <QImage>

#include "menu/menu_layout.h"

class QColor;

namespace kivo {

// The picture area in editor coordinates.
inline constexpr int PictureLeft = 60;
inline constexpr int PictureTop = 4;
inline constexpr int PictureWidth = 720;
inline constexpr int PalPictureHeight = 576;
inline constexpr int NtscPictureHeight = 480;
inline int PictureHeight(bool isPal) { return isPal ? PalPictureHeight : NtscPictureHeight; }

// A picture that cannot be loaded as a background.
class MenuPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The font a label and the renderer use for `font`: its size in points taken
// as pixels at 96 dots per inch, antialiased, unhinted, so a label measures
// the same on every screen and in every picture.
QFont LabelQFont(const TKvFont& font);
// The system's colours (red in the low byte) as Qt's and back.
QColor LabelQColor(Colour colour);
Colour ColourOfQColor(const QColor& colour);

struct LabelSize {
    int width = 0;
    int height = 0;
};
// The box a label takes for `caption` in `font`: the caption's advance width
// and the font's line height. An empty caption keeps the width of a blank,
// so its label can still be clicked and renamed.
LabelSize LabelBox(const std::string& caption, const TKvFont& font);
// The caption's own text width and height, as the renderer measures a button
// bar (0 wide for an empty caption).
LabelSize TextBox(const std::string& caption, const TKvFont& font);

// A label that sizes itself to its caption in its font.
class MenuLabel {
public:
    int left = 0;
    int top = 0;
    bool visible = false;

    const std::string& caption() const { return caption_; }
    const TKvFont& font() const { return font_; }
    int width() const { return size_.width; }
    int height() const { return size_.height; }
    void SetCaption(const std::string& caption);
    void SetFont(const TKvFont& font);
    void SetFontSize(std::int32_t size);

private:
    void Resize();
    std::string caption_;
    TKvFont font_;
    LabelSize size_;
};

struct MenuPictureArea {
    int left = PictureLeft;
    int top = PictureTop;
    int width = PictureWidth;
    int height = PalPictureHeight;
    QImage bitmap;  // width x height, RGB
};

struct MenuPoint {
    int x = 0;
    int y = 0;
};

struct MenuEditorState {
    MenuPictureArea picture;                       // Image1
    std::array<MenuLabel, MenuItemCount + 1> labels;  // ItemLabel: 0 the title, 1..10 the items
    std::string backgroundName;                    // the picture shown; "" when black
    Colour highlightBox = DefaultHighlightColor;   // edithighLight
    Colour selectBox = DefaultSelectColor;         // EditSelect
    int dragCount = 0;                             // moves with the left button held
    MenuPoint dragOrigin;                          // mouse inside the dragged label at a drag's start
    bool doubleClickSeen = false;
};

// The one editor (shown only inside EditMenu; the renderer uses it hidden).
MenuEditorState& MenuEditor();

// 0 gives the title label, 1..10 the item labels.
MenuLabel& ItemLabel(int index);

// One entry into one label (right, bottom and the button are not read).
void LoadLabel(MenuLabel& label, const TKvMenuItem& item, const TKvFont& font);
// One label back into one entry.
void StoreLabel(TKvMenuItem& item, TKvFont& font, const MenuLabel& label, bool visible);

// The picture area's size for the standard; the bitmap keeps its top-left
// part, cut or extended with white.
void SetPictureHeight(MenuPictureArea& picture, int height);
// Loads `fileName` into the picture area, keeping its top-left corner: a larger
// picture is cut at the right and bottom, a smaller one extended with white.
// Throws MenuPictureError (picture and name unchanged) when it cannot be read.
void LoadBackground(MenuPictureArea& picture, const std::string& fileName);
// The whole picture black and the remembered background name empty.
void ClearBackground();

}  // namespace kivo
