/*
 * Keeps the one window the program talks to, with a built-in stand-by so that Window() has a
 * target before any is set.
 */
#include "foundation/window_bridge.h"

#include "platform/text_case.h"

namespace kivo {

namespace {
WindowBridge silentWindow;
WindowBridge* current = &silentWindow;
}  // namespace

WindowBridge& Window() { return *current; }

// The pointer is not owned: pass nullptr before destroying the window.
void SetWindow(WindowBridge* window) { current = window ? window : &silentWindow; }

std::string FileFilter(const std::string& description, const std::vector<std::string>& extensions) {
    std::string lower, upper;
    for (const std::string& ext : extensions) {
        lower += (lower.empty() ? "*." : " *.") + ext;
        // "Movies" with avi and mpg gives "Movies (*.avi *.mpg *.AVI *.MPG)".
        upper += " *." + UpperCase(ext);
    }
    return description + " (" + lower + upper + ")";
}

}  // namespace kivo
