// The menu editor window under the offscreen platform: what it shows, what
// the mouse does to its labels, the dialogs it asks, and what reaches the
// layout on "Accept" but not on "Cancel".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <optional>

#include "jobs/movie_list.h"
#include "jobs/program_state.h"
#include "jobs/settings_records.h"
#include "menu/editor/menu_editor_views.h"
#include "menu/editor/menu_editor_window.h"
#include "menu/menu_labels.h"
#include "menu/menu_layout.h"
#include "menu/menu_render.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "support/listed_movie.h"
#include "support/recording_window.h"

namespace kivo {
namespace {

// Builds the event on the stack and hands it straight to widget, so it is handled before the call
// returns and Qt does no hit test of its own. button is the one that changed, buttons the ones
// down after the event; a move therefore carries NoButton while LeftButton is held.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// The release reports NoButton as held because buttons describes the state after the event. The
// event loop does not run in here, so anything a label does with a delay happens only once the
// test waits.
void Click(QWidget* widget, QPoint at = {3, 3}) {
    Mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Follows Qt's order for a double click, where the second press arrives as MouseButtonDblClick.
// The label thus sees a complete single click first, which must not lead to a caption prompt.
void DoubleClick(QWidget* widget, QPoint at = {3, 3}) {
    Mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    Mouse(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Press at (5, 5), move by (dx, dy) in `steps` moves, release: the mouse stays
// on the label as it follows.
void Drag(QWidget* widget, int dx, int dy, int steps = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint grip(5, 5);
    Mouse(widget, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton, modifiers);
    // A move at the grip itself starts the drag and gives the reference point; the label moves
    // from the next one on.
    Mouse(widget, QEvent::MouseMove, grip, Qt::NoButton, Qt::LeftButton, modifiers);
    for (int i = 1; i <= steps; ++i) {
        const QPoint before = widget->pos();
        // Positions are local to the label, which has followed the mouse, so each step is measured
        // from the grip again. The division drops remainders, so dx and dy should be multiples of
        // steps: 30 by 20 in 2 steps gives two moves of (15, 10).
        Mouse(widget, QEvent::MouseMove, grip + QPoint(dx / steps, dy / steps), Qt::NoButton, Qt::LeftButton, modifiers);
        if (widget->pos() == before) break;  // blocked: the mouse leaves the label behind
    }
    Mouse(widget, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton, modifiers);
    // A move with no button held ends the drag, so the next Drag starts from a fresh reference
    // point.
    Mouse(widget, QEvent::MouseMove, grip, Qt::NoButton, Qt::NoButton);
}

class MenuEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = MenuDialogs();
        MenuDialogs().inputText = [this](QWidget*, const std::string& title, const std::string& prompt,
                                         const std::string& preset) {
            prompts.push_back(title + "|" + prompt + "|" + preset);
            promptAfterMs = clock.elapsed();
            return answer;
        };
        MenuDialogs().pickFont = [this](QWidget*, TKvFont& font) {
            ++fontDialogs;
            if (!chosenFont) return false;
            font = *chosenFont;
            return true;
        };
        MenuDialogs().pickColour = [this](QWidget*, Colour& colour) {
            colourPresets.push_back(colour);
            colour = chosenColour;
            return true;
        };
        MenuDialogs().pickPicture = [this](QWidget*, const std::string& folder) {
            pictureFolders.push_back(folder);
            return chosenPicture;
        };
        ResetProgramState();
        VideoSettings().palOutput = true;
        InitMenuLayout(layout, true);
        for (int k = 1; k <= 2; ++k) ShowMenuItem(layout, k, "/films/film" + std::to_string(k) + ".avi");
    }
    void TearDown() override {
        MenuDialogs() = saved;
        SetActiveLayout(MenuLayout());
    }

    // Opens the editor on the layout and runs `act` inside it; the window is
    // cancelled afterwards unless `act` closed it.
    void WithEditor(const std::function<void(TfrmKvMenu&)>& act) {
        // EditMenu does not return until the window closes, so act has to be queued before the
        // call; the zero timer fires once the window's event loop runs. act can be captured by
        // reference because it outlives that call.
        QTimer::singleShot(0, [&act] {
            TfrmKvMenu* window = MenuEditorWindow();
            ASSERT_NE(window, nullptr);
            act(*window);
            // A failed ASSERT in act leaves only act, so the window is still closed here and
            // EditMenu returns instead of blocking the test run.
            if (window->isVisible()) window->reject();
        });
        EditMenu(layout);
    }
    std::string BitmapFile(const std::string& name, Qt::GlobalColor colour) {
        QImage image(720, 576, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = dir.file(name);
        // The format is named, so the content is a bitmap however the extension is spelt.
        EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        return path;
    }

    TKvMenu layout;
    MenuEditorDialogs saved;
    test::TempDir dir;
    test::RecordingWindow recorder;
    std::vector<std::string> prompts, pictureFolders;
    std::vector<Colour> colourPresets;
    std::string answer = "Answer";
    std::optional<TKvFont> chosenFont;
    Colour chosenColour = 0x00FF00;
    std::string chosenPicture;
    int fontDialogs = 0;
    QElapsedTimer clock;
    qint64 promptAfterMs = -1;
};

TEST_F(MenuEditorWindowTest, ShowsTheLayoutAsItStands) {
    layout.highlightColor = 0x00FF00;
    WithEditor([this](TfrmKvMenu& w) {
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("KIVO Menu Editor"));
        EXPECT_EQ(w.size(), QSize(787, 624));
        // Label positions count from the window, not from the picture: in the coordinates of
        // item.left and item.top the picture spans 60 to 780 across and 4 to 580 down.
        EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("Image1"))->geometry(), QRect(60, 4, 720, 576));
        EXPECT_FALSE(w.Memo1->isVisible());
        EXPECT_EQ(w.btnTemplate4->text(), QStringLiteral("55"));
        EXPECT_EQ(w.edithighLight->colour(), 0x00FF00u);
        EXPECT_EQ(w.EditSelect->colour(), 0x00FFFFu);
        // Each label lies where the layout says, exactly its caption's box.
        for (int k = 0; k <= 3; ++k) {
            // Index 0 stands for the title, which is stored apart from the items and has its own
            // font. Index 3 is a hidden item, whose box must be right as well.
            const TKvMenuItem& item = k == 0 ? layout.title : layout.items[static_cast<std::size_t>(k)];
            QWidget* label = w.LabelView(k);
            EXPECT_EQ(label->isVisible(), item.visible) << k;
            const LabelSize box = LabelBox(item.caption, k == 0 ? layout.titleFont : layout.itemFont);
            EXPECT_EQ(label->geometry(), QRect(item.left, item.top, box.width, box.height)) << k;
        }
        EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("Label2")), w.LabelView(2));
        EXPECT_EQ(w.LabelView(1)->toolTip(), QStringLiteral("Click: changes caption;\nDouble Click: Changes font;\n"
                                                            "Drag n'drop: Moves label\nCtrl + Drag: Moves ALL labels"));
    });
}

