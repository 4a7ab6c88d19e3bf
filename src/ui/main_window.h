#pragma once
// KIVOUnit1 (TForm1).
// The main window: the movie grid with the list and field-status buttons, the
// plan fields, "Encode" with the progress bar, and the six pages (five option
// pages and the output log). The window is the core's WindowBridge.
//
// The frame (main_window.cpp) builds the areas in order, switches the
// controls between idle and running, and answers the core's calls; each page
// or area has its own file with its build, its connections and its handlers
// (general_page.cpp, video_page.cpp, audio_page.cpp, subtitles_page.cpp,
// authoring_page.cpp, log_page.cpp, movie_grid.cpp, analyzer_handlers.cpp).
// The page's controls are in its struct (main_window_controls.h).
//
// Controls carry their system names as object names. Check boxes and radio
// groups run their handler whenever their state changes, also when code sets
// them; a drop-down list runs its change handler only when the user picks an
// item. Every control change is written to Options() first, so a handler
// always reads the options as the controls show them.
#include <QWidget>
#include <string>
#include <vector>

#include "foundation/window_bridge.h"
#include "ui/main_window_controls.h"

class QAbstractButton;
class QCloseEvent;
class QProgressBar;
class QTabWidget;
class QTimer;
class QSocketNotifier;
class QVBoxLayout;

namespace kivo {

struct RunOptions;
class TConsoleWindow;
class TInstanceGuard;

class TForm1 : public QWidget, public WindowBridge {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Switches the controls between the idle and the running state; the
    // dependent controls follow their options, the field-status buttons also
    // wait for running field analyses.
    void EnableControls(bool idle) override;

    // Puts every option control into the state Options() holds; check boxes
    // and radio groups that change run their handlers.
    void ShowRunOptions();

    // Grid row addressing as the core counts it: row 0 is the header, rows
    // 1..10 the movies. The selected row is the list position acted on.
    QString GridCell(int column, int row) const;
    int GridRow() const;
    void SetGridRow(int row);
    // Whether a right click on the grid opens its pop-up menu.
    bool GridPopupEnabled() const;

    // WindowBridge: questions to the user.
    MsgResult ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) override;
    int TimedConfirm(const std::string& message, int seconds, bool okButton, bool cancelButton,
                     int defaultResult) override;
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
    std::vector<std::string> OpenFileDialog(const std::string& title, const std::string& startFolder,
                                            const std::vector<std::string>& filters, bool multiSelect) override;
    std::string SaveFileDialog(const std::string& title, const std::string& startPath,
                               const std::vector<std::string>& filters) override;
    void ShowWaitMessage(const std::string& caption, const std::string& text, int position,
                         bool showCancel) override;
    void CloseWaitMessage() override;
    // WindowBridge: change notices.
    void AppendLogLine(const std::string& line) override;
    void SetProgress(int percent) override;
    void MovieGridChanged(int row) override;
    void SelectGridRow(int row) override;  // movie_grid.cpp
    void PlanChanged() override;
    void EnableFieldStatusButtons(bool enabled) override;
    void SetEncodeCaption(const std::string& caption) override;  // encode_button.cpp
    void ShowLogPage() override;                                 // encode_button.cpp
    bool CloseMainWindow() override;                             // encode_button.cpp
    void ProcessEvents() override;
    // WindowBridge: the console and the run timer. The console calls may come
    // from the process runner's controller thread; all three are handed to
    // the window's thread in their order.
    void ShowConsole() override;
    void MinimizeConsole() override;
    void HideConsole() override;
    void EnableRunTimer(bool on) override;
    void RunNextTickNow() override;
    void RunNextTickWhenEnded(int pidfd) override;
    // WindowBridge: what the list's changes set off in the field analyses
    // (analyzer_handlers.cpp) and the menu layout (movie_grid.cpp).
    void StartFieldAnalyses(int first, int last, bool useDatabase) override;
    void ShowFieldStatus(int movieSlot) override;
    void AbortFieldAnalysis(int movieSlot) override;
    void StopFieldAnalyses() override;
    void ShowMenuItem(int position, const std::string& videoPath) override;
    void CloseUpMenuItems(int position, int count) override;
    void SwapMenuCaptions(int a, int b) override;
    void ResetMenuLayout(bool isPal) override;
    // WindowBridge: what the settings file keeps of the window and tells it.
    WindowPlacement MainWindowPlacement() override;
    void PlaceMainWindow(const WindowPlacement& place) override;
    void SettingsChanged() override;

