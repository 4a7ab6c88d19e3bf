#pragma once
// The ffmpeg front: the system's ffmpeg program. Every call goes to the real
// ffmpeg unchanged, except that an input ending in ".avs" (any letter case)
// is the frame server's: the script's sources become the inputs and its
// lines one filter graph, whose outputs are mapped to the first output file
// unless the call maps streams itself. A mono script asked for two channels
// ("-ac 2") gives both the mono sound at its full level.
#include <functional>
#include <string>
#include <vector>

#include "framesrv/served_script.h"

namespace kivo::ffmpeg_front {

bool IsScriptInput(const std::string& path);

// The arguments for the real ffmpeg (after its name). `serve` serves a
// script whose inputs will begin at the given input index; the served
// scripts are kept in `served` (their temporary files live as long as they
// do). Throws the frame server's ScriptError.
std::vector<std::string> FrontArguments(
    const std::vector<std::string>& args,
    const std::function<framesrv::ServedScript(const std::string& path, int firstInput)>& serve,
    std::vector<framesrv::ServedScript>& served);

}  // namespace kivo::ffmpeg_front
