#pragma once
// KIVOsubs: which character set the text of an SRT is in, and its text as
// characters for drawing. An SRT is read as UTF-8 when the whole file is
// valid UTF-8, else in the code page of the subtitle font's character set.
#include <string>
#include <string_view>

#include <QString>

namespace kivo {

// The bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF). Plain ASCII is.
bool IsValidUtf8(std::string_view bytes);

// The file exists and its bytes (after a UTF-8 signature) are valid UTF-8;
// how the cleaned "name.srt" is to be read by spumux and the frame server.
bool SubtitleFileIsUtf8(const std::string& path);

// The spumux character-set name of a Windows character set number (0..255);
// "CP1252" for the numbers it does not list.
std::string CharsetName(int charset);

// The characters of subtitle text: UTF-8 when `utf8`, else the code page of
// CharsetName(charset). A byte the code page does not define becomes U+FFFD.
QString DecodeSubtitleText(const std::string& bytes, bool utf8, int charset);

}  // namespace kivo
