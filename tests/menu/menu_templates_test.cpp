// The editor's rules without its window: templates with the automatic item
// size, the overlap test, and dragging.
#include <gtest/gtest.h>

#include <array>

#include "menu/menu_templates.h"
#include "menu_test_helpers.h"

namespace kivo {
namespace {

using test::MenuTest;

class MenuTemplates : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadMenuEditor();
    }
    // Shows item k's label and its entry with a caption.
    void Show(int k, const std::string& caption) {
        Item(k).visible = true;
        ItemLabel(k).visible = true;
        ItemLabel(k).SetCaption(caption);
    }
};

TEST_F(MenuTemplates, PlacesOfTheFourTemplates) {
    struct Case {
        int which;
        std::array<int, 10> lefts;
        std::array<int, 10> tops;
    };
    const Case cases[] = {
        {mtRows22222,
         {112, 112, 112, 112, 112, 472, 472, 472, 472, 472},
         {256, 320, 384, 448, 512, 256, 320, 384, 448, 512}},
        {mt3331,
         {112, 352, 592, 112, 352, 592, 112, 352, 592, 352},
         {320, 320, 320, 384, 384, 384, 448, 448, 448, 512}},
        {mt442,
         {112, 292, 472, 652, 112, 292, 472, 652, 202, 562},
         {384, 384, 384, 384, 448, 448, 448, 448, 512, 512}},
        {mt55,
         {100, 256, 400, 544, 688, 100, 256, 400, 544, 688},
         {448, 448, 448, 448, 448, 512, 512, 512, 512, 512}},
    };
    for (const Case& c : cases) {
        ItemLabel(0).left = ItemLabel(0).top = 0;
        ApplyMenuTemplate(c.which);
        for (int k = 1; k <= 10; ++k) {
            EXPECT_EQ(ItemLabel(k).left, c.lefts[static_cast<std::size_t>(k - 1)]) << c.which << " item " << k;
            EXPECT_EQ(ItemLabel(k).top, c.tops[static_cast<std::size_t>(k - 1)]) << c.which << " item " << k;
        }
        // All items hidden: nothing can overlap, so the size stays 18.
        EXPECT_EQ(layout.itemFont.size, 18) << c.which;
        EXPECT_EQ(ItemLabel(1).font().size, 18);
        EXPECT_EQ(ItemLabel(0).left, 60 + (720 - ItemLabel(0).width()) / 2);
        EXPECT_EQ(ItemLabel(0).top, 75);
    }
}

TEST_F(MenuTemplates, ItemSizeShrinksUntilNothingTouches) {
    // Two long captions side by side in "22222" (columns 360 apart).
    const std::string longCaption = "The Extraordinary Adventures of Summer";
    Show(1, longCaption);
    Show(6, "Another long title");
    ASSERT_GT(112 + LabelBox(longCaption, layout.itemFont).width + 5, 472);
    ApplyMenuTemplate(mtRows22222);
    const int size = layout.itemFont.size;
    EXPECT_LT(size, 18);
    EXPECT_GE(size, 7);
    EXPECT_FALSE(AnyItemsOverlap());
    // One size more would have touched: the first size that fits was taken.
    TKvFont bigger = layout.itemFont;
    bigger.size = size + 1;
    EXPECT_GT(112 + LabelBox(longCaption, bigger).width + 5, 472);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(ItemLabel(k).font().size, size) << k;
}

TEST_F(MenuTemplates, RightColumnOf55NeedsNarrowCaptions) {
    // Item 5 starts at 688 and the allowed right edge is 728.
    Show(5, "Five");
    ApplyMenuTemplate(mt55);
    EXPECT_LE(ItemLabel(5).width(), 40);
    TKvFont bigger = layout.itemFont;
    bigger.size = layout.itemFont.size + 1;
    EXPECT_GT(LabelBox("Five", bigger).width, 40);

    // A caption that never fits ends at the smallest size, still outside.
    Show(5, "A caption far too wide");
    ApplyMenuTemplate(mt55);
    EXPECT_EQ(layout.itemFont.size, 7);
    EXPECT_TRUE(AnyItemOutside());
}

