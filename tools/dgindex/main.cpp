// dgindex: the MPEG indexer. Lists the groups of pictures of an MPEG movie in
// a project file (".D2V") that the scripts' mpeg2source reads, printing its
// progress on the console.
#include "dgindex_command.h"
#include "framesrv/d2v_project.h"
#include "platform/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace kivo;

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    dgindex::DgIndexCommand command;
    std::string error;
    if (!dgindex::ParseDgIndexCommand(args, std::getenv(CommandLineVariable), command, error)) {
        std::fprintf(stderr, "dgindex: error: %s\n", error.c_str());
        return 2;
    }
    for (const std::string& w : command.warnings) std::printf("dgindex: %s\n", w.c_str());
    std::error_code ec;
    const std::string input = std::filesystem::absolute(command.input, ec).string();
    const std::string project = dgindex::ProjectFilePath(command.output);
    std::printf("dgindex: indexing %s\n", input.c_str());
    std::fflush(stdout);
    // An older project file is emptied first, so that a stopped indexer never
    // leaves one that passes for a finished index of this movie.
    if (!std::ofstream(project, std::ios::binary | std::ios::trunc)) {
        std::fprintf(stderr, "dgindex: error: cannot write %s\n", project.c_str());
        return 1;
    }
    framesrv::D2vProject index;
    const bool ok = framesrv::IndexMpegFile(
        input, command.fieldOperation, index,
        [](int percent) {
            std::printf("\rdgindex: %3d%%", percent);
            std::fflush(stdout);
        },
        error);
    std::printf("\n");
    if (!ok) {
        std::fprintf(stderr, "dgindex: error: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(project, std::ios::binary | std::ios::trunc);
    out << framesrv::D2vText(index);
    out.close();
    if (!out) {
        std::fprintf(stderr, "dgindex: error: cannot write %s\n", project.c_str());
        return 1;
    }
    std::printf("dgindex: %llu pictures, %llu repeated fields: FINISHED\n",
                static_cast<unsigned long long>(index.pictures), static_cast<unsigned long long>(index.repeatedFields));
    return 0;
}
