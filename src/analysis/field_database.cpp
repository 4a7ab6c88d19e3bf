#include "analysis/field_database.h"

#include <fstream>
#include <mutex>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace kivo {

namespace {

// No code holds both at once.
std::mutex DatabaseLock;     // every opening, read and write of kivo.db
std::mutex FingerprintLock;  // one movie's beginning read at a time

const char* const kDatabaseSection = "kivo_db";

}  // namespace

std::string FieldDatabasePath() { return ProgramFolder() + "kivo.db"; }

std::string FieldCode(bool telecined, bool interlaced, bool topFieldFirst) {
    std::string code;
    code += telecined ? 'T' : 'N';
    code += interlaced ? 'I' : 'P';
    code += !interlaced ? '-' : (topFieldFirst ? 'T' : 'B');
    return code;
}

uint32_t MovieFingerprint(const std::string& moviePath) {
    std::ifstream in(moviePath, std::ios::binary);
    if (!in) return 0;
    std::lock_guard<std::mutex> lock(FingerprintLock);
    // Word indexes 0, 3, ..., 330: the words of the first 1324 bytes at a
    // step of 332 div 100; a word cut off by the end of the file is not read.
    uint32_t fingerprint = 0;
    for (int index = 0; index < 332; index += 3) {
        unsigned char bytes[4];
        in.seekg(static_cast<std::streamoff>(index) * 4);
        if (!in.read(reinterpret_cast<char*>(bytes), 4)) break;
        fingerprint ^= static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                       static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    in.close();  // still under the lock: the read ends with the file closed
    return fingerprint;
}

bool LookupFieldDatabase(uint32_t fingerprint, bool& telecined, bool& interlaced, bool& topFieldFirst) {
    std::lock_guard<std::mutex> lock(DatabaseLock);
    const std::string value =
        IniFile(FieldDatabasePath()).ReadString(kDatabaseSection, std::to_string(fingerprint), "---");
    // A value cut short is no verdict: the movie is scanned and the entry mended.
    if (value == "---" || value.size() < 3) return false;
    telecined = value[0] == 'T';
    interlaced = value[1] == 'I';
    topFieldFirst = value[2] == 'T';
    return true;
}

bool StoreFieldDatabase(uint32_t fingerprint, bool telecined, bool interlaced, bool topFieldFirst) {
    std::lock_guard<std::mutex> lock(DatabaseLock);
    IniFile(FieldDatabasePath())
        .WriteString(kDatabaseSection, std::to_string(fingerprint), FieldCode(telecined, interlaced, topFieldFirst));
    return true;
}

}  // namespace kivo
