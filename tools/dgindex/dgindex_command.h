#pragma once
// dgindex: the indexer's command line as the system gives it:
//   -SD=! -IF=!<movie>! -OF=!<output name>! -FO=0 -OM=0 -EXIT
// "-SD=" sets the character that encloses the file names. The names are not
// quoted, so the runner's splitting has folded any run of blanks in them;
// they are taken from the unsplit command line the runner passes in the
// environment (CommandLineVariable) whenever that text is this very command.
#include <string>
#include <vector>

namespace kivo::dgindex {

struct DgIndexCommand {
    std::string input;                  // the movie
    std::string output;                 // the project file's name, without ".D2V"
    int fieldOperation = 0;             // -FO
    std::vector<std::string> warnings;  // options that are ignored
};

// `argv` as main got it (argv[0] included); `unsplit` the environment's
// command line or nullptr. False with `error` set when the input or the
// output is missing.
bool ParseDgIndexCommand(const std::vector<std::string>& argv, const char* unsplit, DgIndexCommand& command,
                         std::string& error);

// The project file's path: the output name with ".D2V" (kept when it ends
// in it already, in any letter case).
std::string ProjectFilePath(const std::string& output);

}  // namespace kivo::dgindex
