// The option pages' handlers on the real window: the resolution items of
// each standard, the 16:9 rule, the pass range of each encoder, the audio
// gain, the advanced options, join mode and the menu button, the tool-window
// button, and a settings load that shows what it read through the handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <chrono>
#include <memory>

#include "analysis/analyzer_slots.h"
#include "engine/run_tick.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/program_state.h"
#include "jobs/settings_file.h"
#include "jobs/settings_records.h"
#include "menu/editor/menu_editor_window.h"
#include "menu/menu_layout.h"
#include "platform/paths.h"
#include "support/field_clips.h"
#include "support/fixtures.h"
#include "support/list_window.h"
#include "support/listed_movie.h"
#include "support/modal_answers.h"
#include "support/scripted_form.h"
#include "ui/control_helpers.h"
#include "ui/masked_edit.h"
#include "ui/wait_box.h"

namespace kivo {
namespace {

// Works the option pages' controls through their signals and compares the controls with the global
// records they feed: VideoSettings, Options, MenuLayout, Movies and State. Each test starts from
// the start-up defaults with the form already brought in line with them, so a test states only
// what it changes. The scripted form keeps message boxes and path-page openings as data to count,
// and takes file dialog answers from a queue that has to be filled before the click. Controls are
// often put into the opposite state first, so that a later check can pass only if a handler did
// the work.
class OptionPages : public test::BasicListWindowTest<test::ScriptedForm> {
protected:
    void SetUp() override {
        SetStartupDefaults();
        // The defaults are records and go in before the base fixture's SetUp; the form is first
        // used after it.
        BasicListWindowTest::SetUp();
        // The window as the start-up load leaves it.
        form->SettingsChanged();
        form->EnableControls(true);
    }

