// The main window's movie grid area: the grid and its pop-up menu, the list
// and field-status buttons beside it, and the plan fields below it.
#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <array>

#include "jobs/list_editing.h"
#include "jobs/menu_record.h"
#include "jobs/movie_list.h"
#include "jobs/movie_loading.h"
#include "jobs/movie_properties.h"
#include "jobs/planner.h"
#include "jobs/settings_records.h"
#include "menu/menu_layout.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"
#include "ui/masked_edit.h"

namespace kivo {

namespace {

const QColor MoneyGreen(0xC0, 0xDC, 0xC0);  // clMoneyGreen

// BuildGridArea indexes this table by column, so a column added without a designed width must fail
// to compile rather than read past the end.
static_assert(DesignedColumnWidths.size() == GridColumns);
// The widest text each column shows (the file name column is cut as it must).
constexpr std::array<const char*, GridColumns> GridWidestValues = {
    "10", nullptr, "MPG2", "100%", "720", "576", "2.35:1", "23.976", "00:00:00"};
// The view has a fixed set of rows and never grows with the list. The header is not among them,
// while GridRows counts it.
constexpr int GridMovieRows = MaxMovies;

}  // namespace

// Creates the controls and fills movieGrid but connects no handler; ConnectMovieGrid does that and
// needs these pointers set. The widgets belong to area, the pop-up menu to the window.
void TForm1::BuildGridArea(QWidget* area, QVBoxLayout* layout) {
    MovieGridControls& g = movieGrid;
    auto* top = new QHBoxLayout;
    g.StringGrid1 = Named(new QTableWidget(GridMovieRows, GridColumns, area), "StringGrid1");
    QTableWidget* grid = g.StringGrid1;
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setFont(QFont("Arial", grid->font().pointSize()));
    QPalette gridPal = grid->palette();
    gridPal.setColor(QPalette::Base, MoneyGreen);
    grid->setPalette(gridPal);
    // The header text is one comma-separated string, so no caption may contain a comma and their
    // order is the column order.
    grid->setHorizontalHeaderLabels(QString::fromLatin1(GridHeaderText).split(','));
    // The header row and the movie rows are one height, so that the row under
    // the pointer is its height in the grid divided by the row height.
    QHeaderView* header = grid->horizontalHeader();
    // The tallest need wins: with a text height of 15 and a header hint of 22, the candidates are
    // 20, 19 and 22, and the rows become 22 high. StringGrid1MouseMove relies on this one height.
    const int rowHeight = std::max({20, grid->fontMetrics().height() + 4, header->sizeHint().height()});
    grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    header->setFixedHeight(rowHeight);
    // The designed widths suit a small font; a wider one would cut off the
    // headers and the widest values a column shows.
    const QFontMetrics cellText(grid->font());
    for (int c = 0; c < GridColumns; ++c) {
        // The null entry counts as 0, which leaves the file name column to its designed width or
        // its caption. Elsewhere the largest of the three holds: designed 40, caption 52 and a
        // widest text of 47 + 8 = 55 give 55.
        const int widest = GridWidestValues[c] ? cellText.horizontalAdvance(GridWidestValues[c]) + 8 : 0;
        grid->setColumnWidth(c, std::max({DesignedColumnWidths[c], header->sectionSizeHint(c), widest}));
    }
    // Every cell gets an item now, so later code can set its text without creating one. Column 0
    // carries the list position, counted from 1.
    for (int r = 0; r < GridMovieRows; ++r)
        for (int c = 0; c < GridColumns; ++c)
            grid->setItem(r, c, new QTableWidgetItem(c == 0 ? QString::number(r + 1) : QString()));
    // Done before GridCurrentCellChanged is connected: with an empty list that handler would
    // refuse even the first row.
    grid->setCurrentCell(0, 0);
    // Every movie row in sight, whatever the window's height; the pages below
    // take the rest.
    grid->setFixedHeight(rowHeight * GridRows + 2 * grid->frameWidth());
    // Added up only after the column widths are final; the window keeps the result in gridWidth_.
    int gridWidth = 2 * grid->frameWidth();
    for (int c = 0; c < GridColumns; ++c) gridWidth += grid->columnWidth(c);
    gridWidth_ = gridWidth;
    // Makes the grid signal a right click instead of handling it, so that GridContextMenu can
    // decide whether the menu opens.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(grid, 1);

    g.PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    // The menu owns the action it returns; the object name is set here so that it matches the
    // field it is stored in.
    auto action = [&g](const char* name, const char* text) {
        QAction* a = g.PopupMenu1->addAction(QString::fromLatin1(text));
        a->setObjectName(name);
        return a;
    };
    auto separator = [&g](const char* name) {
        QAction* a = g.PopupMenu1->addSeparator();
        a->setObjectName(name);
        return a;
    };
    g.popUpAdd = action("popUpAdd", "&Add");
    g.popUpRemove = action("popUpRemove", "&Remove");
    g.popUpAudio = action("popUpAudio", "&Browse for New Audio");
    g.popUpAudio->setEnabled(false);
    g.N2 = separator("N2");
    g.popUpTop = action("popUpTop", "Move to Top");
    g.popUpUp = action("popUpUp", "Move Up");
    g.popUpDown = action("popUpDown", "Move Down");
    g.popUpBottom = action("popUpBottom", "Move to Bottom");
    g.N1 = separator("N1");
    g.popUpProperties = action("popUpProperties", "&Properties");

    auto* side = new QVBoxLayout;
    g.btnAdd = Button(area, "btnAdd", "+", "Add a movie to the list");
    g.btnRemove = Button(area, "btnRemove", "x", "Remove a movie from the list");
    g.btnUp = Named(new QToolButton(area), "btnUp", "Move a movie up in the list");
    g.btnUp->setArrowType(Qt::UpArrow);
    g.btnDown = Named(new QToolButton(area), "btnDown", "Move a movie down in the list");
    g.btnDown->setArrowType(Qt::DownArrow);
    g.btnAudio = Named(new QToolButton(area), "btnAudio", "Select a different audio file");
    g.btnAudio->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    g.btnChgIVTC = Button(area, "btnChgIVTC", "T/N", "Telecined / Normal status manual override");
    g.btnChgInterlaced =
        Button(area, "btnChgInterlaced", "I/P", "Interlaced / Progressive Status manual override");
    g.btnChgOrder = Button(area, "btnChgOrder", "T/B", "Top / Bottom field first manual override");
    // Narrow buttons beside the grid, as wide as their longest caption needs.
    const int sideWidth = fontMetrics().horizontalAdvance("T/N") + 24;
    sideWidth_ = sideWidth;
    // The list mixes push buttons and tool buttons, so it is held by their common base class.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             g.btnAdd, g.btnRemove, g.btnUp, g.btnDown, g.btnAudio, g.btnChgIVTC, g.btnChgInterlaced,
             g.btnChgOrder}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setFixedWidth(sideWidth);
    }
    side->addWidget(g.btnAdd);
    side->addWidget(g.btnRemove);
    side->addWidget(g.btnUp);
    side->addWidget(g.btnDown);
    side->addWidget(g.btnAudio);
    // The stretch keeps the list buttons at the top and pushes the field-status buttons to the
    // bottom.
    side->addStretch(1);
    side->addWidget(g.btnChgIVTC);
    side->addWidget(g.btnChgInterlaced);
    side->addWidget(g.btnChgOrder);
    top->addLayout(side);
    layout->addLayout(top, 1);

    auto* plan = new QHBoxLayout;
    // One to five digits, so at most 99999 MB; the bitrate field below takes up to four, at most
    // 9999 Kbps.
    g.editSpace = Named(new DigitsEdit(1, 5, area), "editSpace");
    g.btnDefaultSpace = Button(area, "btnDefaultSpace", "Default");
    g.EditTime = ReadOnlyField(area, "EditTime");
    g.EditTime->setText("00:00:00");
    g.EditTime->setMinimumWidth(fontMetrics().horizontalAdvance("00:00:00") + 16);
    g.editBitRate = Named(new DigitsEdit(1, 4, area), "editBitRate");
    auto* sizeLabel = new QLabel("Size:", area);
    sizeLabel->setBuddy(g.editSpace);
    plan->addWidget(sizeLabel);
    plan->addWidget(g.editSpace);
    plan->addWidget(new QLabel("MB", area));
    plan->addWidget(g.btnDefaultSpace);
    plan->addSpacing(8);
    plan->addWidget(new QLabel("Time:", area));
    plan->addWidget(g.EditTime);
    plan->addSpacing(8);
    auto* rateLabel = new QLabel("Bitrate:", area);
    rateLabel->setBuddy(g.editBitRate);
    plan->addWidget(rateLabel);
    plan->addWidget(g.editBitRate);
    plan->addWidget(new QLabel("Kbps", area));
    plan->addStretch(1);
    layout->addLayout(plan);
}

