#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <type_traits>

#include "analysis/analyzer_slots.h"
#include "analysis/analyzer_slots.h"
#include "engine/run_tick.h"
#include "jobs/movie_list.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "ui/timed_dialog.h"
#include "ui/console_window.h"
#include "ui/masked_edit.h"
#include "ui/wait_box.h"
#include "ui/ui_text.h"

namespace kivo {

namespace {

const QColor SkyBlue(0xA6, 0xCA, 0xF0);      // clSkyBlue
const QColor MoneyGreen(0xC0, 0xDC, 0xC0);   // clMoneyGreen

// The window whose run state the field analysis asks (the first made).
TForm1* serving = nullptr;

constexpr std::array<int, GridColumns> GridColumnWidths = {16, 237, 34, 29, 29, 29, 40, 46, 52};
// The widest text each column shows (the file name column is cut as it must).
constexpr std::array<const char*, GridColumns> GridWidestValues = {
    "10", nullptr, "MPG2", "100%", "720", "576", "2.35:1", "23.976", "00:00:00"};
constexpr int GridMovieRows = MaxMovies;

template <class W>
W* Named(W* object, const char* name, const char* hint = nullptr) {
    object->setObjectName(name);
    if constexpr (std::is_base_of_v<QWidget, W>) {
        if (hint) object->setToolTip(ToQ(hint));
    }
    return object;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text, const char* hint = nullptr) {
    return Named(new QCheckBox(QString::fromLatin1(text), parent), name, hint);
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* hint = nullptr) {
    return Named(new QPushButton(QString::fromLatin1(text), parent), name, hint);
}

QLabel* Note(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Inside the option groups: the room a 800 x 600 screen leaves the pages is
// small, and the style's default margins would make the tallest page scroll.
const QMargins GroupMargins(8, 4, 8, 4);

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

// A radio group: a titled box holding one button per item, ids 0..n-1.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* title,
                      std::initializer_list<const char*> items, const char* hint,
                      QButtonGroup*& group) {
    auto* box = Named(new QGroupBox(QString::fromLatin1(title), parent), name, hint);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(GroupMargins);
    group = new QButtonGroup(box);
    group->setObjectName(name);
    int id = 0;
    for (const char* item : items) {
        auto* radio = new QRadioButton(QString::fromLatin1(item), box);
        radio->setObjectName(QString::fromLatin1(name) + QString::number(id));
        group->addButton(radio, id++);
        layout->addWidget(radio);
    }
    return box;
}

void SelectRadio(QButtonGroup* group, int id) {
    if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

QComboBox* DropDown(QWidget* parent, const char* name, const char* hint, bool editable = false) {
    auto* combo = Named(new QComboBox(parent), name, hint);
    combo->setEditable(editable);
    return combo;
}

QLineEdit* ReadOnlyField(QWidget* parent, const char* name, const char* hint = nullptr) {
    auto* edit = Named(new QLineEdit(parent), name, hint);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    return edit;
}

// A label followed by the widget, and an optional unit after it.
QHBoxLayout* Labelled(QWidget* parent, const char* label, QWidget* field, const char* unit = nullptr) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QString::fromLatin1(label), parent);
    caption->setBuddy(field);
    row->addWidget(caption);
    row->addWidget(field);
    if (unit) row->addWidget(new QLabel(QString::fromLatin1(unit), parent));
    row->addStretch(1);
    return row;
}

void SetComboText(QComboBox* combo, const std::string& text) {
    const QString q = ToQ(text);
    if (combo->isEditable()) {
        const int index = combo->findText(q);
        if (index >= 0) combo->setCurrentIndex(index);
        combo->setEditText(q);
    } else {
        combo->setCurrentIndex(combo->findText(q));
    }
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    // System menu and minimise box, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle("KIVO");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, SkyBlue);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    auto* gridArea = new QWidget(this);
    BuildGridArea(gridArea);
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
    EditOutput1->setText(ToQ(PathSettings().outputFolder));
    // The advanced group and the field overrides appear with advanced options.
    const bool advanced = chkAdvanced->isChecked();
    // Their room stays when they are hidden, so nothing moves when they appear.
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBoxVideoAdvanced, btnChgIVTC,
                                                      btnChgInterlaced, btnChgOrder}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->setVisible(advanced);
    }

    ConsoleWindow = new TConsoleWindow(this);

    ConnectOptions();
    ConnectHandlers();
    ConnectAnalyzers();

    // The field analysis asks whether a run is active; the run state knows.
    if (!serving) {
        serving = this;
        SetRunActiveQuery([] { return RunActive(); });
    }

    // The first size shows every column, page tab and page whole, as far as
    // the screen allows; a smaller window scrolls its pages and tabs.
    QSize start = sizeHint().expandedTo(QSize(542, 547));
    const QMargins margins = main->contentsMargins();
    start.setWidth(std::max({start.width(),
                             PageControl1->tabBar()->sizeHint().width() + margins.left() + margins.right() + 8,
                             gridWidth_ + sideWidth_ + main->spacing() + margins.left() + margins.right()}));
    if (const QScreen* where = screen()) {
        // Room for the title bar and the frame the window manager adds.
        const QSize room = where->availableGeometry().size() - QSize(16, 40);
        start = start.boundedTo(room);
    }
    resize(start.expandedTo(minimumSizeHint()));
}

