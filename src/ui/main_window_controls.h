#pragma once
// KIVOUnit1 (TForm1): the main window's controls, page by page.
// Private to the window layer: each page's file builds its controls here and
// connects them; the frame (main_window.cpp) reaches them for the enabling.
// The pointers keep the controls' system names, which are their object names
// too; the window owns the controls through Qt's parent chain.

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;
class QWidget;

namespace kivo {

class DigitsEdit;

// Above the pages: the movie grid with its pop-up menu, the list and
// field-status buttons beside it, and the plan fields below it.
struct MovieGridControls {
    QTableWidget* StringGrid1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* popUpAdd = nullptr;
    QAction* popUpRemove = nullptr;
    QAction* popUpAudio = nullptr;
    QAction* N2 = nullptr;
    QAction* popUpTop = nullptr;
    QAction* popUpUp = nullptr;
    QAction* popUpDown = nullptr;
    QAction* popUpBottom = nullptr;
    QAction* N1 = nullptr;
    QAction* popUpProperties = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    QToolButton* btnAudio = nullptr;
    QPushButton* btnChgIVTC = nullptr;
    QPushButton* btnChgInterlaced = nullptr;
    QPushButton* btnChgOrder = nullptr;
    DigitsEdit* editSpace = nullptr;
    QPushButton* btnDefaultSpace = nullptr;
    QLineEdit* EditTime = nullptr;
    DigitsEdit* editBitRate = nullptr;
};

// "General Config".
struct GeneralPageControls {
    QLineEdit* EditOutput1 = nullptr;
    QComboBox* ComboFormat = nullptr;
    QGroupBox* GroupBoxScope = nullptr;
    QCheckBox* chkScopeVideo = nullptr;
    QCheckBox* chkScopeAudio = nullptr;
    QCheckBox* chkScopeMux = nullptr;
    QCheckBox* chkScopeAuthor = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnLoad = nullptr;
    QPushButton* btnAdvCfg = nullptr;
    QCheckBox* ChkAutoLst = nullptr;
    QCheckBox* ChkMonitor = nullptr;
    QCheckBox* chkDelTmp = nullptr;
    QCheckBox* chkShutdown = nullptr;
};

// "Video Config".
struct VideoPageControls {
    QComboBox* EditEncoder = nullptr;
    QLineEdit* EditVideo = nullptr;
    QComboBox* EditVres = nullptr;
    QSpinBox* ComboVbrPasses = nullptr;
    QGroupBox* RadioResize = nullptr;
    QButtonGroup* RadioResizeItems = nullptr;
    QGroupBox* GroupBoxVideoOptions = nullptr;
    QCheckBox* chkAnamorphic = nullptr;
    QCheckBox* ChkNR = nullptr;
    QCheckBox* chkAdvanced = nullptr;
    QGroupBox* GroupBoxVideoAdvanced = nullptr;
    QCheckBox* chkAutoField = nullptr;
    QCheckBox* chkReviewAvs = nullptr;
    QCheckBox* chkForce = nullptr;
    QPushButton* btnRescan = nullptr;
    QPushButton* btnReload = nullptr;
};

// "Audio Config".
struct AudioPageControls {
    QGroupBox* RadioAudioMode = nullptr;
    QButtonGroup* RadioAudioModeItems = nullptr;
    QCheckBox* chkAutoGain = nullptr;
    DigitsEdit* editAudioGain = nullptr;
    QComboBox* EditAudioBitrate = nullptr;
};

// "Subtitles".
struct SubtitlesPageControls {
    QGroupBox* RadioSubsType = nullptr;
    QButtonGroup* RadioSubsTypeItems = nullptr;
    QCheckBox* chkHQSubs = nullptr;
    DigitsEdit* editSubMargin = nullptr;
    QPushButton* btnFont = nullptr;
    QLabel* lblFont = nullptr;
};

// "DVD Authoring".
struct AuthoringPageControls {
    DigitsEdit* editChapters = nullptr;
    QComboBox* ComboAudioLang = nullptr;
    QComboBox* ComboSubLang = nullptr;
    QCheckBox* chkDvdJoin = nullptr;
    QCheckBox* chkDvdFade = nullptr;
    QCheckBox* ChkIso = nullptr;
    QGroupBox* GroupBoxMenus = nullptr;
    QCheckBox* chkMenu = nullptr;
    QPushButton* btnEditMenu = nullptr;
};

// "Output Log".
struct LogPageControls {
    QWidget* Tab_Log = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
};

}  // namespace kivo
