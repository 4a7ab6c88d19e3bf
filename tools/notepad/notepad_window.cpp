/*
 * Edits one text file and remembers its line ends and encoding while the editor holds plain "\n"
 * text. Open sets both flags and Save applies them in reverse. The document's modified flag ties
 * the rest together: it drives the star in the title and decides whether closing asks a question.
 */
#include "notepad_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringDecoder>

namespace kivo::notepad {

NotepadWindow::NotepadWindow(QWidget* parent) : QMainWindow(parent), edit_(new QPlainTextEdit(this)) {
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    setCentralWidget(edit_);
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* save = file->addAction(tr("&Save"), this, [this] { SaveFromMenu(); });
    save->setShortcut(QKeySequence::Save);
    file->addSeparator();
    QAction* close = file->addAction(tr("E&xit"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Quit);
    // The signal comes only when the modified state flips, so Open updates the title itself for a
    // new path.
    connect(edit_->document(), &QTextDocument::modificationChanged, this, [this] { UpdateTitle(); });
    resize(800, 600);
    UpdateTitle();
}

bool NotepadWindow::Open(const QString& path, QString& error) {
    path_ = path;
    QFile file(path);
    QByteArray bytes;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            error = tr("Cannot open %1: %2").arg(path, file.errorString());
            return false;
        }
        bytes = file.readAll();
    }
    // The scripts are single-byte texts with CR LF line ends; a file that
    // is valid UTF-8 is shown as UTF-8, any other byte as itself.
    crlf_ = bytes.isEmpty() || bytes.contains("\r\n") || !bytes.contains('\n');
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Ask for errors only after the decoded text has been assigned to a QString: decode() is lazy,
    // and the conversion does the work. A lone byte E9 before a plain letter is an error, so the
    // file is read as Latin-1.
    utf8_ = !utf8.hasError();
    if (!utf8_) text = QString::fromLatin1(bytes);
    if (crlf_) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit_->setPlainText(text);
    edit_->document()->setModified(false);
    UpdateTitle();
    return true;
}

bool NotepadWindow::Save(QString& error) {
    QString text = edit_->toPlainText();
    if (crlf_) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // A euro sign (U+20AC) typed into a single-byte file makes the whole file UTF-8. The flag
    // stays as it was, so once the sign is deleted the next save writes single bytes again.
    bool latin1 = !utf8_;
    for (const QChar c : text)
        if (c.unicode() > 0xFF) latin1 = false;  // a character one byte cannot hold
    const QByteArray bytes = latin1 ? text.toLatin1() : text.toUtf8();
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed save
    // leaves the old contents in place.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = tr("Cannot save %1: %2").arg(path_, file.errorString());
        return false;
    }
    edit_->document()->setModified(false);
    return true;
}

bool NotepadWindow::SaveFromMenu() {
    QString error;
    if (Save(error)) return true;
    QMessageBox::critical(this, windowTitle(), error);
    return false;
}

void NotepadWindow::closeEvent(QCloseEvent* event) {
    if (edit_->document()->isModified()) {
        const auto answer =
            QMessageBox::question(this, windowTitle(), tr("Save the changes to %1?").arg(QFileInfo(path_).fileName()),
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        // A failed save keeps the window open like Cancel, so the text is not lost; Discard falls
        // through to accept.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !SaveFromMenu())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void NotepadWindow::UpdateTitle() {
    const QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
    setWindowTitle((edit_->document()->isModified() ? QStringLiteral("*") : QString()) + name +
                   QStringLiteral(" - Notepad"));
}

}  // namespace kivo::notepad
