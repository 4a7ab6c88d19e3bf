#pragma once
// KIVOUnit1 (TForm1).
// The main window: the movie grid with the list and field-status buttons, the
// plan fields, "Encode" with the progress bar, and the six pages (five option
// pages and the output log). The window is the core's WindowBridge.
//
// Controls carry their system names as object names. Check boxes and radio
// groups run their handler whenever their state changes, also when code sets
// them; a drop-down list runs its change handler only when the user picks an
// item. Every control change is written to Options() first, so a handler
// always reads the options as the controls show them.
#include <QWidget>
#include <array>
#include <string>

#include "foundation/window_bridge.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kivo {

class DigitsEdit;
class TConsoleWindow;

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

    // WindowBridge.
    void AppendLogLine(const std::string& line) override;
    MsgResult ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) override;
    void SetProgress(int percent) override;
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
    void ProcessEvents() override;
    void ShowWaitMessage(const std::string& caption, const std::string& text, int position,
                         bool showCancel) override;
    void CloseWaitMessage() override;
    int TimedConfirm(const std::string& message, int seconds, bool okButton, bool cancelButton,
                     int defaultResult) override;
    void MovieGridChanged(int row) override;
    void PlanChanged() override;
    void EnableFieldStatusButtons(bool enabled) override;
    // The console calls may come from the process runner's controller
    // thread; all three are handed to the window's thread in their order.
    void ShowConsole() override;
    void MinimizeConsole() override;
    void HideConsole() override;
    void EnableRunTimer(bool on) override;

    // Above the pages.
    QTableWidget* StringGrid1;
    QMenu* PopupMenu1;
    QAction* popUpAdd;
    QAction* popUpRemove;
    QAction* popUpAudio;
    QAction* N2;
    QAction* popUpTop;
    QAction* popUpUp;
    QAction* popUpDown;
    QAction* popUpBottom;
    QAction* N1;
    QAction* popUpProperties;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QToolButton* btnUp;
    QToolButton* btnDown;
    QToolButton* btnAudio;
    QPushButton* btnChgIVTC;
    QPushButton* btnChgInterlaced;
    QPushButton* btnChgOrder;
    DigitsEdit* editSpace;
    QPushButton* btnDefaultSpace;
    QLineEdit* EditTime;
    DigitsEdit* editBitRate;
    QPushButton* btnEncode;
    QProgressBar* ProgressBar1;
    QPushButton* btnWindow;
    QPushButton* btnHelp;
    QTabWidget* PageControl1;
    // The run's 500 ms tick; stopped until a run starts.
    QTimer* Timer1;

    // General Config.
    QLineEdit* EditOutput1;
    QComboBox* ComboFormat;
    QGroupBox* GroupBoxScope;
    QCheckBox* chkScopeVideo;
    QCheckBox* chkScopeAudio;
    QCheckBox* chkScopeMux;
    QCheckBox* chkScopeAuthor;
    QPushButton* BtnSave;
    QPushButton* BtnLoad;
    QPushButton* btnAdvCfg;
    QCheckBox* ChkAutoLst;
    QCheckBox* ChkMonitor;
    QCheckBox* chkDelTmp;
    QCheckBox* chkShutdown;

    // Video Config.
    QComboBox* EditEncoder;
    QLineEdit* EditVideo;
    QComboBox* EditVres;
    QSpinBox* ComboVbrPasses;
    QGroupBox* RadioResize;
    QButtonGroup* RadioResizeItems;
    QGroupBox* GroupBoxVideoOptions;
    QCheckBox* chkAnamorphic;
    QCheckBox* ChkNR;
    QCheckBox* chkAdvanced;
    QGroupBox* GroupBoxVideoAdvanced;
    QCheckBox* chkAutoField;
    QCheckBox* chkReviewAvs;
    QCheckBox* chkForce;
    QPushButton* btnRescan;
    QPushButton* btnReload;

    // Audio Config.
    QGroupBox* RadioAudioMode;
    QButtonGroup* RadioAudioModeItems;
    QCheckBox* chkAutoGain;
    DigitsEdit* editAudioGain;
    QComboBox* EditAudioBitrate;

    // Subtitles.
    QGroupBox* RadioSubsType;
    QButtonGroup* RadioSubsTypeItems;
    QCheckBox* chkHQSubs;
    DigitsEdit* editSubMargin;
    QPushButton* btnFont;
    QLabel* lblFont;

    // DVD Authoring.
    DigitsEdit* editChapters;
    QComboBox* ComboAudioLang;
    QComboBox* ComboSubLang;
    QCheckBox* chkDvdJoin;
    QCheckBox* chkDvdFade;
    QCheckBox* ChkIso;
    QGroupBox* GroupBoxMenus;
    QCheckBox* chkMenu;
    QPushButton* btnEditMenu;

    // Output Log.
    QWidget* Tab_Log;
    QPlainTextEdit* Memo1;

    // The console window of the process runner.
    TConsoleWindow* ConsoleWindow;

