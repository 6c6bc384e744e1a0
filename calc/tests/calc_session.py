"""One real LibreOffice for a test program: soffice on a pipe with its own
profile under a temporary data root (a path with a blank and a dot in it),
the Norvane extension added to that profile, and the host stand-in with the
sample database reached as system NORVHOST over the socket link.

Started once per test program (setUpModule); every test opens its own
document. Dialogs of the extension are answered from the script file
(NORVANE_DIALOG_SCRIPT) that a test writes before it dispatches a command,
and what they and the message boxes showed is read from the transcript."""
import os
import shutil
import signal
import subprocess
import tempfile

import office
import uno
from com.sun.star.beans import PropertyValue

BIN = os.environ.get("NORVANE_BIN_PATH", "")
LIB = os.environ.get("NORVANE_LIB_PATH", "")
SOURCE = os.environ.get("NORVANE_SOURCE_DIR", "")
OXT = os.path.join(os.path.dirname(LIB), "calc", "norvane.oxt")
SERVICE = "service:org.norvane.calc.Commands?"


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class Host:
    """build/bin/hostemu with the sample database on free loopback ports."""

    def __init__(self, folder):
        self.process = subprocess.Popen(
            [os.path.join(BIN, "hostemu"), "--data", folder, "--sample", "--db-port", "0", "--appc-port", "0"],
            stdout=subprocess.PIPE, text=True)
        self.database = None
        while self.database is None:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the host stand-in ended before it listened")
            if line.startswith("database-server "):
                self.database = line.split()[1]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Session:
    """display: an X display for a visible office (else headless). home: a
    data root that is already set up, with its host running (else a new
    one with its own host stand-in)."""

    def __init__(self, display=None, home=None):
        self.root = tempfile.mkdtemp(prefix="norvane calc ")
        self.script = os.path.join(self.root, "dialogs.txt")
        self.transcript = os.path.join(self.root, "transcript.txt")
        self.host = None
        self.process = None
        try:
            if home is None:
                self.home = os.path.join(self.root, "data root")
                self.queries = os.path.join(self.home, "queries")
                os.makedirs(self.queries)
                self.host = Host(os.path.join(self.root, "host"))
                self._write_settings()
            else:
                self.home = home
            self.env = self._environment(display)
            office.add_extension(os.path.join(self.root, "profile"), OXT, dict(os.environ))
            self._start()
        except BaseException:
            self.stop()  # nothing started may outlive a failed start
            raise

    # --- set-up -----------------------------------------------------------

    def _write_settings(self):
        with open(os.path.join(self.home, "router.ini"), "w") as f:
            f.write("[Router]\nDefaultSystem=NORVHOST\n[NORVHOST]\nAddress=%s\nLinkType=15\n" % self.host.database)
        with open(os.path.join(self.home, "NVD.INI"), "w") as f:
            f.write("[Norvane]\nQdxPath=%s\n" % self.queries)
        examples = os.path.join(SOURCE, "examples", "queries")
        for name in os.listdir(examples):
            if name.upper().endswith(".QDX"):
                shutil.copy(os.path.join(examples, name), self.queries)

    def _environment(self, display):
        env = dict(os.environ)
        env.pop("PYTHONPATH", None)  # the office has its own Python modules
        env.update(NORVANE_HOME=self.home, NORVANE_USER="DEMO", NORVANE_PASSWORD="DEMO",
                   NORVANE_DIALOG_SCRIPT=self.script, NORVANE_DIALOG_TRANSCRIPT=self.transcript)
        env.pop("DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        # In the sanitizer build our libraries need the sanitizer runtimes
        # loaded first; the office itself is not checked (nor its leaks).
        preload = os.environ.get("NORVANE_SOFFICE_PRELOAD", "")
        if preload:
            env["LD_PRELOAD"] = preload
            env["ASAN_OPTIONS"] = "detect_leaks=0:alloc_dealloc_mismatch=0:new_delete_type_mismatch=0"
        return env

    def _start(self):
        command_log = open(os.path.join(self.root, "soffice.log"), "w")
        self.process, self.ctx = office.start(os.path.join(self.root, "profile"), self.env,
                                              headless=not self.env.get("DISPLAY"), log=command_log)
        self.desktop = self.service("com.sun.star.frame.Desktop")

    def stop(self):
        try:
            if self.process is not None:
                office.terminate(self.ctx, self.process)
        finally:
            if self.host:
                self.host.stop()
            shutil.rmtree(self.root, ignore_errors=True)

    # --- what tests do ------------------------------------------------------

    def service(self, name):
        return self.ctx.ServiceManager.createInstanceWithContext(name, self.ctx)

    def new_sheet_document(self):
        return self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, ())

    def menu_entries(self):
        """(title, URL) of the rows of the Norvane menu as the office's
        configuration holds them."""
        provider = self.service("com.sun.star.configuration.ConfigurationProvider")
        access = provider.createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationAccess",
            (prop("nodepath", "/org.openoffice.Office.Addons/AddonUI/OfficeMenuBar/org.norvane.calc.menu/Submenu"),))
        rows = []
        for name in sorted(access.getElementNames()):
            node = access.getByName(name)
            title = (node.getByName("Title") if node.hasByName("Title") else "") or ""
            rows.append((title, node.getByName("URL")))
        return rows

    def answer_dialogs(self, text):
        with open(self.script, "w", encoding="utf-8") as f:
            f.write(text)
        open(self.transcript, "w").close()

    def transcript_lines(self):
        with open(self.transcript, encoding="utf-8") as f:
            return f.read().splitlines()

    def dispatch(self, document, url):
        frame = document.getCurrentController().getFrame()
        frame.activate()
        helper = self.service("com.sun.star.frame.DispatchHelper")
        helper.executeDispatch(frame, url, "", 0, ())

    def menu_command(self, document, title):
        """Dispatches the URL of the Norvane menu row with that title, as a
        click on it does."""
        for row_title, url in self.menu_entries():
            if row_title.replace("~", "") == title:
                self.dispatch(document, url)
                return
        raise AssertionError("no menu row %r" % title)


