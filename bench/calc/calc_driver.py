"""The Calc side of calc_sheet_bench: LibreOffice with the extension, on the
benchmark's data root (NORVANE_HOME, its host already running). Started
once; each line "run" on stdin runs the query described by the second
argument into A1 of a fresh sheet through the Norvane menu and answers with
one line: the seconds the command took (from its dispatch to its end) and
the cells it placed."""
import sys
import time

import calc_session
from calc_session import select


def main():
    import os
    description = sys.argv[1]
    session = calc_session.Session(home=os.environ["NORVANE_HOME"])
    try:
        document = session.new_sheet_document()
        # The menu row's URL, looked up once: the timed part is the command.
        url = next(url for title, url in session.menu_entries() if title.replace("~", "") == "Run Query...")
        # The first command also loads the extension's modules and
        # libraries into the office: part of its start, run before the
        # timed runs.
        run(session, document, url, description)
        print("ready", flush=True)
        for line in sys.stdin:
            if line.strip() != "run":
                break
            seconds, cells = run(session, document, url, description)
            print("%.6f %d" % (seconds, cells), flush=True)
    finally:
        session.stop()


def run(session, document, url, description):
    """Seconds the command took and the cells it placed."""
    sheet = document.getSheets().getByIndex(0)
    sheet.getCellRangeByPosition(0, 0, 20, 16400).clearContents(0x3FF)
    select(document, "A1")
    session.answer_dialogs("dialog SelectDlg\nselect-text 1006 %s\nclick 1\n" % description)
    start = time.monotonic()
    session.dispatch(document, url)
    seconds = time.monotonic() - start
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    end = cursor.getRangeAddress()
    return seconds, (end.EndRow + 1) * (end.EndColumn + 1)


if __name__ == "__main__":
    main()
