#pragma once
// Frame server: subtitles burnt into the picture (the scripts' textsub). The
// cleaned SRT and the style file beside it ("name.srt.style": its script
// info and its Default style, as the subtitle writers give them) become one
// SSA file that libass draws from, with the text in UTF-8.
#include <string>

namespace kivo::framesrv {

// The text in UTF-8: as it is when it is valid UTF-8 (a byte-order mark
// dropped), else decoded from the code page of the Windows character set
// (CharsetName).
std::string SubtitleTextToUtf8(const std::string& bytes, int charset);

// The character set the style file's Default style names (its Encoding
// field); -1 when the style names none.
int StyleCharset(const std::string& styleText);

// The SSA file for libass: the style file's text (an empty text gives our
// default style, white Arial 32 points with a black outline, bottom centre,
// for a picture of width x height) followed by one event an SRT entry.
// `srtUtf8` is the SRT already in UTF-8; a block without a time line is
// skipped, as players skip it.
std::string SsaFromSrt(const std::string& srtUtf8, const std::string& styleText, int width, int height);

}  // namespace kivo::framesrv
