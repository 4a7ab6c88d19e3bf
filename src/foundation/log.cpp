#include "foundation/log.h"

#include "foundation/window_bridge.h"
#include "platform/file_names.h"
#include "platform/text_case.h"
#include "platform/text_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace kivo {

namespace {

FILE* logFile = nullptr;

// The locale's time of day ("%X"); Qt's long time format would add a zone.
std::string TimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%X", &local);
    return std::string(buf, n);
}

// A log that cannot be written must not stop the program: the user is told
// once, and the lines still reach the window.
void GiveUpFile(const std::string& what, int error) {
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
    Window().ShowMessage(MsgType::Warning,
                         what + " kivo.log: " + std::strerror(error) +
                             "\nThe log is shown on screen only.",
                         MsgButtons::Ok);
}

// Each line is flushed, so that the log of a run that ends abruptly is whole.
void WriteToFile(const std::string& line) {
    if (!logFile) return;
    const std::string withEnd = line + "\r\n";
    if (std::fwrite(withEnd.data(), 1, withEnd.size(), logFile) != withEnd.size() ||
        std::fflush(logFile) != 0)
        GiveUpFile("Unable to write to", errno);
}

void Emit(const std::string& line) {
    Window().AppendLogLine(line);
    WriteToFile(line);
}

}  // namespace

void OpenLog() {
    CloseLog();
    logFile = std::fopen("kivo.log", "ab");
    if (!logFile) GiveUpFile("Unable to open", errno);
}

void LogLine(const std::string& text) { Emit(TimeText() + "  " + text); }

void DumpFileToLog(const std::string& fileName) {
    std::vector<std::string> lines;
    if (!ReadTextLines(fileName, lines)) return;
    const std::string name = ExtractFileName(fileName);
    LogLine("Dumping File: " + name);

    const bool script = UpperCase(ExtractFileExt(name)) == ".AVS";

    for (const std::string& line : lines) {
        if (line.empty()) continue;
        // Comments of a script say nothing about the run; an indented "#" is kept.
        if (script && line[0] == '#') continue;
        Emit(line);
    }
}

void FlushLog() {
    if (logFile && std::fflush(logFile) != 0) GiveUpFile("Unable to write to", errno);
}

void CloseLog() {
    if (!logFile) return;
    std::fclose(logFile);
    logFile = nullptr;
}

}  // namespace kivo
