#pragma once
// kivoMenu: the layout record of the one-page DVD menu (`TKvMenu`): the title,
// one caption and button per movie list position, the fonts, the two button
// colours, the background and the standard. Plain data, part of the program
// state (jobs/program_state.h); the menu module (menu/menu_layout.h) gives its
// defaults and edits and renders it.
//
// Label positions are editor coordinates: the picture's top-left pixel lies
// at (60, 4). Only the button rectangles (x0..y1) are picture pixels.
#include <array>
#include <cstdint>
#include <string>

#include "jobs/movie_list.h"
#include "jobs/settings_records.h"

namespace kivo {

// Bits of TKvFont::style.
enum TKvFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TKvFont {
    std::string name;
    Colour color = 0;
    std::int32_t size = 0;   // points
    std::uint8_t style = 0;  // TKvFontStyle bits
};

struct TKvMenuItem {
    bool visible = false;
    std::string caption;
    // The label's box in editor coordinates, as last stored from the editor.
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The button rectangle in picture pixels as the renderer last drew it; x1, y1 exclusive.
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline constexpr int MenuItemCount = MaxMovies;

// A stored label position may lie off the picture, but not beyond this many
// pixels either way: the load keeps it within, so that the menu's rectangle
// arithmetic, done in ints, can never overflow.
inline constexpr std::int32_t MenuPositionLimit = 100000;

struct TKvMenu {
    TKvMenuItem title;  // always drawn; its button fields are never used
    // Item k (1..10) belongs to movie list position k; items[0] is never used.
    std::array<TKvMenuItem, MenuItemCount + 1> items;
    TKvFont titleFont;
    TKvFont itemFont;  // shared by all ten items
    Colour highlightColor = 0;
    Colour selectColor = 0;
    std::string background;  // full path of the background picture; empty: black
    bool isPal = false;      // 720 x 576 when true, 720 x 480 when false
};

inline constexpr std::size_t MaxBackgroundLength = 255;

// The layout the main window owns for the program's lifetime.
TKvMenu& MenuLayout();

}  // namespace kivo
