// The main window's frame: its controls, the signal rule for controls set
// from code, control enabling, and the window services the core calls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QValidator>
#include <filesystem>
#include <functional>
#include <optional>

#include "analysis/analyzer_slots.h"
#include "foundation/log.h"
#include "jobs/settings_file.h"
#include "jobs/settings_records.h"
#include "support/fixtures.h"
#include "support/modal_answers.h"
#include "ui/main_window.h"
#include "ui/masked_edit.h"

namespace {

using kivo::TForm1;
using kivo::test::AnswerFileDialog;
using kivo::test::OnModal;

// A window with a fresh set of options.
class MainWindow : public ::testing::Test {
protected:
    // These three are globals shared by the whole test process. They are put back before a test
    // builds its TForm1, because the controls of a new window start out showing the options.
    void SetUp() override {
        kivo::Options() = kivo::RunOptions{};
        kivo::VideoSettings() = kivo::DefaultVideoRec();
        kivo::RunningAnalyzers = 0;
    }
    // Clears a count that a test has set, such as the 2 in
    // FieldStatusButtonsWaitForRunningAnalyses; left standing, it would keep the field-status
    // buttons disabled for later tests of other fixtures.
    void TearDown() override { kivo::RunningAnalyzers = 0; }
};

// Reads a caption through the class that owns it, since a group box has a title where the others
// have a text. A control of another kind gives a null string, so a table row that expects a
// caption from it fails instead of being skipped.
QString TextOf(QObject* o) {
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    if (auto* a = qobject_cast<QAction*>(o)) return a->text();
    return {};
}

// One expected control, found by its object name. The two null pointers differ: a null text skips
// the check, while a null hint still demands an empty tool tip.
struct ControlRow {
    const char* name;
    const char* text;  // nullptr: not checked (glyph buttons, fields)
    const char* hint;  // nullptr: no hint
};

// Controls are looked up anywhere below the window, so moving one to another page keeps this test
// passing, while renaming one breaks it. The other tests here that search by name rely on the same
// object names.
TEST_F(MainWindow, ControlsCarryTheirNamesTextsAndHints) {
    TForm1 w;
    const ControlRow rows[] = {
        {"EditOutput1", nullptr, "Output Path"},
        {"ComboFormat", nullptr, "Selects between PAL or NTSC output"},
        {"chkScopeVideo", "Encode Video", "Enables video encoding"},
        {"chkScopeAudio", "Encode Audio", "Enables Audio Encoding"},
        {"chkScopeMux", "Multiplex Streams", nullptr},
        {"chkScopeAuthor", "Author DVD", "DVD will be generated after encoding"},
        {"BtnSave", "&Save Batch", "Saves the list of loaded movies and the video configuration"},
        {"BtnLoad", "&Load Batch", "Loads a list of movies and the video configuration"},
        {"btnAdvCfg", "Se&t Paths", "Select external programs paths"},
        {"ChkAutoLst", "&Auto Save List", "Auto Saves the list of loaded files On Exit."},
        {"ChkMonitor", "A&visynth Monitor", "Activates Monitor while encoding"},
        {"chkDelTmp", "&Del. Temp. Files", "Delete Temporary files created in the convertion processes"},
        {"chkShutdown", "Sh&utDown", "KIVO Shutdowns the PC after the encoding process is over."},
        {"EditEncoder", nullptr, "Video encoder to use"},
        {"EditVideo", nullptr, "Path to video encoder program"},
        {"EditVres", nullptr,
         "Choose video output resolution. On 288/240 lines mode, disables 16:9 mode."},
        {"ComboVbrPasses", nullptr, "Number of video encoding passes"},
        {"RadioResize", " Resize Method ",
         "Resizing method: Bicubic is good. Lanczos is better with higher bitrates"},
        {"GroupBoxVideoOptions", "Video Options", nullptr},
        {"chkAnamorphic", "16:9 output",
         "Enables 16:9 output for 16:9 movies. Only works in full resolution (DVD Standard)"},
        {"ChkNR", "Noise Reduction", "Activates video noise reduction. Ideal for TV material."},
        {"chkAdvanced", "Enable Advanced Options", "Enables ADVANCED Video options"},
        {"GroupBoxVideoAdvanced", "Advanced Options", nullptr},
        {"chkAutoField", "Auto Scan Fields",
         "New added movies field information will be auto-scanned or loaded from Database."},
        {"chkReviewAvs", "Review Avs Scripts",
         "Avs scripts can be edited before being sent to the Video Encoder"},
        {"chkForce", "Force 16:9 to ALL 4:3 sources", "FORCES 4:3 movies to be encoded as 16:9."},
        {"btnRescan", "Rescan", "Rescan ALL movies field status"},
        {"btnReload", "Reload", "Reload ALL files field status from KIVO internal database"},
        {"RadioAudioMode", " Audio Mode ", "Audio output mode selection"},
        {"chkAutoGain", "Auto Gain", "Auto audio gain"},
        {"editAudioGain", nullptr, "Auto gain maximum value"},
        {"EditAudioBitrate", nullptr, "Audio bitrate for encoding"},
        {"RadioSubsType", " Mode ", "Selectable or Permament Subtitles selection"},
        {"chkHQSubs", "HQ Subtitles", "High Quality renderer for Selectable Subtitles"},
        {"editSubMargin", nullptr, "Subtitles bottom margin"},
        {"btnFont", "Font", "Selects the output font format"},
        {"lblFont", "Selected Font: ", nullptr},
        {"editChapters", nullptr, "Space between chapters. If 0, no chapters will be generated."},
        {"ComboAudioLang", nullptr,
         "DVD Audio language tag. If your language is not in the list you can input it manually."},
        {"ComboSubLang", nullptr,
         "DVD Subtitle language tag. If your language is not in the list you can input it manually."},
        {"chkDvdJoin", "Join Mode", "Join all the movies in one single track (DVD Movie)"},
        {"chkDvdFade", "Faded Join", "Fade-out and fade-in will be used between joined movies"},
        {"ChkIso", "Create ISO", "Select to create a DVD ISO image in the end of the process."},
        {"GroupBoxMenus", " Menus ", nullptr},
        {"chkMenu", "Use KIVO Menu", nullptr},
        {"btnEditMenu", "Edit Menu", nullptr},
        {"btnWindow", nullptr, "Changes encoder window minimized state"},
        {"btnAdd", "+", "Add a movie to the list"},
        {"btnRemove", "x", "Remove a movie from the list"},
        {"btnUp", nullptr, "Move a movie up in the list"},
        {"btnDown", nullptr, "Move a movie down in the list"},
        {"btnAudio", nullptr, "Select a different audio file"},
        {"btnChgIVTC", "T/N", "Telecined / Normal status manual override"},
        {"btnChgInterlaced", "I/P", "Interlaced / Progressive Status manual override"},
        {"btnChgOrder", "T/B", "Top / Bottom field first manual override"},
        {"btnEncode", "&Encode", nullptr},
        {"btnHelp", "?", nullptr},
        {"editSpace", nullptr, nullptr},
        {"editBitRate", nullptr, nullptr},
        {"btnDefaultSpace", nullptr, nullptr},
        {"EditTime", nullptr, nullptr},
        {"ProgressBar1", nullptr, nullptr},
        {"StringGrid1", nullptr, nullptr},
        {"Memo1", nullptr, nullptr},
    };
    for (const ControlRow& row : rows) {
        // Adds the control's name to the failures of this pass, as the checks below would
        // otherwise not tell which of the rows went wrong.
        SCOPED_TRACE(row.name);
        auto* widget = w.findChild<QWidget*>(row.name);
        // A missing control ends the whole test, because the checks after this one dereference the
        // pointer.
        ASSERT_NE(widget, nullptr);
        if (row.text) {
            EXPECT_EQ(TextOf(widget), QString::fromLatin1(row.text));
        }
        EXPECT_EQ(widget->toolTip(), row.hint ? QString::fromLatin1(row.hint) : QString());
    }

    const char* popup[][2] = {{"popUpAdd", "&Add"}, {"popUpRemove", "&Remove"},
                              {"popUpAudio", "&Browse for New Audio"}, {"N2", ""},
                              {"popUpTop", "Move to Top"}, {"popUpUp", "Move Up"},
                              {"popUpDown", "Move Down"}, {"popUpBottom", "Move to Bottom"},
                              {"N1", ""}, {"popUpProperties", "&Properties"}};
    const QList<QAction*> actions = w.movieGrid.PopupMenu1->actions();
    // The size has to hold before the loop reads actions[0] to actions[9]. The position counts as
    // well: the pairs stand in menu order, separators included.
    ASSERT_EQ(actions.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(actions[i]->objectName(), popup[i][0]);
        EXPECT_EQ(actions[i]->text(), popup[i][1]);
    }
    EXPECT_TRUE(actions[3]->isSeparator());
    // The audio item starts disabled and comes on with EnableControls(true), so code that triggers
    // it on a fresh window must enable it first.
    EXPECT_FALSE(w.movieGrid.popUpAudio->isEnabled());

    // The editor-only and read-only fields are shown greyed.
    EXPECT_FALSE(w.general.EditOutput1->isEnabled());
    EXPECT_FALSE(w.video.EditVideo->isEnabled());
    EXPECT_FALSE(w.movieGrid.EditTime->isEnabled());
    EXPECT_EQ(w.movieGrid.EditTime->text(), "00:00:00");
}

// Pins the order of items as well as their texts. The options store positions: outputFormat 1
// means NTSC and resolution 3 means the fourth entry, so a reordered list would silently change
// what an option value selects.
TEST_F(MainWindow, PagesItemsRangesAndMasks) {
    TForm1 w;
    const QStringList pages = {"General Config", "Video Config", "Audio Config",
                               "Subtitles", "DVD Authoring", "Output Log"};
    ASSERT_EQ(w.PageControl1->count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w.PageControl1->tabText(i), pages[i]);
    // The log has to stay the last page: the encode test expects a started run to bring up the
    // page at count() - 1.
    EXPECT_EQ(w.PageControl1->widget(5)->objectName(), "Tab_Log");
    EXPECT_EQ(w.logPage.Memo1->parentWidget(), w.logPage.Tab_Log);
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);

