// The layout record: defaults, the copy into the editor's labels and back,
// the join rule, and how the items follow the movie list.
#include <gtest/gtest.h>

#include "menu/menu_labels.h"
#include "menu/menu_layout.h"
#include "menu_test_helpers.h"

namespace kivo {
namespace {

using test::MenuTest;

TEST_F(MenuTest, FreshLayoutHasTheDefaults) {
    EXPECT_TRUE(layout.title.visible);
    EXPECT_EQ(layout.title.caption, "KIVO Menu");
    // Items count from 1 to MenuItemCount. All ten have a caption from the start, even though they
    // stay hidden until a movie claims them.
    for (int k = 1; k <= MenuItemCount; ++k) {
        EXPECT_FALSE(Item(k).visible) << k;
        EXPECT_EQ(Item(k).caption, "Movie " + std::to_string(k));
    }
    // Colours keep red in the low byte, so 0x0000FF is red and 0x00FFFF is yellow.
    EXPECT_EQ(layout.highlightColor, 0x0000FFu);
    EXPECT_EQ(layout.selectColor, 0x00FFFFu);
    EXPECT_EQ(layout.titleFont.name, "Arial");
    EXPECT_EQ(layout.titleFont.size, 24);
    EXPECT_EQ(layout.titleFont.color, 0xFFFFFFu);
    EXPECT_EQ(layout.titleFont.style, 0);
    EXPECT_EQ(layout.itemFont.name, "Arial");
    EXPECT_EQ(layout.itemFont.size, 18);
    EXPECT_EQ(layout.itemFont.color, 0xFFFFFFu);
    EXPECT_TRUE(layout.background.empty());
    EXPECT_TRUE(layout.isPal);

    // "22222": two columns of five rows, the title centred at top 75.
    const int tops[] = {256, 320, 384, 448, 512};
    // Numbering runs down the left column and then down the right one: item 8 is row 2 of the
    // right column, at left 472, top 384.
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Item(1 + row).left, 112);
        EXPECT_EQ(Item(6 + row).left, 472);
        EXPECT_EQ(Item(1 + row).top, tops[row]);
        EXPECT_EQ(Item(6 + row).top, tops[row]);
    }
    const LabelSize title = LabelBox("KIVO Menu", layout.titleFont);
    // Editor coordinates start 60 pixels left of the picture, so centring happens within its 720
    // columns and 60 is added. A title 165 wide gets 60 + 555 / 2 = 337, the half pixel dropped.
    EXPECT_EQ(layout.title.left, 60 + (720 - title.width) / 2);
    EXPECT_EQ(layout.title.top, 75);
    EXPECT_EQ(layout.title.right, layout.title.left + title.width);
    EXPECT_EQ(layout.title.bottom, 75 + title.height);
    const LabelSize item10 = LabelBox("Movie 10", layout.itemFont);
    EXPECT_EQ(Item(10).right, 472 + item10.width);
    EXPECT_EQ(Item(10).bottom, 512 + item10.height);
    // The renderer's rectangles are not the layout's to reset.
    EXPECT_EQ(Item(1).x0, 0);
    EXPECT_EQ(Item(1).y1, 0);
}

TEST_F(MenuTest, PictureHeightFollowsTheStandard) {
    InitMenuLayout(layout, false);
    EXPECT_FALSE(layout.isPal);
    EXPECT_EQ(MenuEditor().picture.height, 480);
    EXPECT_EQ(MenuEditor().picture.bitmap.size(), QSize(720, 480));
    // The template rows are squeezed into 480 lines, the title's top too.
    EXPECT_EQ(layout.title.top, 63);
    // Only the distance below the picture's top edge at 4 is scaled, rounding down: 256 becomes 4
    // + 252 * 480 / 576 = 214, and the title's 75 becomes 4 + 59 = 63.
    const int tops[] = {214, 267, 320, 374, 427};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(Item(1 + row).top, tops[row]) << row;
    // The picture's lower edge in editor coordinates is 4 + 480 = 484, and the lowest row must end
    // above or on it.
    EXPECT_LE(Item(5).bottom, 4 + 480);

    // Going back to PAL starts from the template again. Scaling the squeezed 427 up would give 4 +
    // 423 * 576 / 480 = 511 instead of 512, so repeated switches don't let the rows drift.
    InitMenuLayout(layout, true);
    EXPECT_EQ(MenuEditor().picture.bitmap.size(), QSize(720, 576));
    EXPECT_EQ(Item(5).top, 512);
}

