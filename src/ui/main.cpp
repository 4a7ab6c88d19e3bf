// KIVO: batch conversion of movie files to DVD-Video.
#include <QApplication>
#include <clocale>

#include "engine/stage_bodies.h"
#include "foundation/window_bridge.h"
#include "framesrv/frame_server.h"
#include "ui/main_window.h"
#include "ui/paths_dialog.h"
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
    // Created once, hidden until a caller needs them.
    kivo::TfrmTimedDialog timedDialog;
    kivo::TfrmUpdatePaths pathsDialog;
    kivo::TfrmMessageNoButton waitBox;

    form.setWindowTitle(QStringLiteral("KIVO " KIVO_VERSION_TEXT));
    kivo::SetWindow(&form);
    form.show();
    const int rc = app.exec();
    kivo::SetWindow(nullptr);
    return rc;
}
