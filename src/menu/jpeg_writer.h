#pragma once
// kivoMenu: the JPEG writer of the menu background.
#include <string>

class QImage;

namespace kivo {

// A baseline JPEG with three colour components, quality 90 and the
// floating-point DCT; the library's other defaults. Throws std::runtime_error
// ("Unable to write to " + path) when the file cannot be written.
void SaveImageAsJPEG(const QImage& image, const std::string& path);

}  // namespace kivo
