#pragma once
// Platform layer: INI files.
// INI files with the semantics of the Windows profile-file calls, which the
// settings file, the batch lists, the field database and the encoder control
// files rely on: sections and keys match without regard to case, the first
// match wins, a write updates a key in place (or appends it at the end of its
// section, or appends the section at the end of the file), lines end in CR LF,
// no byte-order mark, and every write goes to disk at once.
//
// Every call reads the file anew, so two objects on one file never disagree.
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo {

// Raised when a write cannot reach the disk: "Unable to write to " + file name.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value as ReadInteger takes it: decimal, or hexadecimal after "$" or "0x"
// (the 32-bit pattern), blanks around it ignored. False when it is no integer.
bool ParseProfileInteger(const std::string& text, int& value);

class IniFile {
public:
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // Value of the key with blanks trimmed and one pair of surrounding
    // quotes removed; `def` when the file, section or key is absent.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Decimal, or hexadecimal after "$" or "0x"; `def` when absent or not a number.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // An integer other than 0 is true.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // "." decimals; `def` when absent or not a number.
    double ReadFloat(const std::string& section, const std::string& key, double def) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    // Written as "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteFloat(const std::string& section, const std::string& key, double value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Keys of a section in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // Names of all sections in file order.
    std::vector<std::string> ReadSections() const;

    // Removing what is absent changes nothing and creates no file.
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

private:
    std::string fileName_;
};

}  // namespace kivo