    // startup.cpp: the start-up sequence, run once when the window is first
    // shown; false when it asks the program to end (a failed check), which
    // takes effect once it has returned: the program then ends without the
    // exit sequence.
    bool FormShow();
    // A second start of the program: the notice, then the first instance
    // (the holder of `guard`) is asked to come to the front.
    void adpInstanceControl1MaxInstancesReached(const TInstanceGuard& guard);
    // The window shown in front of the others, restored when minimised.
    void BringToFront();
    // The exit sequence, run whenever the window is asked to close; `close`
    // says whether it closes (and the program ends) or stays open.
    void FormClose(bool& close);

    // The areas' controls.
    MovieGridControls movieGrid;
    GeneralPageControls general;
    VideoPageControls video;
    AudioPageControls audio;
    SubtitlesPageControls subtitles;
    AuthoringPageControls authoring;
    LogPageControls logPage;

    // The frame's own: the run row below the plan fields, and the pages.
    QPushButton* btnEncode = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnWindow = nullptr;
    QPushButton* btnHelp = nullptr;
    QTabWidget* PageControl1 = nullptr;
    // The run's 500 ms tick; stopped until a run starts.
    QTimer* Timer1 = nullptr;
    // The console window of the process runner.
    TConsoleWindow* ConsoleWindow = nullptr;

    // The font label: "Font: " and the subtitle font's description, in the
    // subtitles' colour on a background that is never that colour. The
    // settings load calls it once it has loaded the font.
    void ShowFontLabel(QLabel* label);
    // "HQ Subtitles" only for selectable subtitles, and the bottom margin
    // the mode and the output format start from; then the font label.
    void ApplySubtitleMode();

public Q_SLOTS:
    // The handlers of the controls, by the file of their area. Each belongs
    // to the part of the system it serves; the empty ones are filled in there.

    // general_page.cpp
    virtual void ComboFormatChange();
    virtual void chkScopeAuthorClick() {}
    virtual void BtnSaveClick();
    virtual void BtnLoadClick();
    virtual void btnAdvCfgClick();
    virtual void ChkMonitorClick();

    // video_page.cpp (Rescan and Reload: analyzer_handlers.cpp)
    virtual void EditEncoderChange();
    virtual void EditVresChange();
    virtual void ComboVbrPassesChange();
    virtual void RadioResizeClick();
    virtual void chkAnamorphicClick();
    virtual void ChkNRClick();
    virtual void chkAdvancedClick();
    virtual void chkForceClick();
    virtual void btnRescanClick();
    virtual void btnReloadClick();

    // audio_page.cpp
    virtual void RadioAudioModeClick();
    virtual void chkAutoGainClick();
    virtual void editAudioGainExit();

    // subtitles_page.cpp
    virtual void RadioSubsTypeClick();
    virtual void chkHQSubsClick();
    virtual void btnFontClick();

    // authoring_page.cpp
    virtual void chkDvdJoinClick();
    virtual void btnEditMenuClick();

    // movie_grid.cpp (the field-status overrides: analyzer_handlers.cpp)
    virtual void btnAddClick();
    virtual void btnRemoveClick();
    virtual void btnUpClick();
    virtual void btnDownClick();
    virtual void btnAudioClick();
    virtual void popUpTopClick();
    virtual void popUpBottomClick();
    virtual void popUpPropertiesClick();
    virtual void StringGrid1DblClick();
    // Whether the cell (column, grid row 1..10) may become the selected one:
    // only the rows of listed movies; a refused click or key leaves the
    // selection where it was.
    virtual bool StringGrid1SelectCell(int column, int row);
    // The mouse moved over the grid; (x, y) in grid pixels, header included.
    // The grid shows its hint (StringGrid1's tool tip) while it is not empty:
    // the short properties of the movie row under the pointer.
    virtual void StringGrid1MouseMove(int x, int y);
    virtual void btnChgIVTCClick();
    virtual void btnChgInterlacedClick();
    virtual void btnChgOrderClick();
    // The plan fields; also run by the audio bitrate list.
    virtual void updateTimeBitrate();
    virtual void editBitRateExit();
    virtual void btnDefaultSpaceClick();