void TForm1::SetGridColumnWidths(const std::array<int, 9>& widths) {
    QTableWidget* grid = movieGrid.StringGrid1;
    QHeaderView* header = grid->horizontalHeader();
    // Qt ignores a negative width and would hide a column at 0.
    for (int c = 0; c < GridColumns; ++c)
        grid->setColumnWidth(c, std::clamp(widths[static_cast<std::size_t>(c)], header->minimumSectionSize(),
                                           header->maximumSectionSize()));
    // Before the window is first shown the grid has no width of its own yet.
    gridFitPending_ = !grid->isVisible() || grid->testAttribute(Qt::WA_PendingResizeEvent);
    if (!gridFitPending_) FitGridColumns();
}

void TForm1::FitGridColumns() {
    QTableWidget* grid = movieGrid.StringGrid1;
    const int least = grid->horizontalHeader()->minimumSectionSize();
    const int room = grid->viewport()->width();
    std::array<int, GridColumns> w{};
    for (int c = 0; c < GridColumns; ++c) w[static_cast<std::size_t>(c)] = grid->columnWidth(c);
    auto total = [&w](int cap) {
        long long sum = 0;
        for (const int width : w) sum += std::min(width, cap);
        return sum;
    };
    int high = *std::max_element(w.begin(), w.end());
    if (total(high) <= room) return;
    // The widest columns give up width, down to one width they share, until
    // all of them fit; the narrow ones keep theirs.
    int low = least;
    while (low < high) {
        const int cap = low + (high - low + 1) / 2;
        if (total(cap) <= room) low = cap;
        else high = cap - 1;
    }
    for (int c = 0; c < GridColumns; ++c) grid->setColumnWidth(c, std::min(w[static_cast<std::size_t>(c)], low));
}

