/*
 * Asks an OK/Cancel question that can answer itself after a countdown. TimedConfirm passes its
 * arguments to the one shared dialog, whose Ask fills in the texts, fits the window, starts a
 * one-second timer and blocks in exec(). A button or the timer's last tick ends that loop through
 * done(), with 1 for OK and 2 for Cancel. The dialog is only hidden afterwards, so Ask sets the
 * countdown, the default and the buttons anew for each question.
 */
#include "ui/timed_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "ui/control_helpers.h"

namespace kivo {

namespace {
TfrmTimedDialog* instance = nullptr;
// The same room the constructor gives lblMessage; FitMessage measures against it, so the two must
// change together.
constexpr int MessageWidth = 241;
constexpr int MessageHeight = 65;

// The designed button width, or what a large font needs for the caption.
int ButtonWidth(const QPushButton* button) {
    QString caption = button->text();
    // The & marks the shortcut key and is not drawn, so it must not count in the width. A caption
    // of 70 pixels gives 86; one of 40 gives 56 and keeps the designed 75.
    caption.remove(QLatin1Char('&'));
    return std::max(75, button->fontMetrics().horizontalAdvance(caption) + 16);
}
}  // namespace

TfrmTimedDialog::TfrmTimedDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmTimedDialog");
    setWindowTitle("KIVO - timed confirmation");
    setFixedSize(277, 152);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setGeometry(16, 24, 241, 65);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText);

    LblTime = new QLabel(this);
    LblTime->setObjectName("LblTime");
    QFont big = LblTime->font();
    big.setPointSize(18);
    LblTime->setFont(big);
    LblTime->move(120, 110);

    BtnOk = new QPushButton("&OK", this);
    BtnOk->setObjectName("BtnOk");
    BtnOk->setGeometry(16, 112, 75, 25);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(176, 112, 75, 25);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);

    connect(BtnOk, &QPushButton::clicked, this, &TfrmTimedDialog::BtnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTimedDialog::btnCancelClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmTimedDialog::Timer1Timer);

    // The first dialog built becomes the shared one, whoever builds it; a later one leaves it in
    // place.
    if (!instance) instance = this;
}

TfrmTimedDialog::~TfrmTimedDialog() {
    if (instance == this) instance = nullptr;
}

int TfrmTimedDialog::Ask(const std::string& message, int seconds, bool okButton,
                         bool cancelButton, int defaultResult_) {
    lblMessage->setText(ToQ(message));
    // Has to follow setText, since it measures the text the label holds now.
    FitMessage();
    LblTime->setText(QString::number(seconds));
    LblTime->adjustSize();
    remainingSeconds = seconds;
    defaultResult = defaultResult_;
    tickBusy = false;
    BtnOk->setEnabled(okButton);
    btnCancel->setEnabled(cancelButton);
    // The ticks arrive inside exec()'s event loop. With 3 seconds they show 2, 1 and 0, and the
    // fourth tick gives the default answer.
    Timer1->start();
    const int result = exec();
    Timer1->stop();
    return result == 1 ? 1 : 2;
}

void TfrmTimedDialog::FitMessage() {
    // The question must be read whole before it is answered: a message
    // longer than its designed room (a script's long path) makes the window
    // taller, and the countdown and the buttons move down with it.
    const int extra = std::max(0, lblMessage->heightForWidth(MessageWidth) - MessageHeight);
    // Each position is counted from the designed layout, not from the current one, so a short
    // message after a long one shrinks the window again. A text 105 pixels high gives an extra of
    // 40: the window becomes 192 high and the buttons move to 152.
    lblMessage->setGeometry(16, 24, MessageWidth, MessageHeight + extra);
    LblTime->move(120, 110 + extra);
    BtnOk->setGeometry(16, 112 + extra, ButtonWidth(BtnOk), 25);
    btnCancel->setGeometry(176, 112 + extra, ButtonWidth(btnCancel), 25);
    setFixedSize(277, 152 + extra);
}

void TfrmTimedDialog::BtnOkClick() { done(1); }

void TfrmTimedDialog::btnCancelClick() { done(2); }

// The default is given by calling the slot directly, so it works even when that button is
// disabled. With a default other than 1 or 2 the count stays at 0 and the dialog waits for the
// user.
void TfrmTimedDialog::Timer1Timer() {
    if (tickBusy) return;
    tickBusy = true;
    if (remainingSeconds > 0) {
        --remainingSeconds;
        LblTime->setText(QString::number(remainingSeconds));
        LblTime->adjustSize();
    } else if (defaultResult == 1) {
        BtnOkClick();
    } else if (defaultResult == 2) {
        btnCancelClick();
    }
    tickBusy = false;
}

void TfrmTimedDialog::reject() {
    if (btnCancel->isEnabled()) btnCancelClick();
}

void TfrmTimedDialog::showEvent(QShowEvent* event) {
    // Done at every show, because FitMessage may have changed the height since the last one.
    CentreOnScreen(this);
    QDialog::showEvent(event);
}

TfrmTimedDialog& frmTimedDialog() {
    // Never freed when made here: it lives as long as the program.
    if (!instance) new TfrmTimedDialog();
    // The constructor has put the new dialog into `instance`, which is why the result of new is
    // not stored above.
    return *instance;
}

int TimedConfirm(const std::string& message, int seconds, bool okButton, bool cancelButton,
                 int defaultResult) {
    return frmTimedDialog().Ask(message, seconds, okButton, cancelButton, defaultResult);
}

}  // namespace kivo
