/*
 * Edits the program's external paths in a modal dialog whose text fields serve as the working
 * copy. Edit fills the fields from the caller's record, runs the dialog and, after Ok, copies them
 * back; browsing and Reset touch the fields alone. The fields are read-only, so a new path comes
 * from a browse button, which checks it first, or from Reset. One shared window serves every call
 * of EditPaths.
 */
#include "ui/paths_dialog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <cmath>

#include "foundation/system_helpers.h"
#include "foundation/window_bridge.h"
#include "jobs/path_checks.h"
#include "platform/paths.h"
#include "ui/control_helpers.h"

namespace kivo {

namespace {

// Set by the first dialog constructed and cleared by its destructor; a later one does not replace
// it while it lives.
TfrmUpdatePaths* instance = nullptr;

constexpr int DesignWidth = 509;
constexpr int DesignHeight = 302;
constexpr const char* PluginSubfolder = "avisynth plugins";

// The base must already end in the path delimiter, since none is put between. With / as the
// delimiter, "/kivo/" gives "/kivo/avisynth plugins/".
std::string PluginFolderOf(const std::string& base) { return base + PluginSubfolder + PathDelimText; }

// Keeps the closing delimiter: with /, "/opt/enc/run" gives "/opt/enc/". A bare file name has no
// folder and gives an empty string.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind(PathDelim);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// True, or a box naming what the tool command lines could not carry.
bool Carried(const std::string& path, bool refuseBang) {
    const std::string why = PathRefusal(path, refuseBang);
    if (why.empty()) return true;
    Window().ShowMessage(MsgType::Error, why, MsgButtons::Ok);
    return false;
}

}  // namespace

TfrmUpdatePaths::TfrmUpdatePaths(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmUpdatePaths");
    setWindowTitle("External Files Configuration");
    SkyBlueBackground(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Takes the two member pointers by reference and fills them in, and moves row on for the next
    // call. The caption is returned for the one row that stores its label.
    auto addRow = [&](const char* label, const char* editName, const char* buttonName, QLineEdit*& edit,
                      QToolButton*& button) {
        auto* caption = new QLabel(QString::fromLatin1(label), this);
        edit = Named(new QLineEdit(this), editName);
        edit->setReadOnly(true);
        edit->setMinimumWidth(369);
        button = Named(new QToolButton(this), buttonName);
        button->setText("...");
        button->setMinimumSize(23, 23);
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(button, row, 2);
        ++row;
        return caption;
    };
    addRow("Output Folder:", "EditOutput", "btnOutput", EditOutput, btnOutput);
    addRow("Kivo Base:", "EditKivo", "btnKivo", EditKivo, btnKivo);
    addRow("Kivo Plugins:", "EditPlugins", "btnPlugins", EditPlugins, btnPlugins);
    addRow("Video Encoder:", "EditVideo", "btnVideo", EditVideo, btnVideo);
    addRow("FFmeg:", "EditFfmpeg", "btnFFmpeg", EditFfmpeg, btnFFmpeg);
    addRow("DVD Author:", "EditAuthor", "btnAuthor", EditAuthor, btnAuthor);
    lblDgIndex = Named(addRow("DG Index", "EditDgIndex", "btnDgIndex", EditDgIndex, btnDgIndex), "lblDgIndex");
    // These two folders follow the program's own location, so their buttons stay disabled and get
    // no handler.
    btnKivo->setEnabled(false);
    btnPlugins->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    btnOk = Button(this, "btnOk", "&Ok");
    btnReset = Button(this, "btnReset", "&Reset");
    btnCancel = Button(this, "btnCancel", "&Cancel");
    buttons->addStretch(1);
    for (QPushButton* b : {btnOk, btnReset, btnCancel}) {
        // Otherwise Return in the dialog would press one of these buttons.
        b->setAutoDefault(false);
        b->setMinimumSize(75, 25);
        buttons->addWidget(b);
        buttons->addStretch(1);
    }
    // After seven rows, row 7 becomes a gap at least 4 high and the buttons go into row 8, across
    // all three columns.
    grid->setRowMinimumHeight(row++, 4);
    grid->addLayout(buttons, row, 0, 1, 3);

    // The designed size, or what the font needs to show every row whole.
    setFixedSize(sizeHint().expandedTo(QSize(DesignWidth, DesignHeight)));

    connect(btnOk, &QPushButton::clicked, this, &TfrmUpdatePaths::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUpdatePaths::btnCancelClick);
    connect(btnReset, &QPushButton::clicked, this, &TfrmUpdatePaths::btnResetClick);
    connect(btnOutput, &QToolButton::clicked, this, &TfrmUpdatePaths::btnOutputClick);
    connect(btnVideo, &QToolButton::clicked, this, &TfrmUpdatePaths::btnVideoClick);
    connect(btnFFmpeg, &QToolButton::clicked, this, &TfrmUpdatePaths::btnFFmpegClick);
    connect(btnAuthor, &QToolButton::clicked, this, &TfrmUpdatePaths::btnAuthorClick);
    connect(btnDgIndex, &QToolButton::clicked, this, &TfrmUpdatePaths::btnDgIndexClick);

    if (!instance) instance = this;
}

TfrmUpdatePaths::~TfrmUpdatePaths() {
    if (instance == this) instance = nullptr;
}

// Blocks until the dialog is closed. The record is written in two steps: the base and plugin
// folders before the dialog opens, the rest after Ok.
void TfrmUpdatePaths::Edit(pathsRec& paths) {
    // Scaling multiplies the present size, so it may run only once on this reused window: at a
    // factor of 1.5, a second run would make it 2.25.
    if (!scaled_) {
        ScalePathsFormDpi();
        scaled_ = true;
    }
    EditDgIndex->setText(ToQ(paths.dgIndexExe));
    EditOutput->setText(ToQ(paths.outputFolder));
    EditVideo->setText(ToQ(paths.videoEncoderExe));
    EditFfmpeg->setText(ToQ(paths.ffmpegExe));
    EditAuthor->setText(ToQ(paths.dvdAuthorExe));
    // Always taken from where the program runs, whatever the record held; these two values stay in
    // the record after Cancel too.
    paths.baseFolder = ProgramFolder();
    paths.pluginFolder = PluginFolderOf(paths.baseFolder);
    EditKivo->setText(ToQ(paths.baseFolder));
    EditPlugins->setText(ToQ(paths.pluginFolder));

    // After Cancel the other five paths keep their old values; the fields are filled afresh on the
    // next call.
    if (exec() != QDialog::Accepted) return;
    paths.outputFolder = FromQ(EditOutput->text());
    paths.baseFolder = FromQ(EditKivo->text());
    paths.pluginFolder = FromQ(EditPlugins->text());
    paths.videoEncoderExe = FromQ(EditVideo->text());
    paths.ffmpegExe = FromQ(EditFfmpeg->text());
    paths.dvdAuthorExe = FromQ(EditAuthor->text());
    paths.dgIndexExe = FromQ(EditDgIndex->text());
}

void TfrmUpdatePaths::ScalePathsFormDpi() {
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) return;
    const double ppi = where->logicalDotsPerInch();
    if (ppi == 96) return;
    // 96 dots per inch is the size the layout was designed for. At 120 the factor is 1.25, and 509
    // by 302 becomes 636 by 377, fractions cut off.
    const double f = ppi / 96;
    // The window has no maximum size of its own: only its outer size grows.
    setFixedSize(static_cast<int>(std::trunc(width() * f)), static_cast<int>(std::trunc(height() * f)));
}

void TfrmUpdatePaths::btnOkClick() { accept(); }

void TfrmUpdatePaths::btnCancelClick() { reject(); }

// Restores the fields only; nothing reaches the record until Ok. The output folder is left as the
// user chose it.
void TfrmUpdatePaths::btnResetClick() {
    const std::string base = ProgramFolder();
    const pathsRec defaults = DefaultPathsRec();
    EditKivo->setText(ToQ(base));
    EditPlugins->setText(ToQ(PluginFolderOf(base)));
    EditDgIndex->setText(ToQ(defaults.dgIndexExe));
    EditVideo->setText(ToQ(defaults.videoEncoderExe));
    EditFfmpeg->setText(ToQ(defaults.ffmpegExe));
    EditAuthor->setText(ToQ(defaults.dvdAuthorExe));
}

void TfrmUpdatePaths::btnOutputClick() {
    std::string folder = FromQ(EditOutput->text());
    if (!BrowseForFolder("Select output folder", folder)) return;
    // The delimiter makes the path ready for a file name to be appended. The test for empty comes
    // first because back() needs at least one character.
    if (folder.empty() || folder.back() != PathDelim) folder += PathDelim;
    // The output folder names every work file, and DGIndex's index files too.
    if (!Carried(folder, true)) return;
    EditOutput->setText(ToQ(folder));
}

// Shared by the four program rows. The file dialog opens in the folder of the present choice, and
// the field changes only when a file was chosen and its path passes the check.
void TfrmUpdatePaths::PickProgram(QLineEdit* edit, const char* title) {
    const std::vector<std::string> chosen = Window().OpenFileDialog(
        title, FolderOf(FromQ(edit->text())), {AllFilesFilter, FileFilter("Executable files", {"exe"})}, false);
    // An empty result means nothing was chosen; testing it first keeps front() valid. Unlike the
    // output folder, a program path is checked with refuseBang off.
    if (chosen.empty() || !Carried(chosen.front(), false)) return;
    edit->setText(ToQ(chosen.front()));
}

void TfrmUpdatePaths::btnVideoClick() { PickProgram(EditVideo, "Select Video Encoder file"); }
void TfrmUpdatePaths::btnFFmpegClick() { PickProgram(EditFfmpeg, "Select FFmpeg.exe file"); }
void TfrmUpdatePaths::btnAuthorClick() { PickProgram(EditAuthor, "Select DVD Author main file"); }
void TfrmUpdatePaths::btnDgIndexClick() { PickProgram(EditDgIndex, "Select DGIndex.EXE file"); }

void TfrmUpdatePaths::showEvent(QShowEvent* event) {
    // Runs at each showing, after Edit has scaled the window, so the final size is the one
    // centred.
    CentreOnScreen(this);
    QDialog::showEvent(event);
}

TfrmUpdatePaths& frmUpdatePaths() {
    // Never freed when made here: it lives as long as the program.
    if (!instance) new TfrmUpdatePaths();
    return *instance;
}

// The caller is not told whether Ok or Cancel closed the dialog; it can only compare the record.
void EditPaths(pathsRec& paths) { frmUpdatePaths().Edit(paths); }

}  // namespace kivo