    // encode_button.cpp: the start and cancel of a run.
    virtual void btnEncodeClick();
    // main_window.cpp: the rest of the run row and the run's tick (the about box: startup.cpp).
    virtual void btnWindowClick();
    virtual void btnHelpClick();
    virtual void Timer1Timer();

private:
    // A handler of this window, as the connections name it.
    using Handler = void (TForm1::*)();

    // The areas, in the order the frame builds them.
    void BuildGridArea(QWidget* area, QVBoxLayout* layout);
    // Stored widths as far as a column takes them, the widest cut so that
    // every column fits the grid: a horizontal scroll bar would hide row 10.
    void SetGridColumnWidths(const std::array<int, 9>& widths);
    void FitGridColumns();
    void BuildRunRow(QWidget* area, QVBoxLayout* layout);
    QWidget* BuildGeneralPage();
    QWidget* BuildVideoPage();
    QWidget* BuildAudioPage();
    QWidget* BuildSubtitlesPage();
    QWidget* BuildAuthoringPage();
    QWidget* BuildLogPage();

    // Each area's part of ShowRunOptions, from one snapshot of the options.
    void ShowGeneralOptions(const RunOptions& o);
    void ShowVideoOptions(const RunOptions& o);
    void ShowAudioOptions(const RunOptions& o);
    void ShowSubtitlesOptions(const RunOptions& o);
    void ShowAuthoringOptions(const RunOptions& o);
    void ShowPlanOptions(const RunOptions& o);
    void SetResolutionTexts(bool pal);
    // "16:9 output" as the resolution rule left it.
    void ShowWideOutput();
    // The advanced group and the field-status buttons with "Enable Advanced Options".
    void ShowAdvancedOptions();

    // Each area's connections: its options first, then its handlers, so a
    // handler sees the option its control just set.
    void ConnectGeneralPage();
    void ConnectVideoPage();
    void ConnectAudioPage();
    void ConnectSubtitlesPage();
    void ConnectAuthoringPage();
    void ConnectMovieGrid();
    void ConnectRunRow();
    // The analysis threads' messages reach the window through the analyzers'
    // mailbox, drained here on the user-interface thread.
    void ConnectAnalyzers();

    // A control's state written to its option at every change, by the user
    // or by code.
    void FollowOption(QCheckBox* box, bool RunOptions::*option);
    void FollowOption(QComboBox* combo, int RunOptions::*option);  // the item's index
    void FollowOption(QComboBox* combo, std::string RunOptions::*option);  // the text
    void FollowOption(QButtonGroup* group, int RunOptions::*option);  // the selected id
    void FollowOption(QLineEdit* field, std::string RunOptions::*option);

    // The kinds of handler connection.
    void OnToggled(QCheckBox* box, Handler handler);          // every change of the box
    void OnSelected(QButtonGroup* group, Handler handler);    // the item that becomes selected
    void OnPicked(QComboBox* combo, Handler handler);         // only the user's pick
    void OnLeft(DigitsEdit* field, Handler handler);          // the field is left
    void OnClicked(QAbstractButton* button, Handler handler);
    void OnTriggered(QAction* action, Handler handler);

    // The owner of the folder browser and the file dialogs: the active window.
    QWidget* DialogOwner();

    void GridContextMenu(const QPoint& pos);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void GridCurrentCellChanged(int row, int column, int previousRow, int previousColumn);
    void GridSelectionChanged();

    bool gridPopupEnabled_ = true;
    // The width of all the grid's columns, for the window's first size.
    int gridWidth_ = 0;
    // Stored widths wait for the grid's first width to be fitted into it.
    bool gridFitPending_ = false;
    // The width of the buttons beside the grid.
    int sideWidth_ = 0;
    bool restoringGridCell_ = false;
    // The grid row whose properties are the grid's hint; 0 when none.
    int HoverRow = 0;
    // The start-up sequence ran to its end; until then a close has no exit steps.
    bool startedUp_ = false;

    // The run's tick brought forward (RunNextTickNow, RunNextTickWhenEnded).
    void EarlyTick();
    void StopToolEndWatch();
    bool earlyTickPending_ = false;
    // The watched tool's pidfd, a copy of the runner's, and its watch.
    int toolEndFd_ = -1;
    QSocketNotifier* toolEndWatch_ = nullptr;
};

}  // namespace kivo