// Setting the text from code moves no focus, so the field's left signal is not raised by it.
void TForm1::ShowPlanOptions(const RunOptions& o) { movieGrid.editSpace->setText(ToQ(o.targetSize)); }

// Must run once, after BuildGridArea: the pointers are null before that, and a second run would
// connect every handler twice.
void TForm1::ConnectMovieGrid() {
    MovieGridControls& g = movieGrid;
    FollowOption(g.editSpace, &RunOptions::targetSize);

    OnLeft(g.editSpace, &TForm1::updateTimeBitrate);
    OnLeft(g.editBitRate, &TForm1::editBitRateExit);
    OnClicked(g.btnAdd, &TForm1::btnAddClick);
    OnClicked(g.btnRemove, &TForm1::btnRemoveClick);
    OnClicked(g.btnUp, &TForm1::btnUpClick);
    OnClicked(g.btnDown, &TForm1::btnDownClick);
    OnClicked(g.btnAudio, &TForm1::btnAudioClick);
    OnClicked(g.btnChgIVTC, &TForm1::btnChgIVTCClick);
    OnClicked(g.btnChgInterlaced, &TForm1::btnChgInterlacedClick);
    OnClicked(g.btnChgOrder, &TForm1::btnChgOrderClick);
    OnClicked(g.btnDefaultSpace, &TForm1::btnDefaultSpaceClick);

    // The pop-up shares its handlers with the buttons, so both ways to a command act on the same
    // current row. Only Top, Bottom and Properties have no button.
    OnTriggered(g.popUpAdd, &TForm1::btnAddClick);
    OnTriggered(g.popUpRemove, &TForm1::btnRemoveClick);
    OnTriggered(g.popUpAudio, &TForm1::btnAudioClick);
    OnTriggered(g.popUpTop, &TForm1::popUpTopClick);
    OnTriggered(g.popUpUp, &TForm1::btnUpClick);
    OnTriggered(g.popUpDown, &TForm1::btnDownClick);
    OnTriggered(g.popUpBottom, &TForm1::popUpBottomClick);
    OnTriggered(g.popUpProperties, &TForm1::popUpPropertiesClick);

    connect(g.StringGrid1, &QTableWidget::customContextMenuRequested, this, &TForm1::GridContextMenu);
    // The clicked cell is dropped because the handler works on the current row.
    connect(g.StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid1DblClick(); });
    // Two signals are needed, since the current cell and the highlight can part: the first handler
    // accepts or refuses the new row, the second brings the highlight back to it.
    connect(g.StringGrid1, &QTableWidget::currentCellChanged, this, &TForm1::GridCurrentCellChanged);
    connect(g.StringGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::GridSelectionChanged);
    // Without tracking, moves are reported only while a mouse button is held, and the hint would
    // not follow the pointer.
    g.StringGrid1->viewport()->setMouseTracking(true);
    // The filter sits on the viewport because that child, not the grid, receives the mouse and
    // hint events over the cells.
    g.StringGrid1->viewport()->installEventFilter(this);
}

