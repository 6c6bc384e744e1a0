"""The Norvane extension in a real LibreOffice Calc (headless), against the
host stand-in: commands chosen from the Norvane menu, their dialogs
answered, the cells compared with what the sheet window's add-in places."""
import os
import unittest

import calc_session
from calc_session import select, sheet_window_cells, used_cells

session = None


def setUpModule():
    global session
    session = calc_session.Session()


def tearDownModule():
    session.stop()


def run_query_script(description, parameters=()):
    script = "dialog SelectDlg\nselect-text 1006 %s\nclick 1\n" % description
    if parameters:
        script += "dialog PARAMTWODLG\n"
        for row, value in enumerate(parameters):
            script += "set %d %s\n" % (1008 + row, value)
        script += "click 1\n"
    return script


def write_query(name, description, statement, columns, bits=0x40):
    """A query file of the four lines the add-in reads."""
    path = os.path.join(session.queries, name)
    with open(path, "w", encoding="cp1252") as f:
        f.write('"%s"\n%d,%d,%d,120\n"NORVHOST"\n" %s "\n' % (description, bits, len(statement) + 2, columns, statement))
    return path


class NorvaneMenu(unittest.TestCase):
    def setUp(self):
        self.document = session.new_sheet_document()

    def tearDown(self):
        self.document.close(True)

    def test_menu_offers_the_commands_in_the_add_ins_words(self):
        titles = [title.replace("~", "") for title, url in session.menu_entries() if title]
        self.assertEqual(titles, ["Compose Query...", "Run Query...", "Send Range to Host...", "Options...",
                                  "Help", "About Norvane..."])
        for title, url in session.menu_entries():
            self.assertTrue(url == "private:separator" or url.startswith(calc_session.SERVICE), url)

    def test_query_runs_at_the_selected_cell_as_in_the_sheet_window(self):
        cases = [
            # query file, description, cell, parameters
            ("ONECUST.QDX", "One customer, asked for when it runs", "C3", [("Customer", "1004")]),
            ("ORDERS.QDX", "Orders of every field type", "B2", []),
        ]
        for name, description, at, parameters in cases:
            with self.subTest(query=name):
                sheet = self.document.getSheets().getByIndex(0)
                sheet.getCellRangeByName("A1:Z200").clearContents(0x3FF)
                select(self.document, at)
                session.answer_dialogs(run_query_script(description, [v for _, v in parameters]))
                session.menu_command(self.document, "Run Query...")
                expected = sheet_window_cells(session, os.path.join(session.queries, name), at, parameters)
                self.assertGreater(len(expected), 3)
                self.assertEqual(used_cells(sheet), expected, session.transcript_lines())

    def test_a_selection_of_several_rows_ends_the_run_at_its_last_row(self):
        sheet = select(self.document, "A1:A3")
        session.answer_dialogs(run_query_script("Orders of every field type"))
        session.menu_command(self.document, "Run Query...")
        rows = {row for row, _ in used_cells(sheet)}
        self.assertEqual(rows, {0, 1, 2})  # the header and two records

    def test_options_chosen_in_the_dialog_reach_the_host(self):
        # EUR dates and times, as the options dialog sets them: the host
        # answers in its own forms, exactly as for the sheet window.
        session.answer_dialogs("dialog OptionsDlg\ncheck 1019\ncheck 1034\nclick 1\n")
        session.menu_command(self.document, "Options...")
        with open(os.path.join(session.home, "NVD.INI")) as f:
            self.assertIn("ConvOptions=0,2,1,2,1", f.read())
        try:
            sheet = select(self.document, "A1")
            session.answer_dialogs(run_query_script("Orders of every field type"))
            session.menu_command(self.document, "Run Query...")
            cells = used_cells(sheet)
            date = next(v for (r, c), v in cells.items() if r == 1 and c == 2)
            self.assertRegex(date, r"^\d\d\.\d\d\.\d{4}$")
            expected = sheet_window_cells(session, os.path.join(session.queries, "ORDERS.QDX"), "A1")
            self.assertEqual(cells, expected)
        finally:
            session.answer_dialogs("dialog OptionsDlg\ncheck 1018\ncheck 1033\nclick 1\n")
            session.menu_command(self.document, "Options...")

    def test_a_refused_statement_leaves_the_sheet_untouched(self):
        write_query("NOFILE.QDX", "A file that is not there", "SELECT CUSNUM FROM QGPL/NOSUCHF", 1)
        sheet = select(self.document, "B2")
        sheet.getCellRangeByName("B2").setString("kept")
        sheet.getCellRangeByName("C5").setValue(42)
        before = used_cells(sheet)
        session.answer_dialogs(run_query_script("A file that is not there"))
        session.menu_command(self.document, "Run Query...")
        self.assertEqual(used_cells(sheet), before)
        messages = [line for line in session.transcript_lines() if line.startswith("message ")]
        self.assertEqual(len(messages), 1, session.transcript_lines())
        self.assertIn("NOSUCHF", messages[0])

    def test_a_range_sent_into_a_new_member_reads_back(self):
        sheet = select(self.document, "B2:E4")
        rows = (("CUSNUM", "NAME", "CITY", "COUNTRY"),
                (3001.0, "New One", "Bern", "CH"),
                (3002.0, "Müller £", "Zürich", "CH"))
        sheet.getCellRangeByName("B2:E4").setDataArray(rows)
        session.answer_dialogs("dialog ExportDlg\nset 1009 norvhost\nset 1010 QGPL\nset 1011 CUSTOMER\n"
                               "set 1012 CALC\ncheck 1015\nset 1014 Sent from Calc\nclick 1\n")
        session.menu_command(self.document, "Send Range to Host...")
        self.assertEqual([l for l in session.transcript_lines() if l.startswith("message")], [])

        write_query("SENT.QDX", "The member sent from Calc",
                    "SELECT CUSNUM, NAME, CITY, COUNTRY FROM QGPL/CUSTOMER(CALC)", 4, bits=0)
        back = self.document.getSheets()
        back.insertNewByName("Back", 1)
        sheet = select(self.document, "A1", 1)
        session.answer_dialogs(run_query_script("The member sent from Calc"))
        session.menu_command(self.document, "Run Query...")
        data = sheet.getCellRangeByName("A1:D2").getDataArray()
        self.assertEqual([tuple(v.rstrip() if isinstance(v, str) else v for v in row) for row in data],
                         [rows[1], rows[2]])

    def test_a_single_row_is_refused_before_any_dialog(self):
        select(self.document, "A1:C1")
        session.answer_dialogs("")
        session.menu_command(self.document, "Send Range to Host...")
        lines = session.transcript_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("at least two rows", lines[0])


if __name__ == "__main__":
    unittest.main()
