// The main window's "Output Log" page: the log lines of this run.
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/control_helpers.h"
#include "ui/main_window.h"

namespace kivo {

QWidget* TForm1::BuildLogPage() {
    LogPageControls& c = logPage;
    c.Tab_Log = Named(new QWidget, "Tab_Log");
    auto* layout = new QVBoxLayout(c.Tab_Log);
    c.Memo1 = Named(new QPlainTextEdit(c.Tab_Log), "Memo1");
    c.Memo1->setReadOnly(true);
    c.Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(c.Memo1);
    return c.Tab_Log;
}

}  // namespace kivo
