#include "platform/text_files.h"

#include <filesystem>
#include <fstream>

namespace kivo {

bool ReadTextFile(const std::string& path, std::string& text) {
    return ReadTextFileOrFailure(path, text) == TextFileRead::Read;
}

TextFileRead ReadTextFileOrFailure(const std::string& path, std::string& text) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return TextFileRead::CannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in) return TextFileRead::CannotOpen;
    // read() turns a read error (a failing disk) into badbit; a stream copy
    // would hide it as an empty file.
    std::string content;
    char buffer[65536];
    // The last block fails read() but still counts its bytes: 70000 bytes come as 65536 and then
    // 4464. The next pass gets none and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching the end also sets failbit, so only badbit marks a real failure.
    if (in.bad()) return TextFileRead::ReadFailed;
    text = std::move(content);
    return TextFileRead::Read;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    // A text without a single LF ends its lines in CR alone (old Mac
    // editors). Where LFs are present, a CR before one belongs to it, and
    // CR CR LF (a file converted twice) stays one line end with a CR left.
    const char end = text.find('\n') == std::string::npos ? '\r' : '\n';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find(end, pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
    std::string text;
    if (!ReadTextFile(path, text)) return false;
    // Lines already in the vector stay in front.
    for (auto& line : SplitLines(text)) lines.push_back(std::move(line));
    return true;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace kivo
