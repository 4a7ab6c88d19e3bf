#include "menu/menu_templates.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kivo {

namespace {

constexpr int TitleTemplateTop = 75;
constexpr int LargestItemSize = 18;
constexpr int SmallestItemSize = 7;
// The right edge keeps this margin free; the other edges have none.
constexpr int RightMargin = 52;
// Labels at most this far apart still count as touching.
constexpr int OverlapGap = 5;

struct Place {
    int left;
    int top;
};

// Item lefts and tops (PAL tops) of each template, items 1..10.
std::array<Place, MenuItemCount> TemplatePlaces(int which, const MenuPictureArea& p) {
    const int l = p.left, w = p.width;
    std::array<Place, MenuItemCount> at{};
    auto set = [&at](int item, int left, int top) { at[static_cast<std::size_t>(item - 1)] = {left, top}; };
    switch (which) {
    case mt3331: {
        // With left 0 and width 720 the columns start at 52, 292 and 532.
        const int c1 = l + 52, c2 = l + w / 3 + 52, c3 = l + (2 * w) / 3 + 52;
        // Items run across the rows, so row 1 puts items 4, 5 and 6 at top 384. Item 10 is left
        // over and goes alone into the middle column.
        for (int row = 0; row < 3; ++row) {
            set(1 + 3 * row, c1, 320 + 64 * row);
            set(2 + 3 * row, c2, 320 + 64 * row);
            set(3 + 3 * row, c3, 320 + 64 * row);
        }
        set(10, c2, 512);
        break;
    }
    case mt442: {
        // Items 9 and 10 take the midpoints of lefts stored by this loop, so they must be set
        // after it. With left 0 and width 720 the columns are 52, 232, 412 and 592, which puts
        // item 9 at 142 and item 10 at 502.
        for (int j = 0; j < 4; ++j) {
            const int column = l + (j * w) / 4 + 52;
            set(1 + j, column, 384);
            set(5 + j, column, 448);
        }
        set(9, (at[4].left + at[5].left) / 2, 512);
        set(10, (at[6].left + at[7].left) / 2, 512);
        break;
    }
    case mt55: {
        set(1, l + 40, 448);
        set(6, l + 40, 512);
        // Starts at 1 because the first column has its own smaller inset of 40. With left 0 and
        // width 720 the lefts are 40, 196, 340, 484 and 628.
        for (int j = 1; j <= 4; ++j) {
            const int column = l + (j * w) / 5 + 52;
            set(1 + j, column, 448);
            set(6 + j, column, 512);
        }
        break;
    }
    default:  // "22222"
        for (int row = 0; row < 5; ++row) {
            set(1 + row, l + 52, 256 + 64 * row);
            set(6 + row, l + w / 2 + 52, 256 + 64 * row);
        }
        break;
    }
    return at;
}

// The layout's items are indexed by k itself, while the template places are indexed by k - 1.
bool ItemVisible(int k) { return ActiveLayout().items[static_cast<std::size_t>(k)].visible; }

bool SpansOverlap(int aStart, int aLength, int bStart, int bLength) {
    // Whichever span starts first must end more than the gap before the other one starts. A span
    // from 100 with length 20 still touches one starting at 125, but not one at 126.
    return (bStart >= aStart && aStart + aLength + OverlapGap >= bStart) ||
           (aStart >= bStart && bStart + bLength + OverlapGap >= aStart);
}

// The largest size from 1 up to `size` at which every label of `labels` is at
// most `width` wide (1 when none is); the labels keep the size they had.
// A halving search: a stored size may be huge, and text grows with its size.
template <typename Labels>
std::int32_t LargestSizeWithin(const Labels& labels, std::int32_t size, int width) {
    auto fits = [&labels, width](std::int32_t at) {
        for (const MenuLabel* label : labels) {
            TKvFont font = label->font();
            font.size = at;
            if (LabelBox(label->caption(), font).width > width) return false;
        }
        return true;
    };
    if (size <= 1 || fits(size)) return size;
    std::int32_t low = 1, high = size - 1;  // fits(low) is taken for granted
    while (low < high) {
        const std::int32_t mid = low + (high - low + 1) / 2;
        if (fits(mid)) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

bool FitsPicture(const MenuLabel& label, int left, int top, const MenuPictureArea& p) {
    // This test leaves out RightMargin, so a label can be dragged into the strip that
    // AnyItemOutside keeps free.
    return left >= p.left && left <= p.left + p.width - label.width() && top >= p.top &&
           top <= p.top + p.height - label.height();
}

}  // namespace

const char* MenuTemplateCaption(int which) {
    switch (which) {
    case mt3331: return "3331";
    case mt442: return "442";
    case mt55: return "55";
    default: return "22222";
    }
}

int TemplateTop(int top) {
    const MenuPictureArea& p = MenuEditor().picture;
    // The templates are laid out for 576 lines; a shorter picture squeezes
    // their rows so that none lies below it.
    if (p.height >= PalPictureHeight) return top;
    // Multiplies before dividing so the integer division loses less than one line. With picture
    // top 4 and height 480, top 512 becomes 4 + 508 * 480 / 576 = 427.
    return p.top + (top - p.top) * p.height / PalPictureHeight;
}

void ApplyMenuTemplate(int which) {
    const MenuPictureArea& p = MenuEditor().picture;
    const auto places = TemplatePlaces(which, p);
    for (int k = 1; k <= MenuItemCount; ++k) {
        MenuLabel& label = ItemLabel(k);
        label.left = places[static_cast<std::size_t>(k - 1)].left;
        label.top = TemplateTop(places[static_cast<std::size_t>(k - 1)].top);
    }
    MenuLabel& title = ItemLabel(0);
    title.left = p.left + (p.width - title.width()) / 2;
    title.top = TemplateTop(TitleTemplateTop);
    AutoSizeItems();
    FitCaptionsInPicture();
}

void FitCaptionsInPicture() {
    const MenuPictureArea& p = MenuEditor().picture;
    MenuLabel& title = ItemLabel(0);
    if (title.width() > p.width) title.SetFontSize(LargestSizeWithin(std::array{&title}, title.font().size, p.width));
    if (title.left < p.left || title.left + title.width() > p.left + p.width)
        title.left = p.left + (p.width - title.width()) / 2;

    std::vector<const MenuLabel*> shown;
    for (int k = 1; k <= MenuItemCount; ++k)
        if (ItemVisible(k)) shown.push_back(&ItemLabel(k));
    const std::int32_t size = ItemLabel(1).font().size;
    const std::int32_t fitting = LargestSizeWithin(shown, size, p.width);
    // The items share one font, hidden ones too.
    if (fitting < size)
        for (int k = 1; k <= MenuItemCount; ++k) ItemLabel(k).SetFontSize(fitting);
    for (int k = 1; k <= MenuItemCount; ++k) {
        if (!ItemVisible(k)) continue;
        MenuLabel& label = ItemLabel(k);
        label.left = std::clamp(label.left, p.left, std::max(p.left, p.left + p.width - label.width()));
    }
}

void AutoSizeItems() {
    // The size is lowered before the tests, so on return the labels carry size + 1. After 7 has
    // been applied the loop ends without testing, which makes 7 the result even when items still
    // collide.
    for (int size = LargestItemSize;;) {
        ActiveLayout().itemFont.size = size;
        for (int k = 1; k <= MenuItemCount; ++k) ItemLabel(k).SetFontSize(size);
        --size;
        if (size < SmallestItemSize) return;
        if (!AnyItemsOverlap() && !AnyItemOutside()) return;
    }
}

bool RowsOverlap(const MenuLabel& a, const MenuLabel& b) {
    return SpansOverlap(a.top, a.height(), b.top, b.height());
}

bool ColumnsOverlap(const MenuLabel& a, const MenuLabel& b) {
    return SpansOverlap(a.left, a.width(), b.left, b.width());
}

bool LabelsOverlap(const MenuLabel& a, const MenuLabel& b) { return RowsOverlap(a, b) && ColumnsOverlap(a, b); }

bool AnyItemsOverlap() {
    for (int i = 1; i <= MenuItemCount; ++i) {
        if (!ItemVisible(i)) continue;
        // Starting after i compares each pair once, which is enough because the overlap test is
        // symmetric.
        for (int j = i + 1; j <= MenuItemCount; ++j)
            if (ItemVisible(j) && LabelsOverlap(ItemLabel(j), ItemLabel(i))) return true;
    }
    return false;
}

bool AnyItemOutside() {
    const MenuPictureArea& p = MenuEditor().picture;
    for (int k = 1; k <= MenuItemCount; ++k) {
        if (!ItemVisible(k)) continue;
        const MenuLabel& label = ItemLabel(k);
        if (label.left < p.left || label.top < p.top || label.left + label.width() > p.left + p.width - RightMargin ||
            label.top + label.height() > p.top + p.height)
            return true;
    }
    return false;
}

// The mouse position is relative to the label, so dragOrigin stays fixed for the whole drag.
// Grabbed at x 10 and moved to 13, the label shifts by 3 and the pointer is then at 10 within it
// again.
bool LabelMouseMove(int index, bool leftButton, bool ctrl, int x, int y) {
    MenuEditorState& editor = MenuEditor();
    if (!leftButton) {
        editor.dragCount = 0;
        return false;
    }
    if (editor.dragCount == 0) editor.dragOrigin = {x, y};
    ++editor.dragCount;
    const int dx = x - editor.dragOrigin.x, dy = y - editor.dragOrigin.y;
    if (dx == 0 && dy == 0) return false;

    std::array<bool, MenuItemCount + 1> moving{};
    // Slot 0 is considered only when the title itself is dragged, so ctrl on an item leaves the
    // title where it is.
    for (int i = index == 0 ? 0 : 1; i <= MenuItemCount; ++i)
        moving[static_cast<std::size_t>(i)] = (i == index || ctrl) && (i == 0 || ItemVisible(i));
    // Checks every moving label before the first one is shifted, so a refused step leaves the
    // group's spacing intact.
    for (int i = 0; i <= MenuItemCount; ++i) {
        const MenuLabel& label = ItemLabel(i);
        if (moving[static_cast<std::size_t>(i)] && !FitsPicture(label, label.left + dx, label.top + dy, editor.picture))
            return false;
    }
    for (int i = 0; i <= MenuItemCount; ++i) {
        if (!moving[static_cast<std::size_t>(i)]) continue;
        ItemLabel(i).left += dx;
        ItemLabel(i).top += dy;
    }
    return true;
}

}  // namespace kivo
