// KIVOsubs: the subtitle job record and the SRT entries it reads and writes.
#include "subtitles/subtitle_records.h"

namespace kivo {

bool StripItalicTags(std::string& text) { return StripItalicTagsFrom(text); }

}  // namespace kivo
