/*
 * Splits text into words and operators with one character loop shared by both splitters. The
 * predicate given to Split decides which unquoted characters are operators: SplitCommandLine names
 * none and keeps just the words, SplitBatchLine names the pipe and redirection signs. TrimText is
 * independent of that loop.
 */
#include "platform/command_line.h"

namespace kivo {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

template <typename OnOperator>
void Split(const std::string& text, std::vector<BatchToken>& out, OnOperator isOperator) {
    std::string word;
    bool inWord = false;
    bool quoted = false;
    auto flush = [&] {
        if (inWord) out.push_back({BatchToken::Word, word});
        word.clear();
        inWord = false;
    };
    for (char c : text) {
        // Quotes are dropped and do not end a word, so a"b c"d becomes the single word ab cd. An
        // unclosed quote keeps the rest of the text in one word.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;  // "" is an empty argument
        } else if (!quoted && IsBlank(c)) {
            flush();
        } else if (!quoted && isOperator(c)) {
            // An operator ends the word before it, so a>b gives three tokens without any blanks.
            flush();
            const BatchToken::Kind kind = c == '|' ? BatchToken::Pipe : c == '<' ? BatchToken::Input
                                                                                : BatchToken::Output;
            out.push_back({kind, std::string(1, c)});
        } else {
            word += c;
            inWord = true;
        }
    }
    flush();
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<BatchToken> tokens;
    Split(text, tokens, [](char) { return false; });
    std::vector<std::string> words;
    words.reserve(tokens.size());
    for (auto& t : tokens) words.push_back(std::move(t.text));
    return words;
}

std::string TrimText(const std::string& s) {
    // The bytes are compared as unsigned char, since a signed char would make UTF-8 bytes negative
    // and trim them too.
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

std::vector<BatchToken> SplitBatchLine(const std::string& line) {
    std::vector<BatchToken> tokens;
    Split(line, tokens, [](char c) { return c == '|' || c == '<' || c == '>'; });
    return tokens;
}

}  // namespace kivo