TForm1::~TForm1() {
    if (serving == this) {
        SetRunActiveQuery(nullptr);
        serving = nullptr;
    }
}

void TForm1::BuildGridArea(QWidget* area) {
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    StringGrid1 = Named(new QTableWidget(GridMovieRows, GridColumns, area), "StringGrid1");
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->setFont(QFont("Arial", StringGrid1->font().pointSize()));
    QPalette gridPal = StringGrid1->palette();
    gridPal.setColor(QPalette::Base, MoneyGreen);
    StringGrid1->setPalette(gridPal);
    StringGrid1->setHorizontalHeaderLabels(QString::fromLatin1(GridHeaderText).split(','));
    // The header row and the movie rows are one height, so that the row under
    // the pointer is its height in the grid divided by the row height.
    QHeaderView* header = StringGrid1->horizontalHeader();
    const int rowHeight =
        std::max({20, StringGrid1->fontMetrics().height() + 4, header->sizeHint().height()});
    StringGrid1->verticalHeader()->setMinimumSectionSize(rowHeight);
    StringGrid1->verticalHeader()->setDefaultSectionSize(rowHeight);
    header->setFixedHeight(rowHeight);
    // The designed widths suit a small font; a wider one would cut off the
    // headers and the widest values a column shows.
    const QFontMetrics cellText(StringGrid1->font());
    for (int c = 0; c < GridColumns; ++c) {
        const int widest = GridWidestValues[c] ? cellText.horizontalAdvance(GridWidestValues[c]) + 8 : 0;
        StringGrid1->setColumnWidth(c, std::max({GridColumnWidths[c], header->sectionSizeHint(c), widest}));
    }
    for (int r = 0; r < GridMovieRows; ++r)
        for (int c = 0; c < GridColumns; ++c)
            StringGrid1->setItem(r, c, new QTableWidgetItem(c == 0 ? QString::number(r + 1) : QString()));
    StringGrid1->setCurrentCell(0, 0);
    // Every movie row in sight, whatever the window's height; the pages below
    // take the rest.
    StringGrid1->setFixedHeight(rowHeight * GridRows + 2 * StringGrid1->frameWidth());
    int gridWidth = 2 * StringGrid1->frameWidth();
    for (int c = 0; c < GridColumns; ++c) gridWidth += StringGrid1->columnWidth(c);
    gridWidth_ = gridWidth;
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(StringGrid1, 1);

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    auto action = [this](const char* name, const char* text) {
        QAction* a = PopupMenu1->addAction(QString::fromLatin1(text));
        a->setObjectName(name);
        return a;
    };
    auto separator = [this](const char* name) {
        QAction* a = PopupMenu1->addSeparator();
        a->setObjectName(name);
        return a;
    };
    popUpAdd = action("popUpAdd", "&Add");
    popUpRemove = action("popUpRemove", "&Remove");
    popUpAudio = action("popUpAudio", "&Browse for New Audio");
    popUpAudio->setEnabled(false);
    N2 = separator("N2");
    popUpTop = action("popUpTop", "Move to Top");
    popUpUp = action("popUpUp", "Move Up");
    popUpDown = action("popUpDown", "Move Down");
    popUpBottom = action("popUpBottom", "Move to Bottom");
    N1 = separator("N1");
    popUpProperties = action("popUpProperties", "&Properties");

    auto* side = new QVBoxLayout;
    btnAdd = Button(area, "btnAdd", "+", "Add a movie to the list");
    btnRemove = Button(area, "btnRemove", "x", "Remove a movie from the list");
    btnUp = Named(new QToolButton(area), "btnUp", "Move a movie up in the list");
    btnUp->setArrowType(Qt::UpArrow);
    btnDown = Named(new QToolButton(area), "btnDown", "Move a movie down in the list");
    btnDown->setArrowType(Qt::DownArrow);
    btnAudio = Named(new QToolButton(area), "btnAudio", "Select a different audio file");
    btnAudio->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    btnChgIVTC = Button(area, "btnChgIVTC", "T/N", "Telecined / Normal status manual override");
    btnChgInterlaced =
        Button(area, "btnChgInterlaced", "I/P", "Interlaced / Progressive Status manual override");
    btnChgOrder = Button(area, "btnChgOrder", "T/B", "Top / Bottom field first manual override");
    // Narrow buttons beside the grid, as wide as their longest caption needs.
    const int sideWidth = fontMetrics().horizontalAdvance("T/N") + 24;
    sideWidth_ = sideWidth;
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             btnAdd, btnRemove, btnUp, btnDown, btnAudio, btnChgIVTC, btnChgInterlaced, btnChgOrder}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setFixedWidth(sideWidth);
    }
    side->addWidget(btnAdd);
    side->addWidget(btnRemove);
    side->addWidget(btnUp);
    side->addWidget(btnDown);
    side->addWidget(btnAudio);
    side->addStretch(1);
    side->addWidget(btnChgIVTC);
    side->addWidget(btnChgInterlaced);
    side->addWidget(btnChgOrder);
    top->addLayout(side);
    layout->addLayout(top, 1);

    auto* plan = new QHBoxLayout;
    editSpace = Named(new DigitsEdit(1, 5, area), "editSpace");
    btnDefaultSpace = Button(area, "btnDefaultSpace", "Default");
    EditTime = ReadOnlyField(area, "EditTime");
    EditTime->setText("00:00:00");
    EditTime->setMinimumWidth(fontMetrics().horizontalAdvance("00:00:00") + 16);
    editBitRate = Named(new DigitsEdit(1, 4, area), "editBitRate");
    auto* sizeLabel = new QLabel("Size:", area);
    sizeLabel->setBuddy(editSpace);
    plan->addWidget(sizeLabel);
    plan->addWidget(editSpace);
    plan->addWidget(new QLabel("MB", area));
    plan->addWidget(btnDefaultSpace);
    plan->addSpacing(8);
    plan->addWidget(new QLabel("Time:", area));
    plan->addWidget(EditTime);
    plan->addSpacing(8);
    auto* rateLabel = new QLabel("Bitrate:", area);
    rateLabel->setBuddy(editBitRate);
    plan->addWidget(rateLabel);
    plan->addWidget(editBitRate);
    plan->addWidget(new QLabel("Kbps", area));
    plan->addStretch(1);
    layout->addLayout(plan);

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
    btnHelp->setFixedWidth(sideWidth);
    run->addWidget(btnWindow);
    run->addWidget(btnHelp);
    layout->addLayout(run);
}

