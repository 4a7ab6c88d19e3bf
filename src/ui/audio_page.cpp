// The main window's "Audio Config" page: audio mode, auto gain and bitrate.
#include "jobs/option_rules.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"
#include "ui/masked_edit.h"

namespace kivo {

// Makes the controls, keeps pointers to them in `audio` and returns the page without a parent, so
// the caller has to give it one. No option is read and no handler connected here; ShowAudioOptions
// and ConnectAudioPage use the stored pointers and must come later.
QWidget* TForm1::BuildAudioPage() {
    AudioPageControls& c = audio;
    auto* page = Named(new QWidget, "Tab_Audio");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Note(page,
        "DIRECT STREAM COPY will be used IF both input AND output are AC3 and NO FRAMECONVERTION is needed."));
    layout->addWidget(Note(page, "If input has MORE THAN 2 audio channels, MP2 OUTPUT WILL FAIL !"));

    auto* row = new QHBoxLayout;
    // The ids follow the order of this list: MP2 is 0 and AC3 is 1. RadioAudioModeClick tests for
    // 0 and ShowAudioOptions selects by the same number, so reordering the items would change what
    // an audio mode means.
    c.RadioAudioMode = RadioGroup(page, "RadioAudioMode", " Audio Mode ", {"MP2", "AC3"},
                                  "Audio output mode selection", c.RadioAudioModeItems);
    row->addWidget(c.RadioAudioMode);
    auto* gain = new QVBoxLayout;
    c.chkAutoGain = Check(page, "chkAutoGain", "Auto Gain", "Auto audio gain");
    gain->addWidget(c.chkAutoGain);
    c.editAudioGain = Named(new DigitsEdit(2, 3, page), "editAudioGain", "Auto gain maximum value");
    auto* gainRow = new QHBoxLayout;
    gainRow->addWidget(c.editAudioGain);
    gainRow->addWidget(new QLabel("%", page));
    gainRow->addStretch(1);
    gain->addLayout(gainRow);
    gain->addStretch(1);
    row->addLayout(gain);
    row->addStretch(1);
    layout->addLayout(row);

    c.EditAudioBitrate = DropDown(page, "EditAudioBitrate", "Audio bitrate for encoding");
    // The list is not editable, so SetComboText can show only a rate from this table; another text
    // leaves the list with nothing selected.
    for (const char* rate : AudioBitrates) c.EditAudioBitrate->addItem(QString::fromLatin1(rate));
    layout->addLayout(Labelled(page, "Audio Bitrate:", c.EditAudioBitrate, "Kbps"));
    layout->addStretch(1);
    return page;
}

void TForm1::ShowAudioOptions(const RunOptions& o) {
    const AudioPageControls& c = audio;
    // An id with no button is ignored: for an audioMode other than 0 or 1 the earlier choice
    // stays.
    SelectRadio(c.RadioAudioModeItems, o.audioMode);
    c.chkAutoGain->setChecked(o.autoGain);
    c.editAudioGain->setText(ToQ(o.audioGain));
    SetComboText(c.EditAudioBitrate, o.audioBitrate);
}

void TForm1::ConnectAudioPage() {
    const AudioPageControls& c = audio;
    FollowOption(c.chkAutoGain, &RunOptions::autoGain);
    FollowOption(c.EditAudioBitrate, &RunOptions::audioBitrate);
    FollowOption(c.RadioAudioModeItems, &RunOptions::audioMode);
    FollowOption(c.editAudioGain, &RunOptions::audioGain);

    OnToggled(c.chkAutoGain, &TForm1::chkAutoGainClick);
    OnSelected(c.RadioAudioModeItems, &TForm1::RadioAudioModeClick);
    // The bitrate changes the plan.
    OnPicked(c.EditAudioBitrate, &TForm1::updateTimeBitrate);
    OnLeft(c.editAudioGain, &TForm1::editAudioGainExit);
}

void TForm1::RadioAudioModeClick() {
    const AudioPageControls& c = audio;
    // Auto gain is an MP2 option.
    c.chkAutoGain->setEnabled(c.RadioAudioModeItems->checkedId() == 0);
    // Has to follow the line above, whose result it reads. With AC3 the checked id is 1: the tick
    // box is disabled but keeps its tick, and the percentage is disabled too. Back on MP2, a kept
    // tick enables the percentage again.
    c.editAudioGain->setEnabled(c.chkAutoGain->isChecked() && c.chkAutoGain->isEnabled());
    // The plan depends on the audio mode.
    updateTimeBitrate();
}

void TForm1::chkAutoGainClick() { audio.editAudioGain->setEnabled(audio.chkAutoGain->isChecked()); }

// Runs the typed text through GainText when the field is left. The field is written only when the
// result differs, because setText would also move the cursor and drop the undo history.
void TForm1::editAudioGainExit() {
    const QString text = ToQ(GainText(FromQ(audio.editAudioGain->text())));
    if (text != audio.editAudioGain->text()) audio.editAudioGain->setText(text);
}

}  // namespace kivo