// Changes one field of each kind, then initialises with the same standard, so the reset can't
// depend on the standard having changed.
TEST_F(MenuTest, ReinitialisingResetsEverything) {
    ListMovies(1);
    layout.title.caption = "My films";
    layout.titleFont.size = 40;
    layout.itemFont.name = "Courier";
    layout.highlightColor = 0x00FF00;
    layout.background = "/pictures/back.bmp";
    Item(1).left = 300;
    InitMenuLayout(layout, true);
    EXPECT_EQ(layout.title.caption, "KIVO Menu");
    EXPECT_EQ(layout.titleFont.size, 24);
    EXPECT_EQ(layout.itemFont.name, "Arial");
    EXPECT_EQ(layout.highlightColor, 0x0000FFu);
    EXPECT_TRUE(layout.background.empty());
    // The item that ListMovies(1) had shown is hidden again and loses its movie caption, so a
    // caller has to show its items anew after initialising.
    EXPECT_FALSE(Item(1).visible);
    EXPECT_EQ(Item(1).caption, "Movie 1");
    EXPECT_EQ(Item(1).left, 112);
}

TEST_F(MenuTest, JoinVisibility) {
    struct Case {
        int movies;
        bool join;
        std::array<bool, 6> visible;  // items 1..6 afterwards
    };
    // Item 1 and the items above the count are never touched; item 6 was made
    // visible by hand to show that.
    const Case cases[] = {
        {0, true, {true, false, false, false, false, true}},
        {1, true, {true, false, false, false, false, true}},
        {4, true, {true, false, false, false, false, true}},
        {4, false, {true, true, true, true, false, true}},
    };
    // With four movies, join hides items 2 to 4 and join off shows them. With none or one there is
    // nothing between item 2 and the count, so nothing changes.
    for (const Case& c : cases) {
        // The framework runs SetUp() once per test, so it is repeated by hand to keep one case's
        // visibility out of the next.
        SetUp();
        ListMovies(c.movies);
        // Set after ListMovies(), because with no movies item 1 would otherwise still be hidden
        // and the expected row would not hold.
        Item(1).visible = true;
        Item(6).visible = true;
        SetJoinVisibility(layout, c.join);
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(Item(k).visible, c.visible[static_cast<std::size_t>(k - 1)])
                << c.movies << " movies, join " << c.join << ", item " << k;
    }
    // Join off after join on shows them again.
    SetUp();
    ListMovies(4);
    SetJoinVisibility(layout, true);
    SetJoinVisibility(layout, false);
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(Item(k).visible) << k;
}

TEST_F(MenuTest, StoreLayoutKeepsVisibilityAndTakesEveryCaption) {
    ListMovies(2);
    // The labels must be loaded before they are edited, since loading overwrites them with the
    // layout's values.
    LoadMenuEditor();
    ItemLabel(1).SetCaption("First");
    ItemLabel(7).SetCaption("Hidden one");
    ItemLabel(7).visible = true;  // a label's own visibility is not what is stored
    ItemLabel(2).left = 200;
    // Label 0 is the title; labels 1 to 10 are the items.
    ItemLabel(0).SetCaption("");
    StoreLayout();
    EXPECT_EQ(Item(1).caption, "First");
    EXPECT_EQ(Item(7).caption, "Hidden one");
    EXPECT_FALSE(Item(7).visible);
    EXPECT_TRUE(Item(2).visible);
    EXPECT_EQ(Item(2).left, 200);
    // Only left was moved. The stored right edge follows from it and the caption's box, so the
    // label keeps its width.
    EXPECT_EQ(Item(2).right, 200 + LabelBox("movie2", layout.itemFont).width);
    // An empty caption does not hide the title: visibility and text are stored separately.
    EXPECT_TRUE(layout.title.visible);
    EXPECT_EQ(layout.title.caption, "");
}

