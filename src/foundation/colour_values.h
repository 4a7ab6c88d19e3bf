#pragma once
// KIVOaux: the system's colours (red in the low byte, then green, then blue,
// as the settings file and the records keep them) at the Qt edge.
#include <cstdint>

#include <QColor>

namespace kivo {

inline QColor ToQColor(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

inline std::uint32_t ToColour(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}

}  // namespace kivo
