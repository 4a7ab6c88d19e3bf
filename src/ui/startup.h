#pragma once
// KIVOUnit1 (TForm1): what the start-up and the about box compute without
// the window: the scaling of the main window for the screen's dots per inch,
// the about box's text, and how long the end waits for field analyses. The
// sequences themselves are TForm1::FormShow and TForm1::FormClose (startup.cpp).
#include <array>
#include <string>

namespace kivo {

// The sizes of the main window that its scaling changes, in pixels.
struct MainFormMetrics {
    int maxHeight = 0;
    int height = 0;
    int maxWidth = 0;
    int width = 0;
    std::array<int, 9> columnWidths{};
};

// The window is designed at 96 dots per inch: at any other `dpi` each value
// becomes Trunc(value x dpi / 96); the minimum sizes are not scaled.
MainFormMetrics ScaleMainFormDpi(const MainFormMetrics& metrics, int dpi);

// The plug-in files of the scripts, in the program folder's "avisynth
// plugins" folder (answered by the frame server on Linux), in the order the
// start-up checks them.
inline constexpr std::array<const char*, 10> PluginFiles = {
    "avsmon25a.dll", "Convolution3DYV12.dll", "Decomb521.dll", "jdl-interlace.avsi", "jdl-util.avsi", "resize.avsi",
    "TIVTC.dll",     "vsfilter.dll",          "UnDot.dll",     "nicaudio.dll"};

// How long the program's end, a failed start-up and a batch load wait for
// field analyses to see their abort flag; a frame request in progress is
// short, so this is rarely reached.
inline constexpr int AnalyzerStopMs = 10000;

// "KIVO", a blank and the version, then the thanks to the makers of the tools.
std::string AboutText(const std::string& version);

}  // namespace kivo
