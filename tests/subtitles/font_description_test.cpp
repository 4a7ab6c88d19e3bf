// The words of the font label and of the run's "Using Font: " line.
#include <gtest/gtest.h>

#include "subtitles/font_description.h"

namespace kivo {
namespace {

TEST(FontDescription, NamesSizeStylesCharsetAndTheRenderersSettings) {
    // The settings are shared by the whole process. Resetting them first gives the spacing of 2
    // and the outlines of 3 that the texts expect, whatever ran before.
    Hidden() = HiddenSettings{};
    // The three flags stand for bold, italic and underline, in that order, and the last number is
    // the charset. "Normal" appears only if no flag is set, and the third field never shows in the
    // text.
    struct Case {
        SubtitleFont font;
        const char* text;
    } cases[] = {
        {{"Arial", 32, 0xFFFFFF, false, false, false, 0}, "Arial, 32, Normal, Western, Spacing = 2, Outlines = 3"},
        {{"Arial", 36, 0xFFFFFF, true, true, true, 204},
         "Arial, 36, Bold, Italic, Underline, Cyrillic, Spacing = 2, Outlines = 3"},
        {{"Arial Narrow", 20, 0, false, true, false, 1}, "Arial Narrow, 20, Italic, Western, Spacing = 2, Outlines = 3"},
        {{"X", 8, 0, false, false, true, 3}, "X, 8, Underline, Western, Spacing = 2, Outlines = 3"},
        {{"X", 8, 0, true, false, false, 222}, "X, 8, Bold, Thai, Spacing = 2, Outlines = 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(FontDescription(c.font), c.text);

    Hidden().HQ_charSpacing = 0;
    Hidden().HQ_Outlines = 5;
    // The new values appear at once, so the settings are read on each call.
    EXPECT_EQ(FontDescription(SubtitleFont{}), "Arial, 32, Normal, Western, Spacing = 0, Outlines = 5");
    Hidden() = HiddenSettings{};
}

TEST(FontDescription, CharsetNamesWithWesternForTheUnlisted) {
    // 3 and 254 have no name of their own and fall back to Western.
    const std::pair<int, const char*> names[] = {
        {0, "Western"},           {1, "Western"},          {2, "Standard symbol"},     {3, "Western"},
        {77, "Macintosh"},        {128, "Japanese shift-JIS"}, {129, "Korean (Wansung)"}, {130, "Korean (Johab)"},
        {134, "Simplified Chinese"}, {136, "Traditional Chinese"}, {161, "Greek"},     {162, "Turkish"},
        {163, "Vietnamese"},      {177, "Hebrew"},         {178, "Arabic"},            {186, "Baltic"},
        {204, "Cyrillic"},        {222, "Thai"},           {238, "Eastern Europe"},    {255, "OEM"},
        {254, "Western"},
    };
    for (const auto& [charset, name] : names) EXPECT_EQ(CharsetDisplayName(charset), name) << charset;
}

TEST(FontDescription, LabelBackgroundNeverMatchesTheText) {
    // Text in the usual background colour gets the grey one instead, and grey text gets the usual
    // one, so neither choice can hide the label.
    EXPECT_EQ(FontLabelBackground(0xF0CAA6), 0xA4A0A0u);
    EXPECT_EQ(FontLabelBackground(0xFFFFFF), 0xF0CAA6u);
    EXPECT_EQ(FontLabelBackground(0xA4A0A0), 0xF0CAA6u);
}

}  // namespace
}  // namespace kivo
