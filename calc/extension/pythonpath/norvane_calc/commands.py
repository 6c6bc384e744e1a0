"""The commands of the Norvane menu in Calc. They do what the add-in's
commands do in the sheet window, through the add-in's core: choose a saved
query, answer its parameters, run it into the active sheet at the selection;
send the selected range into a host file member; edit the conversion
options; start the composer; open help; show About."""
import os
import subprocess
import traceback

from norvane_calc import bridge, office
from norvane_calc import resources as r
from norvane_calc.dialogs import Dialog

# Rows written with one setDataArray call: the office stays responsive
# between blocks (drawing, the Esc key), and a block is small enough that
# nothing waits long for it.
BLOCK_ROWS = 1000

_busy = False


def run(ctx, command):
    global _busy
    if _busy:  # a command is running; the menu stays usable meanwhile
        return
    _busy = True
    ui = office.Ui(ctx)
    try:
        COMMANDS.get(command, lambda ui: None)(ui)
    except OSError as error:  # the add-in's libraries are not where the office looks
        ui.message("%s\n\n%s" % (r.text(r.ENGINE_NOT_LOADABLE), error), office.MB_ICONERROR)
    except Exception:
        ui.message(traceback.format_exc(), office.MB_ICONERROR)
    finally:
        ui.stop_watching_escape()
        ui.restore_status()
        _busy = False


# --- Run Query ------------------------------------------------------------------


def _select_query(ui):
    """SelectDlg: the query files of the query folder by description,
    folders to move about in. The chosen path, or None."""
    dialog = Dialog(ui, "SelectDlg")
    state = {"folder": bridge.setting("QdxPath") or os.getcwd(), "files": [], "chosen": None}

    def fill():
        folder = state["folder"]
        try:
            entries = sorted(os.scandir(folder), key=lambda e: e.name)
        except OSError:
            entries = []
        folders = [".."] + [e.name for e in entries if e.is_dir() and not e.name.startswith(".")]
        dialog.set_items(1005, folders)
        dialog.set_text(1004, folder)
        state["files"] = [e.name for e in entries if e.is_file() and e.name.lower().endswith(".qdx")]
        dialog.set_items(1008, state["files"])
        descriptions = []
        for name in state["files"]:
            path = os.path.join(folder, name)
            descriptions.append(bridge.query_description(path) or path)
        dialog.set_items(1006, descriptions)

    def open_folder():
        index = dialog.selected(1005)
        if index < 0:
            return
        entry = dialog.items(1005)[index]
        state["folder"] = os.path.normpath(os.path.join(state["folder"], entry))
        fill()

    def take():
        index = dialog.selected(1006)
        if 0 <= index < len(state["files"]):
            state["chosen"] = os.path.join(state["folder"], state["files"][index])
            dialog.end(1)

    dialog.on_double[1005] = open_folder
    dialog.on_double[1006] = take
    dialog.on_click[1] = take
    fill()
    return state["chosen"] if dialog.run() == 1 else None


def _ask_parameters(ui, names):
    """PARAMTWODLG: six rows of names and values, a scroll bar for more.
    The values in parameter order, or None after Cancel."""
    dialog = Dialog(ui, "PARAMTWODLG")
    values = [""] * len(names)
    state = {"top": 0, "showing": False}
    shown = min(len(names), 6)

    def show_rows():
        state["showing"] = True
        for row in range(shown):
            dialog.set_text(1002 + row, names[state["top"] + row][:50])
            dialog.set_text(1008 + row, values[state["top"] + row])
        state["showing"] = False

    def changed(row):
        if not state["showing"]:
            values[state["top"] + row] = dialog.text(1008 + row)

    def scrolled():
        state["top"] = max(0, min(dialog.scroll(1050), len(names) - 6))
        show_rows()

    for row in range(6):
        dialog.limit(1008 + row, 99)
        dialog.on_change[1008 + row] = lambda row=row: changed(row)
        if row >= len(names):
            dialog.show(1002 + row, False)
            dialog.show(1008 + row, False)
    if len(names) > 6:
        dialog.set_scroll(1050, 0, len(names) - 6)
    else:
        dialog.show(1050, False)
    dialog.on_scroll[1050] = scrolled
    show_rows()
    return values if dialog.run() == 1 else None


def run_query(ui):
    sheet = ui.active_sheet()
    if sheet is None:
        ui.alert(r.text(r.NO_ACTIVE_SHEET), 1)
        return
    path = _select_query(ui)
    if path is None:
        return
    names = bridge.query_parameters(path)
    selection = ui.selection()
    if names is None or selection is None:
        return
    values = []
    if names:
        values = _ask_parameters(ui, names)
        if values is None:
            return
    ui.status(r.text(r.WORKING))
    first_row, last_row, first_column, _ = selection
    # A selection of several rows ends the run at its last row; else the
    # rows go down to the sheet's end and those past it are counted.
    selection_ends = last_row != first_row
    area = (first_row, last_row if selection_ends else office.LAST_ROW, first_column,
            office.LAST_COLUMN - first_column + 1, selection_ends)
    progress = _Progress(ui, area[3])
    outcome = bridge.run_query(ui.ctx, sheet, path, list(zip(names, values)), area, BLOCK_ROWS, progress.columns,
                               progress.block, lambda kind, text: ui.message(text))
    if outcome["Result"] in (bridge.OK, bridge.STOPPED) and outcome["Options"] & 0x20 and outcome["Width"]:
        _fit_columns(sheet, first_column, outcome["Width"])
    if outcome["RowsLeftOut"]:
        ui.alert(r.formatted(r.ROWS_LEFT_OUT, outcome["RowsLeftOut"]), 0)
    if outcome["TextsCut"]:
        ui.alert(r.formatted(r.TEXTS_CUT, outcome["TextsCut"]), 0)


