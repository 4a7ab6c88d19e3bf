#pragma once
// KIVOanalyze: the field database kivo.db, which keeps the verdicts of the
// field scan by a fingerprint of the movie.
#include <cstdint>
#include <string>

namespace kivo {

uint32_t MovieFingerprint(const std::string& moviePath);
bool LookupFieldDatabase(uint32_t fingerprint, bool& telecined, bool& interlaced, bool& topFieldFirst);
bool StoreFieldDatabase(uint32_t fingerprint, bool telecined, bool interlaced, bool topFieldFirst);
// "T"/"N", "I"/"P", then "-" when progressive, else "T"/"B".
std::string FieldCode(bool telecined, bool interlaced, bool topFieldFirst);
// The program folder's kivo.db.
std::string FieldDatabasePath();

}  // namespace kivo
