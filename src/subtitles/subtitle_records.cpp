// KIVOsubs: the subtitle job record and the SRT entries it reads and writes.
#include "subtitles/subtitle_records.h"

#include "platform/text_case.h"

namespace kivo {

bool StripItalicTags(std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    bool removed = false;
    for (size_t i = 0; i < text.size();) {
        size_t tag = 0;
        if (text[i] == '<') {
            if (i + 2 < text.size() && UpperChar(text[i + 1]) == 'I' && text[i + 2] == '>') tag = 3;
            else if (i + 3 < text.size() && text[i + 1] == '/' && UpperChar(text[i + 2]) == 'I' && text[i + 3] == '>')
                tag = 4;
        }
        if (tag) {
            removed = true;
            i += tag;
        } else {
            kept += text[i++];
        }
    }
    if (removed) text = std::move(kept);
    return removed;
}

}  // namespace kivo
