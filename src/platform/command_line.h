#pragma once
// Platform layer: command-line splitting.
// Command-line text to program arguments, the one way every tool start and
// every batch line is split: blanks separate, a double quote starts or ends a
// group in which blanks are kept, and nothing else is special. Backslashes
// are plain characters (a Windows-style "C:\x\" must not eat its quote);
// paths holding a double quote are refused where they are chosen, so the
// quoting is never ambiguous.
#include <string>
#include <vector>

namespace kivo {

std::vector<std::string> SplitCommandLine(const std::string& text);

// The environment variable in which every tool the process runner starts
// finds its command line as one unsplit text. Splitting folds a run of blanks
// outside double quotes, so a tool whose arguments use delimiters of their
// own (DGIndex's "!My  Movie.mpg!") recovers them from this text.
inline constexpr const char* CommandLineVariable = "KIVO_COMMAND_LINE";

// The text without blanks and control characters (every code up to 32, CR
// and LF included) at both ends, as commands and console rows are trimmed.
// UTF-8 continuation bytes are above 127, so trimming bytes is safe.
std::string TrimText(const std::string& text);

// One piece of a batch line: a word, or one of the operators "|", "<", ">"
// (only outside quotes).
struct BatchToken {
    enum Kind { Word, Pipe, Input, Output } kind = Word;
    std::string text;
};
std::vector<BatchToken> SplitBatchLine(const std::string& line);

}  // namespace kivo
