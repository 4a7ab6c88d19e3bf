#pragma once
// KIVOsubs: the character sets of subtitle text. The subtitles and the frame
// server's burnt-in subtitles (a layer below them) read a cleaned SRT alike:
// as UTF-8 when the whole file is valid UTF-8, else in the code page of the
// subtitle font's character set.
#include <string>
#include <string_view>

namespace kivo {

// The bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF). Plain ASCII is.
bool IsValidUtf8(std::string_view bytes);

// The file exists and its bytes (after a UTF-8 signature) are valid UTF-8;
// how the cleaned "name.srt" is to be read by spumux and the frame server.
bool SubtitleFileIsUtf8(const std::string& path);

// The code page of a Windows character set number (0..255), under the name
// both iconv and spumux know; "CP1252" for the numbers it does not list.
std::string CharsetName(int charset);

// The bytes of a code page (an iconv name, such as CharsetName gives) as
// UTF-8. A byte the code page does not define becomes U+FFFD; a code page
// iconv does not know is read as Latin-1.
std::string CodePageToUtf8(const std::string& bytes, const std::string& codePage);

// UTF-8 text in a code page (an iconv name); "" when the code page cannot
// hold every character of it or iconv does not know it.
std::string Utf8ToCodePage(const std::string& utf8, const std::string& codePage);

}  // namespace kivo