QWidget* TForm1::BuildGeneralPage() {
    auto* page = Named(new QWidget, "Tab_General");
    auto* layout = new QVBoxLayout(page);

    EditOutput1 = ReadOnlyField(page, "EditOutput1", "Output Path");
    auto* output = new QHBoxLayout;
    output->addWidget(new QLabel("Output:", page));
    output->addWidget(EditOutput1, 1);
    layout->addLayout(output);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    ComboFormat = DropDown(page, "ComboFormat", "Selects between PAL or NTSC output");
    ComboFormat->addItems({"PAL", "NTSC"});
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(ComboFormat);
    formatRow->addStretch(1);
    left->addLayout(formatRow);
    GroupBoxScope = Named(new QGroupBox(" Encoding Scope ", page), "GroupBoxScope");
    auto* scope = new QVBoxLayout(GroupBoxScope);
    scope->setContentsMargins(GroupMargins);
    chkScopeVideo = Check(GroupBoxScope, "chkScopeVideo", "Encode Video", "Enables video encoding");
    chkScopeAudio = Check(GroupBoxScope, "chkScopeAudio", "Encode Audio", "Enables Audio Encoding");
    chkScopeMux = Check(GroupBoxScope, "chkScopeMux", "Multiplex Streams");
    chkScopeAuthor =
        Check(GroupBoxScope, "chkScopeAuthor", "Author DVD", "DVD will be generated after encoding");
    scope->addWidget(chkScopeVideo);
    scope->addWidget(chkScopeAudio);
    scope->addWidget(chkScopeMux);
    scope->addWidget(chkScopeAuthor);
    left->addWidget(GroupBoxScope);
    left->addStretch(1);
    middle->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    BtnSave = Button(page, "BtnSave", "&Save Batch",
                     "Saves the list of loaded movies and the video configuration");
    BtnLoad = Button(page, "BtnLoad", "&Load Batch",
                     "Loads a list of movies and the video configuration");
    btnAdvCfg = Button(page, "btnAdvCfg", "Se&t Paths", "Select external programs paths");
    right->addWidget(BtnSave);
    right->addWidget(BtnLoad);
    right->addWidget(btnAdvCfg);
    ChkAutoLst = Check(page, "ChkAutoLst", "&Auto Save List",
                       "Auto Saves the list of loaded files On Exit.");
    ChkMonitor = Check(page, "ChkMonitor", "A&visynth Monitor", "Activates Monitor while encoding");
    chkDelTmp = Check(page, "chkDelTmp", "&Del. Temp. Files",
                      "Delete Temporary files created in the convertion processes");
    chkShutdown = Check(page, "chkShutdown", "Sh&utDown",
                        "KIVO Shutdowns the PC after the encoding process is over.");
    right->addWidget(ChkAutoLst);
    right->addWidget(ChkMonitor);
    right->addWidget(chkDelTmp);
    right->addWidget(chkShutdown);
    right->addStretch(1);
    middle->addLayout(right, 1);
    layout->addLayout(middle, 1);
    return page;
}

