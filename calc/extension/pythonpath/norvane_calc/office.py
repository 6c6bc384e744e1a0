"""What a command needs of the office: the Calc window it was chosen in, its
active sheet and selection, message boxes, the status bar and the Esc key."""
import unohelper
from com.sun.star.awt import XKeyHandler
from com.sun.star.awt.Key import ESCAPE
from com.sun.star.awt.MessageBoxButtons import BUTTONS_OK, BUTTONS_OK_CANCEL
from com.sun.star.awt.MessageBoxType import ERRORBOX, INFOBOX, QUERYBOX, WARNINGBOX

from norvane_calc import dialogs

CAPTION = "Norvane"

# Message box styles and answers of the add-in (the Windows values).
MB_OKCANCEL = 0x1
MB_ICONERROR = 0x10
MB_ICONQUESTION = 0x20
MB_ICONWARNING = 0x30
IDOK = 1
IDCANCEL = 2

# A sheet area the add-in writes: rows 0-16383, columns 0-255.
LAST_ROW = 16383
LAST_COLUMN = 255


class _EscapeWatch(unohelper.Base, XKeyHandler):
    def __init__(self):
        self.pressed = False

    def keyPressed(self, event):
        if event.KeyCode == ESCAPE:
            self.pressed = True
            return True
        return False

    def keyReleased(self, event):
        return event.KeyCode == ESCAPE

    def disposing(self, event):
        pass


class Ui:
    def __init__(self, ctx):
        self.ctx = ctx
        smgr = ctx.ServiceManager
        self.toolkit = smgr.createInstanceWithContext("com.sun.star.awt.Toolkit", ctx)
        desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        self.frame = desktop.getCurrentFrame()
        self.controller = self.frame.getController() if self.frame else None
        self.document = self.controller.getModel() if self.controller else None
        self.script = dialogs.Script()
        self._status = None
        self._escape = None

    def parent_peer(self):
        return self.frame.getContainerWindow() if self.frame else None

    # --- sheet ---------------------------------------------------------------

    def active_sheet(self):
        if self.document is None or not self.document.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
            return None
        return self.controller.getActiveSheet()

    def selection(self):
        """(first row, last row, first column, last column) of the selection,
        or None when the selection is not cells."""
        chosen = self.controller.getSelection()
        if chosen.supportsService("com.sun.star.sheet.SheetCellRanges"):
            addresses = chosen.getRangeAddresses()
            if not addresses:
                return None
            a = addresses[0]
        elif chosen.supportsService("com.sun.star.sheet.SheetCellRange"):
            a = chosen.getRangeAddress()
        else:
            return None
        return a.StartRow, a.EndRow, a.StartColumn, a.EndColumn

    # --- messages --------------------------------------------------------------

    def message(self, text, style=0, caption=CAPTION):
        """A message box of the office; returns IDOK or IDCANCEL."""
        if self.script.active:
            self.script.note("message %s: %s" % (caption, text))
            return IDOK
        buttons = BUTTONS_OK_CANCEL if style & 0xF == MB_OKCANCEL else BUTTONS_OK
        icon = style & 0xF0
        kind = {MB_ICONERROR: ERRORBOX, MB_ICONQUESTION: QUERYBOX, MB_ICONWARNING: WARNINGBOX}.get(icon, INFOBOX)
        if buttons == BUTTONS_OK_CANCEL and icon == 0:
            kind = QUERYBOX
        box = self.toolkit.createMessageBox(self.parent_peer(), kind, buttons, caption, text)
        answer = box.execute()
        box.dispose()
        return IDOK if answer == 1 else IDCANCEL

    def alert(self, text, type_number):
        """The add-in's alert: type 1 asks OK or Cancel, 0 is a notice."""
        return self.message(text, MB_OKCANCEL if type_number == 1 else 0) == IDOK

    # --- status bar and Esc ----------------------------------------------------

    def status(self, text):
        if self._status is None and self.frame is not None:
            self._status = self.frame.createStatusIndicator()
            self._status.start(text, 0)
        if self._status is not None:
            self._status.setText(text)

    def restore_status(self):
        if self._status is not None:
            self._status.end()
            self._status = None

    def watch_escape(self):
        self._escape = _EscapeWatch()
        self.toolkit.addKeyHandler(self._escape)

    def stop_watching_escape(self):
        if self._escape is not None:
            self.toolkit.removeKeyHandler(self._escape)
            self._escape = None

    def escape_pressed(self):
        """Lets the office handle what waited during a block (drawing, keys);
        true when Esc was pressed since the last question."""
        # Events already waiting only; waiting for the office to be idle
        # would cost more than writing the block.
        self.toolkit.reschedule()
        if self._escape is not None and self._escape.pressed:
            self._escape.pressed = False
            return True
        return False