    auto items = [](QComboBox* c) {
        QStringList list;
        for (int i = 0; i < c->count(); ++i) list << c->itemText(i);
        return list;
    };
    EXPECT_EQ(items(w.general.ComboFormat), QStringList({"PAL", "NTSC"}));
    EXPECT_EQ(items(w.video.EditEncoder), QStringList({"AQE", "CCE 2.70", "ECL CCE", "QUENC"}));
    // These are the PAL heights. The list depends on the output format: index 2 reads 352x576 here
    // and 352x480 once NTSC is chosen, as ShowRunOptionsPutsTheOptionsIntoTheControls checks.
    EXPECT_EQ(items(w.video.EditVres), QStringList({"720x576", "704x576", "352x576", "352x288"}));
    EXPECT_EQ(items(w.audio.EditAudioBitrate),
              QStringList({"128", "160", "192", "224", "256", "320", "384"}));
    EXPECT_EQ(w.authoring.ComboAudioLang->count(), 29);
    EXPECT_EQ(w.authoring.ComboSubLang->itemText(28), "ZH");
    // The language list takes typed text, which lets a tag outside its 29 entries be used; the
    // encoder list allows a choice from its items only.
    EXPECT_TRUE(w.authoring.ComboAudioLang->isEditable());
    EXPECT_FALSE(w.video.EditEncoder->isEditable());
    // QUENC, the encoder after start-up, makes one or two passes.
    EXPECT_EQ(w.video.ComboVbrPasses->minimum(), 1);
    EXPECT_EQ(w.video.ComboVbrPasses->maximum(), 2);
    EXPECT_EQ(w.Timer1->interval(), 500);
    // The timer ticks every 500 ms during a run and has to stand still in an idle window; pressing
    // Encode is what starts it.
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.ProgressBar1->maximum(), 100);
    EXPECT_FALSE(w.ProgressBar1->isTextVisible());

    // Radio items in order.
    EXPECT_EQ(w.audio.RadioAudioModeItems->button(0)->text(), "MP2");
    EXPECT_EQ(w.audio.RadioAudioModeItems->button(1)->text(), "AC3");
    EXPECT_EQ(w.subtitles.RadioSubsTypeItems->button(1)->text(), "Permanent");
    EXPECT_EQ(w.video.RadioResizeItems->button(1)->text(), "Lanczos");

    // The grid: nine columns, ten movie rows under the header.
    EXPECT_EQ(w.movieGrid.StringGrid1->columnCount(), 9);
    // The table holds the movie rows alone. GridCell counts the header as row 0, so its rows 1 to
    // 10 are rows 0 to 9 of the table's model; mixing the two numberings is off by one.
    EXPECT_EQ(w.movieGrid.StringGrid1->rowCount(), 10);
    QStringList header;
    for (int c = 0; c < 9; ++c) header << w.GridCell(c, 0);
    EXPECT_EQ(header.join(','), "#,Filename,Cod,Frm,Hres,Vres,Aspect,Fps,Time");
    EXPECT_EQ(w.GridCell(0, 1), "1");
    EXPECT_EQ(w.GridCell(0, 10), "10");
    EXPECT_EQ(w.movieGrid.StringGrid1->columnWidth(1), 237);

    // Masks: how many digits are required and allowed.
    struct Mask { kivo::DigitsEdit* edit; int min, max; };
    // Each entry gives the fewest and the most digits its field accepts. The loop tries the
    // lengths at both limits and just outside them.
    for (const Mask& m : {Mask{w.audio.editAudioGain, 2, 3}, Mask{w.subtitles.editSubMargin, 2, 3},
                          Mask{w.authoring.editChapters, 1, 2}, Mask{w.movieGrid.editSpace, 1, 5},
                          Mask{w.movieGrid.editBitRate, 1, 4}}) {
        SCOPED_TRACE(m.edit->objectName().toStdString());
        const QValidator* v = m.edit->validator();
        ASSERT_NE(v, nullptr);
        int pos = 0;
        // For the gain field, with limits 2 and 3, "77" and "777" are acceptable, while "7777" is
        // invalid and so can't be typed at all.
        QString s = QString(m.min, '7');
        EXPECT_EQ(v->validate(s, pos), QValidator::Acceptable);
        s = QString(m.max, '7');
        EXPECT_EQ(v->validate(s, pos), QValidator::Acceptable);
        s = QString(m.max + 1, '7');
        EXPECT_EQ(v->validate(s, pos), QValidator::Invalid);
        s = "1a";
        EXPECT_EQ(v->validate(s, pos), QValidator::Invalid);
        // One digit short is Intermediate, not Invalid, because the user has to pass through it
        // while typing. For a minimum of 2 that is "7", for a minimum of 1 it is the empty string.
        s = QString(m.min - 1, '7');
        EXPECT_EQ(v->validate(s, pos), m.min > 1 || s.isEmpty() ? QValidator::Intermediate
                                                                : QValidator::Acceptable);
    }
}

