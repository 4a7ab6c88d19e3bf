#pragma once
// kivoMenu: the menu's three pictures: the background page with the title
// and the item captions (JPEG), and the highlight and select overlays (4-bit
// PNG) with a bar under every visible caption, whose rectangles become the
// buttons of the layout.
#include <string>

#include "menu/menu_layout.h"

class QImage;
class QPainter;

namespace kivo {

// Writes jpgPath with ".jpg", "_highlight.png" and "_select.png" in place of
// its extension and stores the button rectangles of the visible items.
// First the menu is made to match the run: the join rule of "Join Mode", and
// the run's output standard (FitMenuToFormat). Throws MenuPictureError when
// the background cannot be loaded (nothing is written then) and
// std::runtime_error ("Unable to write to " + path) when a file cannot be
// written (the files before it remain).
void RenderMenu(TKvMenu& layout, const std::string& jpgPath);

// A layout made for the other standard: isPal := pal, and the top of the
// title and of every item moves as the picture height does, with
// 4 + (top - 4) * new height / old height; the boxes keep their heights.
void FitMenuToFormat(TKvMenu& layout, bool pal);

// The captions of the visible items in the item font, in `colour`.
void DrawItemCaptions(QPainter& canvas, Colour colour, int quality);
// A 4-pixel bar as wide as each visible item's caption, 2 pixels below its
// text and grown to start and end on even rows, filled in `colour` (the
// nearest of the 16 palette colours on an indexed picture); the rectangles go
// into ActiveLayout().
void DrawButtonBars(QImage& canvas, Colour colour);
// The canvas's font with another output quality (4: antialiased, 3: not).
void SetFontQuality(QPainter& canvas, int quality);

}  // namespace kivo
