// The run row's Encode button: start and cancel of a run (the core's
// btnEncodeClick) and the button's caption. The process runner a run needs
// is made by the start-up (startup.cpp) and freed by the program's end.
#include <QPushButton>
#include <QTabWidget>

#include "engine/start_and_cancel.h"
#include "ui/control_helpers.h"
#include "ui/main_window.h"

namespace kivo {

void TForm1::btnEncodeClick() { kivo::btnEncodeClick(); }

void TForm1::SetEncodeCaption(const std::string& caption) { btnEncode->setText(ToQ(caption)); }

void TForm1::ShowLogPage() { PageControl1->setCurrentIndex(PageControl1->count() - 1); }

// close() runs the window's exit steps and tells whether they let it close.
bool TForm1::CloseMainWindow() { return close(); }

}  // namespace kivo
