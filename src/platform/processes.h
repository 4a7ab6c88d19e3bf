#pragma once
// Platform layer: program and process lookup.
// Finding programs and processes: a program on the PATH, and the processes of
// this user by executable name (read from /proc).
#include <string>
#include <sys/types.h>
#include <vector>

namespace kivo {

// The program file for a name, found as the shell finds the program it
// starts: a name holding "/" is taken as it is, otherwise the PATH folders are
// tried in order (an empty PATH entry is the current folder; no PATH at all
// means /usr/local/bin:/usr/bin:/bin). Only an executable regular file counts,
// never a folder. "" when no such program exists.
std::string FindProgram(const std::string& name);

struct ProcessEntry {
    pid_t pid = 0;
    std::string executable;  // full path of the running executable
};

// The processes of the current user other than this one. Processes of other
// users are never listed, so nothing here can touch them.
std::vector<ProcessEntry> ListOwnProcesses();

// The processes whose executable's file name, or full path, equals `name`
// without regard to case.
std::vector<ProcessEntry> FindProcessesByName(const std::string& name);

// Kills the process at once (it cannot refuse, as with a forced termination).
bool KillProcess(pid_t pid);

}  // namespace kivo
