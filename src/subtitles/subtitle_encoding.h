#pragma once
// KIVOsubs: which character set the text of an SRT is in, and its text as
// characters for drawing. An SRT is read as UTF-8 when the whole file is
// valid UTF-8, else in the code page of the subtitle font's character set.
#include <string>

#include <QString>

// IsValidUtf8, SubtitleFileIsUtf8 and CharsetName: one layer down, where the
// frame server's burnt-in subtitles share them.
#include "foundation/text_encoding.h"

namespace kivo {

// The characters of subtitle text: UTF-8 when `utf8`, else the code page of
// CharsetName(charset). A byte the code page does not define becomes U+FFFD.
QString DecodeSubtitleText(const std::string& bytes, bool utf8, int charset);

}  // namespace kivo