// Refuses a row without a movie by going back to the previous one. The view counts movie rows from
// 0 and the select check from 1: with three movies, a click on view row 5 asks for row 6, which is
// past 3, so the old row returns. A negative row means no current cell and is let through.
void TForm1::GridCurrentCellChanged(int row, int column, int previousRow, int previousColumn) {
    if (restoringGridCell_ || row < 0) return;
    if (StringGrid1SelectCell(column, row + 1)) return;
    // setCurrentCell raises this same signal again; the flag makes both grid handlers ignore the
    // change made here.
    restoringGridCell_ = true;
    // With no previous row there is nothing to go back to. A previous column of -1 is raised to 0,
    // as a cell needs both.
    if (previousRow >= 0) movieGrid.StringGrid1->setCurrentCell(previousRow, std::max(previousColumn, 0));
    restoringGridCell_ = false;
}

void TForm1::GridSelectionChanged() {
    // A click or a key on a row that cannot be selected keeps the current row,
    // but the view highlights that row after the current row was put back: the
    // highlight returns to the row the list buttons act on.
    if (restoringGridCell_) return;
    QTableWidget* grid = movieGrid.StringGrid1;
    const int current = grid->currentRow();
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    // Nothing to mend when there is no current row, or when it is the one row highlighted. This
    // test also ends the matter after the highlight is back.
    if (current < 0 || (rows.size() == 1 && rows.front().row() == current)) return;
    // selectRow changes the selection, which would call this handler again from within itself.
    restoringGridCell_ = true;
    grid->selectRow(current);
    restoringGridCell_ = false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    QTableWidget* grid = movieGrid.StringGrid1;
    if (watched == grid->viewport()) {
        if (event->type() == QEvent::Resize && gridFitPending_) {
            gridFitPending_ = false;
            FitGridColumns();
        } else if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QPoint inGrid = grid->viewport()->mapTo(grid, move->position().toPoint());
            StringGrid1MouseMove(inGrid.x(), inGrid.y());
        } else if (event->type() == QEvent::ToolTip) {
            // The grid's hint is one text for the whole grid, not per cell.
            const auto* help = static_cast<QHelpEvent*>(event);
            if (grid->toolTip().isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), grid->toolTip(), grid);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::GridContextMenu(const QPoint& pos) {
    // A scroll area gives this position relative to its viewport, so it is mapped from there;
    // mapping from the grid would place the menu too high by the header.
    if (gridPopupEnabled_) movieGrid.PopupMenu1->popup(movieGrid.StringGrid1->viewport()->mapToGlobal(pos));
}

// Rows are counted with the header as row 0, so movie row 3 is read from view row 2. A missing
// item reads as empty text.
QString TForm1::GridCell(int column, int row) const {
    if (row == 0) {
        const QTableWidgetItem* header = movieGrid.StringGrid1->horizontalHeaderItem(column);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem* cell = movieGrid.StringGrid1->item(row - 1, column);
    return cell ? cell->text() : QString();
}

// The current row counted from 1, as the list positions are. With no current cell it answers 1, so
// a caller gets 1 even for an empty list and must check the count itself.
int TForm1::GridRow() const {
    const int r = movieGrid.StringGrid1->currentRow();
    return r < 0 ? 1 : r + 1;
}

// Rows outside the grid are ignored. Once connected, the change passes through
// GridCurrentCellChanged, which puts back a row beyond Movies().count; after adding a movie, the
// count must therefore be raised before its row is selected.
void TForm1::SetGridRow(int row) {
    if (row >= 1 && row <= GridMovieRows)
        movieGrid.StringGrid1->setCurrentCell(row - 1, std::max(0, movieGrid.StringGrid1->currentColumn()));
}

bool TForm1::GridPopupEnabled() const { return gridPopupEnabled_; }

void TForm1::SelectGridRow(int row) { SetGridRow(row); }

// The list buttons and the pop-up's items, served by the core on the
// selected row.
void TForm1::btnAddClick() { kivo::btnAddClick(); }
// The kivo:: prefix is needed in these handlers: inside the class the bare name finds the member,
// not the core's function.
void TForm1::btnRemoveClick() { kivo::btnRemoveClick(GridRow()); }
void TForm1::btnUpClick() { kivo::btnUpClick(GridRow()); }
void TForm1::btnDownClick() { kivo::btnDownClick(GridRow()); }
void TForm1::btnAudioClick() { kivo::btnAudioClick(GridRow()); }
void TForm1::popUpTopClick() { kivo::popUpTopClick(GridRow()); }
void TForm1::popUpBottomClick() { kivo::popUpBottomClick(GridRow()); }
void TForm1::popUpPropertiesClick() { kivo::popUpPropertiesClick(GridRow()); }
void TForm1::StringGrid1DblClick() { kivo::popUpPropertiesClick(GridRow()); }

bool TForm1::StringGrid1SelectCell(int column, int row) {
    (void)column;
    // Only positions that hold a movie can be selected: with a count of 3, rows 1 to 3 pass; with
    // 0, none does.
    return row >= 1 && row <= Movies().count;
}

void TForm1::StringGrid1MouseMove(int x, int y) {
    (void)x;
    QTableWidget* grid = movieGrid.StringGrid1;
    // Gets the row height back from the fixed grid height. The frame's few pixels vanish in the
    // integer division: rows of 22 with a frame of 1 give 22 again, and y 50 falls in row 2. The
    // minimum of 1 prevents a division by zero.
    const int rowHeight = std::max(1, grid->height() / GridRows);
    int row = y / rowHeight;
    // A point on the lower frame can come out one row too far; it is treated like the header, as
    // no movie.
    if (row >= GridRows) row = 0;
    if (row < 1 || row > Movies().count) {
        // Forgetting the row makes a return to the same movie set its hint again.
        HoverRow = 0;
        grid->setToolTip(QString());
        return;
    }
    // The text is built on entering a row, not at every move within it.
    if (row == HoverRow) return;
    HoverRow = row;
    // The pointer gives a list position, while the information text is asked for by slot, so the
    // position is translated first.
    grid->setToolTip(ToQ(MovieInfoText(SlotAtPosition(row), false)));
}

// The menu items that follow the list positions.
void TForm1::ShowMenuItem(int position, const std::string& videoPath) {
    kivo::ShowMenuItem(MenuLayout(), position, videoPath);
}
void TForm1::CloseUpMenuItems(int position, int count) { kivo::CloseUpMenuItems(MenuLayout(), position, count); }
void TForm1::SwapMenuCaptions(int a, int b) { kivo::SwapMenuCaptions(MenuLayout(), a, b); }
void TForm1::ResetMenuLayout(bool isPal) { InitMenuLayout(MenuLayout(), isPal); }

// The plan fields' handlers, served by the core.
void TForm1::updateTimeBitrate() { kivo::updateTimeBitrate(); }
// Passes the digits on as text, leaving the conversion to the core.
void TForm1::editBitRateExit() { kivo::editBitRateExit(FromQ(movieGrid.editBitRate->text())); }
void TForm1::btnDefaultSpaceClick() { kivo::btnDefaultSpaceClick(); }

}  // namespace kivo
