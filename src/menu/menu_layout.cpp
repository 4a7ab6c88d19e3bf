#include "menu/menu_layout.h"

#include "foundation/text_helpers.h"
#include "platform/file_names.h"
#include "menu/menu_labels.h"
#include "menu/menu_templates.h"

namespace kivo {

namespace {

// Not owned, so a layout handed in must outlive its use here. Null until the first
// SetActiveLayout; until then ActiveLayout() falls back to MenuLayout().
TKvMenu* activeLayout = nullptr;

bool ValidItem(int k) { return k >= 1 && k <= MenuItemCount; }

}  // namespace

TKvMenu& ActiveLayout() { return activeLayout ? *activeLayout : MenuLayout(); }

void SetActiveLayout(TKvMenu& layout) { activeLayout = &layout; }

void InitMenuLayout(TKvMenu& layout, bool isPal) {
    SetActiveLayout(layout);
    layout.isPal = isPal;
    ResetMenuLayout();
}

void ResetMenuLayout() {
    TKvMenu& layout = ActiveLayout();
    MenuEditorState& editor = MenuEditor();
    SetPictureHeight(editor.picture, PictureHeight(layout.isPal));
    layout.title.visible = true;
    layout.title.caption = DefaultTitleCaption;
    for (int k = 1; k <= MenuItemCount; ++k) {
        layout.items[static_cast<std::size_t>(k)].caption = "Movie " + std::to_string(k);
        layout.items[static_cast<std::size_t>(k)].visible = false;
    }
    editor.highlightBox = DefaultHighlightColor;
    editor.selectBox = DefaultSelectColor;
    layout.highlightColor = editor.highlightBox;
    layout.selectColor = editor.selectBox;
    // Loads the labels from the layout, so the captions and visibility above have to be set by
    // now.
    ResetMenuFonts();
    ClearBackground();
    ApplyMenuTemplate(mtRows22222);
    // Brings the labels' positions and measured boxes into the layout, right and bottom included,
    // so it comes after the last change to the labels.
    StoreLayout();
}

void DefaultMenuFont(TKvFont& font) {
    font.name = "Arial";
    font.size = 18;
    font.color = 0xFFFFFF;
    font.style = 0;
}

void ResetMenuFonts() {
    TKvMenu& layout = ActiveLayout();
    DefaultMenuFont(layout.titleFont);
    DefaultMenuFont(layout.itemFont);
    layout.titleFont.size = 24;
    LoadLabel(ItemLabel(0), layout.title, layout.titleFont);
    for (int k = 1; k <= MenuItemCount; ++k)
        LoadLabel(ItemLabel(k), layout.items[static_cast<std::size_t>(k)], layout.itemFont);
}

void SetJoinVisibility(TKvMenu& layout, bool join) {
    const int count = Movies().count;
    if (count < 2) return;
    // Stops at the last menu item when the list is longer: with 12 movies and 10 items, items 2 to
    // 10 change.
    for (int k = 2; k <= count && k <= MenuItemCount; ++k) layout.items[static_cast<std::size_t>(k)].visible = !join;
}

void ShowMenuItem(TKvMenu& layout, int position, const std::string& videoPath) {
    if (!ValidItem(position)) return;
    TKvMenuItem& item = layout.items[static_cast<std::size_t>(position)];
    item.visible = true;
    item.caption = FileNameStem(videoPath);
}

// With position 2 and count 4, item 2 takes caption 3, item 3 takes caption 4, and item 4 is
// hidden but keeps its caption. The upward loop reads each caption before it is overwritten.
void CloseUpMenuItems(TKvMenu& layout, int position, int count) {
    if (!ValidItem(position) || !ValidItem(count) || position > count) return;
    for (int k = position; k < count; ++k)
        layout.items[static_cast<std::size_t>(k)].caption = layout.items[static_cast<std::size_t>(k + 1)].caption;
    layout.items[static_cast<std::size_t>(count)].visible = false;
}

void SwapMenuCaptions(TKvMenu& layout, int a, int b) {
    if (!ValidItem(a) || !ValidItem(b)) return;
    SwapStrings(layout.items[static_cast<std::size_t>(a)].caption, layout.items[static_cast<std::size_t>(b)].caption);
}

void LoadMenuEditor() {
    TKvMenu& layout = ActiveLayout();
    MenuEditorState& editor = MenuEditor();
    // The picture is always the size of the layout's standard.
    SetPictureHeight(editor.picture, PictureHeight(layout.isPal));
    LoadLabel(ItemLabel(0), layout.title, layout.titleFont);
    for (int k = 1; k <= MenuItemCount; ++k)
        LoadLabel(ItemLabel(k), layout.items[static_cast<std::size_t>(k)], layout.itemFont);
    // The editor shows what the disc will: captions whole on the picture.
    FitCaptionsInPicture();
    editor.highlightBox = layout.highlightColor;
    editor.selectBox = layout.selectColor;
    editor.dragCount = 0;
    editor.doubleClickSeen = false;
    // The picture last: when it cannot be loaded, the rest is in place and
    // the caller decides (the editor opens on black, a run fails).
    editor.backgroundName = layout.background;
    if (layout.background.empty()) {
        ClearBackground();
    } else {
        LoadBackground(editor.picture, layout.background);
    }
}

void StoreLayout() {
    TKvMenu& layout = ActiveLayout();
    const MenuEditorState& editor = MenuEditor();
    StoreLabel(layout.title, layout.titleFont, ItemLabel(0), true);
    for (int k = 1; k <= MenuItemCount; ++k) {
        TKvMenuItem& item = layout.items[static_cast<std::size_t>(k)];
        // The item's own visible flag is passed back in, so the label's flag is not stored. Each
        // pass also writes the one shared itemFont, so the last label's font is the one that
        // stays.
        StoreLabel(item, layout.itemFont, ItemLabel(k), item.visible);
    }
    layout.highlightColor = editor.highlightBox;
    layout.selectColor = editor.selectBox;
    layout.background = editor.backgroundName.substr(0, MaxBackgroundLength);
}

}  // namespace kivo
