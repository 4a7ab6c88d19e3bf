// The main window's "General Config" page: output folder and format, the
// encoding scope, the batch list and path buttons, and the run's switches.
#include "jobs/option_rules.h"
#include "jobs/settings_file.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"
#include "ui/paths_dialog.h"

namespace kivo {

// Builds the output row on top and two columns below it: format and scope on the left, buttons and
// switches on the right. The pointers are kept in `general`; ShowGeneralOptions,
// ConnectGeneralPage and btnAdvCfgClick use them, so the page must be built before those run. Its
// parent is left for the caller to set.
QWidget* TForm1::BuildGeneralPage() {
    GeneralPageControls& c = general;
    auto* page = Named(new QWidget, "Tab_General");
    auto* layout = new QVBoxLayout(page);

    // Display only: the field is read-only and disabled, and the folder is changed through the
    // "Se&t Paths" button, whose handler rewrites this text.
    c.EditOutput1 = ReadOnlyField(page, "EditOutput1", "Output Path");
    auto* output = new QHBoxLayout;
    output->addWidget(new QLabel("Output:", page));
    output->addWidget(c.EditOutput1, 1);
    layout->addLayout(output);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    c.ComboFormat = DropDown(page, "ComboFormat", "Selects between PAL or NTSC output");
    // The position is the stored value: RunOptions::outputFormat is used as the index into this
    // list, and 0 is taken as PAL. New formats can only go at the end.
    c.ComboFormat->addItems({"PAL", "NTSC"});
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(c.ComboFormat);
    formatRow->addStretch(1);
    left->addLayout(formatRow);
    // The four scope boxes are children of this group, so disabling or hiding it acts on them
    // together.
    c.GroupBoxScope = Named(new QGroupBox(" Encoding Scope ", page), "GroupBoxScope");
    auto* scope = new QVBoxLayout(c.GroupBoxScope);
    scope->setContentsMargins(GroupMargins);
    c.chkScopeVideo = Check(c.GroupBoxScope, "chkScopeVideo", "Encode Video", "Enables video encoding");
    c.chkScopeAudio = Check(c.GroupBoxScope, "chkScopeAudio", "Encode Audio", "Enables Audio Encoding");
    c.chkScopeMux = Check(c.GroupBoxScope, "chkScopeMux", "Multiplex Streams");
    c.chkScopeAuthor =
        Check(c.GroupBoxScope, "chkScopeAuthor", "Author DVD", "DVD will be generated after encoding");
    scope->addWidget(c.chkScopeVideo);
    scope->addWidget(c.chkScopeAudio);
    scope->addWidget(c.chkScopeMux);
    scope->addWidget(c.chkScopeAuthor);
    left->addWidget(c.GroupBoxScope);
    left->addStretch(1);
    middle->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    // The ampersand marks the letter that works with Alt. The buttons and switches of this column
    // use S, L, T, A, V, D and U, one each; a new caption needs a letter not yet taken, or the
    // shortcut becomes ambiguous.
    c.BtnSave = Button(page, "BtnSave", "&Save Batch", "Saves the list of loaded movies and the video configuration");
    c.BtnLoad = Button(page, "BtnLoad", "&Load Batch", "Loads a list of movies and the video configuration");
    c.btnAdvCfg = Button(page, "btnAdvCfg", "Se&t Paths", "Select external programs paths");
    right->addWidget(c.BtnSave);
    right->addWidget(c.BtnLoad);
    right->addWidget(c.btnAdvCfg);
    c.ChkAutoLst = Check(page, "ChkAutoLst", "&Auto Save List", "Auto Saves the list of loaded files On Exit.");
    c.ChkMonitor = Check(page, "ChkMonitor", "A&visynth Monitor", "Activates Monitor while encoding");
    c.chkDelTmp = Check(page, "chkDelTmp", "&Del. Temp. Files",
                        "Delete Temporary files created in the convertion processes");
    c.chkShutdown = Check(page, "chkShutdown", "Sh&utDown",
                          "KIVO Shutdowns the PC after the encoding process is over.");
    right->addWidget(c.ChkAutoLst);
    right->addWidget(c.ChkMonitor);
    right->addWidget(c.chkDelTmp);
    right->addWidget(c.chkShutdown);
    right->addStretch(1);
    middle->addLayout(right, 1);
    layout->addLayout(middle, 1);
    return page;
}

// Copies the options into the controls, one by one. The format comes with its list of resolutions,
// which is filled here directly and does not depend on ComboFormatChange having run.
void TForm1::ShowGeneralOptions(const RunOptions& o) {
    const GeneralPageControls& c = general;
    c.chkScopeVideo->setChecked(o.encodeVideo);
    c.chkScopeAudio->setChecked(o.encodeAudio);
    c.chkScopeMux->setChecked(o.multiplex);
    c.chkScopeAuthor->setChecked(o.authorDvd);
    // For example, 1 shows NTSC and makes the next call pass false, while 0 shows PAL and passes
    // true.
    c.ComboFormat->setCurrentIndex(o.outputFormat);
    // The resolutions the format offers, before the video page selects one.
    SetResolutionTexts(o.outputFormat == 0);
    c.ChkAutoLst->setChecked(o.autoSaveList);
    c.ChkMonitor->setChecked(o.avisynthMonitor);
    c.chkShutdown->setChecked(o.shutdown);
    c.chkDelTmp->setChecked(o.deleteTempFiles);
}

void TForm1::ConnectGeneralPage() {
    const GeneralPageControls& c = general;
    FollowOption(c.chkScopeVideo, &RunOptions::encodeVideo);
    FollowOption(c.chkScopeAudio, &RunOptions::encodeAudio);
    FollowOption(c.chkScopeMux, &RunOptions::multiplex);
    FollowOption(c.chkScopeAuthor, &RunOptions::authorDvd);
    FollowOption(c.ChkAutoLst, &RunOptions::autoSaveList);
    FollowOption(c.ChkMonitor, &RunOptions::avisynthMonitor);
    FollowOption(c.chkShutdown, &RunOptions::shutdown);
    FollowOption(c.chkDelTmp, &RunOptions::deleteTempFiles);
    FollowOption(c.ComboFormat, &RunOptions::outputFormat);

    OnToggled(c.chkScopeAuthor, &TForm1::chkScopeAuthorClick);
    // ChkMonitorClick reads the option and not the box, so the FollowOption connection for this
    // box has to stay ahead of this one.
    OnToggled(c.ChkMonitor, &TForm1::ChkMonitorClick);
    OnPicked(c.ComboFormat, &TForm1::ComboFormatChange);
    OnClicked(c.BtnSave, &TForm1::BtnSaveClick);
    OnClicked(c.BtnLoad, &TForm1::BtnLoadClick);
    OnClicked(c.btnAdvCfg, &TForm1::btnAdvCfgClick);
}

// "Se&t Paths": the paths dialog, then the two fields of the main window
// that show a path; nothing else is refreshed.
void TForm1::btnAdvCfgClick() {
    // No result is looked at: whatever happened in the dialog, both fields are then set from
    // PathSettings(), so they show the paths held there.
    EditPaths(PathSettings());
    general.EditOutput1->setText(ToQ(PathSettings().outputFolder));
    // This field shows only the encoder's file name, whereas the output field above gets the whole
    // folder path.
    video.EditVideo->setText(ToQ(ExtractFileName(PathSettings().videoEncoderExe)));
}

// The core's handler goes first, then the window follows: the resolutions are chosen by palOutput
// in the video settings, not by the list's index, so they must be refreshed after the core has
// dealt with the change.
void TForm1::ComboFormatChange() {
    // The qualifier is needed: inside this method the plain name means the method itself, and the
    // call would recurse without end. The same holds for the two batch handlers below.
    kivo::ComboFormatChange();
    SetResolutionTexts(VideoSettings().palOutput);
    ShowWideOutput();
}

// The monitor switch is held twice, in the run options and in the video settings; this copies the
// first over the second.
void TForm1::ChkMonitorClick() { VideoSettings().monitor = Options().avisynthMonitor; }

// The batch buttons, served by the core.
void TForm1::BtnSaveClick() { kivo::BtnSaveClick(); }
void TForm1::BtnLoadClick() { kivo::BtnLoadClick(); }

}  // namespace kivo