TEST_F(MainWindow, FieldLeftShortOfItsMaskKeepsItsValueWithLeadingZeros) {
    TForm1 w;
    w.show();
    // The field can take the focus only on the visible page of the active window. Without it there
    // would be no loss of focus later, and that loss is what fills up the short value.
    w.PageControl1->setCurrentIndex(2);
    QApplication::setActiveWindow(&w);
    w.audio.editAudioGain->setFocus();
    w.audio.editAudioGain->clear();
    // Keys arrive one by one: 9 is taken, x is refused, 1 and 2 are taken, and 3 and 4 are refused
    // because three digits are already there.
    QTest::keyClicks(w.audio.editAudioGain, "9x1234");
    EXPECT_EQ(w.audio.editAudioGain->text(), "912");  // digits only, three at most
    w.audio.editAudioGain->clear();
    QTest::keyClicks(w.audio.editAudioGain, "9");
    // Moving the focus away ends the edit. The single 9 is one digit short of the required two, so
    // it becomes "09", and the option receives the filled-up text too, not the bare digit.
    w.audio.chkAutoGain->setFocus();
    EXPECT_EQ(w.audio.editAudioGain->text(), "09");
    EXPECT_EQ(kivo::Options().audioGain, "09");
}

// Counts every handler run.
class CountingForm : public TForm1 {
public:
    // Keyed by handler name. Reading a name that is not there yet creates it with 0, so a handler
    // that never ran compares equal to 0 without any setup.
    std::map<std::string, int> runs;
    // The overrides replace the window's handlers and don't call them. An option that still
    // follows its control in these tests is therefore written by something other than the counted
    // handler.
    void ComboFormatChange() override { ++runs["ComboFormatChange"]; }
    void EditVresChange() override { ++runs["EditVresChange"]; }
    void EditEncoderChange() override { ++runs["EditEncoderChange"]; }
    void updateTimeBitrate() override { ++runs["updateTimeBitrate"]; }
    // Records the option as it stands during the call. That proves the order: the option must be
    // written before the handler runs, not merely by the time the test looks at it.
    void chkAdvancedClick() override {
        ++runs["chkAdvancedClick"];
        seenAdvanced = kivo::Options().advancedOptions;
    }
    void chkDvdJoinClick() override { ++runs["chkDvdJoinClick"]; }
    void RadioAudioModeClick() override {
        ++runs["RadioAudioModeClick"];
        seenAudioMode = kivo::Options().audioMode;
    }
    void RadioSubsTypeClick() override { ++runs["RadioSubsTypeClick"]; }
    void btnEncodeClick() override { ++runs["btnEncodeClick"]; }
    void btnAudioClick() override { ++runs["btnAudioClick"]; }
    bool seenAdvanced = false;
    // No item has the id -1, so a later 0 shows both that the handler ran and that it saw the
    // first item, MP2.
    int seenAudioMode = -1;
};

