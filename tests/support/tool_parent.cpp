// In place of the program for the tests of what becomes of a running tool
// when the program is killed: starts one command line through the process
// runner, as a run starts a tool, and waits to be killed.
//   tool_parent <program folder> <command line>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "foundation/process_runner.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tool_parent <program folder> <command line>\n");
        return 2;
    }
    kivo::SetProgramFolderForTesting(std::string(argv[1]) + "/");
    kivo::TExecute runner;
    try {
        runner.Run("", argv[2], false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tool_parent: %s\n", e.what());
        return 1;
    }
    for (;;) ::pause();
}