    // What the user's pick of a list item does.
    static void Pick(QComboBox* combo, int index) {
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // sent by hand after the index is in place. Without it a handler connected to activated
        // would not run.
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    QStringList Items(QComboBox* combo) const {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        return list;
    }
};

TEST_F(OptionPages, AFormatChangeKeepsTheResolutionItemInTheOtherStandard) {
    VideoPageControls& v = form->video;
    ASSERT_EQ(v.EditVres->currentText(), "704x576");
    // Index 1 is NTSC. The choice moves to the item of the same width, 704x576 to 704x480, and
    // does not fall back to the first item, 720x480.
    Pick(form->general.ComboFormat, 1);
    EXPECT_EQ(Items(v.EditVres), QStringList({"720x480", "704x480", "352x480", "352x240"}));
    EXPECT_EQ(v.EditVres->currentText(), "704x480");
    EXPECT_FALSE(VideoSettings().palOutput);
    EXPECT_EQ(VideoSettings().outWidth, 704);
    EXPECT_EQ(VideoSettings().outHeight, 480);
    // Going back gives 704x576 again, so a round trip through the other standard loses nothing.
    Pick(form->general.ComboFormat, 0);
    EXPECT_EQ(v.EditVres->currentText(), "704x576");
    EXPECT_EQ(VideoSettings().outHeight, 576);
    EXPECT_TRUE(VideoSettings().palOutput);
}

TEST_F(OptionPages, HalfWidthTurns169OffAndFullWidthOnAgain) {
    VideoPageControls& v = form->video;
    // 16:9 is unticked by hand first. The tick found after the return to item 0 can then come only
    // from the resolution handler, which does not bring back the user's earlier choice.
    v.chkAnamorphic->setChecked(false);
    EXPECT_FALSE(VideoSettings().wideOutput);
    // Item 3 is the 288-line PAL size. The box is both unticked and disabled there.
    Pick(v.EditVres, 3);
    EXPECT_FALSE(v.chkAnamorphic->isChecked());
    EXPECT_FALSE(v.chkAnamorphic->isEnabled());
    EXPECT_FALSE(VideoSettings().wideOutput);
    EXPECT_EQ(VideoSettings().outHeight, 288);
    Pick(v.EditVres, 0);
    EXPECT_TRUE(v.chkAnamorphic->isChecked());
    EXPECT_TRUE(v.chkAnamorphic->isEnabled());
    EXPECT_TRUE(VideoSettings().wideOutput);
    EXPECT_EQ(VideoSettings().outWidth, 720);
}

TEST_F(OptionPages, EachEncoderPickSetsThePassRangeWarnsAndOpensThePaths) {
    VideoPageControls& v = form->video;
    // This encoder allows 2 to 5 passes, so 4 is accepted. The boxes and the counter are cleared
    // afterwards, so that the counts below start with the next pick.
    Pick(v.EditEncoder, encCCE270);
    v.ComboVbrPasses->setValue(4);
    EXPECT_EQ(VideoSettings().passes, 4);
    form->boxes.clear();
    form->pathsOpened = 0;

    // The range shrinks to 1..2, so the 4 is cut to 2, and the settings record has to follow the
    // spin box.
    Pick(v.EditEncoder, encQUENC);
    EXPECT_EQ(v.ComboVbrPasses->minimum(), 1);
    EXPECT_EQ(v.ComboVbrPasses->maximum(), 2);
    EXPECT_EQ(v.ComboVbrPasses->value(), 2);
    EXPECT_EQ(VideoSettings().passes, 2);
    EXPECT_EQ(VideoSettings().encoder, encQUENC);
    ASSERT_EQ(form->boxes.size(), 1u);
    EXPECT_EQ(form->boxes[0].type, MsgType::Warning);
    EXPECT_EQ(form->boxes[0].text, "Video encoder type was changed!\r\nPlease confirm the selected encoder program.");
    EXPECT_EQ(form->pathsOpened, 1);

    // One pass is valid here but lies below the other encoder's minimum, so the next pick raises
    // it to 2. The totals of 2 show one warning and one opening of the paths for each pick, and
    // none for a change of passes.
    v.ComboVbrPasses->setValue(1);
    EXPECT_EQ(VideoSettings().passes, 1);
    Pick(v.EditEncoder, encCCE270);
    EXPECT_EQ(v.ComboVbrPasses->minimum(), 2);
    EXPECT_EQ(v.ComboVbrPasses->maximum(), 5);
    EXPECT_EQ(VideoSettings().passes, 2);
    EXPECT_EQ(form->boxes.size(), 2u);
    EXPECT_EQ(form->pathsOpened, 2);
}

TEST_F(OptionPages, AutoGainIsAnMp2OptionAndTheGainStopsAt100) {
    AudioPageControls& a = form->audio;
    SelectRadio(a.RadioAudioModeItems, 0);
    a.chkAutoGain->setChecked(true);
    EXPECT_TRUE(a.chkAutoGain->isEnabled());
    EXPECT_TRUE(a.editAudioGain->isEnabled());

    // The gain field needs both mode 0 and the tick. Changing the mode disables the check box but
    // leaves its tick, so the earlier state returns with mode 0.
    SelectRadio(a.RadioAudioModeItems, 1);
    EXPECT_FALSE(a.chkAutoGain->isEnabled());
    EXPECT_TRUE(a.chkAutoGain->isChecked()) << "the tick stays";
    EXPECT_FALSE(a.editAudioGain->isEnabled());

    SelectRadio(a.RadioAudioModeItems, 0);
    EXPECT_TRUE(a.chkAutoGain->isEnabled());
    EXPECT_TRUE(a.editAudioGain->isEnabled());
    a.chkAutoGain->setChecked(false);
    EXPECT_FALSE(a.editAudioGain->isEnabled());
    // Leaving mode 0 and returning runs the mode handler with the tick off. It has to look at the
    // tick and not simply enable the field again.
    SelectRadio(a.RadioAudioModeItems, 1);
    SelectRadio(a.RadioAudioModeItems, 0);
    EXPECT_FALSE(a.editAudioGain->isEnabled()) << "only with Auto Gain ticked";

    for (const auto& [typed, kept] : {std::pair{"150", "100"}, std::pair{"100", "100"}, std::pair{"85", "85"}}) {
        a.editAudioGain->setText(typed);
        // Setting the text does not leave the field, so the signal is emitted by hand. 150 is cut
        // to 100, the limit 100 itself stays and 85 passes unchanged, in the field and in the
        // options alike.
        Q_EMIT a.editAudioGain->left();
        EXPECT_EQ(a.editAudioGain->text(), kept);
        EXPECT_EQ(Options().audioGain, kept);
    }
}

TEST_F(OptionPages, WithoutAdvancedOptionsTheirGroupHidesAndEveryMovieIsScanned) {
    form->show();
    VideoPageControls& v = form->video;
    v.chkAdvanced->setChecked(true);
    // Automatic scanning is switched off while the advanced options are on, so the tick checked at
    // the end must have been put back by unticking chkAdvanced.
    v.chkAutoField->setChecked(false);
    // isHidden asks about the widget's own state, so the answer does not depend on whether its
    // page is the one in front.
    EXPECT_FALSE(v.GroupBoxVideoAdvanced->isHidden());
    EXPECT_FALSE(form->movieGrid.btnChgIVTC->isHidden());
    v.chkAdvanced->setChecked(false);
    EXPECT_TRUE(v.GroupBoxVideoAdvanced->isHidden());
    for (QWidget* b :
         {static_cast<QWidget*>(form->movieGrid.btnChgIVTC), static_cast<QWidget*>(form->movieGrid.btnChgInterlaced),
          static_cast<QWidget*>(form->movieGrid.btnChgOrder)})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_TRUE(v.chkAutoField->isChecked());
    EXPECT_TRUE(Options().autoScanFields);
}

TEST_F(OptionPages, JoinModeKeepsOnlyTheFirstMenuItemAndGovernsTheFade) {
    for (int k = 1; k <= 3; ++k) {
        // Menu items are counted from 1 and made visible by hand, so that the hiding below is a
        // real change.
        test::ListMovie(k, "/m/" + std::to_string(k) + ".avi", 100, PalFrameTime);
        MenuLayout().items[static_cast<std::size_t>(k)].visible = true;
    }
    AuthoringPageControls& a = form->authoring;
    // Fade is ticked before join mode, which is what enables it. Ending join mode brings items 2
    // and 3 back and disables the fade, but keeps its tick.
    a.chkDvdFade->setChecked(true);
    a.chkDvdJoin->setChecked(true);
    EXPECT_TRUE(MenuLayout().items[1].visible);
    EXPECT_FALSE(MenuLayout().items[2].visible);
    EXPECT_FALSE(MenuLayout().items[3].visible);
    EXPECT_TRUE(a.chkDvdFade->isEnabled());
    a.chkDvdJoin->setChecked(false);
    EXPECT_TRUE(MenuLayout().items[2].visible);
    EXPECT_TRUE(MenuLayout().items[3].visible);
    EXPECT_FALSE(a.chkDvdFade->isEnabled());
    EXPECT_TRUE(a.chkDvdFade->isChecked()) << "disabled, not unticked";
}

TEST_F(OptionPages, EditMenuOpensTheEditorOnlyWithTheMenuTicked) {
    for (int k = 1; k <= 2; ++k) {
        test::ListMovie(k, "/m/" + std::to_string(k) + ".avi", 100, PalFrameTime);
        MenuLayout().items[static_cast<std::size_t>(k)].visible = true;
    }
    form->authoring.btnEditMenu->click();
    // An editor that was never created and one that exists but is hidden both count as not opened.
    EXPECT_TRUE(MenuEditorWindow() == nullptr || !MenuEditorWindow()->isVisible());

    form->authoring.chkMenu->setChecked(true);
    // The record is set directly, past the handler of chkDvdJoin, so item 2 is still visible at
    // this point. Only the click on the menu button can hide it.
    Options().joinMode = true;
    bool opened = false;
    // The callback is set up before the click because the editor is modal, and it closes the
    // window so that the click can return.
    test::OnModal([&opened](QWidget* modal) {
        opened = qobject_cast<TfrmKvMenu*>(modal) != nullptr;
        modal->close();
    });
    form->authoring.btnEditMenu->click();
    EXPECT_TRUE(opened);
    // Join mode is applied to the layout before it is edited.
    EXPECT_FALSE(MenuLayout().items[2].visible);
}

TEST_F(OptionPages, TheToolWindowButtonActsOnlyDuringARun) {
    form->btnWindow->click();  // no runner, no run: nothing
    // A runner alone is not enough: with runActive still false the click leaves it unminimized.
    // During a run each click toggles the state.
    SetProcessRunner(std::make_unique<TExecute>());
    form->btnWindow->click();
    EXPECT_FALSE(ProcessRunner()->Minimized());
    State().runActive = true;
    form->btnWindow->click();
    EXPECT_TRUE(ProcessRunner()->Minimized());
    form->btnWindow->click();
    EXPECT_FALSE(ProcessRunner()->Minimized());
    // The run flag and the runner are global, so both are reset here to keep them from reaching
    // the next test.
    State().runActive = false;
    SetProcessRunner(nullptr);
}

TEST_F(OptionPages, ALoadShowsWhatItReadThroughTheHandlers) {
    const std::string file = program.file("kivo.ini");
    test::WriteFile(file,
                    "[General]\r\nOutput_Path=/data/discs/\r\nAuto_Save_List=0\r\n"
                    "[Video]\r\nadvanced=1\r\nEncoder=1\r\nvbr_pass=4\r\nPath=/opt/cce/CCE SP.exe\r\n"
                    "PalOutput=0\r\nsize=3\r\nAspect_Ratio=3\r\nNR=0\r\n"
                    "[Audio]\r\nAudio_Bitrate=3\r\nautogain=1\r\ngain=150\r\n"
                    "[Author]\r\nJoin=1\r\nFade=1\r\nChapters=7\r\nAudio=FR\r\nSubs=xx\r\n"
                    "[Subtitle]\r\nType=1\r\nfont=Verdana\r\nsize=36\r\nbold=1\r\nCharset=204\r\n");
    // The flag true makes this the start-up load; the batch list below is loaded with false.
    LoadSettings(file, true);

    EXPECT_EQ(form->general.EditOutput1->text(), "/data/discs/");
    EXPECT_EQ(form->general.ComboFormat->currentText(), "NTSC");
    EXPECT_FALSE(form->general.ChkAutoLst->isChecked());
    VideoPageControls& v = form->video;
    // Only the file name of the stored path is shown.
    EXPECT_EQ(v.EditVideo->text(), "CCE SP.exe");
    EXPECT_EQ(v.EditEncoder->currentText(), "CCE 2.70");
    EXPECT_EQ(v.ComboVbrPasses->minimum(), 2);
    EXPECT_EQ(v.ComboVbrPasses->maximum(), 5);
    // The 4 survives because the range is already 2..5 when the value is shown; under a maximum of
    // 2 it would be cut.
    EXPECT_EQ(v.ComboVbrPasses->value(), 4);
    // The stored size counts from 0 in the list of the loaded standard: 3 is the fourth NTSC item,
    // 352x240. The standard therefore has to be applied before the size.
    EXPECT_EQ(v.EditVres->currentText(), "352x240");
    EXPECT_FALSE(v.chkAnamorphic->isChecked());
    EXPECT_FALSE(v.chkAnamorphic->isEnabled());
    EXPECT_FALSE(v.ChkNR->isChecked());
    EXPECT_FALSE(v.GroupBoxVideoAdvanced->isHidden());
    // The start-up load forces AC3, so Auto Gain keeps its tick but is off.
    AudioPageControls& a = form->audio;
    EXPECT_EQ(a.RadioAudioModeItems->checkedId(), 1);
    EXPECT_TRUE(a.chkAutoGain->isChecked());
    EXPECT_FALSE(a.chkAutoGain->isEnabled());
    EXPECT_FALSE(a.editAudioGain->isEnabled());
    // The stored gain of 150 meets the same limit as a typed one.
    EXPECT_EQ(a.editAudioGain->text(), "100");
    EXPECT_EQ(a.EditAudioBitrate->currentText(), "224");
    AuthoringPageControls& d = form->authoring;
    EXPECT_TRUE(d.chkDvdJoin->isChecked());
    EXPECT_TRUE(d.chkDvdFade->isChecked());
    EXPECT_TRUE(d.chkDvdFade->isEnabled());
    EXPECT_EQ(d.editChapters->text(), "7");
    EXPECT_EQ(d.ComboAudioLang->currentText(), "FR");
    EXPECT_EQ(d.ComboSubLang->currentText(), "xx");
    // The mode's handler put its own margin in; the load's "35" stays.
    SubtitlesPageControls& s = form->subtitles;
    EXPECT_EQ(s.RadioSubsTypeItems->checkedId(), 1);
    EXPECT_TRUE(s.chkHQSubs->isChecked());
    EXPECT_FALSE(s.chkHQSubs->isEnabled());
    EXPECT_EQ(s.editSubMargin->text(), "35");
    EXPECT_EQ(Options().subtitleMargin, "35");
    // Font, size, weight and character set come from the file. Spacing and outlines are not in it
    // and keep their defaults.
    EXPECT_EQ(s.lblFont->text(), "Font: Verdana, 36, Bold, Cyrillic, Spacing = 2, Outlines = 3");

    // A batch list then sets the margin the mode rule would replace.
    test::WriteFile(program.file("run.LST"), "[Subtitle]\r\nType=0\r\nMargin=44\r\nHQ=0\r\n");
    LoadSettings(program.file("run.LST"), false);
    EXPECT_EQ(s.editSubMargin->text(), "44");
    EXPECT_FALSE(s.chkHQSubs->isChecked());
    EXPECT_TRUE(s.chkHQSubs->isEnabled());
    // The list names no font, yet Verdana is gone: keys absent from a batch list go back to their
    // defaults and do not keep the previous load's values.
    EXPECT_EQ(s.lblFont->text(), "Font: Arial, 32, Normal, Western, Spacing = 2, Outlines = 3");
}

TEST_F(OptionPages, LoadBatchStopsTheRunningAnalysesFirst) {
    const int row = test::ListMovie(1, test::InterlacedClip(true), 150, PalFrameTime);
    Movies().grid[row][gcFields] = "---";
    form->video.btnRescan->click();
    ASSERT_EQ(RunningAnalyzers, 1);
    test::WriteFile(program.file("trip.LST"), "[Author]\r\nChapters=20\r\n");
    // The answer differs from the written file in the case of its extension, so on a
    // case-sensitive file system the load has to find the file regardless of case.
    form->openAnswers.push_back({program.file("trip.lst")});
    form->general.BtnLoad->click();

    // Nothing is waited for between the click and this check, so the analysis has to be stopped
    // and counted out before the handler returns. The loaded list names no movies, which leaves
    // the count at 0.
    EXPECT_EQ(RunningAnalyzers, 0);
    EXPECT_EQ(Movies().count, 0);
    EXPECT_EQ(Options().chapters, "20");
    EXPECT_EQ(form->authoring.editChapters->text(), "20");
    for (QPushButton* b : {form->video.btnRescan, form->video.btnReload, form->movieGrid.btnChgIVTC})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // Nothing the stopped analysis could still say reaches the new list.
    QTest::qWait(50);
    EXPECT_EQ(Movies().grid[1][gcFilename], "");
    EXPECT_EQ(RunningAnalyzers, 0);
}

}  // namespace
}  // namespace kivo
