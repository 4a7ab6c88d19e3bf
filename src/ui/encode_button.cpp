// The run row's Encode button: start and cancel of a run (the core's
// btnEncodeClick), the button's caption, and what a run needs from the window.
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "engine/start_and_cancel.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"

namespace kivo {

void TForm1::btnEncodeClick() { kivo::btnEncodeClick(); }

void TForm1::SetEncodeCaption(const std::string& caption) { btnEncode->setText(ToQ(caption)); }

void TForm1::ShowLogPage() { PageControl1->setCurrentIndex(PageControl1->count() - 1); }

void TForm1::PrepareRuns() {
    if (!ProcessRunner()) {
        SetProcessRunner(std::make_unique<TExecute>());
        ownsRunner_ = true;
    }
    InstallStageBodies();
}

void TForm1::EndRuns() {
    Timer1->stop();
    if (ownsRunner_) SetProcessRunner(nullptr);
    ownsRunner_ = false;
}

}  // namespace kivo
