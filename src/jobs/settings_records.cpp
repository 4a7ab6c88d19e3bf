/*
 * Builds the start-up values of the settings records. SetStartupDefaults assigns them into the
 * shared instances in place, so references already held to those instances stay valid.
 */
#include "jobs/settings_records.h"

#include "platform/paths.h"

namespace kivo {

// These values must agree with the defaults in RunOptions: 704 by 576 is item 1 of PalResolutions,
// matching resolution = 1, and the encoder, passes, wide output and noise reduction match too.
videoRec DefaultVideoRec() {
    videoRec v;
    v.palOutput = true;
    v.videoKbps = 0;
    v.maxKbps = 8000;
    v.minKbps = 0;
    v.resizeMethod = 0;
    v.outWidth = 704;
    v.outHeight = 576;
    v.wideOutput = true;
    v.forceWide = false;
    v.noiseReduction = true;
    v.passes = 2;
    v.encoder = encQUENC;
    v.moviePath = HomeFolder();
    v.monitor = false;
    return v;
}

pathsRec DefaultPathsRec() {
    pathsRec p;
    // baseFolder and pluginFolder stay empty until the paths dialog opens.
    p.outputFolder = HomeFolder();
    const std::string prog = ProgramFolder();
    p.dgIndexExe = prog + "dgindex" + ProgramSuffix;
    p.videoEncoderExe = prog + "quenc" + ProgramSuffix;
    p.ffmpegExe = prog + "ffmpeg" + ProgramSuffix;
    p.dvdAuthorExe = std::string("/usr/bin/dvdauthor") + ProgramSuffix;
    return p;
}

void SetStartupDefaults() {
    VideoSettings() = DefaultVideoRec();
    PathSettings() = DefaultPathsRec();
    Options() = RunOptions{};
    Hidden() = HiddenSettings{};
}

}  // namespace kivo