def select(document, range_name, sheet_index=0):
    sheet = document.getSheets().getByIndex(sheet_index)
    controller = document.getCurrentController()
    controller.setActiveSheet(sheet)
    controller.select(sheet.getCellRangeByName(range_name))
    return sheet


def used_cells(sheet):
    """{(row, column): value} of every cell that holds something."""
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    end = cursor.getRangeAddress()
    data = sheet.getCellRangeByPosition(0, 0, end.EndColumn, end.EndRow).getDataArray()
    return {(r, c): v for r, row in enumerate(data) for c, v in enumerate(row) if v != ""}


def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch.upper()) - 64
    return n - 1


def sheet_window_cells(session, query, at, parameters=(), extra_env=None):
    """What the sheet window's add-in places for the query: norvane-job runs
    it at the cell into an .xlsx, read back by openpyxl."""
    import openpyxl
    out = os.path.join(session.root, "sheet-window.xlsx")
    command = [os.path.join(BIN, "norvane-job"), "run", query, out, "--at", at, "--quiet"]
    for name, value in parameters:
        command += ["--param", "%s=%s" % (name, value)]
    env = dict(session.env)
    env.pop("LD_PRELOAD", None)
    env.pop("NORVANE_DIALOG_SCRIPT", None)
    env.update(extra_env or {})
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("norvane-job: %s" % done.stderr)
    book = openpyxl.load_workbook(out)
    cells = {}
    for (row, column), cell in book.active._cells.items():
        if cell.value is not None and cell.value != "":
            value = cell.value
            cells[(row - 1, column - 1)] = float(value) if isinstance(value, (int, float)) else value
    return cells
