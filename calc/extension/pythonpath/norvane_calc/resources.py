"""The add-in's numbered strings and dialog templates as the build wrote
them from its localisation library (strings.json, dialogs/NAME.json beside
the extension's pythonpath folder)."""
import json
import os

EXTENSION_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Numbers of the strings used by the commands.
NO_ACTIVE_SHEET = 1
ENGINE_NOT_LOADABLE = 2
WORKING = 3
PROGRESS_ROW = 4
STOP_ASK = 5
COMPOSER_NOT_STARTABLE = 9
EXPORT_NEEDS_TWO_ROWS = 26
BAD_HEADER_CELL = 27
TOO_MANY_COLUMNS = 210
TEXTS_CUT = 216
ROWS_LEFT_OUT = 220

_strings = None


def text(number):
    global _strings
    if _strings is None:
        with open(os.path.join(EXTENSION_DIR, "strings.json"), encoding="utf-8") as f:
            _strings = {int(k): v for k, v in json.load(f).items()}
    return _strings.get(number, "")


def formatted(number, value):
    """A string with one %d placeholder filled in."""
    return text(number).replace("%d", str(value), 1)


def dialog_template(name):
    with open(os.path.join(EXTENSION_DIR, "dialogs", name + ".json"), encoding="utf-8") as f:
        return json.load(f)
