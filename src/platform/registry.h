#pragma once
// Platform layer: the registry.
// The registry values the system writes, kept in an INI file in the user's
// config folder: one section a key path, one line a value, with its kind
// ("dword:" and eight hex digits, or "sz:" and the text) so that a value is
// read back as the kind it was written as.
#include <cstdint>
#include <optional>
#include <string>

namespace kivo {

class EmulatedRegistry {
public:
    // $XDG_CONFIG_HOME/kivo/registry.ini (~/.config when that is not set).
    static std::string DefaultFileName();

    explicit EmulatedRegistry(std::string fileName = DefaultFileName());
    const std::string& FileName() const { return fileName_; }

    enum class Kind { None, Dword, String };
    struct Value {
        Kind kind = Kind::None;
        std::string text;    // the string, or the DWORD in decimal
        uint32_t dword = 0;  // the DWORD
    };

    // The key, or a key below it, holds a value.
    bool KeyExists(const std::string& key) const;
    Value Read(const std::string& key, const std::string& name) const;
    // Creates the folder and the file when missing; IniWriteError when that fails.
    void WriteDword(const std::string& key, const std::string& name, uint32_t value);
    void WriteString(const std::string& key, const std::string& name, const std::string& value);

private:
    void PrepareFolder() const;
    std::string fileName_;
};

}  // namespace kivo
