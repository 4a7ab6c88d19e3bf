#include "foundation/system_helpers.h"
#include "foundation/window_bridge.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/power_off.h"
#include "platform/processes.h"
#include "platform/registry.h"

#include "support/fixtures.h"
#include "support/recording_window.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

// The children started below inherit this environment, which is handed to posix_spawn as it is.
extern char** environ;

namespace {

using namespace kivo;
using kivo::test::ReadFile;
using kivo::test::TempDir;

// Points an environment variable elsewhere for one test.
class EnvOverride {
public:
    // The old value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer that getenv returned. The name is kept as a bare pointer, so it must outlive the
    // object; the callers pass literals.
    EnvOverride(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        had_ = std::getenv(name) != nullptr;
        setenv(name, value.c_str(), 1);
    }
    // A variable that was unset is removed again instead of being left empty, since programs can
    // tell the two apart.
    ~EnvOverride() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Ends with a separator, so that a section name can be appended directly.
const std::string gnu = "HKEY_CURRENT_USER\\Software\\GNU\\";

TEST(Ffdshow, WritesTheFixedSettingsAndRewritesThemUnchanged) {
    TempDir cfg;
    // Set before the registry object is made, so that its file is looked for under the temporary
    // folder and not in the user's own settings.
    EnvOverride xdg("XDG_CONFIG_HOME", cfg.path().string());
    ASSERT_TRUE(FfdshowInstalled()) << "ffmpeg stands in for the decoders";
    EXPECT_TRUE(AviSynthInstalled());

    EmulatedRegistry reg;
    // A value kept as text stays text; other values are left alone.
    reg.WriteString(gnu + "ffdshow", "xvid", "1");
    reg.WriteDword(gnu + "ffdshow", "userValue", 77);
    ASSERT_TRUE(ConfigureFfdshow());
    // The whole file is compared as text, so a second run may neither add, reorder nor reformat
    // anything.
    const std::string first = ReadFile(reg.FileName());
    ASSERT_TRUE(ConfigureFfdshow());
    EXPECT_EQ(ReadFile(reg.FileName()), first);

    IniFile ini(reg.FileName());
    int values = 0;
    for (const char* s : {"ffdshow", "ffdshow_vfw", "ffdshow_vfw\\default", "ffdshow_audio",
                          "ffdshow_audio\\default"})
        values += static_cast<int>(ini.ReadSection(gnu + s).size());
    // The sum covers five sections. The xvid value written beforehand is one of the 41 because
    // configuring overwrites it, while userValue is foreign and adds the one.
    EXPECT_EQ(values, 41 + 1);  // and userValue

    // The number changes from 1 to 9 but the kind remains String, although comparable settings
    // such as div3 are stored as Dword.
    const auto xvid = reg.Read(gnu + "ffdshow", "xvid");
    EXPECT_EQ(xvid.kind, EmulatedRegistry::Kind::String);
    EXPECT_EQ(xvid.text, "9");
    EXPECT_EQ(reg.Read(gnu + "ffdshow", "userValue").dword, 77u);
    EXPECT_EQ(reg.Read(gnu + "ffdshow_vfw", "div3").dword, 1u);
    EXPECT_EQ(reg.Read(gnu + "ffdshow_vfw\\default", "outYUY2").dword, 1u);
    EXPECT_EQ(reg.Read(gnu + "ffdshow_audio", "dts").dword, 17u);
    EXPECT_EQ(reg.Read(gnu + "ffdshow_audio\\default", "mixerOut").dword, 16u);
    EXPECT_EQ(reg.Read(gnu + "ffdshow_audio\\default", "isChannelSwap").kind, EmulatedRegistry::Kind::Dword);
    EXPECT_EQ(reg.Read(gnu + "ffdshow_audio\\default", "outAC3bitrate").dword, 224u);
    for (const char* s : {"ffdshow", "ffdshow_vfw", "ffdshow_audio"}) {
        const auto preset = reg.Read(gnu + s, "activePreset");
        EXPECT_EQ(preset.kind, EmulatedRegistry::Kind::String) << s;
        EXPECT_EQ(preset.text, "default") << s;
    }
    // The order of the table: the video decoder's keys come first.
    EXPECT_EQ(ini.ReadSection(gnu + "ffdshow_audio\\default").front(), "isMixer");
    EXPECT_EQ(ini.ReadSection(gnu + "ffdshow").back(), "activePreset");
}

TEST(Ffdshow, AbsentDecodersWriteNothing) {
    TempDir cfg, emptyPath;
    EnvOverride xdg("XDG_CONFIG_HOME", cfg.path().string());
    // An empty folder as the search path hides ffmpeg from the lookup. The overrides are undone in
    // reverse order when the test ends.
    EnvOverride path("PATH", emptyPath.path().string());
    EXPECT_FALSE(FfdshowInstalled());
    EXPECT_FALSE(AviSynthInstalled());
    EXPECT_FALSE(ConfigureFfdshow());
    // A refused configuration must not even leave an empty registry file behind.
    EXPECT_FALSE(std::filesystem::exists(EmulatedRegistry::DefaultFileName()));
}

TEST(AviSynth, TheFrameServersCheckAnswersOnceRegistered) {
    SetAviSynthCheck([] { return false; });
    EXPECT_FALSE(AviSynthInstalled());
    // Null removes the registered check, after which the answer equals that of the decoder check.
    // It also keeps the lambda from deciding later tests.
    SetAviSynthCheck(nullptr);
    EXPECT_EQ(AviSynthInstalled(), FfdshowInstalled());
}

TEST(WindowsFolder, IsTheProgramFolderWhereTheEditorLies) {
    // The folder is given without its closing slash and comes back with one, so callers can append
    // a file name directly.
    SetProgramFolderForTesting("/opt/kivo");
    EXPECT_EQ(GetWindowsFolder(), "/opt/kivo/");
    SetProgramFolderForTesting("");
    EXPECT_EQ(GetWindowsFolder(), ProgramFolder());
}

// Counts the requests and returns a preset answer, so the machine running the tests stays on.
struct PowerRecorder : PowerOffService {
    int calls = 0;
    bool answer = false;
    bool PowerOff() override {
        ++calls;
        return answer;
    }
};

TEST(Shutdown, PowerOffGoesToTheServiceAndReportsItsAnswer) {
    PowerRecorder r;
    // The service is registered by address, so it has to be deregistered before the recorder goes
    // out of scope.
    SetPowerOffService(&r);
    EXPECT_FALSE(ShutdownWindows(EWX_POWEROFF));
    r.answer = true;
    EXPECT_TRUE(ShutdownWindows(EWX_POWEROFF));
    EXPECT_FALSE(ShutdownWindows(0));  // log-off is not offered
    // Two calls out of three requests: the one without EWX_POWEROFF was turned down before
    // reaching the service.
    EXPECT_EQ(r.calls, 2);
    SetPowerOffService(nullptr);
}

TEST(KillProcessByName, EveryMatchingProcessOfTheUserEnds) {
    TempDir dir;
    // The process id makes the name unique, so the kill below cannot hit a foreign process or one
    // of a parallel run.
    const std::string name = "cctspt" + std::to_string(::getpid()) + ".exe";
    const std::string program = dir.file(name);
    std::filesystem::copy_file("/bin/sleep", program);
    pid_t pids[2];
    for (pid_t& pid : pids) {
        // Should the kill fail, the children still end by themselves after 30 seconds.
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    // Searching in capitals shows that matching ignores case. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Until exec has happened, a child still runs the test program.
    for (int i = 0; i < 500 && FindProcessesByName(upper).size() < 2; ++i) ::usleep(10000);
    EXPECT_TRUE(KillProcessByName(upper));
    for (pid_t pid : pids) {
        int status = 0;
        // Waiting also reaps the children, so no zombie is left for the last search to find.
        // WIFSIGNALED tells a killed child from one whose sleep ran out.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_FALSE(KillProcessByName(upper));
}

TEST(BrowseForFolder, ChosenFolderReplacesThePathAndCancelKeepsIt) {
    test::RecordingWindow w;
    SetWindow(&w);
    std::string path = "/start/here";
    // No answer is queued yet, which the recording window treats as a cancelled dialog. The
    // question is recorded all the same, with the current path as its start folder.
    EXPECT_FALSE(BrowseForFolder("Select output folder", path));
    EXPECT_EQ(path, "/start/here");
    EXPECT_EQ(w.folderQuestions.back().title, "Select output folder");
    EXPECT_EQ(w.folderQuestions.back().startFolder, "/start/here");
    w.folderAnswers.push_back("/home/u/dvd");
    EXPECT_TRUE(BrowseForFolder("Select output folder", path));
    EXPECT_EQ(path, "/home/u/dvd");
    SetWindow(nullptr);
}

}  // namespace
