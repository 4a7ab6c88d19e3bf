/*
 * Reads the indexer's options from one text instead of from the split arguments, since file names
 * may hold runs of blanks that splitting folds. CommandText chooses that text, and
 * ParseDgIndexCommand scans it once from left to right, so the delimiter set by -SD holds only for
 * the options after it. The result is gathered in a local command and handed over when the whole
 * text has passed. ProjectFilePath later turns the output name into the path to write.
 */
#include "dgindex_command.h"

#include "platform/command_line.h"
#include "platform/text_case.h"

namespace kivo::dgindex {

namespace {

// The arguments as one text: the unsplit command line when it splits into
// exactly these arguments (so it is ours, not a parent's), else the
// arguments joined by single blanks.
std::string CommandText(const std::vector<std::string>& argv, const char* unsplit) {
    const std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    if (unsplit) {
        std::vector<std::string> split = SplitCommandLine(unsplit);
        // The program's name is left out of the comparison, as it may be spelled differently in
        // the two. With `-IF=!a  b!` the joined arguments would hold one blank between a and b,
        // the unsplit text both.
        if (!split.empty() && std::vector<std::string>(split.begin() + 1, split.end()) == args) {
            // The arguments begin after the program's name, which may be
            // quoted and hold blanks: skip as many words as the name made.
            const std::string text = unsplit;
            size_t pos = 0;
            bool quoted = false;
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
            // A blank inside quotes does not end the name: `"/my tools/dgindex" -SD=!` is cut
            // after the closing quote, and the parser skips the blank that then leads the text.
            for (; pos < text.size(); ++pos) {
                if (text[pos] == '"') quoted = !quoted;
                else if (!quoted && (text[pos] == ' ' || text[pos] == '\t')) break;
            }
            return text.substr(pos);
        }
    }
    std::string text;
    for (const std::string& a : args) text += " " + a;
    return text;
}

}  // namespace

bool ParseDgIndexCommand(const std::vector<std::string>& argv, const char* unsplit, DgIndexCommand& command,
                         std::string& error) {
    const std::string text = CommandText(argv, unsplit);
    DgIndexCommand c;
    char delimiter = 0;
    bool haveInput = false, haveOutput = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        // A word without "=", such as -EXIT, is a key with an empty value. A stray "=" gives an
        // empty key but is itself consumed below, so the loop moves on at every turn.
        size_t keyEnd = i;
        while (keyEnd < text.size() && text[keyEnd] != '=' && text[keyEnd] != ' ' && text[keyEnd] != '\t') ++keyEnd;
        const std::string key = UpperCase(text.substr(i, keyEnd - i));
        std::string value;
        i = keyEnd;
        if (i < text.size() && text[i] == '=') {
            ++i;
            // After -SD=!, the text `-IF=!my film.mpg!` gives the value `my film.mpg`, and
            // scanning resumes behind the second "!". A name can therefore not contain the
            // delimiter.
            if (delimiter && i < text.size() && text[i] == delimiter) {
                const size_t close = text.find(delimiter, i + 1);
                if (close == std::string::npos) {
                    error = "the value of " + key + " has no closing " + std::string(1, delimiter);
                    return false;
                }
                value = text.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                // Without an opening delimiter the value ends at the next blank. This is also how
                // the first -SD gets its character, no delimiter being set yet.
                const size_t end = text.find_first_of(" \t", i);
                value = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
                i = end == std::string::npos ? text.size() : end;
            }
        }
        if (key == "-SD") {
            if (value.size() != 1) {
                error = "-SD needs one delimiter character";
                return false;
            }
            delimiter = value[0];
        } else if (key == "-IF") {
            c.input = value;
            haveInput = true;
        } else if (key == "-OF") {
            c.output = value;
            haveOutput = true;
        } else if (key == "-FO") {
            if (value != "0" && value != "1" && value != "2") {
                error = "-FO must be 0, 1 or 2";
                return false;
            }
            c.fieldOperation = value[0] - '0';
        } else if (key == "-OM" || key == "-EXIT") {
            // No audio is demultiplexed (-OM=0), and the indexer always
            // ends when it is done.
        } else {
            c.warnings.push_back("unknown option " + key + " ignored");
        }
    }
    // An option given with an empty value, as in `-IF=!!`, counts as missing.
    if (!haveInput || c.input.empty()) {
        error = "no input file (-IF)";
        return false;
    }
    if (!haveOutput || c.output.empty()) {
        error = "no output name (-OF)";
        return false;
    }
    // Reached only on success; after an error the caller's command is unchanged.
    command = c;
    return true;
}

std::string ProjectFilePath(const std::string& output) {
    const std::string ext = ".D2V";
    // The name must be longer than the extension: `film.d2v` is kept, `film` becomes `film.D2V`,
    // and a bare `.d2v` becomes `.d2v.D2V`.
    if (output.size() > ext.size() && SameTextNoCase(output.substr(output.size() - ext.size()), ext)) return output;
    return output + ext;
}

}  // namespace kivo::dgindex