class _Progress:
    """What the person sees of a run while the row writer places its rows:
    a notice when the query has more columns than the sheet has room for,
    the rows placed so far in the status bar, and the question whether to
    stop after Esc."""

    def __init__(self, ui, room):
        self.ui, self.room = ui, room

    def columns(self, headers, options):
        if len(headers) > self.room:
            self.ui.alert(r.text(r.TOO_MANY_COLUMNS), 0)
        self.ui.watch_escape()
        return False

    def block(self, rows):
        self.ui.status(r.formatted(r.PROGRESS_ROW, rows))
        return self.ui.escape_pressed() and self.ui.alert(r.text(r.STOP_ASK), 1)


def _fit_columns(sheet, first_column, count):
    columns = sheet.getColumns()
    for c in range(first_column, first_column + count):
        columns.getByIndex(c).OptimalWidth = True


# --- Send Range to Host --------------------------------------------------------

# The target keeps what was typed between commands but is not shown again,
# as in the sheet window.
_target = {"values": ["", "", "", "", ""], "create": False}


def _ask_target(ui):
    dialog = Dialog(ui, "ExportDlg")
    ids = (1009, 1010, 1011, 1012, 1014)
    for id, limit in zip(ids, (8, 10, 10, 10, 50)):
        dialog.limit(id, limit)

    def ok():
        _target["values"] = [dialog.text(id) for id in ids]
        _target["create"] = dialog.checked(1015)
        dialog.end(1)

    dialog.on_click[1] = ok
    return dialog.run() == 1


def send_range(ui):
    sheet = ui.active_sheet()
    selection = ui.selection() if sheet is not None else None
    if selection is None:
        ui.alert(r.text(r.NO_ACTIVE_SHEET), 1)
        return
    first_row, last_row, first_column, last_column = selection
    if last_row - first_row < 1:
        ui.alert(r.text(r.EXPORT_NEEDS_TWO_ROWS), 1)
        return
    if not _ask_target(ui):
        return
    ui.status(r.text(r.WORKING))
    cells = sheet.getCellRangeByPosition(first_column, first_row, last_column, last_row).getDataArray()
    names = cells[0]
    if not all(isinstance(name, str) for name in names):
        ui.message(r.text(r.BAD_HEADER_CELL), 0, "Error")
        return
    ui.watch_escape()

    def progress(sent):
        ui.status(r.formatted(r.PROGRESS_ROW, sent + 2))
        return sent % BLOCK_ROWS == 0 and sent > 0 and ui.escape_pressed() and ui.alert(r.text(r.STOP_ASK), 1)

    bridge.send_rows(_target["values"], _target["create"], list(names), cells[1:], first_row + 2,
                     lambda kind, text: ui.message(text), progress)


# --- Conversion options ----------------------------------------------------------

# Radio groups: (first id, last id, id of index 0); the time separator has a
# hole at 1025.
_GROUPS = ((1017, 1023, 1017), (1024, 1030, 1025), (1032, 1041, 1032), (1043, 1049, 1043))


def _button(group, index):
    first, _, base = group
    return first if index == 0 and base != first else base + index


def options(ui):
    if ui.frame is None:
        return
    dialog = Dialog(ui, "OptionsDlg")
    values = bridge.load_options()
    dialog.set_checked(1015, values[0] != 0)
    for g, group in enumerate(_GROUPS):
        for id in range(group[0], group[1] + 1):
            if dialog.has(id):
                dialog.set_checked(id, id == _button(group, values[g + 1]))

    def ok():
        chosen = list(values)
        chosen[0] = 1 if dialog.checked(1015) else 0
        for g, (first, last, base) in enumerate(_GROUPS):
            for id in range(first, last + 1):
                if dialog.has(id) and dialog.checked(id):
                    chosen[g + 1] = 0 if id in (1024, 1025) else id - base
                    break
        bridge.save_options(chosen)
        dialog.end(1)

    dialog.on_click[1] = ok
    dialog.run()


# --- Compose, Help, About -------------------------------------------------------


def _program_in(folder, name):
    try:
        for entry in os.scandir(folder):
            if entry.name.lower() == name.lower() and entry.is_file():
                return entry.path
    except OSError:
        pass
    return None


def compose(ui):
    folder = bridge.setting("AppPath")
    program = _program_in(folder, "nvquery") if folder else None
    try:
        if program is None:
            raise OSError
        subprocess.Popen([program], start_new_session=True, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        ui.alert(r.text(r.COMPOSER_NOT_STARTABLE), 1)


def help(ui):
    folder = bridge.setting("HelpPath")
    if not folder:
        return
    topic = os.path.join(folder, "NVQUERY.HLP", "1.html")
    if not os.path.exists(topic):
        topic = os.path.join(folder, "NVQUERY.HLP", "contents.html")
    shell = ui.ctx.ServiceManager.createInstanceWithContext("com.sun.star.system.SystemShellExecute", ui.ctx)
    shell.execute("file://" + topic, "", 0)


def about(ui):
    Dialog(ui, "AboutDlg").run()


COMMANDS = {
    "RunQuery": run_query,
    "SendRange": send_range,
    "Options": options,
    "Compose": compose,
    "Help": help,
    "About": about,
}
