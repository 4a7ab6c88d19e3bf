#pragma once
// KIVOtimedDialog.
// The timed confirmation: an OK/Cancel question with a countdown that answers
// itself with a default when the countdown runs out, so that an unattended
// run never stops at a question. One instance, created hidden and reused.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace kivo {

class TfrmTimedDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTimedDialog(QWidget* parent = nullptr);
    ~TfrmTimedDialog() override;

    // Shows the question modally; returns 1 (OK) or 2 (Cancel).
    int Ask(const std::string& message, int seconds, bool okButton, bool cancelButton,
            int defaultResult);

    QLabel* lblMessage;
    QLabel* LblTime;
    QPushButton* BtnOk;
    QPushButton* btnCancel;
    QTimer* Timer1;

public Q_SLOTS:
    void BtnOkClick();
    void btnCancelClick();
    void Timer1Timer();

protected:
    // Esc and the window's close answer Cancel only while Cancel may be pressed.
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void FitMessage();

    int remainingSeconds = 0;
    int defaultResult = 0;
    bool tickBusy = false;
};

// The one instance (created on first use when the program has not made it).
TfrmTimedDialog& frmTimedDialog();

int TimedConfirm(const std::string& message, int seconds, bool okButton, bool cancelButton,
                 int defaultResult);

}  // namespace kivo
