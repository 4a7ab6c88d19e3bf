#include "platform/processes.h"

#include "platform/file_names.h"
#include "platform/text_case.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kivo {

namespace fs = std::filesystem;

namespace {

// The executable of a process: the /proc link, or its first argument when the
// link cannot be read (a process that is ending).
std::string ExecutableOf(const std::string& procDir) {
    std::error_code ec;
    std::string exe = fs::read_symlink(procDir + "/exe", ec).string();
    if (!ec) {
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        return exe;
    }
    std::ifstream f(procDir + "/cmdline", std::ios::binary);
    std::string arg0;
    std::getline(f, arg0, '\0');
    return arg0;
}

bool IsProgramFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsProgramFile(name) ? name : std::string{};
    const char* env = std::getenv("PATH");
    const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t colon = path.find(':', pos);
        if (colon == std::string::npos) colon = path.size();
        // An empty entry is the current folder, as for the shell and execvp:
        // the check "is the tool there" must agree with the start that
        // follows it, and a user who put the current folder on PATH chose it.
        // Built piece by piece: GCC 12 warns falsely on a chain of "+" here.
        std::string candidate = colon > pos ? path.substr(pos, colon - pos) : std::string(".");
        candidate += '/';
        candidate += name;
        if (IsProgramFile(candidate)) return candidate;
        pos = colon + 1;
    }
    return {};
}

std::vector<ProcessEntry> ListOwnProcesses() {
    std::vector<ProcessEntry> list;
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self) continue;
        struct stat st;
        if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != me) continue;
        std::string exe = ExecutableOf(it->path().string());
        if (!exe.empty()) list.push_back({pid, std::move(exe)});
    }
    return list;
}

std::vector<ProcessEntry> FindProcessesByName(const std::string& name) {
    std::vector<ProcessEntry> found;
    const std::string wanted = UpperCase(name);
    if (wanted.empty()) return found;
    for (auto& p : ListOwnProcesses()) {
        const std::string exe = UpperCase(p.executable);
        const std::string file = ExtractFileName(exe);
        if (file == wanted || exe == wanted) found.push_back(std::move(p));
    }
    return found;
}

bool KillProcess(pid_t pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

}  // namespace kivo
