/*
 * Keeps one small progress box on screen while a caller works without returning to the event loop.
 * The free functions at the end reach a single shared window, created on first use; Show fills it
 * in and paints it before returning, and Close hides it for the next use. The Cancel button stops
 * nothing itself: it sets waitCancelled, which the working code has to read.
 */
#include "ui/messageNoButton.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "ui/ui_text.h"

namespace kivo {

namespace {
// The first window constructed registers here and its destructor clears the pointer, so a box made
// elsewhere with a parent is the one the free functions use.
TfrmMessageNoButton* instance = nullptr;
constexpr int BarMax = 10;
}  // namespace

TfrmMessageNoButton::TfrmMessageNoButton(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmMessageNoButton");
    setFixedSize(333, 140);

    label1 = new QLabel(this);
    label1->setObjectName("label1");
    label1->setGeometry(8, 16, 313, 65);
    label1->setAlignment(Qt::AlignCenter);
    // Plain text keeps a message with < or & in it from being read as markup.
    label1->setTextFormat(Qt::PlainText);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(88, 96, 150, 16);
    ProgressBar1->setRange(0, BarMax);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(136, 120, 49, 17);
    QFont small = btnCancel->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    btnCancel->setFont(small);
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMessageNoButton::btnCancelClick);

    if (!instance) instance = this;
}

TfrmMessageNoButton::~TfrmMessageNoButton() {
    if (instance == this) instance = nullptr;
}

void TfrmMessageNoButton::Show(const std::string& caption, const std::string& text, int position,
                               bool showCancel) {
    btnCancel->setVisible(showCancel);
    // Each call starts uncancelled, progress updates included, so a click must be read before the
    // next Show.
    waitCancelled = false;
    setWindowTitle(ToQ(caption));
    label1->setText(ToQ(text));
    // Centring happens only when the box was hidden; an update leaves it where it stands.
    if (!isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        show();
    }
    // 0 to 10 fill the bar, both ends included; a value outside, such as -1, shows an empty,
    // disabled bar for work of unknown length.
    if (position >= 0 && position <= BarMax) {
        ProgressBar1->setValue(position);
        ProgressBar1->setEnabled(true);
    } else {
        ProgressBar1->setValue(0);
        ProgressBar1->setEnabled(false);
    }
    // The caller goes on working without returning to the event loop, so the
    // box must be on screen now. A window just shown can only be painted once
    // the display has exposed it; until then handle everything but input.
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    // Paints at once, where update() would wait for the event loop.
    repaint();
}

void TfrmMessageNoButton::Close() {
    hide();
    waitCancelled = false;
}

void TfrmMessageNoButton::btnCancelClick() { waitCancelled = true; }

TfrmMessageNoButton& frmMessageNoButton() {
    // Never freed when made here: it lives as long as the program.
    if (!instance) new TfrmMessageNoButton();
    return *instance;
}

void ShowWaitMessage(const std::string& caption, const std::string& text, int position,
                     bool showCancel) {
    frmMessageNoButton().Show(caption, text, position, showCancel);
}

void CloseWaitMessage() { frmMessageNoButton().Close(); }

}  // namespace kivo
