#pragma once
// KIVOanalyze: the scan script lines, read back by the frame server.
// The scan scripts of the field analysis: one table of their lines, which
// the analysis writes and the frame server reads back. Only the exact text is
// understood: a line that differs names itself in the error, so a changed
// script is never run half-understood.
#include <cstdint>
#include <string>
#include <vector>

namespace kivo::framesrv {

struct ScanScript {
    std::string pluginPath;  // the loadplugin line's file
    std::string moviePath;   // AVISOURCE's file
    std::string logPath;     // where WriteFile appends
    bool fieldOrderPass = false;
    uint32_t every = 0;      // SelectRangeEvery interval
    uint32_t length = 5;     // SelectRangeEvery run length
};

// The script's lines, without line ends.
std::vector<std::string> ScanScriptLines(const ScanScript& script);

// Reads a script's text (CR LF or LF line ends). False with `error` naming
// the first line that is not a scan script line.
bool ParseScanScript(const std::string& text, ScanScript& script, std::string& error);

}  // namespace kivo::framesrv
