// The main window's "Video Config" page: encoder, resolution, passes and
// resize method, the video options and the advanced field options.
#include <QGridLayout>
#include <QSpinBox>

#include "jobs/option_rules.h"
#include "jobs/settings_records.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"

namespace kivo {

// Builds the page in two columns and leaves the control pointers in `video` for the other methods.
// The stored options come in later through ShowVideoOptions, and changes are followed only once
// ConnectVideoPage has run.
QWidget* TForm1::BuildVideoPage() {
    VideoPageControls& c = video;
    auto* page = Named(new QWidget, "Tab_Video");
    auto* layout = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    c.EditEncoder = DropDown(page, "EditEncoder", "Video encoder to use");
    // An entry's position is what RunOptions::videoEncoder stores, so the order of EncoderNames
    // decides what a saved number means; the upper case is for display only.
    for (const char* name : EncoderNames) c.EditEncoder->addItem(QString::fromLatin1(name).toUpper());
    left->addLayout(Labelled(page, "Encoder:", c.EditEncoder));
    c.EditVideo = ReadOnlyField(page, "EditVideo", "Path to video encoder program");
    left->addWidget(c.EditVideo);
    c.EditVres = DropDown(page, "EditVres",
                          "Choose video output resolution. On 288/240 lines mode, disables 16:9 mode.");
    // Fills the box with the PAL texts to begin with. The box must exist by now, and as it was
    // empty its index of -1 is put back: nothing is selected until ShowVideoOptions chooses.
    SetResolutionTexts(true);
    left->addLayout(Labelled(page, "Resol.:", c.EditVres));
    c.ComboVbrPasses = Named(new QSpinBox(page), "ComboVbrPasses", "Number of video encoding passes");
    // Only a starting range; ShowVideoOptions and EditEncoderChange replace it with that of the
    // encoder.
    c.ComboVbrPasses->setRange(2, 5);
    left->addLayout(Labelled(page, "Passes:", c.ComboVbrPasses));
    // The order matters here too: RadioResizeClick takes option value 1, the second text, as the
    // one that differs from 0.
    c.RadioResize = RadioGroup(page, "RadioResize", " Resize Method ", {"Bicubic", "Lanczos"},
                               "Resizing method: Bicubic is good. Lanczos is better with higher bitrates",
                               c.RadioResizeItems);
    left->addWidget(c.RadioResize);
    left->addStretch(1);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    c.GroupBoxVideoOptions = Named(new QGroupBox("Video Options", page), "GroupBoxVideoOptions");
    auto* options = new QVBoxLayout(c.GroupBoxVideoOptions);
    options->setContentsMargins(GroupMargins);
    c.chkAnamorphic = Check(c.GroupBoxVideoOptions, "chkAnamorphic", "16:9 output",
                            "Enables 16:9 output for 16:9 movies. Only works in full resolution (DVD Standard)");
    c.ChkNR = Check(c.GroupBoxVideoOptions, "ChkNR", "Noise Reduction",
                    "Activates video noise reduction. Ideal for TV material.");
    options->addWidget(c.chkAnamorphic);
    options->addWidget(c.ChkNR);
    right->addWidget(c.GroupBoxVideoOptions);
    // Stands on the page and not in the advanced group, since ShowAdvancedOptions hides that group
    // and the box would vanish with it.
    c.chkAdvanced = Check(page, "chkAdvanced", "Enable Advanced Options", "Enables ADVANCED Video options");
    right->addWidget(c.chkAdvanced);
    c.GroupBoxVideoAdvanced = Named(new QGroupBox("Advanced Options", page), "GroupBoxVideoAdvanced");
    auto* advanced = new QGridLayout(c.GroupBoxVideoAdvanced);
    advanced->setContentsMargins(GroupMargins);
    c.chkAutoField = Check(c.GroupBoxVideoAdvanced, "chkAutoField", "Auto Scan Fields",
                           "New added movies field information will be auto-scanned or loaded from Database.");
    c.chkReviewAvs = Check(c.GroupBoxVideoAdvanced, "chkReviewAvs", "Review Avs Scripts",
                           "Avs scripts can be edited before being sent to the Video Encoder");
    c.chkForce = Check(c.GroupBoxVideoAdvanced, "chkForce", "Force 16:9 to ALL 4:3 sources",
                       "FORCES 4:3 movies to be encoded as 16:9.");
    c.btnRescan = Button(c.GroupBoxVideoAdvanced, "btnRescan", "Rescan", "Rescan ALL movies field status");
    c.btnReload = Button(c.GroupBoxVideoAdvanced, "btnReload", "Reload",
                         "Reload ALL files field status from KIVO internal database");
    advanced->addWidget(c.chkAutoField, 0, 0);
    advanced->addWidget(c.btnRescan, 0, 1);
    advanced->addWidget(c.chkReviewAvs, 1, 0);
    advanced->addWidget(c.btnReload, 1, 1);
    advanced->addWidget(c.chkForce, 2, 0, 1, 2);
    right->addWidget(c.GroupBoxVideoAdvanced);
    right->addStretch(1);
    layout->addLayout(right, 1);
    return page;
}

// Swaps the texts between PAL and NTSC and keeps the choice by its position, not by its text. An
// entry must therefore stand at the matching place in both tables.
void TForm1::SetResolutionTexts(bool pal) {
    QComboBox* resolutions = video.EditVres;
    const auto& texts = pal ? PalResolutions : NtscResolutions;
    const int index = resolutions->currentIndex();
    // Clearing and refilling moves the index, for example from 2 to -1, then to 0 with the first
    // entry, and back to 2 at the end. The blocker keeps these steps from whatever listens to the
    // box.
    const QSignalBlocker block(resolutions);
    resolutions->clear();
    for (const char* text : texts) resolutions->addItem(QString::fromLatin1(text));
    resolutions->setCurrentIndex(index);
}

void TForm1::ShowVideoOptions(const RunOptions& o) {
    const VideoPageControls& c = video;
    c.EditEncoder->setCurrentIndex(o.videoEncoder);
    c.EditVres->setCurrentIndex(o.resolution);
    // The encoder's range first, or the field would pull the value into the old one.
    const PassRange range = PassesRange(o.videoEncoder);
    c.ComboVbrPasses->setRange(range.low, range.high);
    c.ComboVbrPasses->setValue(o.passes);
    SelectRadio(c.RadioResizeItems, o.resizeMethod);
    c.chkAnamorphic->setChecked(o.wideOutput);
    c.ChkNR->setChecked(o.noiseReduction);
    c.chkAdvanced->setChecked(o.advancedOptions);
    c.chkAutoField->setChecked(o.autoScanFields);
    c.chkReviewAvs->setChecked(o.reviewScripts);
    c.chkForce->setChecked(o.forceWide);
}

// Connects each control twice where a handler is needed: FollowOption keeps the option up to date,
// and the handler then acts on it. Auto Scan Fields and Review Avs Scripts have no handler here;
// for them the option is all that is followed.
void TForm1::ConnectVideoPage() {
    const VideoPageControls& c = video;
    FollowOption(c.chkAnamorphic, &RunOptions::wideOutput);
    FollowOption(c.ChkNR, &RunOptions::noiseReduction);
    FollowOption(c.chkAdvanced, &RunOptions::advancedOptions);
    FollowOption(c.chkAutoField, &RunOptions::autoScanFields);
    FollowOption(c.chkReviewAvs, &RunOptions::reviewScripts);
    FollowOption(c.chkForce, &RunOptions::forceWide);
    FollowOption(c.EditEncoder, &RunOptions::videoEncoder);
    FollowOption(c.EditVres, &RunOptions::resolution);
    FollowOption(c.RadioResizeItems, &RunOptions::resizeMethod);
    // Must be connected before ComboVbrPassesChange below. Qt calls the slots of a signal in the
    // order of their connection, and that handler copies Options().passes: the other way round, a
    // step from 2 to 3 would still copy 2.
    connect(c.ComboVbrPasses, &QSpinBox::valueChanged, this, [](int v) { Options().passes = v; });

    // The handlers for 16:9, noise reduction, force and resize method read Options(), not the
    // control, so they rely on the option having been written already.
    OnToggled(c.chkAnamorphic, &TForm1::chkAnamorphicClick);
    OnToggled(c.ChkNR, &TForm1::ChkNRClick);
    OnToggled(c.chkAdvanced, &TForm1::chkAdvancedClick);
    OnToggled(c.chkForce, &TForm1::chkForceClick);
    OnSelected(c.RadioResizeItems, &TForm1::RadioResizeClick);
    OnPicked(c.EditEncoder, &TForm1::EditEncoderChange);
    OnPicked(c.EditVres, &TForm1::EditVresChange);
    connect(c.ComboVbrPasses, &QSpinBox::valueChanged, this, [this] { ComboVbrPassesChange(); });
    OnClicked(c.btnRescan, &TForm1::btnRescanClick);
    OnClicked(c.btnReload, &TForm1::btnReloadClick);
}

// Shows the 16:9 option and disables its box when the output is 352 pixels wide. Disabling does
// not clear the tick, which stays as the option has it.
void TForm1::ShowWideOutput() {
    video.chkAnamorphic->setChecked(Options().wideOutput);
    video.chkAnamorphic->setEnabled(VideoSettings().outWidth != 352);
}

// Shows or hides the advanced group together with three buttons that belong to the movie grid.
// Hiding changes no option: what was ticked inside the group stays in force.
void TForm1::ShowAdvancedOptions() {
    const bool advanced = video.chkAdvanced->isChecked();
    // The list's type is spelled out because its pointers are of different widget classes, from
    // which a bare braced list could not deduce one type.
    for (QWidget* w : std::initializer_list<QWidget*>{video.GroupBoxVideoAdvanced, movieGrid.btnChgIVTC,
                                                      movieGrid.btnChgInterlaced, movieGrid.btnChgOrder})
        w->setVisible(advanced);
}

void TForm1::EditEncoderChange() {
    // Comes first because the range of passes below is looked up from VideoSettings().encoder, not
    // from the option the box has changed.
    kivo::ApplyEncoderChoice();
    const PassRange range = PassesRange(VideoSettings().encoder);
    // The range goes before the value, as a spin box forces any value into the range it has at
    // that moment.
    video.ComboVbrPasses->setRange(range.low, range.high);
    video.ComboVbrPasses->setValue(Options().passes);
    Window().ShowMessage(MsgType::Warning,
                         "Video encoder type was changed!\r\nPlease confirm the selected encoder program.",
                         MsgButtons::Ok);
    // So that the new encoder's program can be set.
    btnAdvCfgClick();
}

void TForm1::EditVresChange() {
    // The kivo:: is needed: without it the name would mean this method, which would call itself
    // without end.
    kivo::EditVresChange();
    // Has to come after the change of resolution, since it decides by VideoSettings().outWidth
    // whether 16:9 can be chosen.
    ShowWideOutput();
}

void TForm1::ComboVbrPassesChange() { VideoSettings().passes = Options().passes; }

// Any option value other than 1 counts as 0, so an unset choice of -1 gives the first method,
// Bicubic.
void TForm1::RadioResizeClick() { VideoSettings().resizeMethod = Options().resizeMethod == 1 ? 1 : 0; }

// Like the other one-line handlers here, copies a single value from the saved options to the video
// settings; the two records are separate, and a change to the option alone would not reach the
// second.
void TForm1::chkAnamorphicClick() { VideoSettings().wideOutput = Options().wideOutput; }

void TForm1::ChkNRClick() { VideoSettings().noiseReduction = Options().noiseReduction; }

void TForm1::chkForceClick() { VideoSettings().forceWide = Options().forceWide; }

void TForm1::chkAdvancedClick() {
    // Reads the box itself, so the group is shown or hidden by the new state.
    ShowAdvancedOptions();
    // Without advanced options every added movie is scanned.
    if (!video.chkAdvanced->isChecked()) video.chkAutoField->setChecked(true);
}

}  // namespace kivo