// The counts start at 0 even though the window fills its controls while it is built: virtual calls
// made inside TForm1's constructor reach TForm1's own handlers, not the overrides of a derived
// class.
TEST_F(MainWindow, CodeSetCheckBoxesAndRadioGroupsRunTheirHandlersListsDoNot) {
    CountingForm w;
    w.show();
    // Check box: a change from code runs the handler once, with the option
    // already following the box; setting the same state again runs nothing.
    w.video.chkAdvanced->setChecked(true);
    EXPECT_EQ(w.runs["chkAdvancedClick"], 1);
    EXPECT_TRUE(w.seenAdvanced);
    w.video.chkAdvanced->setChecked(true);
    EXPECT_EQ(w.runs["chkAdvancedClick"], 1);
    // Ticking and unticking are both changes, so the pair gives two runs.
    w.authoring.chkDvdJoin->setChecked(true);
    w.authoring.chkDvdJoin->setChecked(false);
    EXPECT_EQ(w.runs["chkDvdJoinClick"], 2);

    // Radio group: selecting another item from code runs it once.
    ASSERT_EQ(w.audio.RadioAudioModeItems->checkedId(), 1);  // AC3 after start-up
    // AC3 has to be selected before this line. If MP2 were already on, the call would change
    // nothing and the handler would have no reason to run.
    w.audio.RadioAudioModeItems->button(0)->setChecked(true);
    // An exclusive group toggles two buttons here, AC3 off and MP2 on, yet the handler may run
    // only once for the whole change.
    EXPECT_EQ(w.runs["RadioAudioModeClick"], 1);
    EXPECT_EQ(w.seenAudioMode, 0);
    w.audio.RadioAudioModeItems->button(0)->setChecked(true);
    EXPECT_EQ(w.runs["RadioAudioModeClick"], 1);

    // Drop-down lists set from code run no change handler, yet the option follows.
    w.general.ComboFormat->setCurrentIndex(1);
    // These lists really move: resolution from 704x576 at index 1 to 3, encoder from QUENC at 3 to
    // 0, and bitrate from 160 at 1 to 384 at 6. Setting an index that is already current would
    // prove nothing about the handlers.
    w.video.EditVres->setCurrentIndex(3);
    w.video.EditEncoder->setCurrentIndex(0);
    w.audio.EditAudioBitrate->setCurrentIndex(6);
    EXPECT_EQ(w.runs["ComboFormatChange"], 0);
    EXPECT_EQ(w.runs["EditVresChange"], 0);
    EXPECT_EQ(w.runs["EditEncoderChange"], 0);
    EXPECT_EQ(w.runs["updateTimeBitrate"], 0);
    EXPECT_EQ(kivo::Options().outputFormat, 1);
    EXPECT_EQ(kivo::Options().resolution, 3);
    EXPECT_EQ(kivo::Options().videoEncoder, 0);
    // The bitrate option keeps the item's text, while the three options above keep an index.
    EXPECT_EQ(kivo::Options().audioBitrate, "384");

    // The user's pick runs it.
    w.general.ComboFormat->setFocus();
    // Up moves from NTSC at index 1 to PAL at 0. A key press counts as the user's choice, which is
    // what separates it from setCurrentIndex above.
    QTest::keyClick(w.general.ComboFormat, Qt::Key_Up);
    EXPECT_EQ(w.general.ComboFormat->currentIndex(), 0);
    EXPECT_EQ(w.runs["ComboFormatChange"], 1);
    // The event goes straight to the list, which therefore needs neither the focus nor its page in
    // front. A new audio bitrate runs updateTimeBitrate, not a handler named after the list.
    QTest::keyClick(w.audio.EditAudioBitrate, Qt::Key_Up);
    EXPECT_EQ(w.runs["updateTimeBitrate"], 1);

    // Buttons and pop-up items reach their handlers.
    w.btnEncode->click();
    // A disabled action ignores trigger(), and this item starts out disabled.
    w.movieGrid.popUpAudio->setEnabled(true);
    w.movieGrid.popUpAudio->trigger();
    EXPECT_EQ(w.runs["btnEncodeClick"], 1);
    // The pop-up item shares its handler with the audio button, so one trigger shows up under
    // btnAudioClick.
    EXPECT_EQ(w.runs["btnAudioClick"], 1);
}

TEST_F(MainWindow, ShowRunOptionsPutsTheOptionsIntoTheControls) {
    CountingForm w;
    // After start-up: the defaults of the options.
    EXPECT_TRUE(w.general.chkScopeVideo->isChecked());
    EXPECT_EQ(w.video.EditEncoder->currentText(), "QUENC");
    EXPECT_EQ(w.video.EditVres->currentText(), "704x576");
    EXPECT_EQ(w.audio.RadioAudioModeItems->checkedId(), 1);
    EXPECT_EQ(w.audio.EditAudioBitrate->currentText(), "160");
    EXPECT_EQ(w.subtitles.editSubMargin->text(), "35");
    EXPECT_EQ(w.movieGrid.editSpace->text(), "4300");
    EXPECT_EQ(w.authoring.ComboAudioLang->currentText(), "EN");
    // isVisibleTo asks whether the widget would show if the window did. The window is never shown
    // in this test, so isVisible() would be false for everything and prove nothing.
    EXPECT_FALSE(w.video.GroupBoxVideoAdvanced->isVisibleTo(&w));
    EXPECT_FALSE(w.movieGrid.btnChgIVTC->isVisibleTo(&w));

    // The options are changed directly, which the controls can't notice. They keep their old state
    // until ShowRunOptions is called.
    kivo::RunOptions& o = kivo::Options();
    o.encodeVideo = false;
    o.outputFormat = 1;
    // Set together with NTSC on purpose: index 2 has to come out as 352x480, so the resolution
    // list must hold the entries of the new format and not just move to another index.
    o.resolution = 2;
    o.advancedOptions = true;
    o.audioMode = 0;
    o.audioBitrate = "224";
    o.subtitleMode = 1;
    o.subtitleMargin = "41";
    o.audioLanguage = "XY";  // typed, not in the list
    o.targetSize = "8500";
    o.chapters = "0";
    w.ShowRunOptions();
    EXPECT_FALSE(w.general.chkScopeVideo->isChecked());
    EXPECT_EQ(w.general.ComboFormat->currentText(), "NTSC");
    EXPECT_EQ(w.video.EditVres->currentText(), "352x480");
    EXPECT_TRUE(w.video.chkAdvanced->isChecked());
    EXPECT_EQ(w.audio.RadioAudioModeItems->checkedId(), 0);
    EXPECT_EQ(w.audio.EditAudioBitrate->currentText(), "224");
    EXPECT_EQ(w.subtitles.RadioSubsTypeItems->checkedId(), 1);
    EXPECT_EQ(w.subtitles.editSubMargin->text(), "41");
    EXPECT_EQ(w.authoring.ComboAudioLang->currentText(), "XY");
    EXPECT_EQ(w.movieGrid.editSpace->text(), "8500");
    EXPECT_EQ(w.authoring.editChapters->text(), "0");
    // Boxes and radio groups that changed ran their handlers; lists did not.
    EXPECT_EQ(w.runs["chkAdvancedClick"], 1);
    // Each of these differs from its start-up value, AC3 to MP2 and selectable to permanent
    // subtitles, so one run apiece is expected. An option equal to what its control already shows
    // would run no handler.
    EXPECT_EQ(w.runs["RadioAudioModeClick"], 1);
    EXPECT_EQ(w.runs["RadioSubsTypeClick"], 1);
    EXPECT_EQ(w.runs["ComboFormatChange"], 0);
    // Showing the options must not write a different value back: a tag that is missing from the
    // list has to survive in the option as well as in the edit field.
    EXPECT_EQ(kivo::Options().audioLanguage, "XY");
}

// Controls of the first rule of control enabling.
QStringList IdleOnlyControls() {
    // Off during a run and on again when idle, whatever the other options say. Names such as
    // RadioAudioMode are group boxes; disabling one also disables the buttons inside it.
    return {"btnFont", "btnDefaultSpace", "BtnLoad", "btnAdvCfg", "btnAdd", "btnDown", "btnRemove",
            "btnUp", "btnAudio", "ChkAutoLst", "ChkNR", "ChkMonitor", "ComboFormat",
            "ComboVbrPasses", "chkForce", "chkAutoField", "EditAudioBitrate", "RadioAudioMode",
            "EditEncoder", "editSpace", "EditVres", "RadioResize", "RadioSubsType",
            "editSubMargin", "editChapters", "ChkIso", "chkDvdJoin", "chkMenu", "btnEditMenu",
            "ComboAudioLang", "ComboSubLang"};
}
// Kept apart from the list above because these need two things at once: an idle window and a
// RunningAnalyzers count of 0.
const QStringList FieldButtons = {"btnReload", "btnRescan", "btnChgIVTC", "btnChgInterlaced",
                                  "btnChgOrder"};
