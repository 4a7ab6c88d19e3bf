/*
 * Checks a registry emulation that keeps its values in an INI file, with key paths as section
 * names. Values are written through one object and read back in another letter case, and the raw
 * text is then looked at through IniFile to fix the stored form. The second test covers where the
 * file lives by default, which depends on the environment, and what a failed write throws.
 */
#include "platform/registry.h"

#include "platform/ini_file.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kivo::EmulatedRegistry;
using kivo::test::TempDir;

TEST(EmulatedRegistry, ValuesKeepTheirKindAndKeysAreFoundByPrefix) {
    TempDir dir;
    EmulatedRegistry reg(dir.file("cfg/kivo/registry.ini"));  // folders are created
    reg.WriteDword("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow", "xvid", 9);
    // The blanks at both ends must survive, although a plain INI read trims them.
    reg.WriteString("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow", "activePreset", " default ");
    // The largest 32-bit value, which a signed int cannot hold, so it must stay unsigned all the
    // way.
    reg.WriteDword("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow", "big", 0xFFFFFFFFu);

    const auto dword = reg.Read("hkey_current_user\\software\\gnu\\FFDSHOW", "XVID");
    EXPECT_EQ(dword.kind, EmulatedRegistry::Kind::Dword);
    EXPECT_EQ(dword.dword, 9u);
    EXPECT_EQ(dword.text, "9");
    const auto text = reg.Read("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow", "activePreset");
    EXPECT_EQ(text.kind, EmulatedRegistry::Kind::String);
    EXPECT_EQ(text.text, " default ");
    EXPECT_EQ(reg.Read("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow", "big").dword, 0xFFFFFFFFu);
    EXPECT_EQ(reg.Read("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow", "none").kind,
              EmulatedRegistry::Kind::None);

    EXPECT_TRUE(reg.KeyExists("HKEY_CURRENT_USER\\Software\\GNU"));
    EXPECT_TRUE(reg.KeyExists("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow"));
    // A parent key exists through its subkeys, but the prefix must end at a backslash: "GN" only
    // begins the name "GNU" and is no key.
    EXPECT_FALSE(reg.KeyExists("HKEY_CURRENT_USER\\Software\\GN"));
    EXPECT_FALSE(reg.KeyExists("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow_vfw"));

    // A number is stored with a "dword:" mark and eight hex digits, which is how its kind is known
    // on reading.
    EXPECT_EQ(kivo::IniFile(reg.FileName()).ReadString("HKEY_CURRENT_USER\\Software\\GNU\\ffdshow", "xvid", ""),
              "dword:00000009");
}

TEST(EmulatedRegistry, LivesInTheUsersConfigFolderAndReportsWriteFailures) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the pointer from getenv may not outlast the setenv below.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/cfg", 1);
    EXPECT_EQ(EmulatedRegistry::DefaultFileName(), "/somewhere/cfg/kivo/registry.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(EmulatedRegistry::DefaultFileName(), std::string(std::getenv("HOME")) + "/.config/kivo/registry.ini");
    // If the variable was not set before, the unsetenv above has already restored that state.
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);

    TempDir dir;
    kivo::test::WriteFile(dir.file("file"), "x");
    EmulatedRegistry blocked(dir.file("file/kivo/registry.ini"));  // a file where the folder must go
    EXPECT_THROW(blocked.WriteDword("K", "v", 1), kivo::IniWriteError);
}

}  // namespace
