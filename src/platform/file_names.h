#pragma once
// KIVOaux: the parts of a file path, the one way every module takes a path
// apart (PathDelim is the only folder separator).
#include <string>

namespace kivo {

// The name after the last PathDelim (the whole path when it has none).
std::string ExtractFileName(const std::string& path);
// The folder part up to and with the last PathDelim; "" when there is none.
std::string ExtractFilePath(const std::string& path);
// The file name's extension from its last "." on; "" when the name has none.
std::string ExtractFileExt(const std::string& path);
// The path with the text from the file name's last "." on replaced by
// `suffix` (appended when the name has no ".").
std::string ChangeFileExt(const std::string& path, const std::string& suffix);
// The file name without its extension: ChangeFileExt(ExtractFileName(path), "").
std::string FileNameStem(const std::string& path);

}  // namespace kivo
