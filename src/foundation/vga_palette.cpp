/*
 * Holds the fixed 16-colour table and maps any colour to its closest entry by squared distance in
 * red, green and blue.
 */
#include "foundation/vga_palette.h"

#include <QColor>

namespace kivo {

const std::array<QRgb, VgaColourCount>& VgaPalette() {
    static const std::array<QRgb, VgaColourCount> palette = {
        qRgb(0x00, 0x00, 0x00), qRgb(0x80, 0x00, 0x00), qRgb(0x00, 0x80, 0x00), qRgb(0x80, 0x80, 0x00),
        qRgb(0x00, 0x00, 0x80), qRgb(0x80, 0x00, 0x80), qRgb(0x00, 0x80, 0x80), qRgb(0xC0, 0xC0, 0xC0),
        qRgb(0x80, 0x80, 0x80), qRgb(0xFF, 0x00, 0x00), qRgb(0x00, 0xFF, 0x00), qRgb(0xFF, 0xFF, 0x00),
        qRgb(0x00, 0x00, 0xFF), qRgb(0xFF, 0x00, 0xFF), qRgb(0x00, 0xFF, 0xFF), qRgb(0xFF, 0xFF, 0xFF),
    };
    return palette;
}

int NearestVgaIndex(QRgb colour) {
    int best = 0;
    // -1 means no entry has been measured yet, so entry 0 is always taken first. The strict
    // comparison below then keeps the earlier of two equals: orange FF8000 is 16129 from both
    // olive (3) and yellow (11) and gives 3.
    long bestDistance = -1;
    for (int i = 0; i < VgaColourCount; ++i) {
        const QRgb entry = VgaPalette()[static_cast<size_t>(i)];
        const long dr = qRed(colour) - qRed(entry);
        const long dg = qGreen(colour) - qGreen(entry);
        const long db = qBlue(colour) - qBlue(entry);
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace kivo
