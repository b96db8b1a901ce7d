#pragma once

// Dialog units: a quarter of the average character width and an eighth of
// the character height of the dialog's font.

#include <QFont>
#include <QRect>
#include <QSize>

// Horizontal and vertical dialog base units of a font, in pixels.
QSize DialogBaseUnits(const QFont& font);
// A rectangle in dialog units, in pixels.
QRect DialogUnitsToPixels(const QSize& baseUnits, int x, int y, int cx, int cy);