TEST_F(MenuTest, BackgroundNameIsStoredCutTo255) {
    LoadMenuEditor();
    // The name is 1 + 300 + 4 = 305 characters long, so the cut drops the last 46 b's and the
    // extension.
    MenuEditor().backgroundName = "/" + std::string(300, 'b') + ".bmp";
    StoreLayout();
    EXPECT_EQ(layout.background.size(), 255u);
    EXPECT_EQ(layout.background, MenuEditor().backgroundName.substr(0, 255));
}

TEST_F(MenuTest, LoadingTheEditorReplacesUnstoredEdits) {
    ListMovies(1);
    layout.itemFont.color = 0x00FF00;
    layout.highlightColor = 0x123456;
    LoadMenuEditor();
    ItemLabel(1).SetCaption("changed");
    ItemLabel(1).left = 400;
    MenuEditor().dragCount = 3;
    // No StoreLayout() came in between, so this second load discards the label edits and sets the
    // drag count back to 0.
    LoadMenuEditor();
    EXPECT_EQ(ItemLabel(1).caption(), "movie1");
    EXPECT_EQ(ItemLabel(1).left, 112);
    // Item 4 is hidden, yet its label takes the shared item font too.
    EXPECT_EQ(ItemLabel(4).font().color, 0x00FF00u);
    EXPECT_EQ(MenuEditor().highlightBox, 0x123456u);
    EXPECT_EQ(MenuEditor().dragCount, 0);
    // Every label takes exactly the box of its caption.
    EXPECT_EQ(ItemLabel(1).width(), LabelBox("movie1", layout.itemFont).width);
}

TEST_F(MenuTest, ItemsFollowTheMovieList) {
    // The caption is the file name without its folder and without its last extension only, so the
    // inner ".final" stays. A name without a dot is taken whole.
    ShowMenuItem(layout, 1, "/films/Holiday 2023.final.avi");
    ShowMenuItem(layout, 2, "/films/noext");
    ShowMenuItem(layout, 3, "/films/third.mpg");
    EXPECT_TRUE(Item(1).visible);
    EXPECT_EQ(Item(1).caption, "Holiday 2023.final");
    EXPECT_EQ(Item(2).caption, "noext");
    // Marks the second slot, to show below that a position belongs to the slot and not to the
    // movie shown in it.
    Item(2).left = 250;

    // The second of three goes: captions move up, positions stay, the last hides.
    CloseUpMenuItems(layout, 2, 3);
    EXPECT_EQ(Item(1).caption, "Holiday 2023.final");
    EXPECT_EQ(Item(2).caption, "third");
    EXPECT_EQ(Item(2).left, 250);
    EXPECT_TRUE(Item(2).visible);
    EXPECT_FALSE(Item(3).visible);

    // Only the texts change places; item 2 still stands at 250 afterwards.
    SwapMenuCaptions(layout, 1, 2);
    EXPECT_EQ(Item(1).caption, "third");
    EXPECT_EQ(Item(2).caption, "Holiday 2023.final");
    EXPECT_EQ(Item(2).left, 250);

    // Positions outside 1..10 change nothing.
    ShowMenuItem(layout, 11, "/films/x.avi");
    CloseUpMenuItems(layout, 0, 3);
    SwapMenuCaptions(layout, 1, 11);
    // One check covers both calls: closing up from 0 would have pulled "Holiday 2023.final" into
    // item 1, and a swap with 11 would have replaced its caption.
    EXPECT_EQ(Item(1).caption, "third");
}

}  // namespace
}  // namespace kivo