QWidget* TForm1::BuildVideoPage() {
    auto* page = Named(new QWidget, "Tab_Video");
    auto* layout = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    EditEncoder = DropDown(page, "EditEncoder", "Video encoder to use");
    for (const char* name : EncoderNames) EditEncoder->addItem(QString::fromLatin1(name).toUpper());
    left->addLayout(Labelled(page, "Encoder:", EditEncoder));
    EditVideo = ReadOnlyField(page, "EditVideo", "Path to video encoder program");
    left->addWidget(EditVideo);
    EditVres = DropDown(page, "EditVres",
                        "Choose video output resolution. On 288/240 lines mode, disables 16:9 mode.");
    SetResolutionTexts(true);
    left->addLayout(Labelled(page, "Resol.:", EditVres));
    ComboVbrPasses = Named(new QSpinBox(page), "ComboVbrPasses", "Number of video encoding passes");
    ComboVbrPasses->setRange(2, 5);
    left->addLayout(Labelled(page, "Passes:", ComboVbrPasses));
    RadioResize = RadioGroup(page, "RadioResize", " Resize Method ", {"Bicubic", "Lanczos"},
                             "Resizing method: Bicubic is good. Lanczos is better with higher bitrates",
                             RadioResizeItems);
    left->addWidget(RadioResize);
    left->addStretch(1);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    GroupBoxVideoOptions = Named(new QGroupBox("Video Options", page), "GroupBoxVideoOptions");
    auto* options = new QVBoxLayout(GroupBoxVideoOptions);
    options->setContentsMargins(GroupMargins);
    chkAnamorphic = Check(GroupBoxVideoOptions, "chkAnamorphic", "16:9 output",
                          "Enables 16:9 output for 16:9 movies. Only works in full resolution (DVD Standard)");
    ChkNR = Check(GroupBoxVideoOptions, "ChkNR", "Noise Reduction",
                  "Activates video noise reduction. Ideal for TV material.");
    options->addWidget(chkAnamorphic);
    options->addWidget(ChkNR);
    right->addWidget(GroupBoxVideoOptions);
    chkAdvanced = Check(page, "chkAdvanced", "Enable Advanced Options", "Enables ADVANCED Video options");
    right->addWidget(chkAdvanced);
    GroupBoxVideoAdvanced = Named(new QGroupBox("Advanced Options", page), "GroupBoxVideoAdvanced");
    auto* advanced = new QGridLayout(GroupBoxVideoAdvanced);
    advanced->setContentsMargins(GroupMargins);
    chkAutoField = Check(GroupBoxVideoAdvanced, "chkAutoField", "Auto Scan Fields",
                         "New added movies field information will be auto-scanned or loaded from Database.");
    chkReviewAvs = Check(GroupBoxVideoAdvanced, "chkReviewAvs", "Review Avs Scripts",
                         "Avs scripts can be edited before being sent to the Video Encoder");
    chkForce = Check(GroupBoxVideoAdvanced, "chkForce", "Force 16:9 to ALL 4:3 sources",
                     "FORCES 4:3 movies to be encoded as 16:9.");
    btnRescan = Button(GroupBoxVideoAdvanced, "btnRescan", "Rescan", "Rescan ALL movies field status");
    btnReload = Button(GroupBoxVideoAdvanced, "btnReload", "Reload",
                       "Reload ALL files field status from KIVO internal database");
    advanced->addWidget(chkAutoField, 0, 0);
    advanced->addWidget(btnRescan, 0, 1);
    advanced->addWidget(chkReviewAvs, 1, 0);
    advanced->addWidget(btnReload, 1, 1);
    advanced->addWidget(chkForce, 2, 0, 1, 2);
    right->addWidget(GroupBoxVideoAdvanced);
    right->addStretch(1);
    layout->addLayout(right, 1);
    return page;
}

QWidget* TForm1::BuildAudioPage() {
    auto* page = Named(new QWidget, "Tab_Audio");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Note(page,
        "DIRECT STREAM COPY will be used IF both input AND output are AC3 and NO FRAMECONVERTION is needed."));
    layout->addWidget(Note(page, "If input has MORE THAN 2 audio channels, MP2 OUTPUT WILL FAIL !"));

    auto* row = new QHBoxLayout;
    RadioAudioMode = RadioGroup(page, "RadioAudioMode", " Audio Mode ", {"MP2", "AC3"},
                                "Audio output mode selection", RadioAudioModeItems);
    row->addWidget(RadioAudioMode);
    auto* gain = new QVBoxLayout;
    chkAutoGain = Check(page, "chkAutoGain", "Auto Gain", "Auto audio gain");
    gain->addWidget(chkAutoGain);
    editAudioGain = Named(new DigitsEdit(2, 3, page), "editAudioGain", "Auto gain maximum value");
    auto* gainRow = new QHBoxLayout;
    gainRow->addWidget(editAudioGain);
    gainRow->addWidget(new QLabel("%", page));
    gainRow->addStretch(1);
    gain->addLayout(gainRow);
    gain->addStretch(1);
    row->addLayout(gain);
    row->addStretch(1);
    layout->addLayout(row);

    EditAudioBitrate = DropDown(page, "EditAudioBitrate", "Audio bitrate for encoding");
    for (const char* rate : AudioBitrates) EditAudioBitrate->addItem(QString::fromLatin1(rate));
    layout->addLayout(Labelled(page, "Audio Bitrate:", EditAudioBitrate, "Kbps"));
    layout->addStretch(1);
    return page;
}

