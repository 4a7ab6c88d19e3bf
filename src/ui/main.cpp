// KIVO: batch conversion of movie files to DVD-Video.
#include <QApplication>
#include <clocale>

#include "analysis/analyzer_slots.h"
#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "foundation/window_bridge.h"
#include "framesrv/frame_server.h"
#include "ui/main_window.h"
#include "ui/paths_dialog.h"
#include "ui/single_instance.h"
#include "ui/startup.h"
#include "ui/timed_dialog.h"
#include "ui/wait_box.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    QApplication app(argc, argv);
    QApplication::setApplicationName("kivo");
    kivo::InstallStageBodies();

    // The script reader's answers to the start-up checks.
    kivo::framesrv::RegisterFrameServer();
    kivo::TForm1 form;
    kivo::TInstanceGuard guard(QCoreApplication::applicationFilePath());
    if (!guard.IsFirst()) {
        // The window of this instance is never shown.
        form.adpInstanceControl1MaxInstancesReached(guard);
        return 0;
    }
    QObject::connect(&guard, &kivo::TInstanceGuard::raiseRequested, &form, [&form] { form.BringToFront(); });
    // Created once, hidden until a caller needs them.
    kivo::TfrmTimedDialog timedDialog;
    kivo::TfrmUpdatePaths pathsDialog;
    kivo::TfrmMessageNoButton waitBox;

    kivo::SetWindow(&form);
    form.show();
    // A start-up that asks the program to end leaves before the event loop,
    // and so without the exit sequence.
    const int rc = form.FormShow() ? app.exec() : 0;
    // No tick can reach the process runner any more: a tool still running
    // is ended with it.
    kivo::StopAnalyzers(kivo::AnalyzerStopMs);
    kivo::SetProcessRunner(nullptr);
    kivo::SetWindow(nullptr);
    return rc;
}
