#pragma once
// KIVOaux: the 16-colour palette of subpictures and menu overlays.
// DVD subpictures and the menu's highlight and select overlays are 4-bit
// pictures; their colours come from the Windows 16-colour (VGA) palette, so
// that pure red, yellow and blue exist and a colour chosen by the user keeps
// its look after the reduction.
#include <array>
#include <cstdint>

#include <QRgb>

namespace kivo {

inline constexpr int VgaColourCount = 16;

// Black, maroon, green, olive, navy, purple, teal, silver, grey, red, lime,
// yellow, blue, fuchsia, aqua, white, all opaque.
const std::array<QRgb, VgaColourCount>& VgaPalette();

// The index of the palette entry nearest to `colour` (red, green and blue
// distance; alpha ignored); the lowest index on a tie.
int NearestVgaIndex(QRgb colour);

}  // namespace kivo