TEST_F(MenuEditorWindowTest, DragReachesTheLayoutOnlyOnAccept) {
    WithEditor([](TfrmKvMenu& w) {
        // Two moves of (15, 10) take the label from (112, 256) to (142, 276).
        Drag(w.LabelView(1), 30, 20, 2);
        EXPECT_EQ(w.LabelView(1)->pos(), QPoint(142, 276));
        w.btnCancel->click();
    });
    EXPECT_EQ(layout.items[1].left, 112);
    // The next opening starts from the layout again.
    WithEditor([](TfrmKvMenu& w) {
        EXPECT_EQ(w.LabelView(1)->pos(), QPoint(112, 256));
        Drag(w.LabelView(1), 30, 20);
        w.btnAccept->click();
    });
    EXPECT_EQ(layout.items[1].left, 142);
    EXPECT_EQ(layout.items[1].top, 276);
    // right has to follow left: the new 142 plus the width of the caption's box.
    EXPECT_EQ(layout.items[1].right, 142 + LabelBox("film1", layout.itemFont).width);
    EXPECT_EQ(layout.items[2].left, 112);
    // No click of a drag opened a prompt.
    QTest::qWait(400);
    // The prompt comes 340 ms or more after a click, so this check means something only after the
    // wait.
    EXPECT_TRUE(prompts.empty());
}

