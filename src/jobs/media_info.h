#pragma once
// MediaInfoWrapper.
// The movie-information library behind a handle: open a file, read one
// property of one stream by parameter name, count streams, close; and the
// parsers of the library's number texts.
#include <cstdint>
#include <string>

namespace kivo {

using MediaInfoHandle = void*;

// Stream kinds of the library.
enum MediaInfoStreamKind : int { miGeneral = 0, miVideo = 1, miAudio = 2 };

// A library handle, nullptr when the file cannot be opened.
MediaInfoHandle MediaInfoOpen(const std::string& path);
void MediaInfoClose(MediaInfoHandle handle);
int MediaInfoStreamCount(MediaInfoHandle handle, int kind);

// The raw text of one property (copied at once).
std::string MediaInfoGetText(MediaInfoHandle handle, int kind, int stream, const std::string& parameter);

float MediaInfoFileSize(MediaInfoHandle handle);
// Milliseconds; 0 for a text that is no number or a time of 2^32 ms or more.
std::uint32_t MediaInfoPlaytime(MediaInfoHandle handle, int kind, int stream);
std::string MediaInfoCodec(MediaInfoHandle handle, int kind, int stream);
std::string MediaInfoCodecString(MediaInfoHandle handle, int kind, int stream);
std::uint32_t MediaInfoBitrate(MediaInfoHandle handle, int kind, int stream);
std::uint32_t MediaInfoDelay(MediaInfoHandle handle, int kind, int stream);
std::uint32_t MediaInfoFrameCount(MediaInfoHandle handle, int stream);
float MediaInfoFrameRate(MediaInfoHandle handle, int stream);
std::uint32_t MediaInfoWidth(MediaInfoHandle handle, int stream);
std::uint32_t MediaInfoHeight(MediaInfoHandle handle, int stream);
// Normalised to the "16/9" form: "16:9" gives "16/9", "2.35:1" gives "2.35".
std::string MediaInfoAspectRatio(MediaInfoHandle handle, int stream);
// True unless the text is exactly "Progressive" (an empty text gives true).
bool MediaInfoInterlaced(MediaInfoHandle handle, int stream);
std::uint32_t MediaInfoChannels(MediaInfoHandle handle, int stream);
std::uint32_t MediaInfoSamplingRate(MediaInfoHandle handle, int stream);

// Value of the leading decimal digits, wrapping as unsigned 32-bit; 0 when
// the text does not start with a digit.
std::uint32_t ParseLeadingInt(const std::string& text);
// Leading digits, then "," or "." and fraction digits, each step held as a
// 32-bit float; 0 for an empty text.
float ParseLeadingFloat(const std::string& text);

// Tests answer the readers from a table instead of the library, for texts no
// real file produces. The source is consulted for every handle it returns
// from Open (non-null); nullptr restores the library.
class MediaInfoSource {
public:
    virtual ~MediaInfoSource() = default;
    virtual MediaInfoHandle Open(const std::string& path) = 0;
    virtual void Close(MediaInfoHandle handle) = 0;
    virtual int Count(MediaInfoHandle handle, int kind) = 0;
    virtual std::string Get(MediaInfoHandle handle, int kind, int stream, const std::string& parameter) = 0;
};
void SetMediaInfoSourceForTesting(MediaInfoSource* source);

}  // namespace kivo
