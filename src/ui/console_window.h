#pragma once
// executor (TExecute): the console window.
// The "KIVO Console" window: shows the screen of the shared console that
// every tool writes to. Hidden, shown and minimised as the process runner
// asks; it repaints only when the console's screen has changed.
#include <QWidget>
#include <cstdint>

class QPlainTextEdit;
class QTimer;

namespace kivo {

class TConsoleWindow : public QWidget {
    Q_OBJECT
public:
    explicit TConsoleWindow(QWidget* parent = nullptr);

    QPlainTextEdit* Screen;

    // Copies the console's screen when it has changed since the last copy.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* refresh_;
    std::uint64_t shownGeneration_ = ~std::uint64_t{0};
};

}  // namespace kivo