QWidget* TForm1::BuildSubtitlesPage() {
    auto* page = Named(new QWidget, "Tab_Subtitles");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Note(page,
        "Subtitles should have a .SRT extension, the same name and be in the same folder of the input AVI."));
    layout->addWidget(Note(page,
        "Recommended font is Arial Narrow, 36, regular. Character spacing = 2. Outline = 3."));
    layout->addWidget(Note(page, "\"HQ Subtitles\" only available in selectable mode."));

    auto* row = new QHBoxLayout;
    RadioSubsType = RadioGroup(page, "RadioSubsType", " Mode ", {"Selectable", "Permanent"},
                               "Selectable or Permament Subtitles selection", RadioSubsTypeItems);
    row->addWidget(RadioSubsType);
    auto* right = new QVBoxLayout;
    chkHQSubs = Check(page, "chkHQSubs", "HQ Subtitles", "High Quality renderer for Selectable Subtitles");
    right->addWidget(chkHQSubs);
    editSubMargin = Named(new DigitsEdit(2, 3, page), "editSubMargin", "Subtitles bottom margin");
    right->addLayout(Labelled(page, "Bottom Margin:", editSubMargin));
    btnFont = Button(page, "btnFont", "Font", "Selects the output font format");
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(btnFont);
    fontRow->addStretch(1);
    right->addLayout(fontRow);
    right->addStretch(1);
    row->addLayout(right, 1);
    layout->addLayout(row);

    lblFont = Named(new QLabel("Selected Font: ", page), "lblFont");
    lblFont->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFont->setTextFormat(Qt::PlainText);
    lblFont->setAutoFillBackground(true);
    QPalette fontPal = lblFont->palette();
    fontPal.setColor(QPalette::Window, SkyBlue);
    lblFont->setPalette(fontPal);
    layout->addWidget(lblFont);
    layout->addStretch(1);
    return page;
}

QWidget* TForm1::BuildAuthoringPage() {
    auto* page = Named(new QWidget, "Tab_Authoring");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Note(page,
        "Creating ISO files may fail. In that case, use the generated VIDEO_TS structure to burn your DVD."));

    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    editChapters = Named(new DigitsEdit(1, 2, page), "editChapters",
                         "Space between chapters. If 0, no chapters will be generated.");
    left->addLayout(Labelled(page, "Chapters:", editChapters, "[mins]"));
    ComboAudioLang = DropDown(page, "ComboAudioLang",
        "DVD Audio language tag. If your language is not in the list you can input it manually.", true);
    ComboSubLang = DropDown(page, "ComboSubLang",
        "DVD Subtitle language tag. If your language is not in the list you can input it manually.", true);
    for (const char* code : LanguageCodes) {
        ComboAudioLang->addItem(QString::fromLatin1(code));
        ComboSubLang->addItem(QString::fromLatin1(code));
    }
    left->addLayout(Labelled(page, "Audio Language:", ComboAudioLang));
    left->addLayout(Labelled(page, "Subtitles Language:", ComboSubLang));
    left->addStretch(1);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    chkDvdJoin = Check(page, "chkDvdJoin", "Join Mode", "Join all the movies in one single track (DVD Movie)");
    chkDvdFade = Check(page, "chkDvdFade", "Faded Join",
                       "Fade-out and fade-in will be used between joined movies");
    ChkIso = Check(page, "ChkIso", "Create ISO", "Select to create a DVD ISO image in the end of the process.");
    right->addWidget(chkDvdJoin);
    right->addWidget(chkDvdFade);
    right->addWidget(ChkIso);
    GroupBoxMenus = Named(new QGroupBox(" Menus ", page), "GroupBoxMenus");
    auto* menus = new QVBoxLayout(GroupBoxMenus);
    menus->setContentsMargins(GroupMargins);
    chkMenu = Check(GroupBoxMenus, "chkMenu", "Use KIVO Menu");
    btnEditMenu = Button(GroupBoxMenus, "btnEditMenu", "Edit Menu");
    menus->addWidget(chkMenu);
    menus->addWidget(btnEditMenu);
    right->addWidget(GroupBoxMenus);
    right->addStretch(1);
    row->addLayout(right, 1);
    layout->addLayout(row, 1);
    return page;
}

QWidget* TForm1::BuildLogPage() {
    Tab_Log = Named(new QWidget, "Tab_Log");
    auto* layout = new QVBoxLayout(Tab_Log);
    Memo1 = Named(new QPlainTextEdit(Tab_Log), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1);
    return Tab_Log;
}

void TForm1::SetResolutionTexts(bool pal) {
    const auto& texts = pal ? PalResolutions : NtscResolutions;
    const int index = EditVres->currentIndex();
    const QSignalBlocker block(EditVres);
    EditVres->clear();
    for (const char* text : texts) EditVres->addItem(QString::fromLatin1(text));
    EditVres->setCurrentIndex(index);
}

