// notepad <file>: edits one file in a window and ends when the window is
// closed, so that whoever started it can wait for the edit to be done.
#include "notepad_window.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("notepad"));
    if (argc != 2) {
        QMessageBox::critical(nullptr, QStringLiteral("Notepad"), QStringLiteral("Usage: notepad <file>"));
        return 2;
    }
    kivo::notepad::NotepadWindow window;
    QString error;
    if (!window.Open(QString::fromLocal8Bit(argv[1]), error)) {
        QMessageBox::critical(nullptr, QStringLiteral("Notepad"), error);
        return 1;
    }
    window.show();
    return app.exec();
}