TEST_F(MenuTemplates, NtscRowsStayInsideThePicture) {
    InitMenuLayout(layout, false);
    LoadMenuEditor();
    for (int k = 1; k <= 10; ++k) Show(k, "Movie " + std::to_string(k));
    for (int which = 1; which <= MenuTemplateCount; ++which) {
        ApplyMenuTemplate(which);
        EXPECT_FALSE(AnyItemOutside()) << MenuTemplateCaption(which);
        EXPECT_FALSE(AnyItemsOverlap()) << MenuTemplateCaption(which);
        EXPECT_EQ(ItemLabel(0).top, 63);
    }
}

TEST_F(MenuTemplates, LabelsWithinFivePixelsOverlap) {
    MenuLabel a, b;
    a.SetFont(layout.itemFont);
    b.SetFont(layout.itemFont);
    a.SetCaption("Movie 1");
    b.SetCaption("Movie 2");
    a.left = 100;
    a.top = 100;
    b.top = 100;
    b.left = 100 + a.width() + 5;
    EXPECT_TRUE(LabelsOverlap(a, b));
    EXPECT_TRUE(LabelsOverlap(b, a));
    b.left += 1;
    EXPECT_FALSE(LabelsOverlap(a, b));
    // Apart across but in one column: only both together count.
    b.left = 100;
    b.top = 100 + a.height() + 6;
    EXPECT_TRUE(ColumnsOverlap(a, b));
    EXPECT_FALSE(RowsOverlap(a, b));
    EXPECT_FALSE(LabelsOverlap(a, b));
}

TEST_F(MenuTemplates, DraggingMovesOneLabelOrWithCtrlAllVisibleItems) {
    Show(1, "One");
    Show(2, "Two");
    const int titleLeft = ItemLabel(0).left;
    // A plain drag of item 1 by (10, -20).
    EXPECT_FALSE(LabelMouseMove(1, true, false, 5, 5));
    EXPECT_TRUE(LabelMouseMove(1, true, false, 15, -15));
    EXPECT_EQ(ItemLabel(1).left, 122);
    EXPECT_EQ(ItemLabel(1).top, 236);
    EXPECT_EQ(ItemLabel(2).left, 112);
    EXPECT_EQ(MenuEditor().dragCount, 2);
    // A move without the button ends the drag.
    LabelMouseMove(1, false, false, 0, 0);
    EXPECT_EQ(MenuEditor().dragCount, 0);

    // Ctrl with an item: every visible item, never the title or a hidden item.
    LabelMouseMove(2, true, true, 0, 0);
    EXPECT_TRUE(LabelMouseMove(2, true, true, 3, 4));
    EXPECT_EQ(ItemLabel(1).left, 125);
    EXPECT_EQ(ItemLabel(2).left, 115);
    EXPECT_EQ(ItemLabel(3).left, 112);
    EXPECT_EQ(ItemLabel(0).left, titleLeft);
    LabelMouseMove(2, false, true, 0, 0);

    // Ctrl with the title: the title and every visible item.
    LabelMouseMove(0, true, true, 0, 0);
    EXPECT_TRUE(LabelMouseMove(0, true, true, -5, 0));
    EXPECT_EQ(ItemLabel(0).left, titleLeft - 5);
    EXPECT_EQ(ItemLabel(1).left, 120);
    EXPECT_EQ(ItemLabel(3).left, 112);
}

TEST_F(MenuTemplates, DragThatWouldLeaveThePictureMovesNothing) {
    Show(1, "One");
    Show(2, "Two");
    ItemLabel(2).left = 60;  // touching the left edge
    LabelMouseMove(1, true, true, 10, 10);
    EXPECT_FALSE(LabelMouseMove(1, true, true, 9, 10));
    EXPECT_EQ(ItemLabel(1).left, 112);
    EXPECT_EQ(ItemLabel(2).left, 60);
    // The other way is free.
    EXPECT_TRUE(LabelMouseMove(1, true, true, 11, 10));
    EXPECT_EQ(ItemLabel(2).left, 61);
    LabelMouseMove(1, false, false, 0, 0);

    // Alone, a label may reach the picture's edges exactly but not pass them.
    MenuLabel& one = ItemLabel(1);
    LabelMouseMove(1, true, false, 0, 0);
    const int toBottom = 4 + 576 - one.height() - one.top;
    EXPECT_TRUE(LabelMouseMove(1, true, false, 0, toBottom));
    EXPECT_EQ(one.top + one.height(), 580);
    LabelMouseMove(1, false, false, 0, 0);
    LabelMouseMove(1, true, false, 0, 0);
    EXPECT_FALSE(LabelMouseMove(1, true, false, 0, 1));
}