void TForm1::ShowRunOptions() {
    // The options as they stand now; a handler that runs on the way may
    // change another option, which the snapshot then sets back, so the
    // controls end up showing exactly what the options held.
    const RunOptions o = Options();
    chkScopeVideo->setChecked(o.encodeVideo);
    chkScopeAudio->setChecked(o.encodeAudio);
    chkScopeMux->setChecked(o.multiplex);
    chkScopeAuthor->setChecked(o.authorDvd);
    ComboFormat->setCurrentIndex(o.outputFormat);
    SetResolutionTexts(o.outputFormat == 0);
    ChkAutoLst->setChecked(o.autoSaveList);
    ChkMonitor->setChecked(o.avisynthMonitor);
    chkShutdown->setChecked(o.shutdown);
    chkDelTmp->setChecked(o.deleteTempFiles);
    EditEncoder->setCurrentIndex(o.videoEncoder);
    EditVres->setCurrentIndex(o.resolution);
    ComboVbrPasses->setValue(o.passes);
    SelectRadio(RadioResizeItems, o.resizeMethod);
    chkAnamorphic->setChecked(o.wideOutput);
    ChkNR->setChecked(o.noiseReduction);
    chkAdvanced->setChecked(o.advancedOptions);
    chkAutoField->setChecked(o.autoScanFields);
    chkReviewAvs->setChecked(o.reviewScripts);
    chkForce->setChecked(o.forceWide);
    SelectRadio(RadioAudioModeItems, o.audioMode);
    chkAutoGain->setChecked(o.autoGain);
    editAudioGain->setText(ToQ(o.audioGain));
    SetComboText(EditAudioBitrate, o.audioBitrate);
    SelectRadio(RadioSubsTypeItems, o.subtitleMode);
    chkHQSubs->setChecked(o.hqSubtitles);
    editSubMargin->setText(ToQ(o.subtitleMargin));
    editChapters->setText(ToQ(o.chapters));
    SetComboText(ComboAudioLang, o.audioLanguage);
    SetComboText(ComboSubLang, o.subtitleLanguage);
    chkDvdJoin->setChecked(o.joinMode);
    chkDvdFade->setChecked(o.fadedJoin);
    ChkIso->setChecked(o.createIso);
    chkMenu->setChecked(o.useMenu);
    editSpace->setText(ToQ(o.targetSize));
}

void TForm1::ConnectOptions() {
    auto check = [this](QCheckBox* box, bool RunOptions::*option) {
        connect(box, &QCheckBox::toggled, this, [option](bool on) { Options().*option = on; });
    };
    check(chkScopeVideo, &RunOptions::encodeVideo);
    check(chkScopeAudio, &RunOptions::encodeAudio);
    check(chkScopeMux, &RunOptions::multiplex);
    check(chkScopeAuthor, &RunOptions::authorDvd);
    check(ChkAutoLst, &RunOptions::autoSaveList);
    check(ChkMonitor, &RunOptions::avisynthMonitor);
    check(chkShutdown, &RunOptions::shutdown);
    check(chkDelTmp, &RunOptions::deleteTempFiles);
    check(chkAnamorphic, &RunOptions::wideOutput);
    check(ChkNR, &RunOptions::noiseReduction);
    check(chkAdvanced, &RunOptions::advancedOptions);
    check(chkAutoField, &RunOptions::autoScanFields);
    check(chkReviewAvs, &RunOptions::reviewScripts);
    check(chkForce, &RunOptions::forceWide);
    check(chkAutoGain, &RunOptions::autoGain);
    check(chkHQSubs, &RunOptions::hqSubtitles);
    check(chkDvdJoin, &RunOptions::joinMode);
    check(chkDvdFade, &RunOptions::fadedJoin);
    check(ChkIso, &RunOptions::createIso);
    check(chkMenu, &RunOptions::useMenu);

    // Lists follow every change of their item, from the user or from code.
    auto index = [this](QComboBox* combo, int RunOptions::*option) {
        connect(combo, &QComboBox::currentIndexChanged, this,
                [option](int i) { Options().*option = i; });
    };
    index(ComboFormat, &RunOptions::outputFormat);
    index(EditEncoder, &RunOptions::videoEncoder);
    index(EditVres, &RunOptions::resolution);
    auto text = [this](QComboBox* combo, std::string RunOptions::*option) {
        connect(combo, &QComboBox::currentTextChanged, this,
                [option](const QString& t) { Options().*option = FromQ(t); });
    };
    text(EditAudioBitrate, &RunOptions::audioBitrate);
    text(ComboAudioLang, &RunOptions::audioLanguage);
    text(ComboSubLang, &RunOptions::subtitleLanguage);

    auto radio = [this](QButtonGroup* group, int RunOptions::*option) {
        connect(group, &QButtonGroup::idToggled, this, [option](int id, bool on) {
            if (on) Options().*option = id;
        });
    };
    radio(RadioResizeItems, &RunOptions::resizeMethod);
    radio(RadioAudioModeItems, &RunOptions::audioMode);
    radio(RadioSubsTypeItems, &RunOptions::subtitleMode);

    auto edit = [this](QLineEdit* field, std::string RunOptions::*option) {
        connect(field, &QLineEdit::textChanged, this,
                [option](const QString& t) { Options().*option = FromQ(t); });
    };
    edit(editAudioGain, &RunOptions::audioGain);
    edit(editSubMargin, &RunOptions::subtitleMargin);
    edit(editChapters, &RunOptions::chapters);
    edit(editSpace, &RunOptions::targetSize);

    connect(ComboVbrPasses, &QSpinBox::valueChanged, this, [](int v) { Options().passes = v; });
}

