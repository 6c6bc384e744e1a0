// Places and sizes of the composer's window are designed in twips (1440 to
// the inch) and its list tab stops in dialog units. Both become pixels here,
// and only here: by the screen's logical DPI and by the average character
// width of the list's font, so the window keeps its proportions on any
// screen.
#pragma once

#include <QRect>

class QFont;
class QWidget;

namespace nvquery {

int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
QRect TwipsRect(int left, int top, int width, int height);
// Moves and sizes a widget in its parent by twips.
void PlaceInTwips(QWidget* widget, int left, int top, int width, int height);

// A horizontal dialog unit is a quarter of the font's average character width.
int DialogUnitsToPixels(int dialogUnits, const QFont& font);

}  // namespace nvquery
