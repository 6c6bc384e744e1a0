// The Qt half of the platform (library nvplatform_qt; libnvplatform.so
// itself never loads Qt). A GUI program, or a Qt test, calls InstallQtUi()
// once after creating its QApplication, on the GUI thread:
//
//   - message boxes become QMessageBox with the caption, icon and buttons
//     asked for; beeps QApplication::beep(); WinHelp opens the help window
//     (a QTextBrowser over the help file's topics, see platform/README.md);
//   - dialogs (DialogBoxParam, also from modules such as the query
//     interface library) get the Qt renderer: real widgets laid out from
//     dialog units with the template font's metrics, modal over the owner;
//     unless NORVANE_DIALOGS=headless or NORVANE_DIALOG_SCRIPT is set;
//   - requests from other processes for this process's windows (show,
//     bring forward, focus) run on the GUI thread;
//   - the platform's message pumps let Qt process its events.
#pragma once

#include <cstdint>
#include <string_view>

#include <QFont>
#include <QRect>
#include <QSize>

#include "platform/messages.h"
#include "platform/resource.h"
#include "platform/window.h"

class QWidget;

namespace platform {

void InstallQtUi();

// Registers a top-level widget as a window of the registry with that class
// and procedure (title: the widget's window title, kept in step). The
// window follows the widget: ShowWindow, SetForegroundWindow and SetFocus
// (also from other processes) show, raise and focus it; WM_SETCURSOR is
// sent to the procedure when the pointer enters the widget and the cursor
// then current is shown; the window is destroyed with the widget.
HWND RegisterWidgetWindow(QWidget* widget, std::string_view className, WNDPROC procedure);

// The widget of a window of this process (a registered widget or a
// running Qt dialog), for parenting; null for others.
QWidget* WidgetOfWindow(HWND window);

// Dialog base units of a font: the average character width (of the 52
// letters, rounded, as Windows measures it) and the character height.
// One horizontal dialog unit is width/4 pixels, one vertical height/8.
QSize DialogBaseUnits(const QFont& font);
// A template rectangle in pixels for those base units.
QRect DialogUnitsToPixels(const DialogRect& rect, QSize baseUnits);

// The help window, when WinHelp has opened one (tests look at it).
QWidget* HelpWindow();

}  // namespace platform
