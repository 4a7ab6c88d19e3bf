// The "Subtitles" page: the mode rule that ties "HQ Subtitles" and the
// bottom margin to the mode and the output format, the font label, and the
// font button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include "jobs/settings_records.h"
#include "subtitles/subtitle_job.h"
#include "support/fixtures.h"
#include "support/hq_subtitle_job.h"
#include "ui/main_window.h"
#include "ui/masked_edit.h"
#include "widgets/font_dialog.h"

namespace kivo {
namespace {

// Drives a real TForm1 through its Subtitles page and checks what clicks and loads do to the
// widgets and to the global records behind them. The fixture gives each test fresh Options,
// VideoSettings and Hidden records and a new window; the helpers click a mode or read the margin
// and label as the user would see them. SubtitleJob() is global too but is not reset here, so the
// tests that write to it put a default value back themselves.
class SubtitlesPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The records outlive a test, so they are reset before the window is made; nothing in its
        // construction can then pick up values an earlier test left.
        Options() = RunOptions{};
        VideoSettings() = DefaultVideoRec();
        Hidden() = HiddenSettings{};
        form = std::make_unique<TForm1>();
    }
    SubtitlesPageControls& c() { return form->subtitles; }
    // click() emits the button's clicked signal as a user's click does, so the page's own handlers
    // run.
    void ChooseMode(int index) { c().RadioSubsTypeItems->button(index)->click(); }
    QString Margin() { return c().editSubMargin->text(); }
    QColor LabelText() { return c().lblFont->palette().color(QPalette::WindowText); }
    QColor LabelBackground() { return c().lblFont->palette().color(QPalette::Window); }

    std::unique_ptr<TForm1> form;
};

TEST_F(SubtitlesPage, TheModeSetsTheMarginAndWhetherHqSubtitlesCanBeChosen) {
    // PAL gives 35 in mode 0 and 50 in mode 1; without it the margins are 29 and 41. Only mode 0
    // leaves the HQ box enabled.
    struct Case {
        int mode;
        bool pal;
        const char* margin;
        bool hqEnabled;
    } cases[] = {
        {1, true, "50", false},
        {0, false, "29", true},
        {1, false, "41", false},
        {0, true, "35", true},
    };
    for (const Case& k : cases) {
        VideoSettings().palOutput = k.pal;
        // From the other mode, so the choice is a change.
        ChooseMode(1 - k.mode);
        // Read after the first switch, so the later check concerns only the second one: greying
        // the box in mode 1 must not clear its tick.
        const bool hq = c().chkHQSubs->isChecked();
        ChooseMode(k.mode);
        EXPECT_EQ(Margin(), k.margin) << k.mode << " " << k.pal;
        EXPECT_EQ(c().chkHQSubs->isEnabled(), k.hqEnabled) << k.mode << " " << k.pal;
        EXPECT_EQ(c().chkHQSubs->isChecked(), hq) << "the mode leaves the box on or off";
        EXPECT_EQ(Options().subtitleMargin, k.margin);
    }
}

// No mode is chosen here, so the expected 35 relies on a new window starting in mode 0, with PAL
// set. The typed 12 must give way to it.
TEST_F(SubtitlesPage, ClickingHqSubtitlesPutsTheModesMarginBack) {
    VideoSettings().palOutput = true;
    c().editSubMargin->setText("12");
    c().chkHQSubs->click();
    EXPECT_EQ(Margin(), "35");
    EXPECT_EQ(Options().subtitleMargin, "35");
}

// Mode 1 by itself would put 41 or 50 in the field, so a surviving 44 proves that the stored
// margin is applied after the mode's rule.
TEST_F(SubtitlesPage, TheSettingsLoadKeepsTheMarginItSetsAfterTheMode) {
    Options().subtitleMode = 1;
    Options().hqSubtitles = false;
    Options().subtitleMargin = "44";
    form->ShowRunOptions();
    EXPECT_FALSE(c().chkHQSubs->isEnabled());
    EXPECT_EQ(Margin(), "44");
}