// EnableControls has to leave these in the state it finds them. Among them is btnEncode, which is
// the way to cancel during a run and would be useless if the run disabled it.
const QStringList Untouched = {"BtnSave", "btnEncode", "chkScopeVideo", "chkScopeAudio",
                               "chkScopeMux", "chkScopeAuthor", "chkDelTmp", "chkShutdown",
                               "chkAdvanced", "btnWindow", "btnHelp", "editBitRate"};

// A name that is not found is recorded as a failure and gives false. Without that record, a
// misspelt name would slip through every EXPECT_FALSE of the callers. The result is also false for
// a control whose parent is disabled.
bool Enabled(TForm1& w, const QString& name) {
    QWidget* c = w.findChild<QWidget*>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c && c->isEnabled();
}

// Sends the event a right click produces and looks for the menu at once. That works only while the
// window opens the menu without blocking; a menu run in its own loop would hold up sendEvent until
// it closed. The menu is hidden again so that the next call starts from a closed one.
bool PopupOpensOnRightClick(TForm1& w) {
    QWidget* viewport = w.movieGrid.StringGrid1->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &event);
    const bool open = w.movieGrid.PopupMenu1->isVisible();
    w.movieGrid.PopupMenu1->hide();
    return open;
}

TEST_F(MainWindow, EnableControlsRunningAndIdle) {
    TForm1 w;
    w.show();
    // Dependent options set so that every conditional control may be enabled.
    w.audio.RadioAudioModeItems->button(0)->setChecked(true);
    // Auto Gain needs its tick as well as MP2, because the gain field is enabled only when both
    // hold.
    w.audio.chkAutoGain->setChecked(true);
    w.authoring.chkDvdJoin->setChecked(true);
    w.subtitles.RadioSubsTypeItems->button(0)->setChecked(true);
    // Some fields start greyed. With everything on, a control found disabled afterwards was turned
    // off by EnableControls, and one of the untouched controls found enabled was really left
    // alone.
    for (QWidget* c : w.findChildren<QWidget*>()) c->setEnabled(true);  // as if all were on

    // The argument tells whether the window is idle: false is the state during a run, true the
    // state before and after it.
    w.EnableControls(false);
    for (const QString& name : IdleOnlyControls()) EXPECT_FALSE(Enabled(w, name)) << name.toStdString();
    for (const QString& name : FieldButtons) EXPECT_FALSE(Enabled(w, name)) << name.toStdString();
    for (const char* name : {"chkAnamorphic", "chkAutoGain", "editAudioGain", "chkDvdFade", "chkHQSubs"})
        EXPECT_FALSE(Enabled(w, name)) << name;
    // Reviewing the scripts stays open to the user while a run goes on, unlike the dependent boxes
    // checked just above.
    EXPECT_TRUE(Enabled(w, "chkReviewAvs"));
    for (const QString& name : Untouched) EXPECT_TRUE(Enabled(w, name)) << name.toStdString();
    EXPECT_FALSE(w.movieGrid.popUpAudio->isEnabled());
    EXPECT_TRUE(w.movieGrid.popUpProperties->isEnabled());  // the other items are left alone
    EXPECT_FALSE(w.GridPopupEnabled());
    // Tries the grid with a real event, so the test covers what the user gets and not only the
    // state that GridPopupEnabled reports.
    EXPECT_FALSE(PopupOpensOnRightClick(w));

    w.EnableControls(true);
    for (const QString& name : IdleOnlyControls()) EXPECT_TRUE(Enabled(w, name)) << name.toStdString();
    for (const QString& name : FieldButtons) EXPECT_TRUE(Enabled(w, name)) << name.toStdString();
    // All five may come on because each one's condition was met above: MP2 and the Auto Gain tick
    // for the two gain controls, join mode for the fade, and selectable subtitles for HQ. The 16:9
    // box goes by outWidth, which keeps its default here.
    for (const char* name : {"chkAnamorphic", "chkAutoGain", "editAudioGain", "chkDvdFade", "chkHQSubs"})
        EXPECT_TRUE(Enabled(w, name)) << name;
    EXPECT_TRUE(w.movieGrid.popUpAudio->isEnabled());
    EXPECT_TRUE(PopupOpensOnRightClick(w));

    // Untouched controls keep whatever state they had.
    w.btnEncode->setEnabled(false);
    w.EnableControls(true);
    EXPECT_FALSE(w.btnEncode->isEnabled());
}

TEST_F(MainWindow, EnableControlsFollowsTheDependentOptions) {
    TForm1 w;
    // AC3, 352 wide, no join, permanent subtitles: the dependent boxes stay off when idle.
    kivo::VideoSettings().outWidth = 352;
    // Handlers of the real window run on these changes, but the states checked below are the ones
    // EnableControls(true) sets afterwards.
    w.audio.RadioAudioModeItems->button(1)->setChecked(true);
    w.audio.chkAutoGain->setChecked(true);
    w.authoring.chkDvdJoin->setChecked(false);
    w.subtitles.RadioSubsTypeItems->button(1)->setChecked(true);
    w.EnableControls(true);
    // The 16:9 box looks at outWidth in the video settings: at 352 it stays off, at 720 further
    // down it comes on.
    EXPECT_FALSE(w.video.chkAnamorphic->isEnabled());
    EXPECT_FALSE(w.audio.chkAutoGain->isEnabled());
    // Ticked, but its box is disabled by the rule before it.
    EXPECT_FALSE(w.audio.editAudioGain->isEnabled());
    EXPECT_FALSE(w.authoring.chkDvdFade->isEnabled());
    EXPECT_FALSE(w.subtitles.chkHQSubs->isEnabled());
    EXPECT_TRUE(w.audio.chkAutoGain->isChecked());  // enabling never changes a tick

    // MP2 with Auto Gain unticked: the box is on, the field is not.
    kivo::VideoSettings().outWidth = 720;
    w.audio.RadioAudioModeItems->button(0)->setChecked(true);
    w.audio.chkAutoGain->setChecked(false);
    w.EnableControls(true);
    EXPECT_TRUE(w.video.chkAnamorphic->isEnabled());
    EXPECT_TRUE(w.audio.chkAutoGain->isEnabled());
    // The gain field needs both conditions. AC3 with the tick leaves box and field off, MP2
    // without the tick enables only the box, and MP2 with the tick, as in
    // EnableControlsRunningAndIdle, enables both.
    EXPECT_FALSE(w.audio.editAudioGain->isEnabled());
}

