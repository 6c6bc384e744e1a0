/*
 * Turns twips into pixels by the primary screen's logical DPI, or 96 with no screen, and dialog
 * units into pixels by a font's average character width.
 */
#include "twips.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace nvquery {

namespace {

constexpr double kTwipsPerInch = 1440.0;

QScreen* Screen() { return QGuiApplication::primaryScreen(); }

int Convert(int twips, double dpi) { return static_cast<int>(twips * dpi / kTwipsPerInch + 0.5); }

}  // namespace

int TwipsToPixelsX(int twips) { return Convert(twips, Screen() ? Screen()->logicalDotsPerInchX() : 96.0); }

int TwipsToPixelsY(int twips) { return Convert(twips, Screen() ? Screen()->logicalDotsPerInchY() : 96.0); }

QRect TwipsRect(int left, int top, int width, int height) {
  return {TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width), TwipsToPixelsY(height)};
}

void PlaceInTwips(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(TwipsRect(left, top, width, height));
}

int DialogUnitsToPixels(int dialogUnits, const QFont& font) {
  return (dialogUnits * QFontMetrics(font).averageCharWidth() + 2) / 4;
}

}  // namespace nvquery
