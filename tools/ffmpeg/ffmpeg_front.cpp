/*
 * Rewrites an ffmpeg argument list, replacing a script input by the inputs, and if needed the
 * stream maps, of the script served for it. FrontArguments copies everything else in order and
 * keeps count of the inputs, because the script's graph must refer to its sources by their index
 * in the final call.
 */
#include "ffmpeg_front.h"

#include "platform/text_case.h"

#include <algorithm>

namespace kivo::ffmpeg_front {

bool IsScriptInput(const std::string& path) {
    // The length test keeps substr in range and refuses a bare ".avs".
    return path.size() > 4 && SameTextNoCase(path.substr(path.size() - 4), ".avs");
}

namespace {

bool AsksForStereo(const std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-ac" && args[i + 1] == "2") return true;
    return false;
}

// ffmpeg spreads one channel over two at 3 dB below its level; the
// encoders the audio stage was written for copied it to both sides, so a
// mono movie's sound, normalised or not, keeps its level on the disc.
void CopyMonoToBothSides(framesrv::ServedScript& s) {
    // The filter goes in before the final label, so `volume=2[a]` becomes
    // `volume=2,pan=stereo|c0=c0|c1=c0[a]` and the output can still be mapped as [a]. The size is
    // checked first because the unsigned subtraction would wrap on a shorter graph.
    const std::string label = "[a]";
    if (!s.audio || s.audio->channels != 1 || s.graph.size() < label.size() ||
        s.graph.compare(s.graph.size() - label.size(), label.size(), label) != 0)
        return;
    s.graph.insert(s.graph.size() - label.size(), ",pan=stereo|c0=c0|c1=c0");
    s.audio->channels = 2;
    s.audio->layout = "stereo";
}

}  // namespace

std::vector<std::string> FrontArguments(
    const std::vector<std::string>& args,
    const std::function<framesrv::ServedScript(const std::string& path, int firstInput)>& serve,
    std::vector<framesrv::ServedScript>& served) {
    const bool mapsItself = std::find(args.begin(), args.end(), "-map") != args.end();
    std::vector<std::string> out;
    int inputs = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-i" && i + 1 < args.size()) {
            if (!IsScriptInput(args[i + 1])) {
                out.insert(out.end(), {args[i], args[i + 1]});
                ++inputs;
                ++i;
                continue;
            }
            if (!served.empty()) throw framesrv::ScriptError("only one script can be an input");
            // After one ordinary input the script's sources begin at index 1; if it has two, the
            // count then stands at 3 for what follows.
            served.push_back(serve(args[i + 1], inputs));
            // This has to come before the arguments are built from the served script below.
            if (AsksForStereo(args)) CopyMonoToBothSides(served.back());
            const framesrv::ServedScript& s = served.back();
            const std::vector<std::string> in = s.InputArguments();
            out.insert(out.end(), in.begin(), in.end());
            if (!mapsItself) {
                const std::vector<std::string> map = s.MapArguments();
                out.insert(out.end(), map.begin(), map.end());
            }
            inputs += static_cast<int>(s.inputs.size());
            ++i;
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

}  // namespace kivo::ffmpeg_front
