// KIVO: batch conversion of movie files to DVD-Video.
#include <QApplication>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    QApplication app(argc, argv);
    QApplication::setApplicationName("kivo");
    // The main window comes with a later change; until then say so plainly
    // rather than pretend to convert anything.
    std::printf("KIVO %s: the main window is not built yet; nothing to do.\n", KIVO_VERSION_TEXT);
    return 0;
}
