#pragma once
// KIVOaux: text files as lines. Files written by Windows tools end their lines
// with CR LF, ours with LF, old Mac editors with CR; every reader takes all three.
#include <string>
#include <vector>

namespace kivo {

// The whole file; false when it cannot be opened or read.
bool ReadTextFile(const std::string& path, std::string& text);
// ReadTextFile that tells the two failures apart. A folder opens as a stream
// on Linux, but is no file: it cannot be opened.
enum class TextFileRead { Read, CannotOpen, ReadFailed };
TextFileRead ReadTextFileOrFailure(const std::string& path, std::string& text);
// The lines of a text, their LF or CR LF removed; a text without any LF is
// split at its CRs. A line end at the very end gives no empty last line; an
// empty text has no lines.
std::vector<std::string> SplitLines(const std::string& text);
// ReadTextFile and SplitLines: appends the file's lines; false when it cannot
// be opened or read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);
// Appends the character (a code point up to U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace kivo
