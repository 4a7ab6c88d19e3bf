/*
 * Supplies the parts around a served script: the ffmpeg arguments for its inputs, graph and
 * outputs, and the private temporary folder whose lifetime is that of its TempFolder object.
 */
#include "framesrv/served_script.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kivo::framesrv {

namespace {

// The base folder of the private folders: the temporary folder when its
// path stands in a filter graph as it is, else /tmp.
std::string TempBase() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    for (char c : base)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' || c == '.'))
            return "/tmp";
    // A failed lookup leaves an empty path, which the loop lets through, so it is caught here.
    return base.empty() || ec ? "/tmp" : base;
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = TempBase() + "/kivo-framesrv-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder in " + TempBase());
    path_ = pattern + "/";
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> InputFileArguments(const std::vector<ServedInput>& inputs) {
    std::vector<std::string> args;
    for (const ServedInput& input : inputs) {
        // ffmpeg applies input options to the next "-i", so they must precede their own file.
        args.insert(args.end(), input.options.begin(), input.options.end());
        args.push_back("-i");
        args.push_back(input.path);
    }
    return args;
}

std::vector<std::string> ServedScript::InputArguments() const {
    std::vector<std::string> args = InputFileArguments(inputs);
    args.push_back("-filter_complex");
    args.push_back(graph);
    return args;
}

std::vector<std::string> ServedScript::MapArguments() const {
    std::vector<std::string> args;
    if (video) args.insert(args.end(), {"-map", "[v]"});
    if (audio) args.insert(args.end(), {"-map", "[a]"});
    return args;
}

}  // namespace kivo::framesrv
