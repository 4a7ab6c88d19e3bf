#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include "analysis/analyzer_slots.h"
#include "engine/run_tick.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/program_state.h"
#include "jobs/settings_file.h"
#include "jobs/settings_records.h"
#include "platform/file_names.h"
#include "subtitles/subtitle_job.h"
#include "ui/console_window.h"
#include "ui/control_helpers.h"
#include "ui/masked_edit.h"
#include "ui/timed_dialog.h"
#include "ui/wait_box.h"

namespace kivo {

namespace {

// An option page that scrolls when the window is too small for it (a large
// font on a small screen), instead of cutting its controls off.
QWidget* Scrolled(QWidget* page) {
    // Narrow margins: at 800 x 600 the tallest page then needs no scrolling.
    if (QLayout* layout = page->layout()) layout->setContentsMargins(6, 6, 6, 6);
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QLatin1String("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    // The page shows the tab's own panel, as an unscrolled page does.
    area->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    return area;
}

// Qt's filter string from the caller's "Text (*.ext *.EXT)" entries.
QString FilterList(const std::vector<std::string>& filters) {
    QStringList entries;
    for (const std::string& filter : filters) entries << ToQ(filter);
    return entries.join(QLatin1String(";;"));
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    // A fixed single border: system menu and minimise box, no maximise box;
    // the size is fixed at the end of the construction.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle("KIVO");
    SkyBlueBackground(this);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    auto* gridArea = new QWidget(this);
    auto* gridLayout = new QVBoxLayout(gridArea);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    BuildGridArea(gridArea, gridLayout);
    BuildRunRow(gridArea, gridLayout);
    main->addWidget(gridArea, 0);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    PageControl1->addTab(Scrolled(BuildGeneralPage()), "General Config");
    PageControl1->addTab(Scrolled(BuildVideoPage()), "Video Config");
    PageControl1->addTab(Scrolled(BuildAudioPage()), "Audio Config");
    PageControl1->addTab(Scrolled(BuildSubtitlesPage()), "Subtitles");
    PageControl1->addTab(Scrolled(BuildAuthoringPage()), "DVD Authoring");
    PageControl1->addTab(BuildLogPage(), "Output Log");
    PageControl1->setCurrentIndex(0);
    // A window too narrow for all six tabs scrolls them; no tab text is cut.
    PageControl1->setUsesScrollButtons(true);
    PageControl1->setElideMode(Qt::ElideNone);
    main->addWidget(PageControl1, 1);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(500);

    ShowRunOptions();
    general.EditOutput1->setText(ToQ(PathSettings().outputFolder));
    // The advanced group and the field overrides appear with advanced options.
    // Their room stays when they are hidden, so nothing moves when they appear.
    for (QWidget* w : std::initializer_list<QWidget*>{video.GroupBoxVideoAdvanced, movieGrid.btnChgIVTC,
                                                      movieGrid.btnChgInterlaced, movieGrid.btnChgOrder}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    ShowAdvancedOptions();

    ConsoleWindow = new TConsoleWindow(this);

    ConnectGeneralPage();
    ConnectVideoPage();
    ConnectAudioPage();
    ConnectSubtitlesPage();
    ConnectAuthoringPage();
    ConnectMovieGrid();
    ConnectRunRow();
    ConnectAnalyzers();

    // The one size the window has: what its layout needs at the screen's font
    // to show every column, page tab and page whole, as far as a 800 x 600
    // screen allows; with a larger font the pages scroll inside it.
    QSize need = sizeHint();
    const QMargins margins = main->contentsMargins();
    need.setWidth(std::max({need.width(),
                            PageControl1->tabBar()->sizeHint().width() + margins.left() + margins.right() + 8,
                            gridWidth_ + sideWidth_ + main->spacing() + margins.left() + margins.right()}));
    // Room for the title bar and the frame the window manager adds.
    const QSize frame(16, 40);
    QSize room = QSize(800, 600) - frame;
    if (const QScreen* where = screen()) room = room.boundedTo(where->availableGeometry().size() - frame);
    setFixedSize(need.boundedTo(room).expandedTo(minimumSizeHint()));
}

TForm1::~TForm1() { StopToolEndWatch(); }

void TForm1::BuildRunRow(QWidget* area, QVBoxLayout* layout) {
    auto* run = new QHBoxLayout;
    btnEncode = Button(area, "btnEncode", "&Encode");
    ProgressBar1 = Named(new QProgressBar(area), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    // A plain bar: the percentage is not written on it.
    ProgressBar1->setTextVisible(false);
    run->addWidget(btnEncode);
    run->addWidget(ProgressBar1, 1);
    btnWindow = Button(area, "btnWindow", "Window", "Changes encoder window minimized state");
    btnHelp = Button(area, "btnHelp", "?");
    btnHelp->setFixedWidth(sideWidth_);
    run->addWidget(btnWindow);
    run->addWidget(btnHelp);
    layout->addLayout(run);
}

void TForm1::ShowRunOptions() {
    // The options as they stand now; a handler that runs on the way may
    // change another option, which the snapshot then sets back, so the
    // controls end up showing exactly what the options held.
    const RunOptions o = Options();
    ShowGeneralOptions(o);
    ShowVideoOptions(o);
    ShowAudioOptions(o);
    ShowSubtitlesOptions(o);
    ShowAuthoringOptions(o);
    ShowPlanOptions(o);
}

void TForm1::ConnectRunRow() {
    OnClicked(btnWindow, &TForm1::btnWindowClick);
    OnClicked(btnEncode, &TForm1::btnEncodeClick);
    OnClicked(btnHelp, &TForm1::btnHelpClick);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TForm1::FollowOption(QCheckBox* box, bool RunOptions::*option) {
    connect(box, &QCheckBox::toggled, this, [option](bool on) { Options().*option = on; });
}

void TForm1::FollowOption(QComboBox* combo, int RunOptions::*option) {
    connect(combo, &QComboBox::currentIndexChanged, this, [option](int i) { Options().*option = i; });
}

void TForm1::FollowOption(QComboBox* combo, std::string RunOptions::*option) {
    connect(combo, &QComboBox::currentTextChanged, this,
            [option](const QString& t) { Options().*option = FromQ(t); });
}

void TForm1::FollowOption(QButtonGroup* group, int RunOptions::*option) {
    connect(group, &QButtonGroup::idToggled, this, [option](int id, bool on) {
        if (on) Options().*option = id;
    });
}

void TForm1::FollowOption(QLineEdit* field, std::string RunOptions::*option) {
    connect(field, &QLineEdit::textChanged, this, [option](const QString& t) { Options().*option = FromQ(t); });
}

void TForm1::OnToggled(QCheckBox* box, Handler handler) {
    // toggled, which code that sets the box raises too.
    connect(box, &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
}

void TForm1::OnSelected(QButtonGroup* group, Handler handler) {
    connect(group, &QButtonGroup::idToggled, this, [this, handler](int, bool on) {
        if (on) (this->*handler)();
    });
}

void TForm1::OnPicked(QComboBox* combo, Handler handler) {
    connect(combo, &QComboBox::activated, this, [this, handler] { (this->*handler)(); });
}

void TForm1::OnLeft(DigitsEdit* field, Handler handler) {
    connect(field, &DigitsEdit::left, this, [this, handler] { (this->*handler)(); });
}

void TForm1::OnClicked(QAbstractButton* button, Handler handler) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
}

void TForm1::OnTriggered(QAction* action, Handler handler) {
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
}

void TForm1::EnableControls(bool idle) {
    const MovieGridControls& g = movieGrid;
    for (QWidget* w : std::initializer_list<QWidget*>{
             subtitles.btnFont, g.btnDefaultSpace, general.BtnLoad, general.btnAdvCfg, g.btnAdd, g.btnDown,
             g.btnRemove, g.btnUp, g.btnAudio, general.ChkAutoLst, video.ChkNR, general.ChkMonitor,
             general.ComboFormat, video.ComboVbrPasses, video.chkForce, video.chkAutoField,
             audio.EditAudioBitrate, audio.RadioAudioMode, video.EditEncoder, g.editSpace, video.EditVres,
             video.RadioResize, subtitles.RadioSubsType, subtitles.editSubMargin, authoring.editChapters,
             authoring.ChkIso, authoring.chkDvdJoin, authoring.chkMenu, authoring.btnEditMenu,
             authoring.ComboAudioLang, authoring.ComboSubLang}) {
        w->setEnabled(idle);
    }
    g.popUpAudio->setEnabled(idle);
    // The menu itself is switched, not its items: a right click opens nothing.
    gridPopupEnabled_ = idle;

    const bool fieldButtons = idle && RunningAnalyzers == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{video.btnReload, video.btnRescan, g.btnChgIVTC,
                                                      g.btnChgInterlaced, g.btnChgOrder}) {
        w->setEnabled(fieldButtons);
    }
    video.chkAnamorphic->setEnabled(idle && VideoSettings().outWidth != 352);
    const bool autoGain = idle && audio.RadioAudioModeItems->checkedId() == 0;
    audio.chkAutoGain->setEnabled(autoGain);
    audio.editAudioGain->setEnabled(idle && audio.chkAutoGain->isChecked() && autoGain);
    authoring.chkDvdFade->setEnabled(idle && authoring.chkDvdJoin->isChecked());
    subtitles.chkHQSubs->setEnabled(idle && subtitles.RadioSubsTypeItems->checkedId() == 0);
    video.chkReviewAvs->setEnabled(true);
}

void TForm1::AppendLogLine(const std::string& line) {
    logPage.Memo1->appendPlainText(ToQ(line));
    // The newest line stays in view, as the log is read while a run goes on.
    // The memo follows the end by itself only while it is at the end, which a
    // long line takes away when its horizontal scroll bar narrows the view:
    // that happens at the memo's next layout, so the end is sought again then.
    QScrollBar* bar = logPage.Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTimer::singleShot(0, bar, [bar] { bar->setValue(bar->maximum()); });
}

MsgResult TForm1::ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (type) {
        case MsgType::Error: icon = QMessageBox::Critical; break;
        case MsgType::Warning: icon = QMessageBox::Warning; break;
        case MsgType::Information: icon = QMessageBox::Information; break;
        case MsgType::Confirmation: icon = QMessageBox::Question; break;
        case MsgType::Plain: icon = QMessageBox::NoIcon; break;
    }
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    switch (buttons) {
        case MsgButtons::Ok: set = QMessageBox::Ok; break;
        case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
        case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    // A plain notice is the program's own, under the application's title;
    // every other box carries the window's caption.
    const QString title = type == MsgType::Plain ? QApplication::applicationName() : windowTitle();
    QMessageBox box(icon, title, ToQ(text), set, isVisible() ? this : nullptr);
    box.setObjectName("MessageBox");
    box.setTextFormat(Qt::PlainText);
    switch (box.exec()) {
        case QMessageBox::Ok: return MsgResult::Ok;
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Cancel: return MsgResult::Cancel;
        default:
            // Closed without a button: the box's way out.
            return buttons == MsgButtons::Ok ? MsgResult::Ok
                   : buttons == MsgButtons::YesNo ? MsgResult::No
                                                  : MsgResult::Cancel;
    }
}

void TForm1::SetProgress(int percent) { ProgressBar1->setValue(std::clamp(percent, 0, 100)); }

QWidget* TForm1::DialogOwner() {
    // The dialogs belong to the window the user works in (the paths dialog asks
    // for folders and programs too), the main window only when no window of
    // ours is active.
    QWidget* owner = QApplication::activeWindow();
    return owner ? owner : this;
}

std::string TForm1::BrowseForFolder(const std::string& title, const std::string& startFolder) {
    return FromQ(QFileDialog::getExistingDirectory(DialogOwner(), ToQ(title), ToQ(startFolder)));
}

std::vector<std::string> TForm1::OpenFileDialog(const std::string& title, const std::string& startFolder,
                                                const std::vector<std::string>& filters, bool multiSelect) {
    QStringList chosen;
    if (multiSelect) {
        chosen = QFileDialog::getOpenFileNames(DialogOwner(), ToQ(title), ToQ(startFolder), FilterList(filters));
    } else {
        const QString one =
            QFileDialog::getOpenFileName(DialogOwner(), ToQ(title), ToQ(startFolder), FilterList(filters));
        if (!one.isEmpty()) chosen << one;
    }
    std::vector<std::string> paths;
    for (const QString& path : chosen) paths.push_back(FromQ(path));
    return paths;
}

std::string TForm1::SaveFileDialog(const std::string& title, const std::string& startPath,
                                   const std::vector<std::string>& filters) {
    return FromQ(QFileDialog::getSaveFileName(DialogOwner(), ToQ(title), ToQ(startPath), FilterList(filters)));
}

void TForm1::ProcessEvents() { QCoreApplication::processEvents(); }

void TForm1::ShowWaitMessage(const std::string& caption, const std::string& text, int position,
                             bool showCancel) {
    kivo::ShowWaitMessage(caption, text, position, showCancel);
}

void TForm1::CloseWaitMessage() { kivo::CloseWaitMessage(); }

int TForm1::TimedConfirm(const std::string& message, int seconds, bool okButton, bool cancelButton,
                         int defaultResult) {
    return kivo::TimedConfirm(message, seconds, okButton, cancelButton, defaultResult);
}

void TForm1::MovieGridChanged(int row) {
    const auto& grid = Movies().grid;
    const int first = row < 0 ? 0 : row;
    const int last = row < 0 ? GridRows - 1 : row;
    QTableWidget* table = movieGrid.StringGrid1;
    for (int r = std::max(first, 0); r <= std::min(last, GridRows - 1); ++r) {
        if (r == 0) {
            // A header the core has not written yet leaves the window's own.
            if (std::all_of(grid[0].begin(), grid[0].end(), [](const std::string& t) { return t.empty(); }))
                continue;
            for (int c = 0; c < GridColumns; ++c) table->horizontalHeaderItem(c)->setText(ToQ(grid[0][c]));
            continue;
        }
        for (int c = 0; c < GridColumns; ++c) table->item(r - 1, c)->setText(ToQ(grid[r][c]));
    }
}

void TForm1::PlanChanged() {
    DigitsEdit* bitRate = movieGrid.editBitRate;
    movieGrid.editSpace->setText(ToQ(Options().targetSize));
    const PlanFields& plan = PlanView();
    movieGrid.EditTime->setText(ToQ(plan.timeText));
    bitRate->setText(ToQ(plan.bitRateText));
    QPalette pal = bitRate->palette();
    pal.setColor(QPalette::Base, plan.bitRateWarning ? QColor(255, 0, 0)
                                                     : QApplication::palette(bitRate).color(QPalette::Base));
    bitRate->setPalette(pal);
}

void TForm1::ShowConsole() {
    QMetaObject::invokeMethod(ConsoleWindow, [w = ConsoleWindow] {
        w->showNormal();
        w->raise();
    }, Qt::QueuedConnection);
}

void TForm1::MinimizeConsole() {
    QMetaObject::invokeMethod(ConsoleWindow, [w = ConsoleWindow] { w->showMinimized(); },
                              Qt::QueuedConnection);
}

void TForm1::HideConsole() {
    QMetaObject::invokeMethod(ConsoleWindow, [w = ConsoleWindow] { w->hide(); }, Qt::QueuedConnection);
}

void TForm1::EnableRunTimer(bool on) {
    if (on) {
        Timer1->start();
    } else {
        Timer1->stop();
        StopToolEndWatch();
    }
}

void TForm1::RunNextTickNow() {
    if (earlyTickPending_) return;
    earlyTickPending_ = true;
    // After the events already waiting, so the window stays as lively as
    // between two ticks of the timer.
    QTimer::singleShot(0, this, [this] {
        earlyTickPending_ = false;
        EarlyTick();
    });
}

void TForm1::EarlyTick() {
    // A tick still running (inside a box or a progress update) would only
    // turn this one away; the timer's own tick comes at its time then.
    if (!Timer1->isActive() || Tick().TimerBusy) return;
    Timer1->start();
    Timer1Timer();
}

void TForm1::RunNextTickWhenEnded(int pidfd) {
    if (toolEndWatch_ || !Timer1->isActive() || pidfd < 0) return;
    // The runner closes its descriptor at the next start; the copy keeps
    // naming the same process until the watch ends.
    toolEndFd_ = ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
    if (toolEndFd_ < 0) return;
    toolEndWatch_ = new QSocketNotifier(toolEndFd_, QSocketNotifier::Read, this);
    connect(toolEndWatch_, &QSocketNotifier::activated, this, [this] {
        StopToolEndWatch();
        RunNextTickNow();
    });
}

void TForm1::StopToolEndWatch() {
    if (toolEndWatch_) {
        // The descriptor stays readable once the process has ended: the
        // watch goes before its descriptor does.
        toolEndWatch_->setEnabled(false);
        toolEndWatch_->deleteLater();
        toolEndWatch_ = nullptr;
    }
    if (toolEndFd_ >= 0) {
        ::close(toolEndFd_);
        toolEndFd_ = -1;
    }
}

// The run's tick, served by the core.
void TForm1::Timer1Timer() { kivo::Timer1Timer(); }

// The running tool's window: shown when it was minimised, minimised when shown.
void TForm1::btnWindowClick() {
    if (!RunActive()) return;
    if (TExecute* runner = ProcessRunner()) runner->SetMinimized(!runner->Minimized());
}

WindowPlacement TForm1::MainWindowPlacement() {
    WindowPlacement place;
    place.left = x();
    place.top = y();
    for (int c = 0; c < GridColumns; ++c)
        place.columnWidths[static_cast<std::size_t>(c)] = movieGrid.StringGrid1->columnWidth(c);
    return place;
}

void TForm1::PlaceMainWindow(const WindowPlacement& place) {
    const QRect frame = frameGeometry();
    const QSize screenSize = screen() ? screen()->geometry().size() : frame.size();
    move(ClampWindowPosition(place.left, frame.width(), screenSize.width()),
         ClampWindowPosition(place.top, frame.height(), screenSize.height()));
    SetGridColumnWidths(place.columnWidths);
}

void TForm1::SettingsChanged() {
    ShowRunOptions();
    general.EditOutput1->setText(ToQ(PathSettings().outputFolder));
    video.EditVideo->setText(ToQ(ExtractFileName(PathSettings().videoEncoderExe)));
    ShowAdvancedOptions();
    // The subtitle job renders with the font the page shows.
    SubtitleJob().font = Options().subtitleFont;
    ShowFontLabel(subtitles.lblFont);
}

}  // namespace kivo
