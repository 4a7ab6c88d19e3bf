#include "ui/wait_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "ui/control_helpers.h"

namespace kivo {

namespace {
TfrmMessageNoButton* instance = nullptr;
constexpr int BarMax = 10;
constexpr int LabelHeight = 65;
}  // namespace

TfrmMessageNoButton::TfrmMessageNoButton(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmMessageNoButton");
    // Closing the main window ends the program, also with the box still shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(333, 140);

    label1 = new QLabel(this);
    label1->setObjectName("label1");
    label1->setGeometry(8, 16, 313, 65);
    label1->setAlignment(Qt::AlignCenter);
    label1->setTextFormat(Qt::PlainText);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(88, 96, 150, 16);
    ProgressBar1->setRange(0, BarMax);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    QFont small = btnCancel->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    btnCancel->setFont(small);
    // The designed 49 x 17, or what the caption needs, centred where designed.
    const QFontMetrics fm(small);
    const int cancelWidth = std::max(49, fm.horizontalAdvance(QStringLiteral("Cancel")) + 8);
    btnCancel->setGeometry(136 + 49 / 2 - cancelWidth / 2, 120, cancelWidth,
                           std::max(17, fm.height() + 2));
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
    waitCancelled = false;
    setWindowTitle(ToQ(caption));
    label1->setText(ToQ(text));
    // A message of more lines than the designed room (or a large font) makes
    // the box taller; the bar and the button move down with it.
    const int extra = std::max(0, label1->sizeHint().height() - LabelHeight);
    label1->setGeometry(8, 16, 313, LabelHeight + extra);
    ProgressBar1->move(88, 96 + extra);
    btnCancel->move(btnCancel->x(), 120 + extra);
    setFixedSize(333, std::max(140 + extra, btnCancel->geometry().bottom() + 4));
    if (!isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        show();
    }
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
