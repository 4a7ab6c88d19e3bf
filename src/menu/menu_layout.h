#pragma once
// kivoMenu: the layout of the one-page DVD menu (title, one caption and button
// per movie, fonts, button colours, background), its defaults, how it follows
// the movie list, the join-mode rule, and the copy of the layout into the
// editor's labels and back.
//
// There is one layout for the program's lifetime (MenuLayout(), in
// jobs/menu_record.h with the record). The module works on the layout it was
// last handed (ActiveLayout()). Only the user-interface thread touches any of
// this.
#include <string>

#include "jobs/menu_record.h"

namespace kivo {

inline constexpr const char* DefaultTitleCaption = "KIVO Menu";
inline constexpr Colour DefaultHighlightColor = 0x0000FF;  // red
inline constexpr Colour DefaultSelectColor = 0x00FFFF;     // yellow

// The layout the menu module works on (the one last handed to it).
TKvMenu& ActiveLayout();
void SetActiveLayout(TKvMenu& layout);

// Sets isPal and resets the layout to its defaults. At every start-up, every
// batch-list load and when a removal empties the movie list. The editor
// window itself is made by the first EditMenu.
void InitMenuLayout(TKvMenu& layout, bool isPal);

// The defaults: fonts, captions, visibility, colours, black background,
// template "22222" with its automatic sizing, then stored into ActiveLayout().
void ResetMenuLayout();
// "Arial", 18 points, white, no style.
void DefaultMenuFont(TKvFont& font);
// Both fonts of ActiveLayout() back to the defaults (title 24 points), written
// at once, and every label loaded from the layout.
void ResetMenuFonts();

// Join mode: with two or more movies, items 2..count are hidden (join) or
// shown (no join). Item 1 and the items above the count are never touched.
void SetJoinVisibility(TKvMenu& layout, bool join);

// How the layout follows the movie list (always by list position):
// a movie added at `position` shows its item, captioned with the file name
// without folder and extension;
void ShowMenuItem(TKvMenu& layout, int position, const std::string& videoPath);
// the movie at `position` removed from a list of `count`: the captions of the
// later items move up one place and item `count` is hidden; positions and
// fonts stay with their items;
void CloseUpMenuItems(TKvMenu& layout, int position, int count);
// two movies exchanged their positions: so do their captions.
void SwapMenuCaptions(TKvMenu& layout, int a, int b);

// The whole ActiveLayout() into the editor's labels, colour boxes and picture
// (LoadBackground, or black); a caption that would run off the picture is
// fitted into it (FitCaptionsInPicture). Throws MenuPictureError when the
// background cannot be loaded; everything else is loaded by then.
void LoadMenuEditor();
// The whole editor back into ActiveLayout().
void StoreLayout();

}  // namespace kivo
