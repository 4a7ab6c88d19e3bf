// The main window's side of the field analysis: its buttons, the field-status
// buttons' enabling, and the delivery of the analysis threads' messages.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>

#include "analysis/analyzer_slots.h"
#include "ui/main_window.h"
#include "ui/startup.h"

namespace kivo {

void TForm1::ConnectAnalyzers() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Called from the posting thread: only queues a drain on the application's
    // (the user-interface) thread. The application outlives every window, so
    // no window's lifetime matters here.
    AnalyzerMessages().SetWakeUp([app] {
        QMetaObject::invokeMethod(app, [] { DrainAnalyzerMessages(); }, Qt::QueuedConnection);
    });
    // The threads are stopped and joined before the program's records go.
    // A thread that outlived the wait must not reach the application once it
    // is gone: after this, its posts only queue.
    connect(app, &QCoreApplication::aboutToQuit, this, [] {
        StopAnalyzers(AnalyzerStopMs);
        AnalyzerMessages().SetWakeUp(nullptr);
    });
}

void TForm1::EnableFieldStatusButtons(bool enabled) {
    for (QPushButton* b : {video.btnReload, video.btnRescan, movieGrid.btnChgIVTC, movieGrid.btnChgInterlaced,
                           movieGrid.btnChgOrder})
        b->setEnabled(enabled);
}

void TForm1::StartFieldAnalyses(int first, int last, bool useDatabase) {
    kivo::StartAnalyzers(first, last, useDatabase);
}
void TForm1::ShowFieldStatus(int movieSlot) { kivo::ShowFieldStatus(movieSlot); }
void TForm1::AbortFieldAnalysis(int movieSlot) {
    // Every analysis of the slot, not only the first: a movie removed while its
    // scan ran leaves that scan in its analyzer slot until it ends, and the
    // next movie in the same movie slot gets a second one; removing that movie
    // too must stop its own scan, or its verdict would reach the slot's next movie.
    for (int s = 1; s <= AnalyzerSlotCount; ++s)
        if (AnalyzerSlot(s).params.movieSlot == movieSlot) AnalyzerSlot(s).params.abort = true;
}
void TForm1::StopFieldAnalyses() { FinishAnalyzers(AnalyzerStopMs); }

void TForm1::btnRescanClick() { kivo::btnRescanClick(); }
void TForm1::btnReloadClick() { kivo::btnReloadClick(); }
void TForm1::btnChgIVTCClick() { kivo::btnChgIVTCClick(GridRow()); }
void TForm1::btnChgInterlacedClick() { kivo::btnChgInterlacedClick(GridRow()); }
void TForm1::btnChgOrderClick() { kivo::btnChgOrderClick(GridRow()); }

}  // namespace kivo