TEST_F(MenuEditorWindowTest, CtrlDragMovesEveryVisibleItemOrNothing) {
    // One pixel from the picture's left edge at 60, so a group move by -10 would put item 2 at 51.
    layout.items[2].left = 61;
    WithEditor([](TfrmKvMenu& w) {
        const int titleLeft = w.LabelView(0)->x();
        Drag(w.LabelView(1), -10, 0, 1, Qt::ControlModifier);  // item 2 would leave the picture
        EXPECT_EQ(w.LabelView(1)->x(), 112);
        EXPECT_EQ(w.LabelView(2)->x(), 61);
        Drag(w.LabelView(1), 10, 0, 1, Qt::ControlModifier);
        EXPECT_EQ(w.LabelView(1)->x(), 122);
        EXPECT_EQ(w.LabelView(2)->x(), 71);
        EXPECT_EQ(w.LabelView(3)->x(), 112);  // hidden
        EXPECT_EQ(w.LabelView(0)->x(), titleLeft);
        w.btnAccept->click();
    });
    EXPECT_EQ(layout.items[2].left, 71);
    EXPECT_EQ(layout.items[3].left, 112);
}

TEST_F(MenuEditorWindowTest, LoneClickAsksForTheCaptionAfterTheWait) {
    WithEditor([this](TfrmKvMenu& w) {
        // Started before the click, so the measured time cannot come out shorter than the real
        // delay.
        clock.start();
        Click(w.LabelView(2));
        QTest::qWait(250);
        EXPECT_TRUE(prompts.empty());
        // Polls for about 2 seconds at most, 100 times 20 ms; qWait keeps events and timers
        // running, so the prompt can come.
        for (int i = 0; i < 100 && prompts.empty(); ++i) QTest::qWait(20);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0], "Kivo Menu editor|Enter new Title|film2");
        EXPECT_GE(promptAfterMs, 340);
        // The label takes the answer and its new size at once.
        EXPECT_EQ(w.LabelView(2)->width(), LabelBox("Answer", layout.itemFont).width);
        w.btnAccept->click();
    });
    EXPECT_EQ(layout.items[2].caption, "Answer");
    EXPECT_EQ(layout.items[1].caption, "film1");
}

// The click leaves a prompt pending when the window closes at once. Accepting must drop it, and
// the 500 ms afterwards give a leftover one time to show up.
TEST_F(MenuEditorWindowTest, ClickRightBeforeClosingAsksNothing) {
    WithEditor([](TfrmKvMenu& w) {
        Click(w.LabelView(1));
        w.btnAccept->click();
    });
    QTest::qWait(500);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(layout.items[1].caption, "film1");
}

TEST_F(MenuEditorWindowTest, DoubleClickOpensTheFontDialogOnly) {
    // The values stand in the order name, colour, size, style.
    TKvFont courier{"Courier", 0x00FF00, 20, fsBold};
    chosenFont = courier;
    WithEditor([](TfrmKvMenu& w) {
        DoubleClick(w.LabelView(1));
        // Leaves time for the prompt that the first half of the double click would bring if it
        // were taken for a lone click.
        QTest::qWait(500);
        // Every item label takes it, hidden ones too; the title keeps its own.
        EXPECT_EQ(ItemLabel(7).font().name, "Courier");
        EXPECT_EQ(ItemLabel(0).font().name, "Arial");
        EXPECT_EQ(w.LabelView(1)->width(), LabelBox("film1", ItemLabel(1).font()).width);
        w.btnAccept->click();
    });
    EXPECT_EQ(fontDialogs, 1);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(layout.itemFont.name, "Courier");
    EXPECT_EQ(layout.itemFont.size, 20);
    EXPECT_EQ(layout.itemFont.style, fsBold);
    EXPECT_EQ(layout.itemFont.color, 0x00FF00u);
    EXPECT_EQ(layout.titleFont.name, "Arial");

    // A double click on label 0 changes titleFont instead, which the first round left at Arial.
    WithEditor([](TfrmKvMenu& w) {
        DoubleClick(w.LabelView(0));
        QTest::qWait(500);
        w.btnAccept->click();
    });
    EXPECT_EQ(layout.titleFont.name, "Courier");
    EXPECT_TRUE(prompts.empty());
}

