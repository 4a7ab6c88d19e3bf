#pragma once
// KIVOaux: the log.
// The log: kivo.log in the current folder, appended at every start, and the
// same lines on the window's "Output Log" page (through the WindowBridge).
#include <string>

namespace kivo {

// Opens kivo.log in the current folder for appending (creating it). A log
// that cannot be opened gives a warning box, and lines then reach only the
// on-screen log.
void OpenLog();
// Locale's time text, two blanks, the text.
void LogLine(const std::string& text);
// "Dumping File: " + name, then the file's lines without time stamps.
void DumpFileToLog(const std::string& fileName);
void FlushLog();
void CloseLog();

}  // namespace kivo
