/*
 * Calls a palette dark when its window background is less light than its window text; equal
 * lightness counts as light.
 */
#include "ui/PaletteColours.h"

namespace pst {

bool IsDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QColor PaletteGrey(const QPalette& palette, QPalette::ColorRole role, QRgb lightValue) {
    return IsDarkPalette(palette) ? palette.color(role) : QColor::fromRgb(lightValue);
}

}  // namespace pst