TEST_F(MenuEditorWindowTest, ClickAfterTheFontDialogAsksForTheCaption) {
    // A real modal font dialog, open while the button of the double click is
    // still down: its release reaches the dialog, never the label.
    QPoint at;
    // Takes the place of the fixture's function for this test. at is captured by reference because
    // its value is known only once the window is open.
    MenuDialogs().pickFont = [this, &at](QWidget* parent, TKvFont&) {
        ++fontDialogs;
        QDialog dialog(parent);
        // Fires inside exec: the release goes out while the modal dialog blocks the editor, then
        // the dialog is cancelled. With dialog as its context the timer cannot fire after dialog
        // is gone.
        QTimer::singleShot(50, &dialog, [&dialog, &at] {
            QTest::mouseRelease(MenuEditorWindow()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            dialog.reject();
        });
        dialog.exec();
        return false;
    };
    WithEditor([this, &at](TfrmKvMenu& w) {
        at = w.LabelView(1)->geometry().topLeft() + QPoint(3, 3);
        // Sent through the window handle and not with Mouse, so that Qt picks the receiver itself;
        // a release sent straight to the label would never go astray.
        QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(400);
        EXPECT_TRUE(prompts.empty());
        // Though it missed a release, the label must take this as a fresh click and ask exactly
        // once.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        for (int i = 0; i < 100 && prompts.empty(); ++i) QTest::qWait(20);
        EXPECT_EQ(prompts.size(), 1u);
    });
    EXPECT_EQ(fontDialogs, 1);
}

TEST_F(MenuEditorWindowTest, TemplatesPlaceAllLabelsAndShrinkTheItems) {
    // Too wide at size 18, so the template has to lower the item size.
    layout.items[1].caption = "A caption far too wide for its column";
    WithEditor([](TfrmKvMenu& w) {
        // The third template has rows of 4, 4 and 2: item 1 opens the first row at (112, 384),
        // item 10 closes the last at (562, 512).
        w.btnTemplate3->click();
        EXPECT_EQ(w.LabelView(1)->pos(), QPoint(112, 384));
        EXPECT_EQ(w.LabelView(10)->pos(), QPoint(562, 512));
        EXPECT_EQ(w.LabelView(0)->y(), 75);
        w.btnCancel->click();
    });
    // The item size a template chose reaches the layout at once; positions do not.
    EXPECT_LT(layout.itemFont.size, 18);
    EXPECT_EQ(layout.items[1].top, 256);
    WithEditor([](TfrmKvMenu& w) {
        w.btnTemplate2->click();
        w.btnAccept->click();
    });
    // Item 3 is hidden, yet it is placed and accepted like the visible ones.
    EXPECT_EQ(layout.items[3].left, 592);
    EXPECT_EQ(layout.items[3].top, 320);
}

TEST_F(MenuEditorWindowTest, ResetBringsBackStoredCaptionsAndDefaultFonts) {
    layout.itemFont.name = "Courier";
    layout.items[1].left = 300;
    answer = "Renamed";
    WithEditor([this](TfrmKvMenu& w) {
        Click(w.LabelView(1));
        // The prompt must have come before Reset, or there would be no renamed caption to undo.
        for (int i = 0; i < 100 && prompts.empty(); ++i) QTest::qWait(20);
        EXPECT_EQ(ItemLabel(1).caption(), "Renamed");
        w.btnReset->click();
        EXPECT_EQ(ItemLabel(1).caption(), "film1");
        EXPECT_EQ(w.LabelView(1)->pos(), QPoint(112, 256));
        w.btnCancel->click();
    });
    EXPECT_EQ(layout.itemFont.name, "Arial");  // written by "Reset", kept by "Cancel"
    // Reset moved only the label to 112; a position reaches the layout on accept, so 300 stays.
    EXPECT_EQ(layout.items[1].left, 300);
}

TEST_F(MenuEditorWindowTest, BackgroundIsABitmapPickedFromTheProgramFolder) {
    // The mixed-case extension must still count as a bitmap.
    const std::string blue = BitmapFile("Back.BmP", Qt::blue);
    WithEditor([this, blue](TfrmKvMenu& w) {
        chosenPicture = dir.file("photo.jpg");
        // The file exists, so a missing file cannot be the reason the picture stays black.
        test::WriteFile(chosenPicture, "not looked at");
        Mouse(w.Image1, QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(MenuEditor().picture.bitmap.pixel(5, 5), qRgb(0, 0, 0));
        chosenPicture = blue;
        Mouse(w.Image1, QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(MenuEditor().picture.bitmap.pixel(5, 5), qRgb(0, 0, 255));
        // Checks what the widget paints, apart from the bitmap the editor holds.
        EXPECT_EQ(w.Image1->grab().toImage().pixel(5, 5), qRgb(0, 0, 255));
        w.btnAccept->click();
    });
    EXPECT_EQ(layout.background, blue);
    // The dialog ran for the refused file too.
    ASSERT_EQ(pictureFolders.size(), 2u);
    EXPECT_EQ(pictureFolders[0], ProgramFolder());

    WithEditor([](TfrmKvMenu& w) {
        EXPECT_EQ(MenuEditor().picture.bitmap.pixel(5, 5), qRgb(0, 0, 255));
        w.btnClearBackground->click();
        EXPECT_EQ(MenuEditor().picture.bitmap.pixel(5, 5), qRgb(0, 0, 0));
        w.btnAccept->click();
    });
    EXPECT_EQ(layout.background, "");
}

TEST_F(MenuEditorWindowTest, BackgroundThatCannotBeLoadedIsReportedAndTheEditorOpensOnBlack) {
    layout.background = dir.file("gone.bmp");
    WithEditor([this](TfrmKvMenu& w) {
        EXPECT_TRUE(w.isVisible());
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].type, MsgType::Error);
        EXPECT_NE(recorder.boxes[0].text.find("gone.bmp"), std::string::npos);
        EXPECT_EQ(MenuEditor().picture.bitmap.pixel(5, 5), qRgb(0, 0, 0));
        EXPECT_EQ(w.LabelView(1)->pos(), QPoint(112, 256));
        w.btnCancel->click();
    });
    // Cancel keeps even a path that cannot be loaded. Accept writes what the editor holds, which
    // is no picture, so the path becomes empty.
    EXPECT_EQ(layout.background, dir.file("gone.bmp"));
    WithEditor([](TfrmKvMenu& w) { w.btnAccept->click(); });
    EXPECT_EQ(layout.background, "");
}

TEST_F(MenuEditorWindowTest, ColourBoxesAndHelp) {
    WithEditor([this](TfrmKvMenu& w) {
        Mouse(w.EditSelect, QEvent::MouseButtonDblClick, {3, 3}, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(w.EditSelect->colour(), 0x00FF00u);
        chosenColour = 0xFF0000;
        Mouse(w.edithighLight, QEvent::MouseButtonDblClick, {3, 3}, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(w.edithighLight->colour(), 0xFF0000u);

        w.SpeedButton1->click();
        EXPECT_TRUE(w.Memo1->isVisible());
        EXPECT_EQ(w.Memo1->geometry(), w.Image1->geometry());
        EXPECT_TRUE(w.Memo1->toPlainText().startsWith(QStringLiteral("KIVO Menu Quick Help:\n\n= BACKGROUND:")));
        w.btnAccept->click();
    });
    // The dialog starts from the colour last chosen in it, not from the box.
    ASSERT_EQ(colourPresets.size(), 2u);
    // This is the choice made for EditSelect, met again by the dialog of edithighLight.
    EXPECT_EQ(colourPresets[1], 0x00FF00u);
    EXPECT_EQ(layout.selectColor, 0x00FF00u);
    EXPECT_EQ(layout.highlightColor, 0xFF0000u);
    // The help was still open at the last accept, yet a new opening starts without it.
    WithEditor([](TfrmKvMenu& w) { EXPECT_FALSE(w.Memo1->isVisible()); });
}

TEST_F(MenuEditorWindowTest, RenamedOrRestyledCaptionStaysWholeOnThePicture) {
    layout.items[2].left = 472;  // the right column
    const QRect picture(60, 4, 720, 576);
    WithEditor([this, &picture](TfrmKvMenu& w) {
        // An item renamed longer moves left until it ends at the picture's edge.
        answer = "The Extraordinary Adventures of a Long Movie";
        Click(w.LabelView(2));
        for (int i = 0; i < 100 && prompts.empty(); ++i) QTest::qWait(20);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(w.LabelView(2)->geometry().right(), picture.right());
        EXPECT_EQ(w.LabelView(2)->width(), LabelBox(answer, layout.itemFont).width);

        // A title wider than the picture gets a smaller size and is centred.
        answer = "Our Summer Holidays in the Mountains and at the Seaside, 2026";
        Click(w.LabelView(0));
        for (int i = 0; i < 100 && prompts.size() < 2; ++i) QTest::qWait(20);
        ASSERT_EQ(prompts.size(), 2u);
        EXPECT_TRUE(picture.contains(w.LabelView(0)->geometry())) << w.LabelView(0)->geometry().x();
        EXPECT_LT(ItemLabel(0).font().size, 24);

        // A larger item font: the long caption moves in again.
        chosenFont = TKvFont{"Arial", 0xFFFFFF, 22, 0};
        DoubleClick(w.LabelView(1));
        EXPECT_EQ(fontDialogs, 1);
        EXPECT_TRUE(picture.contains(w.LabelView(2)->geometry())) << w.LabelView(2)->geometry().x();
        EXPECT_EQ(w.LabelView(2)->geometry().right(), picture.right());
        w.btnAccept->click();
    });
    EXPECT_EQ(layout.items[2].caption, "The Extraordinary Adventures of a Long Movie");
    EXPECT_EQ(layout.items[2].right, 780);
    EXPECT_EQ(layout.itemFont.size, 22);
    EXPECT_LT(layout.titleFont.size, 24);
    EXPECT_LE(layout.title.right, 780);
    EXPECT_GE(layout.title.left, 60);
}

TEST_F(MenuEditorWindowTest, EditorShowsWhatTheDiscShows) {
    // The picture area as the window draws it against the rendered page. Ten movies with long and non-ASCII names on an
    // NTSC layout.
    InitMenuLayout(layout, false);
    VideoSettings().palOutput = false;
    const char* names[] = {"alpha",
                           "Fr\xC3\xA8re Jacques \xC3\xA0 l'\xC3\xA9"
                           "cole",
                           "\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE",
                           "Tom & Jerry's day out",
                           "five",
                           "The Extraordinary Adventures of a Very Long Movie Name",
                           "seven",
                           "eight",
                           "nine",
                           "Grandfather's ninetieth birthday party in the garden"};
    for (int k = 1; k <= 10; ++k) {
        test::ListMovie(k, std::string("/films/") + names[k - 1] + ".avi", 250, PalFrameTime);
        ShowMenuItem(layout, k, std::string("/films/") + names[k - 1] + ".avi");
    }
    layout.title.caption = "Our Summer Holidays in the Mountains and at the Seaside, 2026";
    QImage shown;
    WithEditor([&shown](TfrmKvMenu& w) {
        w.btnTemplate1->click();
        shown = w.grab(QRect(60, 4, 720, 480)).toImage();
        w.btnAccept->click();
    });
    RenderMenu(layout, dir.file("kivo_menu.jpg"));
    const QImage page(QString::fromStdString(dir.file("kivo_menu.jpg")));
    ASSERT_EQ(page.size(), QSize(720, 480));
    ASSERT_EQ(shown.size(), QSize(720, 480));
    int bright = 0, differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) {
            const bool a = qGray(shown.pixel(x, y)) > 128, b = qGray(page.pixel(x, y)) > 128;
            bright += a || b;
            differ += a != b;
        }
    // The same text in the same places: only the edges of the glyphs differ,
    // which the JPEG blurs.
    EXPECT_GT(bright, 3000);
    EXPECT_LT(differ * 20, bright) << differ << " of " << bright;
}

TEST_F(MenuEditorWindowTest, LayoutOfTheOtherStandardOpensInTheRunsStandard) {
    // Made for PAL, the output is NTSC now: the disc's menu will be 480 lines,
    // so the editor shows 480 lines with the rows where the disc has them.
    VideoSettings().palOutput = false;
    layout.items[2].top = 512;
    WithEditor([](TfrmKvMenu& w) {
        EXPECT_EQ(w.Image1->geometry(), QRect(60, 4, 720, 480));
        EXPECT_EQ(w.LabelView(2)->y(), 4 + (512 - 4) * 480 / 576);
        w.btnAccept->click();
    });
    EXPECT_FALSE(layout.isPal);
    RenderMenu(layout, dir.file("kivo_menu.jpg"));
    EXPECT_EQ(layout.items[2].top, 4 + (512 - 4) * 480 / 576);
}

}  // namespace
}  // namespace kivo
