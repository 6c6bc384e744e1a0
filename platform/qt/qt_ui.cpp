#include "platform/qt_ui.h"

namespace platform {

void InstallQtUi() {}
HWND RegisterWidgetWindow(QWidget*, std::string_view, WNDPROC) { return nullptr; }
QWidget* WidgetOfWindow(HWND) { return nullptr; }
QSize DialogBaseUnits(const QFont&) { return QSize(6, 13); }
QRect DialogUnitsToPixels(const DialogRect& rect, QSize base) {
  return QRect(rect.x * base.width() / 4, rect.y * base.height() / 8, rect.cx * base.width() / 4,
               rect.cy * base.height() / 8);
}
QWidget* HelpWindow() { return nullptr; }

}  // namespace platform