public Q_SLOTS:
    // The handlers of the controls. Each belongs to the part of the system
    // it serves; the empty ones are filled in there.
    virtual void ComboFormatChange() {}
    virtual void chkScopeAuthorClick() {}
    virtual void BtnSaveClick() {}
    virtual void BtnLoadClick() {}
    virtual void btnAdvCfgClick() {}
    virtual void ChkMonitorClick() {}
    virtual void EditEncoderChange() {}
    virtual void EditVresChange() {}
    virtual void ComboVbrPassesChange() {}
    virtual void RadioResizeClick() {}
    virtual void chkAnamorphicClick() {}
    virtual void ChkNRClick() {}
    virtual void chkAdvancedClick() {}
    virtual void chkForceClick() {}
    virtual void btnRescanClick();
    virtual void btnReloadClick();
    virtual void RadioAudioModeClick() {}
    virtual void chkAutoGainClick() {}
    virtual void editAudioGainExit() {}
    virtual void updateTimeBitrate();
    virtual void RadioSubsTypeClick() {}
    virtual void chkHQSubsClick() {}
    virtual void btnFontClick() {}
    virtual void chkDvdJoinClick() {}
    virtual void btnEditMenuClick() {}
    virtual void btnWindowClick() {}
    virtual void btnAddClick() {}
    virtual void btnRemoveClick() {}
    virtual void btnUpClick() {}
    virtual void btnDownClick() {}
    virtual void btnAudioClick() {}
    virtual void popUpTopClick() {}
    virtual void popUpBottomClick() {}
    virtual void popUpPropertiesClick() {}
    virtual void StringGrid1DblClick() {}
    // Whether the cell (column, grid row 1..10) may become the selected one;
    // a refused click or key leaves the selection where it was.
    virtual bool StringGrid1SelectCell(int column, int row) {
        (void)column; (void)row;
        return true;
    }
    // The mouse moved over the grid; (x, y) in grid pixels, header included.
    // The grid shows its hint (StringGrid1's tool tip) while it is not empty.
    virtual void StringGrid1MouseMove(int x, int y) { (void)x; (void)y; }
    virtual void btnChgIVTCClick();
    virtual void btnChgInterlacedClick();
    virtual void btnChgOrderClick();
    virtual void editBitRateExit();
    virtual void btnDefaultSpaceClick();
    virtual void btnEncodeClick() {}
    virtual void btnHelpClick() {}
    virtual void Timer1Timer();

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildVideoPage();
    QWidget* BuildAudioPage();
    QWidget* BuildSubtitlesPage();
    QWidget* BuildAuthoringPage();
    QWidget* BuildLogPage();
    void BuildGridArea(QWidget* area);
    void ConnectOptions();
    void ConnectHandlers();
    void SetResolutionTexts(bool pal);
    void GridContextMenu(const QPoint& pos);
    // The analysis threads' messages reach the window through the analyzers'
    // mailbox, drained here on the user-interface thread.
    void ConnectAnalyzers();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void GridCurrentCellChanged(int row, int column, int previousRow, int previousColumn);

    bool gridPopupEnabled_ = true;
    // The width of all the grid's columns, for the window's first size.
    int gridWidth_ = 0;
    // The width of the buttons beside the grid.
    int sideWidth_ = 0;
    bool restoringGridCell_ = false;
};

}  // namespace kivo
