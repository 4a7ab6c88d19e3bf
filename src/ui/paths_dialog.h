#pragma once
// kivo_paths (TfrmUpdatePaths).
// The "External Files Configuration" dialog: where the system finds its
// external tools and where it writes its results. The output folder and the
// four tool programs that can live anywhere are chosen through pickers; the
// program folder and the plug-in folder are shown but fixed. One instance,
// created hidden and reused; every opening fills it from the record, and only
// "&Ok" writes it back.
#include <QDialog>

#include "jobs/settings_records.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kivo {

class TfrmUpdatePaths : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdatePaths(QWidget* parent = nullptr);
    ~TfrmUpdatePaths() override;

    // Runs the dialog on the record (see EditPaths).
    void Edit(pathsRec& paths);

    // Grows the window by the screen's pixels per inch over 96, once.
    void ScalePathsFormDpi();

    QLineEdit* EditOutput;
    QLineEdit* EditKivo;
    QLineEdit* EditPlugins;
    QLineEdit* EditVideo;
    QLineEdit* EditFfmpeg;
    QLineEdit* EditAuthor;
    QLineEdit* EditDgIndex;
    QLabel* lblDgIndex;
    QToolButton* btnOutput;
    QToolButton* btnKivo;
    QToolButton* btnPlugins;
    QToolButton* btnVideo;
    QToolButton* btnFFmpeg;
    QToolButton* btnAuthor;
    QToolButton* btnDgIndex;
    QPushButton* btnOk;
    QPushButton* btnReset;
    QPushButton* btnCancel;

public Q_SLOTS:
    void btnOkClick();
    void btnCancelClick();
    void btnResetClick();
    void btnOutputClick();
    void btnVideoClick();
    void btnFFmpegClick();
    void btnAuthorClick();
    void btnDgIndexClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The program picker of one row: started in the folder of its path.
    void PickProgram(QLineEdit* edit, const char* title);

    bool scaled_ = false;
};

// The one instance (created on first use when the program has not made it).
TfrmUpdatePaths& frmUpdatePaths();

// Runs the paths dialog on the record. The program folder and its plug-in
// folder are set into the record before the dialog shows, so they hold also
// after "&Cancel"; "&Ok" writes every field back.
void EditPaths(pathsRec& paths);

}  // namespace kivo
