#pragma once
// kivoMenu: what the editor does to its labels without a window: the four
// position templates with the automatic item size, the overlap and outside
// tests behind it, and the drag rule. All of it works on MenuEditor() and
// reads the items' visibility from ActiveLayout().
#include <string>

#include "menu/menu_labels.h"

namespace kivo {

// The four templates by their captions.
enum MenuTemplate : int { mtRows22222 = 1, mt3331 = 2, mt442 = 3, mt55 = 4 };
inline constexpr int MenuTemplateCount = 4;
const char* MenuTemplateCaption(int which);

// Sets the left and top of all ten item labels, visible or not, centres the
// title at top 75, then AutoSizeItems and FitCaptionsInPicture. On a 720 x 480
// picture every template top t becomes 4 + (t - 4) * 480 / 576, so the rows
// stay inside the picture.
void ApplyMenuTemplate(int which);
// A template top for the current picture height.
int TemplateTop(int top);

// Keeps every caption that is drawn whole on the picture: a label that runs
// past the picture's left or right edge moves in (the title, which the
// templates centre, is centred), and a caption wider than the picture gets
// the largest font size at which it fits: the title its own, the items their
// shared font. Only the title and the visible items take part.
void FitCaptionsInPicture();

// Item font sizes 18 down to 7, written into ActiveLayout() and every item
// label at each step, until no two visible items overlap and none is outside.
void AutoSizeItems();
bool AnyItemsOverlap();
bool AnyItemOutside();
// Boxes that overlap or lie at most 5 pixels apart, both across and down.
bool LabelsOverlap(const MenuLabel& a, const MenuLabel& b);
bool RowsOverlap(const MenuLabel& a, const MenuLabel& b);
bool ColumnsOverlap(const MenuLabel& a, const MenuLabel& b);

// A mouse move over label `index` (0 the title); x, y relative to its top-left
// corner. Without the left button it ends a drag. With it, the dragged label
// (with ctrl: every visible item, and the title when the title is dragged)
// follows the mouse, all or none: a label may not leave the picture. Returns
// whether anything moved.
bool LabelMouseMove(int index, bool leftButton, bool ctrl, int x, int y);

}  // namespace kivo
