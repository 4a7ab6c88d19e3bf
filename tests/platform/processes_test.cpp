/*
 * Checks finding and killing processes, looking up programs on PATH, and swapping the power-off
 * service. The process test starts real children from a copied program, waits until they are
 * listed, kills them and then reaps them. PATH, the current folder and the installed service
 * belong to the whole process, so each test that changes them has to put them back.
 */
#include "platform/power_off.h"
#include "platform/processes.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

// POSIX leaves it to the program to declare this variable; it hands the children the environment
// of the test.
extern char** environ;

namespace {

using kivo::test::TempDir;

// Starts the program with the single argument "30", which makes a copy of sleep run for 30
// seconds, long enough for the checks. Returns -1 if it cannot be started. The caller must reap
// the child with waitpid.
pid_t Start(const std::string& program) {
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// A new child may not show its own program name at once, so the list is polled up to 500 times
// with 10 ms between, about 5 seconds, before giving up.
bool WaitUntilListed(const std::string& name, size_t count) {
    for (int i = 0; i < 500; ++i) {
        if (kivo::FindProcessesByName(name).size() >= count) return true;
        ::usleep(10000);
    }
    return false;
}

TEST(Processes, FoundByFileNameOrFullPathWithoutRegardToCase) {
    TempDir dir;
    // A name of this test's own, so parallel tests never see each other's processes.
    const std::string name = "KivoSleeper" + std::to_string(::getpid());
    const std::string program = dir.file(name);
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t a = Start(program), b = Start(program);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    ASSERT_TRUE(WaitUntilListed(upper, 2));
    EXPECT_EQ(kivo::FindProcessesByName(program).size(), 2u);
    // Without its first letter the name is only a part of the real one, and a part must not match.
    EXPECT_TRUE(kivo::FindProcessesByName(name.substr(1)).empty());
    EXPECT_TRUE(kivo::FindProcessesByName("").empty());

    for (const auto& p : kivo::FindProcessesByName(upper)) EXPECT_TRUE(kivo::KillProcess(p.pid));
    // Killed children stay as zombies until their parent waits for them. WIFSIGNALED also proves
    // that they died from the signal and did not just finish their sleep.
    for (pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    // For the system call kill, 0 means the caller's whole process group, which would include this
    // test, so it has to be refused.
    EXPECT_FALSE(kivo::KillProcess(0));
}

TEST(Processes, OnlyThisUsersProcessesAndNeverThisOne) {
    const auto list = kivo::ListOwnProcesses();
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& p) { return p.pid == ::getpid(); }));
    if (::getuid() != 0) {
        // init belongs to root.
        EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& p) { return p.pid == 1; }));
    }
}

TEST(Processes, ProgramsAreFoundOnThePathOnlyForBareNames) {
    EXPECT_EQ(kivo::FindProgram("sh").empty(), false);
    EXPECT_EQ(kivo::FindProgram("no-such-program-kivo"), "");
    EXPECT_EQ(kivo::FindProgram("/bin/sh"), "/bin/sh");
    EXPECT_EQ(kivo::FindProgram("/bin"), "");  // a folder is no program
    EXPECT_EQ(kivo::FindProgram(""), "");
}

// Sets PATH (and the current folder) for one test and puts both back.
class PathFolders : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // Kept apart from the text, because an unset PATH and an empty one are different states to
        // restore.
        hadPath = path != nullptr;
        if (path) savedPath = path;
        savedCwd = std::filesystem::current_path();
    }
    void TearDown() override {
        // Runs before the member dir is destroyed, so the process no longer stands in the
        // temporary folder by then.
        std::filesystem::current_path(savedCwd);
        if (hadPath) ::setenv("PATH", savedPath.c_str(), 1);
        else ::unsetenv("PATH");
    }
    // Writes a tiny script, making its folder if needed, and returns its path. The mode is set
    // outright, so the result does not depend on the umask.
    std::string Program(const std::string& folder, const std::string& name, bool executable = true) {
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name;
        kivo::test::WriteFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    }
    TempDir dir;
    bool hadPath = false;
    std::string savedPath;
    std::filesystem::path savedCwd;
};

TEST_F(PathFolders, FoldersAndPlainFilesAreSkippedAndTheFirstProgramWins) {
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/a/tool");  // a folder of the name
    Program(root + "/b", "tool", false);                      // not executable
    const std::string wanted = Program(root + "/c", "tool");
    Program(root + "/d", "tool");
    ::setenv("PATH", (root + "/a:" + root + "/b:" + root + "/c:" + root + "/d").c_str(), 1);
    // The search must pass over a and b without giving up, and stop at c before it reaches d.
    EXPECT_EQ(kivo::FindProgram("tool"), wanted);
}

TEST_F(PathFolders, AnEmptyEntryIsTheCurrentFolderAsForTheShell) {
    const std::string root = dir.path().string();
    Program(root, "tool");
    std::filesystem::current_path(root);
    ::setenv("PATH", (root + "/none:").c_str(), 1);
    // The colon at the end of PATH leaves an empty last entry, which is searched as "."; without
    // the colon, below, the same program is not found.
    EXPECT_EQ(kivo::FindProgram("tool"), "./tool");
    ::setenv("PATH", (root + "/none").c_str(), 1);
    EXPECT_EQ(kivo::FindProgram("tool"), "");
}

// Takes the place of the real service, so that asking for power off only counts the call.
struct Recorder : kivo::PowerOffService {
    int calls = 0;
    bool answer = true;
    bool PowerOff() override {
        ++calls;
        return answer;
    }
};

TEST(PowerOff, InstalledServiceIsAskedAndNullRestoresLogind) {
    Recorder r;
    kivo::SetPowerOffService(&r);
    EXPECT_TRUE(kivo::PowerOff().PowerOff());
    EXPECT_EQ(r.calls, 1);
    kivo::SetPowerOffService(nullptr);
    // Only the address is compared. Calling PowerOff on the restored service would be a real
    // request to turn the machine off. The reset above is also needed because the recorder ends
    // with this test.
    EXPECT_NE(&kivo::PowerOff(), static_cast<kivo::PowerOffService*>(&r));
}

}  // namespace
