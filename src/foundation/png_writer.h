#pragma once
// KIVOaux: the PNG writer of rendered pictures (subpictures, menu overlays).
#include <string>

class QImage;

namespace kivo {

// Writes the picture as a non-interlaced PNG, replacing an existing file. An
// indexed picture keeps its palette (1 bit for up to 2 colours, 4 bits for up
// to 16, else 8 bits), with a transparency chunk when a palette colour is not
// opaque; any other picture becomes 8-bit RGB. Throws std::runtime_error
// ("Unable to write to " + path) when the file cannot be written.
void SaveImageAsPNG(const QImage& image, const std::string& path);

}  // namespace kivo
