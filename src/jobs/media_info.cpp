#include "jobs/media_info.h"

#include <clocale>
#include <cstddef>
#include <locale.h>

// The narrow-character C interface of the movie-information library. Its own
// header is not used: the library's pkg-config flags define UNICODE, which
// switches that header to the wide-character calls.
extern "C" {
void* MediaInfoA_New();
void MediaInfoA_Delete(void* handle);
std::size_t MediaInfoA_Open(void* handle, const char* file);
void MediaInfoA_Close(void* handle);
const char* MediaInfoA_Get(void* handle, int streamKind, std::size_t streamNumber,
                           const char* parameter, int infoKind, int searchKind);
std::size_t MediaInfoA_Count_Get(void* handle, int streamKind, std::size_t streamNumber);
const char* MediaInfoA_Option(void* handle, const char* option, const char* value);
}

namespace kivo {

namespace {

MediaInfoSource* testSource = nullptr;

// The library turns narrow texts (file names, answers) into wide ones with
// the C library's multibyte conversion, so a file name outside ASCII opens
// only under a UTF-8 character type. The program's own locale may be "C"; the
// calls switch this thread alone to UTF-8 for their duration.
class Utf8Calls {
public:
    Utf8Calls() {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8) previous_ = uselocale(utf8);
    }
    ~Utf8Calls() {
        if (previous_) uselocale(previous_);
    }
    Utf8Calls(const Utf8Calls&) = delete;
    Utf8Calls& operator=(const Utf8Calls&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// The parameter names the readers ask for are those of an older library
// version. The installed one answers "Codec", "Codec/String" and
// "Interlacement/String", with the old wording ("MPEG-2V", "XVID", "MPEG-1
// Audio layer 2", "Progressive"), only in its legacy mode, and spells
// "PlayTime" and "BitRate" with capitals (names are case-sensitive).
std::string LibraryParameter(const std::string& parameter) {
    if (parameter == "Playtime") return "PlayTime";
    if (parameter == "Bitrate") return "BitRate";
    return parameter;
}

std::string Text(MediaInfoHandle handle, int kind, int stream, const char* parameter) {
    return MediaInfoGetText(handle, kind, stream, parameter);
}

}  // namespace

void SetMediaInfoSourceForTesting(MediaInfoSource* source) { testSource = source; }

MediaInfoHandle MediaInfoOpen(const std::string& path) {
    if (testSource) return testSource->Open(path);
    Utf8Calls utf8;
    void* handle = MediaInfoA_New();
    if (!handle) return nullptr;
    MediaInfoA_Option(handle, "Legacy", "1");
    if (MediaInfoA_Open(handle, path.c_str()) != 1) {
        MediaInfoA_Delete(handle);
        return nullptr;
    }
    return handle;
}

void MediaInfoClose(MediaInfoHandle handle) {
    if (!handle) return;
    if (testSource) {
        testSource->Close(handle);
        return;
    }
    Utf8Calls utf8;
    MediaInfoA_Close(handle);
    // Closing leaves the instance allocated.
    MediaInfoA_Delete(handle);
}

int MediaInfoStreamCount(MediaInfoHandle handle, int kind) {
    if (testSource) return testSource->Count(handle, kind);
    Utf8Calls utf8;
    return static_cast<int>(MediaInfoA_Count_Get(handle, kind, static_cast<std::size_t>(-1)));
}

std::string MediaInfoGetText(MediaInfoHandle handle, int kind, int stream, const std::string& parameter) {
    const std::string name = LibraryParameter(parameter);
    if (testSource) return testSource->Get(handle, kind, stream, name);
    Utf8Calls utf8;
    // The library reuses the buffer of its answer on the next call.
    const char* answer = MediaInfoA_Get(handle, kind, static_cast<std::size_t>(stream), name.c_str(), 1, 0);
    return answer ? std::string(answer) : std::string();
}

float MediaInfoFileSize(MediaInfoHandle handle) {
    return ParseLeadingFloat(Text(handle, miGeneral, 0, "FileSize"));
}

std::uint32_t MediaInfoPlaytime(MediaInfoHandle handle, int kind, int stream) {
    // 2^32 ms or more has no value in the field: it reads as none, like a text that is no number.
    const double ms = ParseLeadingFloat(Text(handle, kind, stream, "Playtime"));
    return ms < 4294967296.0 ? static_cast<std::uint32_t>(ms) : 0;
}

std::string MediaInfoCodec(MediaInfoHandle handle, int kind, int stream) {
    return Text(handle, kind, stream, "Codec");
}

std::string MediaInfoCodecString(MediaInfoHandle handle, int kind, int stream) {
    return Text(handle, kind, stream, "Codec/String");
}

std::uint32_t MediaInfoBitrate(MediaInfoHandle handle, int kind, int stream) {
    return ParseLeadingInt(Text(handle, kind, stream, "Bitrate"));
}

std::uint32_t MediaInfoDelay(MediaInfoHandle handle, int kind, int stream) {
    return ParseLeadingInt(Text(handle, kind, stream, "Delay"));
}

std::uint32_t MediaInfoFrameCount(MediaInfoHandle handle, int stream) {
    return ParseLeadingInt(Text(handle, miVideo, stream, "FrameCount"));
}

float MediaInfoFrameRate(MediaInfoHandle handle, int stream) {
    return ParseLeadingFloat(Text(handle, miVideo, stream, "FrameRate"));
}

std::uint32_t MediaInfoWidth(MediaInfoHandle handle, int stream) {
    return ParseLeadingInt(Text(handle, miVideo, stream, "Width"));
}

std::uint32_t MediaInfoHeight(MediaInfoHandle handle, int stream) {
    return ParseLeadingInt(Text(handle, miVideo, stream, "Height"));
}

std::string MediaInfoAspectRatio(MediaInfoHandle handle, int stream) {
    // The probe's rule tests "16/9" and "2.35"; the library words them "16:9"
    // and "2.35:1".
    std::string text = Text(handle, miVideo, stream, "AspectRatio/String");
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ":1") == 0) text.erase(text.size() - 2);
    for (char& c : text)
        if (c == ':') c = '/';
    return text;
}

bool MediaInfoInterlaced(MediaInfoHandle handle, int stream) {
    return Text(handle, miVideo, stream, "Interlacement/String") != "Progressive";
}

std::uint32_t MediaInfoChannels(MediaInfoHandle handle, int stream) {
    return ParseLeadingInt(Text(handle, miAudio, stream, "Channel(s)/String"));
}

std::uint32_t MediaInfoSamplingRate(MediaInfoHandle handle, int stream) {
    return ParseLeadingInt(Text(handle, miAudio, stream, "SamplingRate"));
}

std::uint32_t ParseLeadingInt(const std::string& text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

float ParseLeadingFloat(const std::string& text) {
    float value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = static_cast<float>(static_cast<double>(value) * 10 + (text[i] - '0'));
    if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
        float divisor = 1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            divisor = divisor * 10.0f;
            value = static_cast<float>(static_cast<double>(value) + (text[i] - '0') / static_cast<double>(divisor));
        }
    }
    return value;
}

}  // namespace kivo
