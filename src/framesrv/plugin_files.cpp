#include "framesrv/plugin_files.h"

#include "platform/text_case.h"

namespace kivo::framesrv {

namespace {

// Scripts written or edited on Windows name the plug-ins with backslashes;
// either separator ends the folder part.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const std::vector<PluginFile>& PluginFiles() {
    // The scan script's TFM and IsCombedTIVTC are served by the scan reader
    // (scan_clip.h); the two jdl scripts are checked at start-up although no
    // script calls their functions.
    static const std::vector<PluginFile> files = {
        {"decomb521.dll", false, {"Telecide", "Decimate"}},
        {"undot.dll", false, {"UnDot"}},
        {"Convolution3DYV12.dll", false, {"Convolution3D"}},
        {"avsmon25a.dll", false, {"MonitorFilter"}},
        {"vsfilter.dll", false, {"TextSub"}},
        {"nicaudio.dll", false, {"NicAC3Source", "NicMPASource"}},
        {"tivtc.dll", false, {"TFM", "IsCombedTIVTC"}},
        {"dgdecode.dll", false, {"MPEG2Source"}},
        {"resize.avsi", true, {"DivxResize", "DivxBorders"}},
        {"jdl-interlace.avsi", true, {}},
        {"jdl-util.avsi", true, {}},
    };
    return files;
}

const PluginFile* FindPluginFile(const std::string& path) {
    const std::string name = FileNameOf(path);
    for (const PluginFile& file : PluginFiles())
        if (SameTextNoCase(file.name, name)) return &file;
    return nullptr;
}

const PluginFile* PluginOfFunction(const std::string& function) {
    for (const PluginFile& file : PluginFiles())
        for (const std::string& f : file.functions)
            if (SameTextNoCase(f, function)) return &file;
    return nullptr;
}

bool ProvidesPluginFile(const std::string& path) { return FindPluginFile(path) != nullptr; }

}  // namespace kivo::framesrv