void TForm1::ConnectHandlers() {
    // Check boxes: toggled, which code that sets them raises too.
    auto check = [this](QCheckBox* box, void (TForm1::*handler)()) {
        connect(box, &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
    };
    check(chkScopeAuthor, &TForm1::chkScopeAuthorClick);
    check(ChkMonitor, &TForm1::ChkMonitorClick);
    check(chkAnamorphic, &TForm1::chkAnamorphicClick);
    check(ChkNR, &TForm1::ChkNRClick);
    check(chkAdvanced, &TForm1::chkAdvancedClick);
    check(chkForce, &TForm1::chkForceClick);
    check(chkAutoGain, &TForm1::chkAutoGainClick);
    check(chkHQSubs, &TForm1::chkHQSubsClick);
    check(chkDvdJoin, &TForm1::chkDvdJoinClick);

    // Radio groups: the item that becomes selected, by the user or by code.
    auto radio = [this](QButtonGroup* group, void (TForm1::*handler)()) {
        connect(group, &QButtonGroup::idToggled, this, [this, handler](int, bool on) {
            if (on) (this->*handler)();
        });
    };
    radio(RadioResizeItems, &TForm1::RadioResizeClick);
    radio(RadioAudioModeItems, &TForm1::RadioAudioModeClick);
    radio(RadioSubsTypeItems, &TForm1::RadioSubsTypeClick);

    // Drop-down lists: only the user's pick.
    auto pick = [this](QComboBox* combo, void (TForm1::*handler)()) {
        connect(combo, &QComboBox::activated, this, [this, handler] { (this->*handler)(); });
    };
    pick(ComboFormat, &TForm1::ComboFormatChange);
    pick(EditEncoder, &TForm1::EditEncoderChange);
    pick(EditVres, &TForm1::EditVresChange);
    pick(EditAudioBitrate, &TForm1::updateTimeBitrate);

    connect(ComboVbrPasses, &QSpinBox::valueChanged, this, [this] { ComboVbrPassesChange(); });

    // Fields whose handler runs when they are left.
    auto left = [this](DigitsEdit* field, void (TForm1::*handler)()) {
        connect(field, &DigitsEdit::left, this, [this, handler] { (this->*handler)(); });
    };
    left(editAudioGain, &TForm1::editAudioGainExit);
    left(editSpace, &TForm1::updateTimeBitrate);
    left(editBitRate, &TForm1::editBitRateExit);

    auto click = [this](QAbstractButton* button, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    click(BtnSave, &TForm1::BtnSaveClick);
    click(BtnLoad, &TForm1::BtnLoadClick);
    click(btnAdvCfg, &TForm1::btnAdvCfgClick);
    click(btnRescan, &TForm1::btnRescanClick);
    click(btnReload, &TForm1::btnReloadClick);
    click(btnFont, &TForm1::btnFontClick);
    click(btnEditMenu, &TForm1::btnEditMenuClick);
    click(btnWindow, &TForm1::btnWindowClick);
    click(btnAdd, &TForm1::btnAddClick);
    click(btnRemove, &TForm1::btnRemoveClick);
    click(btnUp, &TForm1::btnUpClick);
    click(btnDown, &TForm1::btnDownClick);
    click(btnAudio, &TForm1::btnAudioClick);
    click(btnChgIVTC, &TForm1::btnChgIVTCClick);
    click(btnChgInterlaced, &TForm1::btnChgInterlacedClick);
    click(btnChgOrder, &TForm1::btnChgOrderClick);
    click(btnDefaultSpace, &TForm1::btnDefaultSpaceClick);
    click(btnEncode, &TForm1::btnEncodeClick);
    click(btnHelp, &TForm1::btnHelpClick);

    auto item = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    item(popUpAdd, &TForm1::btnAddClick);
    item(popUpRemove, &TForm1::btnRemoveClick);
    item(popUpAudio, &TForm1::btnAudioClick);
    item(popUpTop, &TForm1::popUpTopClick);
    item(popUpUp, &TForm1::btnUpClick);
    item(popUpDown, &TForm1::btnDownClick);
    item(popUpBottom, &TForm1::popUpBottomClick);
    item(popUpProperties, &TForm1::popUpPropertiesClick);

    connect(StringGrid1, &QTableWidget::customContextMenuRequested, this, &TForm1::GridContextMenu);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid1DblClick(); });
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, &TForm1::GridCurrentCellChanged);
    StringGrid1->viewport()->setMouseTracking(true);
    StringGrid1->viewport()->installEventFilter(this);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TForm1::GridCurrentCellChanged(int row, int column, int previousRow, int previousColumn) {
    if (restoringGridCell_ || row < 0) return;
    if (StringGrid1SelectCell(column, row + 1)) return;
    restoringGridCell_ = true;
    if (previousRow >= 0)
        StringGrid1->setCurrentCell(previousRow, std::max(previousColumn, 0));
    restoringGridCell_ = false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StringGrid1->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QPoint inGrid = StringGrid1->viewport()->mapTo(StringGrid1, move->position().toPoint());
            StringGrid1MouseMove(inGrid.x(), inGrid.y());
        } else if (event->type() == QEvent::ToolTip) {
            // The grid's hint is one text for the whole grid, not per cell.
            const auto* help = static_cast<QHelpEvent*>(event);
            if (StringGrid1->toolTip().isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), StringGrid1->toolTip(), StringGrid1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::GridContextMenu(const QPoint& pos) {
    if (gridPopupEnabled_) PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(pos));
}

