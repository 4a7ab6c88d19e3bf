#pragma once
// notepad: the editor the script review opens. One file, opened from the
// path it is given, edited and saved back with the line ends (CR LF or LF)
// and the encoding (UTF-8, else single bytes) it had; closing the window
// with unsaved changes asks whether to save them.
#include <QMainWindow>
#include <QString>

class QPlainTextEdit;

namespace kivo::notepad {

class NotepadWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit NotepadWindow(QWidget* parent = nullptr);

    // Shows the file; a missing file opens empty and is created on saving.
    // False with `error` set when the file exists but cannot be read.
    bool Open(const QString& path, QString& error);
    // Writes the text back; false with `error` set when it cannot be written.
    bool Save(QString& error);

    QPlainTextEdit* Editor() const { return edit_; }
    const QString& Path() const { return path_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateTitle();
    bool SaveFromMenu();

    QPlainTextEdit* edit_;
    QString path_;
    bool crlf_ = true;
    bool utf8_ = true;
};

}  // namespace kivo::notepad
