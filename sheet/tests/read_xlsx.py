# An independent reader of .xlsx files for the tests: prints what openpyxl
# sees, one fact a line, tab-separated.
import sys
import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
print("active", book.active.title, sep="\t")
for ws in book.worksheets:
    print("sheet", ws.title, sep="\t")
    # The stored cells only (iter_rows would visit every empty cell up to the last one).
    for _, cell in sorted(ws._cells.items()):
        if cell.value is None:
            continue
        value = cell.value
        if isinstance(value, bool):
            value = "TRUE" if value else "FALSE"
        elif isinstance(value, float):
            value = repr(value)
        print("cell", cell.coordinate, cell.data_type, value, sep="\t")
    for letter, dim in sorted(ws.column_dimensions.items()):
        if dim.width:
            print("width", letter, repr(float(dim.width)), sep="\t")
    print("selection", ws.sheet_view.selection[0].sqref, sep="\t")