TEST_F(SubtitlesPage, TheFontLabelDescribesTheFontInItsColour) {
    struct Case {
        SubtitleFont font;
        const char* text;
        // The font's colour number holds red in its lowest byte: 0x0000FF is pure red, and
        // 0xF0CAA6 becomes (A6, CA, F0). That second ink equals the usual background, so the label
        // must switch to the grey A0A0A4 to stay readable.
        QColor ink, background;
    } cases[] = {
        {{"Arial", 36, 0xFFFFFF, true, true, true, 204},
         "Font: Arial, 36, Bold, Italic, Underline, Cyrillic, Spacing = 2, Outlines = 3", QColor(255, 255, 255),
         QColor(0xA6, 0xCA, 0xF0)},
        {{"Arial", 32, 0xF0CAA6, false, false, false, 0}, "Font: Arial, 32, Normal, Western, Spacing = 2, Outlines = 3",
         QColor(0xA6, 0xCA, 0xF0), QColor(0xA0, 0xA0, 0xA4)},
        {{"Arial", 32, 0x0000FF, false, false, false, 3}, "Font: Arial, 32, Normal, Western, Spacing = 2, Outlines = 3",
         QColor(255, 0, 0), QColor(0xA6, 0xCA, 0xF0)},
    };
    for (const Case& k : cases) {
        Options().subtitleFont = k.font;
        form->ShowFontLabel(c().lblFont);
        EXPECT_EQ(c().lblFont->text(), k.text);
        EXPECT_EQ(LabelText(), k.ink) << k.text;
        EXPECT_EQ(LabelBackground(), k.background) << k.text;
    }
    // Every mode change refreshes it too.
    Hidden().HQ_Outlines = 4;
    // ShowFontLabel is not called here, so the new outline count can reach the label only through
    // the mode click.
    ChooseMode(1);
    EXPECT_TRUE(c().lblFont->text().endsWith("Outlines = 4"));
}

TEST_F(SubtitlesPage, TheFontButtonTakesTheDialogsChoiceOnlyOnOk) {
    SubtitleJob().font = SubtitleFont{};
    auto answer = [](bool ok) {
        // The font button's click does not return until the modal dialog is answered, so the
        // answer is queued first and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<TFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The same edits are made before Cancel and before OK, so Cancel has real changes to
            // discard.
            dialog->editSize->setValue(40);
            dialog->chkBold->setChecked(true);
            dialog->comboCharset->setCurrentIndex(dialog->comboCharset->findText("Greek"));
            dialog->buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    };
    answer(false);
    c().btnFont->click();
    // 32 is the size from before the dialog, and the label still has its initial text: Cancel
    // neither stores nor redraws.
    EXPECT_EQ(Options().subtitleFont.size, 32);
    EXPECT_EQ(c().lblFont->text(), "Selected Font: ");

    answer(true);
    c().btnFont->click();
    EXPECT_EQ(Options().subtitleFont.size, 40);
    EXPECT_TRUE(Options().subtitleFont.bold);
    EXPECT_EQ(Options().subtitleFont.charset, 161);
    // OK must reach both the options and the job's own copy of the font.
    EXPECT_EQ(SubtitleJob().font.size, 40);
    EXPECT_EQ(SubtitleJob().font.charset, 161);
    EXPECT_EQ(c().lblFont->text(), "Font: Arial, 40, Bold, Greek, Spacing = 2, Outlines = 3");
    SubtitleJob().font = SubtitleFont{};
}

TEST_F(SubtitlesPage, TheProgramsEndStopsARenderingThreadAfterItsEntry) {
    // The window closed during a run: the thread must not draw on once the
    // application and its fonts are gone.
    test::TempDir in, out;
    std::string srt;
    // A long list keeps the thread drawing when the quit arrives; a run that finished first would
    // not report a cancellation.
    for (int i = 1; i <= 3000; ++i)
        srt += std::to_string(i) + "\n00:00:01,000 --> 00:00:02,000\nEntry " + std::to_string(i) + "\n\n";
    test::WriteFile(in.file("Movie.srt"), srt);
    // A reference, so the assignments below write the global job itself.
    TSubDef& job = SubtitleJob();
    job = test::HqJob(in.file("Movie.avi"), out.path().string() + "/");
    const std::shared_ptr<SubsThread> thread = SubsThread::Start(job);
    // Queued because quit() has no effect before exec() has started the loop.
    QTimer::singleShot(0, [] { QApplication::quit(); });
    QApplication::exec();
    // Asked before Wait(), which could itself let the thread run out: it must already have stopped
    // when exec() returns.
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(thread->Wait(), 0);
    EXPECT_EQ(GetSubsError(), "Subtitles Rendering Cancelled!");
    job = TSubDef{};
}

}  // namespace
}  // namespace kivo
