#pragma once
// Frame server: the plug-in and script files that the system's scripts load,
// and the functions each one provides. On Linux they are not files: the frame
// server provides their functions itself, so a loadplugin or Import line is
// accepted for these names in whatever folder they stand, and the start-up
// check of the plug-in folder asks this table instead of the disk.
#include <string>
#include <vector>

namespace kivo::framesrv {

struct PluginFile {
    std::string name;                    // as the system spells it
    bool script = false;                 // loaded with Import (".avsi"), not loadplugin
    std::vector<std::string> functions;  // provided once the file is loaded
};

// Every known file, plug-ins and scripts.
const std::vector<PluginFile>& PluginFiles();

// The known file of that file name (the name part of a Windows or Linux
// path), compared without regard to letter case; nullptr when unknown.
const PluginFile* FindPluginFile(const std::string& path);

// The file whose loading provides `function` (compared without regard to
// case); nullptr when no plug-in provides it (the language's own functions).
const PluginFile* PluginOfFunction(const std::string& function);

// The start-up check: true when the frame server provides every function of
// the file at `path` (a known file; a file whose functions no script calls
// counts as provided too).
bool ProvidesPluginFile(const std::string& path);

}  // namespace kivo::framesrv