TEST_F(MainWindow, FieldStatusButtonsWaitForRunningAnalyses) {
    TForm1 w;
    w.show();
    // Set by hand, so no analysis really runs. Any count above 0 should hold back the field-status
    // buttons, while the other idle controls and the pop-up menu don't wait for it.
    kivo::RunningAnalyzers = 2;
    w.EnableControls(true);
    for (const QString& name : FieldButtons) EXPECT_FALSE(Enabled(w, name)) << name.toStdString();
    for (const QString& name : IdleOnlyControls()) EXPECT_TRUE(Enabled(w, name)) << name.toStdString();
    EXPECT_TRUE(PopupOpensOnRightClick(w));
    kivo::RunningAnalyzers = 0;
    // Changing the count tells the window nothing; the buttons come back only when EnableControls
    // is called again and reads it.
    w.EnableControls(true);
    for (const QString& name : FieldButtons) EXPECT_TRUE(Enabled(w, name)) << name.toStdString();
}

TEST_F(MainWindow, GridAsksBeforeARowIsSelectedAndReportsMouseMoves) {
    // Behaves like a window with two movies: rows 1 and 2 may be selected and others are refused.
    // The base handlers are replaced, so no movie has to be listed. lastY starts at -1 to show
    // that no mouse move has arrived.
    struct TwoMovieForm : TForm1 {
        bool StringGrid1SelectCell(int, int row) override { return row >= 1 && row <= 2; }
        void StringGrid1MouseMove(int, int y) override { lastY = y; }
        int lastY = -1;
    } w;
    w.show();
    // Takes a row in the grid's numbering and subtracts the header to get the model's: clickRow(2)
    // clicks model row 1. visualRect answers in viewport coordinates, so the click has to go to
    // the viewport and not to the table around it.
    auto clickRow = [&](int row) {
        const QRect cell = w.movieGrid.StringGrid1->visualRect(w.movieGrid.StringGrid1->model()->index(row - 1, 1));
        QTest::mouseClick(w.movieGrid.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    };
    clickRow(2);
    EXPECT_EQ(w.GridRow(), 2);
    clickRow(5);  // an empty row: the selection stays
    EXPECT_EQ(w.GridRow(), 2);
    // The keyboard has to ask too. Down from row 2 would reach the refused row 3, so nothing
    // moves; Up reaches row 1, which is allowed.
    QTest::keyClick(w.movieGrid.StringGrid1, Qt::Key_Down);
    EXPECT_EQ(w.GridRow(), 2);
    QTest::keyClick(w.movieGrid.StringGrid1, Qt::Key_Up);
    EXPECT_EQ(w.GridRow(), 1);

    // Model row 2 is the grid's third movie row. Mouse moves are reported for rows that can't be
    // selected as well.
    const QRect row3 = w.movieGrid.StringGrid1->visualRect(w.movieGrid.StringGrid1->model()->index(2, 1));
    QTest::mouseMove(w.movieGrid.StringGrid1->viewport(), row3.center());
    // Grid pixels count the header row too.
    EXPECT_EQ(w.lastY, row3.center().y() + w.movieGrid.StringGrid1->viewport()->y());
}

TEST_F(MainWindow, MessageBoxesOfEachTypeAndTheirAnswers) {
    TForm1 w;
    w.show();
    struct Case {
        kivo::MsgType type;
        QMessageBox::Icon icon;
        kivo::MsgButtons buttons;
        QMessageBox::StandardButton press;  // NoButton: Esc
        kivo::MsgResult expected;
    };
    using kivo::MsgButtons;
    using kivo::MsgResult;
    using kivo::MsgType;
    // Each row gives the type, the icon it must show, the buttons, the one to press and the
    // answer. With a lone OK button, Esc gives the same answer as OK, so callers never get a
    // separate value for a dismissed notice.
    const Case cases[] = {
        {MsgType::Error, QMessageBox::Critical, MsgButtons::Ok, QMessageBox::Ok, MsgResult::Ok},
        {MsgType::Warning, QMessageBox::Warning, MsgButtons::OkCancel, QMessageBox::Cancel, MsgResult::Cancel},
        {MsgType::Warning, QMessageBox::Warning, MsgButtons::OkCancel, QMessageBox::Ok, MsgResult::Ok},
        {MsgType::Information, QMessageBox::Information, MsgButtons::Ok, QMessageBox::NoButton, MsgResult::Ok},
        {MsgType::Plain, QMessageBox::NoIcon, MsgButtons::Ok, QMessageBox::Ok, MsgResult::Ok},
        {MsgType::Confirmation, QMessageBox::Question, MsgButtons::YesNo, QMessageBox::Yes, MsgResult::Yes},
        {MsgType::Confirmation, QMessageBox::Question, MsgButtons::YesNo, QMessageBox::No, MsgResult::No},
        // Esc is the way out of a question: it refuses, as No does.
        {MsgType::Confirmation, QMessageBox::Question, MsgButtons::YesNo, QMessageBox::NoButton, MsgResult::No},
        {MsgType::Confirmation, QMessageBox::Question, MsgButtons::YesNoCancel, QMessageBox::Cancel,
         MsgResult::Cancel},
    };
    for (const Case& c : cases) {
        // Stays empty if the box never gets inspected, so the icon check fails in that case
        // instead of comparing with a default icon.
        std::optional<QMessageBox::Icon> seenIcon;
        QString seenText;
        // The answer has to be arranged before ShowMessage, which does not return until the box is
        // closed. Arranged afterwards, it would never be reached.
        OnModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seenIcon = box->icon();
            seenText = box->text();
            if (c.press == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(c.press)->click();
        });
        EXPECT_EQ(w.ShowMessage(c.type, "First line\r\nSecond <b>line</b>", c.buttons), c.expected);
        EXPECT_EQ(seenIcon, c.icon);
        // Line breaks kept, and a text that looks like markup is shown as it stands.
        EXPECT_EQ(seenText, "First line\nSecond <b>line</b>");
    }
}

