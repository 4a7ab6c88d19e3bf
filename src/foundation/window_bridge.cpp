#include "foundation/window_bridge.h"

namespace kivo {

namespace {
WindowBridge silentWindow;
WindowBridge* current = &silentWindow;
}  // namespace

WindowBridge& Window() { return *current; }

void SetWindow(WindowBridge* window) { current = window ? window : &silentWindow; }

}  // namespace kivo
