/*
 * Mirrors the text screen of the shared console in a read-only text box. A timer calls Refresh,
 * which compares the console's generation number with the last one shown and copies the rows only
 * when they differ. The timer runs only between the show and hide events, so a hidden window does
 * no work and catches up when it is next shown.
 */
#include "ui/console_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/pty_console.h"
#include "ui/control_helpers.h"

namespace kivo {

namespace {
constexpr int ConsoleColumns = 80;
constexpr int ConsoleRowsShown = 25;
constexpr int RefreshMs = 250;
}  // namespace

TConsoleWindow::TConsoleWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("ConsoleWindow");
    setWindowTitle("KIVO Console");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Screen = new QPlainTextEdit(this);
    Screen->setObjectName("Screen");
    Screen->setReadOnly(true);
    Screen->setLineWrapMode(QPlainTextEdit::NoWrap);
    Screen->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Black text on bright white, as the console is coloured when it is made.
    QPalette pal = Screen->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    Screen->setPalette(pal);
    layout->addWidget(Screen);
    const QFontMetrics fm(Screen->font());
    // Room for 80 characters and 25 lines of the fixed-width font; the scroll bar's width is added
    // so that it does not take columns away.
    resize(fm.horizontalAdvance(QString(ConsoleColumns, QLatin1Char('M'))) +
               Screen->verticalScrollBar()->sizeHint().width() + 12,
           fm.lineSpacing() * ConsoleRowsShown + 12);

    refresh_ = new QTimer(this);
    refresh_->setInterval(RefreshMs);
    connect(refresh_, &QTimer::timeout, this, &TConsoleWindow::Refresh);
}

void TConsoleWindow::Refresh() {
    const std::shared_ptr<PtyConsole> console = SharedConsole();
    if (!console) return;
    // Read before the snapshot on purpose: output arriving in between makes the copy newer than
    // the number kept, so the next tick just copies again. The other way round, that output could
    // stay unseen.
    const std::uint64_t generation = console->Generation();
    if (generation == shownGeneration_) return;
    shownGeneration_ = generation;
    QStringList rows;
    for (const std::string& row : console->Snapshot()) rows << ToQ(row);
    while (!rows.isEmpty() && rows.last().trimmed().isEmpty()) rows.removeLast();
    Screen->setPlainText(rows.join(QLatin1Char('\n')));
    // setPlainText puts the view back at the top, so it is moved to the newest lines.
    Screen->verticalScrollBar()->setValue(Screen->verticalScrollBar()->maximum());
}

void TConsoleWindow::showEvent(QShowEvent* event) {
    // Without this call the old text would stay until the first timeout, 250 ms later.
    Refresh();
    refresh_->start();
    QWidget::showEvent(event);
}

void TConsoleWindow::hideEvent(QHideEvent* event) {
    refresh_->stop();
    QWidget::hideEvent(event);
}

}  // namespace kivo
