// KIVOsubs: the character sets of subtitle text.
#include "foundation/text_encoding.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/text_files.h"

namespace kivo {

// Walks the text one sequence at a time: the lead byte fixes how many continuation bytes must
// follow, their low six bits build the code point, and that is then checked against its allowed
// range. Empty input is valid.
bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        // C0 and C1 are left out because they could only start overlong forms of ASCII, and F5 and
        // up because they would pass U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) extra = 1, code = b & 0x1Fu;
        else if (b >= 0xE0 && b <= 0xEF) extra = 2, code = b & 0x0Fu;
        else if (b >= 0xF0 && b <= 0xF4) extra = 3, code = b & 0x07u;
        else return false;
        // n - i counts the lead byte too, so extra + 1 bytes must remain. A text ending in E2 82
        // has 2 left with extra 2 and is refused, which keeps the loop below inside the text.
        if (n - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // E2 82 AC grows from 0x2 to 0x82 to 0x20AC, the euro sign.
            code = (code << 6) | (c & 0x3Fu);
        }
        // Two-byte forms need no overlong test, as C2 80 already gives 0x80. E0 80 80 fails as 0,
        // F4 90 80 80 as 0x110000.
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool SubtitleFileIsUtf8(const std::string& path) {
    struct stat st;
    // Folders, pipes and devices are turned away before any reading.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string bytes;
    if (!ReadTextFile(path, bytes)) return false;
    std::string_view view(bytes);
    if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    return IsValidUtf8(view);
}

std::string CharsetName(int charset) {
    // Every set the font dialog offers reads its text in its own code page;
    // the symbol set (2) has none and keeps the default one.
    switch (charset) {
        case 77: return "MACINTOSH";
        case 128: return "CP932";
        // Korean and simplified Chinese SRT files hold the Windows double-byte
        // code pages; spumux cannot even open the 7-bit "ISO2022-KR" and
        // "ISO2022-CN" forms, which could not read those bytes either.
        case 129: return "CP949";
        case 130: return "CP1361";
        case 134: return "CP936";
        case 136: return "CP950";
        case 161: return "CP1253";
        case 162: return "CP1254";
        case 163: return "CP1258";
        case 177: return "CP1255";
        case 178: return "CP1256";
        case 186: return "CP1257";
        case 204: return "CP1251";
        case 222: return "CP874";
        case 238: return "CP1250";
        case 255: return "CP437";
        default: return "CP1252";
    }
}

std::string CodePageToUtf8(const std::string& bytes, const std::string& codePage) {
    iconv_t cd = ::iconv_open("UTF-8", codePage.c_str());
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                out += c;
            } else {
                // Latin-1 bytes equal their code points, so two UTF-8 bytes are enough: 0xE9
                // becomes C3 A9.
                out += static_cast<char>(0xC0 | (b >> 6));
                out += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        return out;
    }
    std::vector<char> buffer(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* to = buffer.data();
        size_t toLeft = buffer.size();
        const size_t done = ::iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer.data(), static_cast<size_t>(to - buffer.data()));
        if (done == static_cast<size_t>(-1)) {
            // A full buffer is no error: iconv has already moved `in` and `inLeft` past what it
            // converted, and the next round goes on from there.
            if (errno == E2BIG) continue;
            // An undefined or cut-off byte: shown as the replacement mark.
            out += "\xEF\xBF\xBD";
            // iconv stops at the offending byte without consuming it, so the loop would never end
            // without this step. Only one byte is skipped; the one after it gets a fresh try.
            ++in;
            --inLeft;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

std::string Utf8ToCodePage(const std::string& utf8, const std::string& codePage) {
    iconv_t cd = ::iconv_open(codePage.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::vector<char> buffer(utf8.size() * 4 + 16);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* to = buffer.data();
    size_t toLeft = buffer.size();
    const size_t done = ::iconv(cd, &in, &inLeft, &to, &toLeft);
    ::iconv_close(cd);
    if (done == static_cast<size_t>(-1) || done > 0) return "";  // > 0: characters replaced
    return std::string(buffer.data(), static_cast<size_t>(to - buffer.data()));
}

}  // namespace kivo
