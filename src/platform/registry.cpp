/*
 * Stores typed values as tagged text in an INI file, with the key path as the section and the
 * value name as the entry. The object holds only the file's path: every query or write goes
 * through a fresh IniFile. Both writers make the folder first, and Read tells the kind by the tag
 * they put before the value.
 */
#include "platform/registry.h"

#include "platform/ini_file.h"
#include "platform/text_case.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kivo {

std::string EmulatedRegistry::DefaultFileName() {
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over, as if it were not set.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    if (base.back() != '/') base += '/';
    return base + "kivo/registry.ini";
}

EmulatedRegistry::EmulatedRegistry(std::string fileName) : fileName_(std::move(fileName)) {}

bool EmulatedRegistry::KeyExists(const std::string& key) const {
    // A match must end where the section ends or at a backslash: key "A\B" is found in "A\B\C" but
    // not in "A\BC".
    for (const auto& section : IniFile(fileName_).ReadSections())
        if (StartsWithNoCase(section, key) &&
            (section.size() == key.size() || section[key.size()] == '\\'))
            return true;
    return false;
}

EmulatedRegistry::Value EmulatedRegistry::Read(const std::string& key,
                                               const std::string& name) const {
    Value v;
    IniFile ini(fileName_);
    if (!ini.ValueExists(key, name)) return v;
    const std::string raw = ini.ReadString(key, name, "");
    if (StartsWithNoCase(raw, "dword:")) {
        const char* b = raw.data() + 6;
        const char* e = raw.data() + raw.size();
        // The digits must fill the rest of the line: "dword:0000001f" gives 31 and the text "31",
        // while a stray character or more than 32 bits leaves the kind None.
        if (auto [p, ec] = std::from_chars(b, e, v.dword, 16); ec == std::errc() && p == e) {
            v.kind = Kind::Dword;
            v.text = std::to_string(v.dword);
        }
    } else if (StartsWithNoCase(raw, "sz:")) {
        v.kind = Kind::String;
        v.text = raw.substr(3);
    }
    return v;
}

void EmulatedRegistry::PrepareFolder() const {
    const auto folder = std::filesystem::path(fileName_).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // A folder that already exists sets no error.
    if (ec) throw IniWriteError("Unable to write to " + fileName_);
}

void EmulatedRegistry::WriteDword(const std::string& key, const std::string& name, uint32_t value) {
    PrepareFolder();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", value);
    IniFile(fileName_).WriteString(key, name, std::string("dword:") + buf);
}

void EmulatedRegistry::WriteString(const std::string& key, const std::string& name,
                                   const std::string& value) {
    PrepareFolder();
    // Quoted so that blanks at either end survive the reader's trimming.
    IniFile(fileName_).WriteString(key, name, "\"sz:" + value + "\"");
}

}  // namespace kivo
