#pragma once
// Frame server: what the program asks of the script reader on Linux. The
// frame server is "installed" when the real ffmpeg it runs the scripts with
// is there, and it answers the start-up check of the plug-in files.
namespace kivo::framesrv {

// True when the scripts can be run: the real ffmpeg can be executed.
bool FrameServerUsable();

// Registers both answers with the system checks (AviSynthInstalled and the
// required-file list); the program does so before its start-up checks.
void RegisterFrameServer();

}  // namespace kivo::framesrv
