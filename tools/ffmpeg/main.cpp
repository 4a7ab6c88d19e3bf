// ffmpeg: the front of the real ffmpeg. A call without a script input is
// the real ffmpeg's own (the front replaces itself with it); with one, the
// real ffmpeg runs the script's graph as a child and its console output is
// ffmpeg's own, so the run reads its progress and errors as usual.
#include "ffmpeg_front.h"
#include "framesrv/ffmpeg_runner.h"
#include "platform/child_process.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace kivo;

namespace {

bool IsThisProgram(const std::string& path) {
    std::error_code ec;
    return std::filesystem::equivalent(path, "/proc/self/exe", ec);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string real = framesrv::RealFfmpegPath();
    if (IsThisProgram(real)) {
        std::fprintf(stderr, "ffmpeg front: error: %s is this program itself, not the real ffmpeg\n", real.c_str());
        return 1;
    }
    bool script = false;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-i" && ffmpeg_front::IsScriptInput(args[i + 1])) script = true;
    if (!script) {
        std::vector<char*> av;
        av.push_back(const_cast<char*>(real.c_str()));
        for (int i = 1; i < argc; ++i) av.push_back(argv[i]);
        av.push_back(nullptr);
        ::execv(real.c_str(), av.data());
        std::fprintf(stderr, "ffmpeg front: error: cannot run %s: %s\n", real.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<framesrv::ServedScript> served;
    std::vector<std::string> realArgs;
    try {
        realArgs = ffmpeg_front::FrontArguments(
            args, [](const std::string& path, int firstInput) { return framesrv::ServeScript(path, firstInput); },
            served);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ffmpeg front: error: %s\n", e.what());
        return 1;
    }
    SpawnOptions options;
    options.program = real;
    options.argv = {real};
    options.argv.insert(options.argv.end(), realArgs.begin(), realArgs.end());
    options.stdinFd = 0;
    try {
        ChildProcess child = ChildProcess::Spawn(options);
        child.WaitForEnd(-1);
        return child.Release();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ffmpeg front: error: cannot run %s: %s\n", real.c_str(), e.what());
        return 1;
    }
}
