// The run row's Encode button: start and cancel of a run (the core's
// btnEncodeClick), the button's caption, and the process runner a run needs.
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "engine/run_tick.h"
#include "engine/start_and_cancel.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"

namespace kivo {

void TForm1::btnEncodeClick() { kivo::btnEncodeClick(); }

void TForm1::SetEncodeCaption(const std::string& caption) { btnEncode->setText(ToQ(caption)); }

void TForm1::ShowLogPage() { PageControl1->setCurrentIndex(PageControl1->count() - 1); }

// close() runs the window's exit steps and tells whether they let it close.
bool TForm1::CloseMainWindow() { return close(); }

void TForm1::PrepareRuns() {
    if (ProcessRunner()) return;
    auto runner = std::make_unique<TExecute>();
    madeRunner_ = runner.get();
    SetProcessRunner(std::move(runner));
}

void TForm1::EndRuns() {
    Timer1->stop();
    // Only the runner this window made, if it is still the program's.
    if (madeRunner_ && ProcessRunner() == madeRunner_) SetProcessRunner(nullptr);
    madeRunner_ = nullptr;
}

}  // namespace kivo
