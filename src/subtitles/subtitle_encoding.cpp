// KIVOsubs: the character set of an SRT's text.
#include "subtitles/subtitle_encoding.h"

namespace kivo {

QString DecodeSubtitleText(const std::string& bytes, bool utf8, int charset) {
    const std::string text = utf8 ? bytes : CodePageToUtf8(bytes, CharsetName(charset));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kivo
