#pragma once
// KIVOsubs tests: a rendering job as the stage machine fills it for HQ
// selectable subtitles of PAL output.
#include <string>

#include "subtitles/subtitle_job.h"

namespace kivo::test {

inline TSubDef HqJob(const std::string& moviePath, const std::string& outputFolder) {
    TSubDef job;
    job.mode = 2;
    job.moviePath = moviePath;
    job.outputFolder = outputFolder;
    job.fps = 25;
    job.width = 720;
    job.height = 576;
    job.bottomMargin = 35;
    job.font = SubtitleFont{};
    job.antialias = false;
    job.outlineWidth = 3;
    job.charSpacing = 2;
    job.outlineColor = SubsOutlineColor(job.font.color);
    job.backColor = SubsBackColor(job.font.color);
    return job;
}

}  // namespace kivo::test
