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
    // Word indexes 0, 3, ..., 330 (a step of 332 div 100) from `base`: 111
    // words of 1324 bytes; a word cut off by the end of the file is not read.
    auto wordsFrom = [&in](uint64_t base) {
        uint32_t words = 0;
        for (int index = 0; index < 332; index += 3) {
            unsigned char bytes[4];
            in.clear();
            in.seekg(static_cast<std::streamoff>(base + static_cast<uint64_t>(index) * 4));
            if (!in.read(reinterpret_cast<char*>(bytes), 4)) break;
            words ^= static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        }
        return words;
    };
    // The beginning alone is shared by recordings that start alike (the same
    // black leader) and by a truncated copy and the whole file, which would
    // then take each other's verdict: the size and the middle tell them apart.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
    const uint32_t fingerprint =
        wordsFrom(0) ^ static_cast<uint32_t>(size) ^ wordsFrom(size / 2 / 4 * 4);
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
