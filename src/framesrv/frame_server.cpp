/*
 * Answers the system checks by testing for an executable ffmpeg and passing on the plug-in file
 * lookup; registering replaces neither check's logic here, only supplies callbacks.
 */
#include "framesrv/frame_server.h"

#include "foundation/required_files.h"
#include "foundation/system_helpers.h"
#include "framesrv/ffmpeg_runner.h"
#include "framesrv/plugin_files.h"

#include <unistd.h>

namespace kivo::framesrv {

bool FrameServerUsable() { return ::access(RealFfmpegPath().c_str(), X_OK) == 0; }

void RegisterFrameServer() {
    SetAviSynthCheck(FrameServerUsable);
    SetProvidedFileCheck(ProvidesPluginFile);
}

}  // namespace kivo::framesrv
