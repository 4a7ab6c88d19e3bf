// The main window's "Subtitles" page: mode, HQ renderer, margin and font.
#include <QCoreApplication>
#include <QPushButton>

#include "foundation/colour_values.h"
#include "jobs/settings_records.h"
#include "subtitles/font_description.h"
#include "subtitles/subtitle_job.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"
#include "ui/masked_edit.h"
#include "widgets/font_dialog.h"

namespace kivo {

// Builds the page's controls and leaves their pointers in `subtitles`, where the other methods of
// this page find them. No option value is set and no signal connected here: ShowSubtitlesOptions
// and ConnectSubtitlesPage do that, so this must run before both.
QWidget* TForm1::BuildSubtitlesPage() {
    SubtitlesPageControls& c = subtitles;
    auto* page = Named(new QWidget, "Tab_Subtitles");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Note(page,
        "Subtitles should have a .SRT extension, the same name and be in the same folder of the input AVI."));
    layout->addWidget(Note(page,
        "Recommended font is Arial Narrow, 36, regular. Character spacing = 2. Outline = 3."));
    layout->addWidget(Note(page, "\"HQ Subtitles\" only available in selectable mode."));

    auto* row = new QHBoxLayout;
    // The order of the two texts matters: ApplySubtitleMode takes id 0 for Selectable and id 1 for
    // Permanent, and RunOptions::subtitleMode holds the same choice.
    c.RadioSubsType = RadioGroup(page, "RadioSubsType", " Mode ", {"Selectable", "Permanent"},
                                 "Selectable or Permament Subtitles selection", c.RadioSubsTypeItems);
    row->addWidget(c.RadioSubsType);
    auto* right = new QVBoxLayout;
    c.chkHQSubs = Check(page, "chkHQSubs", "HQ Subtitles", "High Quality renderer for Selectable Subtitles");
    right->addWidget(c.chkHQSubs);
    c.editSubMargin = Named(new DigitsEdit(2, 3, page), "editSubMargin", "Subtitles bottom margin");
    right->addLayout(Labelled(page, "Bottom Margin:", c.editSubMargin));
    c.btnFont = Button(page, "btnFont", "Font", "Selects the output font format");
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(c.btnFont);
    fontRow->addStretch(1);
    right->addLayout(fontRow);
    right->addStretch(1);
    row->addLayout(right, 1);
    layout->addLayout(row);

    c.lblFont = Named(new QLabel("Selected Font: ", page), "lblFont");
    c.lblFont->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As plain text, a font name with characters such as < or & is shown as it is and not read as
    // markup.
    c.lblFont->setTextFormat(Qt::PlainText);
    // Without this the label would not paint its Window colour, and neither the sky blue set here
    // nor the background from ShowFontLabel would be seen.
    c.lblFont->setAutoFillBackground(true);
    QPalette fontPal = c.lblFont->palette();
    fontPal.setColor(QPalette::Window, SkyBlue);
    c.lblFont->setPalette(fontPal);
    layout->addWidget(c.lblFont);
    layout->addStretch(1);
    return page;
}

void TForm1::ShowSubtitlesOptions(const RunOptions& o) {
    const SubtitlesPageControls& c = subtitles;
    SelectRadio(c.RadioSubsTypeItems, o.subtitleMode);
    c.chkHQSubs->setChecked(o.hqSubtitles);
    c.editSubMargin->setText(ToQ(o.subtitleMargin));
}

void TForm1::ConnectSubtitlesPage() {
    const SubtitlesPageControls& c = subtitles;
    FollowOption(c.chkHQSubs, &RunOptions::hqSubtitles);
    FollowOption(c.RadioSubsTypeItems, &RunOptions::subtitleMode);
    FollowOption(c.editSubMargin, &RunOptions::subtitleMargin);

    OnToggled(c.chkHQSubs, &TForm1::chkHQSubsClick);
    OnSelected(c.RadioSubsTypeItems, &TForm1::RadioSubsTypeClick);
    OnClicked(c.btnFont, &TForm1::btnFontClick);
    // A rendering thread still at work when the program ends (its window
    // closed during a run) stops after its entry, before the fonts it draws
    // with go with the application.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [] { StopSubtitleRendering(); });
}

// The description is drawn in the subtitle font's own colour, on a background that
// FontLabelBackground works out from that colour. Only these two palette roles change; the others
// stay as they were.
void TForm1::ShowFontLabel(QLabel* label) {
    const SubtitleFont& font = Options().subtitleFont;
    label->setText(ToQ("Font: " + FontDescription(font)));
    QPalette pal = subtitles.lblFont->palette();
    pal.setColor(QPalette::WindowText, ToQColor(font.color));
    pal.setColor(QPalette::Window, ToQColor(FontLabelBackground(font.color)));
    subtitles.lblFont->setPalette(pal);
}

// Brings the page in line with the chosen mode. The margin is replaced by the standard one at
// every call, so a value typed by hand is lost: Permanent gives 50 for PAL and 41 otherwise,
// Selectable 35 and 29.
void TForm1::ApplySubtitleMode() {
    const SubtitlesPageControls& c = subtitles;
    // With no radio button checked the id is -1: the box is disabled and the margin below is that
    // of Selectable.
    c.chkHQSubs->setEnabled(c.RadioSubsTypeItems->checkedId() == 0);
    const bool permanent = c.RadioSubsTypeItems->checkedId() == 1;
    const bool pal = VideoSettings().palOutput;
    c.editSubMargin->setText(permanent ? (pal ? "50" : "41") : (pal ? "35" : "29"));
    ShowFontLabel(c.lblFont);
}

void TForm1::chkHQSubsClick() { ApplySubtitleMode(); }

void TForm1::RadioSubsTypeClick() { ApplySubtitleMode(); }

// A cancelled picker changes nothing here. After a choice the font is copied from the options to
// the subtitle job, which holds its own, so that the label and the job agree.
void TForm1::btnFontClick() {
    if (!PickFont(this, Options().subtitleFont)) return;
    SubtitleJob().font = Options().subtitleFont;
    ShowFontLabel(subtitles.lblFont);
}

}  // namespace kivo
