"""Calc with the Norvane extension on a screen of its own (Xvfb), used with
real keys: the Norvane menu opened with Alt+N, and the sheet after a query
run. Pictures of both go to NORVANE_SCREENSHOTS (else
$TMPDIR/norvane-screenshots) for a person to look at."""
import os
import subprocess
import tempfile
import threading
import time
import unittest

from PIL import ImageChops, ImageGrab

import calc_session
from calc_session import select, used_cells

FOLDER = os.environ.get("NORVANE_SCREENSHOTS") or os.path.join(tempfile.gettempdir(), "norvane-screenshots")
session = None
xvfb = None
display = None


# Seconds any one step may wait for the office, X or xdotool; a step that
# takes longer fails the test instead of holding up the suite.
STEP_DEADLINE = 120


def setUpModule():
    # Module cleanups run even when a later step of the set-up fails: the X
    # server must not outlive the test (it would keep ctest waiting on the
    # output it inherited), nor the office and the host.
    global session, display
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    unittest.addModuleCleanup(stop_process, xvfb)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    display = ":" + number
    session = calc_session.Session(display=display)
    unittest.addModuleCleanup(session.stop)


def stop_process(process):
    process.terminate()
    try:
        process.wait(timeout=STEP_DEADLINE)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def xdotool(*arguments):
    return subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=STEP_DEADLINE).stdout


def picture(name):
    os.makedirs(FOLDER, exist_ok=True)
    image = ImageGrab.grab(xdisplay=display)
    image.save(os.path.join(FOLDER, name))
    return image


def settle(seconds=1.5):
    """Lets the office draw what the last step changed. Its idle never
    comes while it has a timer due after every pass, which a loaded machine
    can make last: the wait for it has a deadline, and the test goes on
    from there with what has been drawn."""
    toolkit = session.service("com.sun.star.awt.Toolkit")
    idle = threading.Thread(target=toolkit.processEventsToIdle, daemon=True)
    idle.start()
    idle.join(timeout=STEP_DEADLINE)
    time.sleep(seconds)


class CalcOnScreen(unittest.TestCase):
    def test_menu_by_keys_and_a_run_into_the_sheet(self):
        document = session.new_sheet_document()
        window = document.getCurrentController().getFrame().getContainerWindow()
        window.setPosSize(0, 0, 1280, 800, 15)
        settle()
        calc_window = xdotool("search", "--onlyvisible", "--name", "LibreOffice Calc").split()
        self.assertTrue(calc_window, "no Calc window on the screen")
        xdotool("windowfocus", "--sync", calc_window[-1])
        before = picture("calc-before-menu.png")
        xdotool("key", "alt+n")
        settle()
        menu = picture("calc-norvane-menu.png")
        self.assertIsNotNone(ImageChops.difference(before, menu).getbbox(), "Alt+N opened nothing")
        xdotool("key", "Escape")
        xdotool("key", "Escape")

        # The query chosen in the real dialog, by keys: the first query
        # (Customers with their credit), then Enter for OK.
        select(document, "B2")
        session.answer_dialogs("show SelectDlg\n")
        # A daemon: a command stuck in the office must not keep this program
        # from ending.
        command = threading.Thread(target=session.menu_command, args=(document, "Run Query..."), daemon=True)
        command.start()
        dialog = []
        for _ in range(100):
            dialog = xdotool("search", "--onlyvisible", "--name", "^Run Query$").split()
            if dialog:
                break
            time.sleep(0.2)
        self.assertTrue(dialog, "the query selection did not show")
        xdotool("windowfocus", "--sync", dialog[0])
        settle(0.5)
        xdotool("key", "Down")
        settle(0.5)
        picture("calc-run-query-dialog.png")
        xdotool("key", "Return")
        command.join(timeout=STEP_DEADLINE)
        self.assertFalse(command.is_alive(), "the run did not end")
        settle()
        picture("calc-after-run.png")
        cells = used_cells(document.getSheets().getByIndex(0))
        self.assertEqual(cells[(1, 1)], "CUSNUM")
        self.assertGreater(len(cells), 10)
        document.close(True)


if __name__ == "__main__":
    unittest.main()
