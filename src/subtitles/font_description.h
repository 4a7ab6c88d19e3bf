#pragma once
// KIVOUnit1: the words that describe the subtitle font, for the font label
// of the Subtitles page and the run's "Using Font: " log line.
#include <span>
#include <string>

#include "jobs/settings_records.h"

namespace kivo {

// The name shown for a Windows character set number (0..255); "Western" for
// a number the list does not hold.
std::string CharsetDisplayName(int charset);

// The character sets a user can pick, in the order they are offered, each
// with the name CharsetDisplayName gives it.
struct CharsetChoice {
    int charset;
    const char* name;
};
std::span<const CharsetChoice> CharsetChoices();

// The background of a text shown in the font's colour: sky blue, or medium
// grey for a sky-blue font, so the text never has its background's colour.
inline constexpr Colour SkyBlueColour = 0xF0CAA6;
inline constexpr Colour MedGrayColour = 0xA4A0A0;
inline Colour FontLabelBackground(Colour fontColour) {
    return fontColour == SkyBlueColour ? MedGrayColour : SkyBlueColour;
}

// "Arial, 32, Normal, Western, Spacing = 2, Outlines = 3": name, size, the
// style words (or "Normal"), the character set and the HQ renderer's
// spacing and outline count (Hidden()).
std::string FontDescription(const SubtitleFont& font);

}  // namespace kivo
