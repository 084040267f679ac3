#pragma once

#include <QColor>
#include <QPalette>

namespace pst {

// The desktop's fixed greys are the values of a light palette. Under a dark palette the
// palette's own colour of the same role stands in for them, so that text drawn in the
// palette's text colours stays readable.
bool IsDarkPalette(const QPalette& palette);
QColor PaletteGrey(const QPalette& palette, QPalette::ColorRole role, QRgb lightValue);

}  // namespace pst