// The log is read while a run goes on: every new line is in view, also after
// a line too long for the page has brought up the horizontal scroll bar, and
// after lines written while another page was shown.
TEST_F(MainWindow, TheNewestLogLineIsInView) {
    kivo::test::TempDir dir;
    // The current directory belongs to the whole process. It is switched before the log is opened
    // and put back after the log is closed, so later tests find the one they started with.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        TForm1 w;
        // LogLine reaches the page through the window registered here; without it the memo would
        // stay empty.
        kivo::SetWindow(&w);
        kivo::OpenLog();
        w.show();
        w.PageControl1->setCurrentWidget(w.logPage.Tab_Log);
        QScrollBar* bar = w.logPage.Memo1->verticalScrollBar();
        for (int i = 0; i < 40; ++i) kivo::LogLine("line " + std::to_string(i));
        EXPECT_EQ(bar->value(), bar->maximum());
        // The 300 characters make this line wider than the page. The scroll bar it brings up takes
        // height from the view, which could leave the following lines just below the edge.
        kivo::LogLine("\"/usr/bin/mplex\" -v 0 -f 8 -o " + std::string(300, 'x'));
        for (int i = 0; i < 3; ++i) kivo::LogLine("after the long line " + std::to_string(i));
        QCoreApplication::processEvents();
        // Value and maximum are also equal when both are 0, that is when everything fits. This
        // check makes sure there was something to scroll.
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum());

        w.PageControl1->setCurrentIndex(0);
        for (int i = 0; i < 40; ++i) kivo::LogLine("while hidden " + std::to_string(i));
        // Coming back to the page has to show the end of what was logged in the meantime, so the
        // value is compared with a maximum that has grown since the last check.
        w.PageControl1->setCurrentWidget(w.logPage.Tab_Log);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum());
        kivo::CloseLog();
        // Has to come before the closing brace destroys w, or the registered pointer would outlive
        // the window and the next log line would go to a dead object.
        kivo::SetWindow(nullptr);
    }
    std::filesystem::current_path(before);
}

// The start-up logs while the window comes up, on another page; once a run
// has brought the log's page up, the newest line is the one in view.
TEST_F(MainWindow, TheLogPageShowsItsLastLine) {
    TForm1 w;
    w.show();
    // The lines go straight to the window, so neither a registered window nor an open log is
    // needed. They arrive before the log page has ever been shown, when the memo has not yet been
    // laid out in view.
    for (int i = 0; i < 20; ++i) w.AppendLogLine("start-up " + std::to_string(i));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ShowLogPage();
    QCoreApplication::processEvents();
    for (int i = 0; i < 60; ++i) {
        w.AppendLogLine("during the run " + std::to_string(i));
        if (i % 20 == 0) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const QScrollBar* bar = w.logPage.Memo1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    const QPlainTextEdit* memo = w.logPage.Memo1;
    // The scroll bar at its end is not proof enough, so the text itself is measured. cursorRect
    // uses viewport coordinates, and its bottom edge must not lie below the viewport's height.
    const QTextBlock last = memo->document()->lastBlock();
    EXPECT_EQ(last.text(), "during the run 59");
    EXPECT_LE(memo->cursorRect(QTextCursor(last)).bottom(), memo->viewport()->height())
        << "the last line is below the view";
}

TEST_F(MainWindow, LogLinesProgressFolderBrowserAndEvents) {
    kivo::test::TempDir dir;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        TForm1 w;
        kivo::SetWindow(&w);
        kivo::OpenLog();
        kivo::LogLine("first");
        kivo::LogLine("");
        kivo::LogLine("third");
        // Three calls must give exactly three lines, with no empty one after the last. A line's
        // own text follows two spaces, so the empty message still makes a line, one that ends in
        // those spaces.
        const QStringList lines = w.logPage.Memo1->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].endsWith("  first"));
        EXPECT_TRUE(lines[1].endsWith("  "));
        EXPECT_TRUE(lines[2].endsWith("  third"));

        // Window() leads to the window registered above, so the call takes the same way as one
        // from the core and has to arrive at this window's progress bar.
        kivo::Window().SetProgress(42);
        EXPECT_EQ(w.ProgressBar1->value(), 42);

        // Folder browser: cancelled gives "", accepted gives the folder.
        w.show();
        OnModal([](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // A failed assertion leaves only this lambda, not the test around it.
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Select output folder");
            dialog->reject();
        });
        EXPECT_EQ(kivo::Window().BrowseForFolder("Select output folder", dir.path().string()), "");
        // Accepted without choosing anything, the dialog gives the folder it was opened on.
        OnModal([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
        EXPECT_EQ(std::filesystem::path(kivo::Window().BrowseForFolder("Select output folder",
                                                                        dir.path().string())),
                  dir.path());

        // A timer of 0 ms fires only when the event loop turns, so the flag can become true only
        // if ProcessEvents really handled events.
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        kivo::Window().ProcessEvents();
        EXPECT_TRUE(ran);
        kivo::CloseLog();
        kivo::SetWindow(nullptr);
    }
    std::filesystem::current_path(before);
}

TEST_F(MainWindow, FileDialogsGiveTheChosenPathsAndNothingWhenCancelled) {
    kivo::test::TempDir dir;
    // Both files must exist, because in its open modes the dialog accepts only names of existing
    // files.
    kivo::test::WriteFile(dir.file("one.avi"), "x");
    kivo::test::WriteFile(dir.file("two.MPG"), "x");
    const QString folder = QString::fromStdString(dir.path().string());
    const std::vector<std::string> filters = {"Movies (*.avi *.mpg *.AVI *.MPG)", "All files (*)"};
    TForm1 w;
    w.show();

    // Several files: the dialog as asked for, every chosen path back.
    AnswerFileDialog("\"one.avi\" \"two.MPG\"", [&](QFileDialog* d) {
        // The dialog is inspected while it is open, before the answer closes it; later there would
        // be nothing left to ask for its title, mode or filters.
        EXPECT_EQ(d->windowTitle(), "Select Movie(s)");
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->nameFilters(), QStringList({"Movies (*.avi *.mpg *.AVI *.MPG)", "All files (*)"}));
        EXPECT_EQ(d->directory().absolutePath(), folder);
    });
    // Quoted names are how several files are typed into one field. Bare names come back as full
    // paths, in the order they were typed.
    EXPECT_EQ(w.OpenFileDialog("Select Movie(s)", dir.path().string(), filters, true),
              (std::vector<std::string>{dir.file("one.avi"), dir.file("two.MPG")}));
    // One file only.
    AnswerFileDialog("two.MPG", [](QFileDialog* d) { EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile); });
    EXPECT_EQ(w.OpenFileDialog("Select Audio File", dir.path().string(), filters, false),
              std::vector<std::string>{dir.file("two.MPG")});
    AnswerFileDialog("", [](QFileDialog*) {});
    // A cancelled open gives an empty list and a cancelled save, further down, an empty string, so
    // callers have to check for both forms.
    EXPECT_TRUE(w.OpenFileDialog("Select Audio File", dir.path().string(), filters, false).empty());

    // Save: opened on the folder and name given; the typed name comes back.
    AnswerFileDialog("batch.lst", [&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Save File List");
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d->nameFilters(), QStringList({"KIVO List Files (*.lst)"}));
        EXPECT_EQ(d->directory().absolutePath(), folder);
        // fileNameEdit is the name field inside Qt's own file dialog. The check depends on that
        // dialog being used, as a native one has no such child widget.
        EXPECT_EQ(d->findChild<QLineEdit*>("fileNameEdit")->text(), "KIVO.lst");
    });
    // Unlike the open modes, saving takes a name that does not exist yet: batch.lst is never
    // created here.
    EXPECT_EQ(w.SaveFileDialog("Save File List", dir.file("KIVO.lst"), {"KIVO List Files (*.lst)"}),
              dir.file("batch.lst"));
    AnswerFileDialog("", [](QFileDialog*) {});
    EXPECT_EQ(w.SaveFileDialog("Save File List", dir.file("KIVO.lst"), {"KIVO List Files (*.lst)"}), "");
}