void TForm1::EnableControls(bool idle) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             btnFont, btnDefaultSpace, BtnLoad, btnAdvCfg, btnAdd, btnDown, btnRemove, btnUp,
             btnAudio, ChkAutoLst, ChkNR, ChkMonitor, ComboFormat, ComboVbrPasses, chkForce,
             chkAutoField, EditAudioBitrate, RadioAudioMode, EditEncoder, editSpace, EditVres,
             RadioResize, RadioSubsType, editSubMargin, editChapters, ChkIso, chkDvdJoin, chkMenu,
             btnEditMenu, ComboAudioLang, ComboSubLang}) {
        w->setEnabled(idle);
    }
    popUpAudio->setEnabled(idle);
    // The menu itself is switched, not its items: a right click opens nothing.
    gridPopupEnabled_ = idle;

    const bool fieldButtons = idle && RunningAnalyzers == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{btnReload, btnRescan, btnChgIVTC,
                                                      btnChgInterlaced, btnChgOrder}) {
        w->setEnabled(fieldButtons);
    }
    chkAnamorphic->setEnabled(idle && VideoSettings().outWidth != 352);
    const bool autoGain = idle && RadioAudioModeItems->checkedId() == 0;
    chkAutoGain->setEnabled(autoGain);
    editAudioGain->setEnabled(idle && chkAutoGain->isChecked() && autoGain);
    chkDvdFade->setEnabled(idle && chkDvdJoin->isChecked());
    chkHQSubs->setEnabled(idle && RadioSubsTypeItems->checkedId() == 0);
    chkReviewAvs->setEnabled(true);
}

QString TForm1::GridCell(int column, int row) const {
    if (row == 0) {
        const QTableWidgetItem* header = StringGrid1->horizontalHeaderItem(column);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem* cell = StringGrid1->item(row - 1, column);
    return cell ? cell->text() : QString();
}

int TForm1::GridRow() const {
    const int r = StringGrid1->currentRow();
    return r < 0 ? 1 : r + 1;
}

void TForm1::SetGridRow(int row) {
    if (row >= 1 && row <= GridMovieRows)
        StringGrid1->setCurrentCell(row - 1, std::max(0, StringGrid1->currentColumn()));
}

bool TForm1::GridPopupEnabled() const { return gridPopupEnabled_; }

void TForm1::AppendLogLine(const std::string& line) { Memo1->appendPlainText(ToQ(line)); }

MsgResult TForm1::ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (type) {
        case MsgType::Error: icon = QMessageBox::Critical; break;
        case MsgType::Warning: icon = QMessageBox::Warning; break;
        case MsgType::Information: icon = QMessageBox::Information; break;
        case MsgType::Confirmation: icon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    switch (buttons) {
        case MsgButtons::Ok: set = QMessageBox::Ok; break;
        case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
        case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QMessageBox box(icon, windowTitle(), ToQ(text), set, isVisible() ? this : nullptr);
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

std::string TForm1::BrowseForFolder(const std::string& title, const std::string& startFolder) {
    return FromQ(QFileDialog::getExistingDirectory(this, ToQ(title), ToQ(startFolder)));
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
    for (int r = std::max(first, 0); r <= std::min(last, GridRows - 1); ++r) {
        if (r == 0) {
            // A header the core has not written yet leaves the window's own.
            if (std::all_of(grid[0].begin(), grid[0].end(), [](const std::string& t) { return t.empty(); }))
                continue;
            for (int c = 0; c < GridColumns; ++c)
                StringGrid1->horizontalHeaderItem(c)->setText(ToQ(grid[0][c]));
            continue;
        }
        for (int c = 0; c < GridColumns; ++c) StringGrid1->item(r - 1, c)->setText(ToQ(grid[r][c]));
    }
}

void TForm1::PlanChanged() {
    editSpace->setText(ToQ(Options().targetSize));
    const PlanFields& plan = PlanView();
    EditTime->setText(ToQ(plan.timeText));
    editBitRate->setText(ToQ(plan.bitRateText));
    QPalette pal = editBitRate->palette();
    pal.setColor(QPalette::Base, plan.bitRateWarning ? QColor(255, 0, 0)
                                                     : QApplication::palette(editBitRate).color(QPalette::Base));
    editBitRate->setPalette(pal);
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
    if (on)
        Timer1->start();
    else
        Timer1->stop();
}

// Handlers served by the core.
void TForm1::Timer1Timer() { kivo::Timer1Timer(); }
void TForm1::updateTimeBitrate() { kivo::updateTimeBitrate(); }
void TForm1::editBitRateExit() { kivo::editBitRateExit(FromQ(editBitRate->text())); }
void TForm1::btnDefaultSpaceClick() { kivo::btnDefaultSpaceClick(); }

}  // namespace kivo