TEST_F(MenuTemplates, CaptionsThatWouldRunOffThePictureMoveIn) {
    const std::string longer = "A much longer title typed in the editor";
    const int width = LabelBox(longer, layout.itemFont).width;
    struct Case {
        const char* what;
        int item;  // 0 the title
        int left;
        std::string caption;
        int fitted;  // the left it ends at
    };
    const Case cases[] = {
        {"item past the right edge", 6, 472, longer, 780 - width},
        {"item ending on the right edge", 6, 780 - width, longer, 780 - width},
        {"item left of the picture", 2, 20, "Two", 60},
        {"item inside", 3, 300, longer, 300},
        {"title past the right edge: centred", 0, 500, "Our Holidays of 2026",
         60 + (720 - LabelBox("Our Holidays of 2026", layout.titleFont).width) / 2},
        {"title inside keeps its place", 0, 100, "Our Holidays of 2026", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKvMenuItem& entry = c.item == 0 ? layout.title : Item(c.item);
        entry.visible = true;
        entry.caption = c.caption;
        entry.left = c.left;
        LoadMenuEditor();
        EXPECT_EQ(ItemLabel(c.item).left, c.fitted);
        EXPECT_EQ(ItemLabel(c.item).top, entry.top);
        // Moving is enough: the font stays.
        EXPECT_EQ(ItemLabel(c.item).font().size, c.item == 0 ? 24 : 18);
        entry.visible = c.item == 0;
    }
    // A hidden item is not drawn and stays where it is.
    Item(4).caption = longer;
    Item(4).left = 700;
    LoadMenuEditor();
    EXPECT_EQ(ItemLabel(4).left, 700);
}

TEST_F(MenuTemplates, CaptionWiderThanThePictureGetsTheLargestSizeThatFits) {
    // The title has its own font.
    layout.title.caption = "Our Summer Holidays in the Mountains and at the Seaside, 2026";
    ASSERT_GT(LabelBox(layout.title.caption, layout.titleFont).width, 720);
    LoadMenuEditor();
    const MenuLabel& title = ItemLabel(0);
    EXPECT_LE(title.width(), 720);
    EXPECT_GE(title.left, 60);
    EXPECT_LE(title.left + title.width(), 780);
    TKvFont bigger = title.font();
    ++bigger.size;
    EXPECT_GT(LabelBox(title.caption(), bigger).width, 720);
    EXPECT_EQ(ItemLabel(1).font().size, 18);  // the items keep theirs

    // The items share one: a caption too wide shrinks them all, hidden ones too.
    const std::string wide = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    Item(1).visible = Item(2).visible = true;
    Item(2).caption = wide;
    LoadMenuEditor();
    const std::int32_t size = ItemLabel(2).font().size;
    EXPECT_LT(size, 18);
    EXPECT_LE(ItemLabel(2).width(), 720);
    EXPECT_EQ(ItemLabel(2).left, 60 + 720 - ItemLabel(2).width());
    TKvFont one = ItemLabel(2).font();
    ++one.size;
    EXPECT_GT(LabelBox(wide, one).width, 720);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(ItemLabel(k).font().size, size) << k;
    // What the labels show reaches the layout only through the editor's "Accept".
    EXPECT_EQ(layout.itemFont.size, 18);

    // A size from a hand-made settings file shrinks as well, at once.
    layout.titleFont.size = 2000000000;
    layout.title.caption = "KIVO";
    LoadMenuEditor();
    EXPECT_LE(ItemLabel(0).width(), 720);
    EXPECT_GT(ItemLabel(0).font().size, 24);
}

}  // namespace
}  // namespace kivo