// Batch lists written by hand or on another system may end in any letter case.
TEST_F(MainWindow, TheBatchListDialogShowsListsInAnyLetterCase) {
    kivo::test::TempDir dir;
    // The first three must be listed. d.txt has another ending, and e.lst.bak shows that .lst has
    // to stand at the end of the name and not just somewhere in it.
    for (const char* name : {"a.lst", "b.LST", "c.Lst", "d.txt", "e.lst.bak"})
        kivo::test::WriteFile(dir.file(name), "x");
    TForm1 w;
    w.show();
    QStringList shown;
    AnswerFileDialog("", [&](QFileDialog* d) {
        auto* view = d->findChild<QListView*>("listView");
        ASSERT_NE(view, nullptr);
        // The folder is read in the background; the list settles on its files.
        (void)QTest::qWaitFor([&] {
            // The condition is tried again and again, so the list is rebuilt on each pass;
            // otherwise names from earlier passes would pile up.
            shown.clear();
            const QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
                shown << model->index(r, 0, view->rootIndex()).data().toString();
            // Sorted so that the final comparison does not depend on the order in which the dialog
            // shows its files.
            shown.sort();
            // Three names are enough to stop waiting. If fewer turn up within 5000 ms, the wait
            // just ends and the comparison at the end of the test reports what was found.
            return shown.size() >= 3;
        }, 5000);
        QTest::qWait(200);
    });
    w.OpenFileDialog("Open File List", dir.path().string(), {kivo::BatchListFilter()}, false);
    EXPECT_EQ(shown, QStringList({"a.lst", "b.LST", "c.Lst"}));
}

// The paths dialog asks for a folder: the browser belongs to that dialog, the
// window the user works in, not to the main window behind it.
TEST_F(MainWindow, TheFolderBrowserBelongsToTheActiveWindow) {
    TForm1 w;
    w.show();
    QDialog paths(&w);
    paths.setWindowTitle("Paths");
    paths.show();
    paths.activateWindow();
    // Activation takes effect only after the window system has answered. If the browser opened
    // earlier, the main window could still be the active one and the test would say nothing about
    // the paths dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&paths));
    QWidget* owner = nullptr;
    OnModal([&](QWidget* modal) {
        // The parent has to be read while the browser is open. Afterwards only the stored pointer
        // is compared, and nothing is asked of the closed dialog.
        owner = modal->parentWidget();
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_EQ(w.BrowseForFolder("Select DGIndex folder", "/"), "");
    EXPECT_EQ(owner, &paths);
}

// The open and save dialogs too belong to the active window: under the main
// window, a dialog opened from a modal dialog could show behind it.
TEST_F(MainWindow, TheFileDialogsBelongToTheActiveWindow) {
    TForm1 w;
    w.show();
    QDialog other(&w);
    other.setWindowTitle("Other");
    other.show();
    // Used before each dialog, since closing one may leave a different window active, and each
    // call has to start from the same state.
    auto activateOther = [&other] {
        other.activateWindow();
        return QTest::qWaitForWindowActive(&other);
    };
    std::vector<QWidget*> owners;
    // Shared by all the dialogs of this test: it notes the parent and then cancels, so every call
    // also has to give its empty result.
    auto recordOwner = [&owners](QWidget* modal) {
        owners.push_back(modal->parentWidget());
        static_cast<QDialog*>(modal)->reject();
    };
    ASSERT_TRUE(activateOther());
    OnModal(recordOwner);
    EXPECT_TRUE(w.OpenFileDialog("Select Movie(s)", "/", {"All files (*)"}, true).empty());
    ASSERT_TRUE(activateOther());
    OnModal(recordOwner);
    EXPECT_TRUE(w.OpenFileDialog("Select FFmpeg.exe file", "/", {"All files (*)"}, false).empty());
    ASSERT_TRUE(activateOther());
    OnModal(recordOwner);
    EXPECT_EQ(w.SaveFileDialog("Save File List", "/", {"All files (*)"}), "");
    // One entry for each of the three calls: open several, open one, and save. A missing entry
    // would mean that a dialog never came up.
    EXPECT_EQ(owners, (std::vector<QWidget*>{&other, &other, &other}));

    // With no window of ours active, the main window owns them.
    other.hide();
    // The other window is hidden first so that it can't stay active. The dialog is then expected
    // to fall back on the main window instead of having no parent.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    OnModal(recordOwner);
    EXPECT_EQ(w.SaveFileDialog("Save File List", "/", {"All files (*)"}), "");
    EXPECT_EQ(owners.back(), &w);
}

TEST_F(MainWindow, ClosingTheWindowEndsTheEventLoop) {
    auto* w = new TForm1;
    w->show();
    // The close waits for the event loop, so it happens inside exec() below. Closed before that,
    // the window would have no running loop to end.
    QTimer::singleShot(0, w, [w] { w->close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    // Keeps a window that fails to end the loop from hanging the whole test program. Its quit()
    // also makes exec() return 0, so the return value alone can't tell the two endings apart;
    // timedOut does.
    QObject::connect(&watchdog, &QTimer::timeout, [&] { timedOut = true; QApplication::quit(); });
    watchdog.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    // Closing hides the window and does not destroy it, so it can still be asked here and is
    // deleted by hand below. A window that deleted itself on close would make both lines touch
    // freed memory.
    EXPECT_FALSE(w->isVisible());
    delete w;
}

}  // namespace
