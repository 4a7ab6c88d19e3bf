#pragma once
// messageNoButton.
// The modeless please-wait box with a message and a ten-step bar, shown while
// the program starts and while movies are loaded. One instance, created
// hidden and reused.
#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kivo {

class TfrmMessageNoButton : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMessageNoButton(QWidget* parent = nullptr);
    ~TfrmMessageNoButton() override;

    void Show(const std::string& caption, const std::string& text, int position, bool showCancel);
    void Close();

    QLabel* label1;
    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;
    // The Cancel button's request; whoever shows the button polls it.
    bool waitCancelled = false;

public Q_SLOTS:
    void btnCancelClick();
};

TfrmMessageNoButton& frmMessageNoButton();

void ShowWaitMessage(const std::string& caption, const std::string& text, int position,
                     bool showCancel);
void CloseWaitMessage();

}  // namespace kivo
