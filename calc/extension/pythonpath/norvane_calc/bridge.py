"""The add-in's core as the extension calls it, through two C libraries:
libnvrows.so (norvane_rows.h: a saved query run into rows of values, rows
sent into a member, with the add-in's checks and messages) and libnvcalc.so
(settings, query descriptions, conversion options). Every text crosses as
UTF-8. Both are found along NORVANE_LIB_PATH, then by the system's search.

A query run goes into the sheet through the extension's row writer
(org.norvane.calc.RowWriter, C++): the rows go from the row source into the
cells without passing through Python, which would cost more than the
office's own writing of them."""
import ctypes as C
import os

import unohelper
from com.sun.star.beans import NamedValue
from com.sun.star.task import XJob

# Results of a run or a send (norvane_rows.h).
OK, REFUSED, BAD_REQUEST, NO_FILE, NO_MODULE, STOPPED, FAILED = range(7)
VALUE_EMPTY, VALUE_NUMBER, VALUE_TEXT = 0, 1, 2
CELL_TEXT_LIMIT = 255  # characters a cell of the add-in's sheet holds


class _Value(C.Structure):
    _fields_ = [("kind", C.c_int), ("number", C.c_double), ("text", C.c_void_p), ("length", C.c_size_t)]


class _Column(C.Structure):
    _fields_ = [("name", C.c_char_p), ("type", C.c_int), ("length", C.c_int), ("decimals", C.c_int)]


_COLUMNS = C.CFUNCTYPE(C.c_int, C.c_void_p, C.POINTER(_Column), C.c_size_t, C.c_int)
_ROW = C.CFUNCTYPE(C.c_int, C.c_void_p, C.POINTER(_Value), C.c_size_t)
_MESSAGE = C.CFUNCTYPE(None, C.c_void_p, C.c_int, C.c_char_p)
_PROGRESS = C.CFUNCTYPE(C.c_int, C.c_void_p, C.c_uint64)
_CELL = C.CFUNCTYPE(None, C.c_void_p, C.c_size_t, C.c_size_t, C.POINTER(_Value))
_NAME = C.CFUNCTYPE(None, C.c_void_p, C.c_char_p)


class _Callbacks(C.Structure):
    _fields_ = [("context", C.c_void_p), ("columns", _COLUMNS), ("row", _ROW), ("message", _MESSAGE),
                ("progress", _PROGRESS)]


class _SendRequest(C.Structure):
    _fields_ = [("system", C.c_char_p), ("library", C.c_char_p), ("file", C.c_char_p), ("member", C.c_char_p),
                ("create_member", C.c_int), ("member_text", C.c_char_p), ("confirm_replace", C.c_int),
                ("field_names", C.POINTER(C.c_char_p)), ("columns", C.c_size_t), ("rows", C.c_size_t),
                ("first_row_number", C.c_size_t), ("cell", _CELL), ("cell_context", C.c_void_p)]


class SendReport(C.Structure):
    _fields_ = [("rows_sent", C.c_uint64), ("texts_cut", C.c_uint64), ("first_cut_row", C.c_size_t),
                ("first_cut_field", C.c_char * 31), ("member_existed", C.c_int), ("member_held_rows", C.c_int)]


_libraries = {}


def _library(name):
    if name not in _libraries:
        error = None
        folders = [f for f in os.environ.get("NORVANE_LIB_PATH", "").split(os.pathsep) if f]
        for candidate in [os.path.join(f, name) for f in folders] + [name]:
            try:
                _libraries[name] = C.CDLL(candidate)
                break
            except OSError as e:
                error = e
        else:
            raise OSError("%s cannot be loaded: %s" % (name, error))
    return _libraries[name]


def _rows():
    lib = _library("libnvrows.so")
    lib.nv_query_parameters.argtypes = [C.c_char_p, _NAME, C.c_void_p]
    lib.nv_send_rows.argtypes = [C.POINTER(_SendRequest), C.POINTER(_Callbacks), C.POINTER(SendReport)]
    return lib


def _calc():
    lib = _library("libnvcalc.so")
    for name in ("NvCalcSetting", "NvCalcQueryDescription"):
        getattr(lib, name).argtypes = [C.c_char_p, C.c_char_p, C.c_int32]
    lib.NvCalcLoadOptions.argtypes = [C.POINTER(C.c_int32)]
    lib.NvCalcSaveOptions.argtypes = [C.POINTER(C.c_int32)]
    return lib


def _utf8(text):
    return text.encode("utf-8") if text is not None else None


def _text(function, argument, size=1024):
    buffer = C.create_string_buffer(size)
    function(_utf8(argument), buffer, size)
    return buffer.value.decode("utf-8", "replace")


def setting(key):
    return _text(_calc().NvCalcSetting, key)


def query_description(path):
    return _text(_calc().NvCalcQueryDescription, path)


def load_options():
    values = (C.c_int32 * 5)()
    _calc().NvCalcLoadOptions(values)
    return list(values)


def save_options(values):
    return _calc().NvCalcSaveOptions((C.c_int32 * 5)(*values)) == 1


def query_parameters(path):
    """The parameter names of a query file in statement order; None when it
    cannot be read."""
    names = []
    each = _NAME(lambda context, name: names.append(name.decode("utf-8", "replace")))
    return names if _rows().nv_query_parameters(_utf8(path), each, None) == OK else None


def _callbacks(on_message, on_progress):
    callbacks = _Callbacks()
    callbacks.message = _MESSAGE(lambda context, kind, text: on_message(kind, text.decode("utf-8", "replace")))
    callbacks.progress = _PROGRESS(lambda context, done: 1 if on_progress(done) else 0)
    return callbacks


class _Events(unohelper.Base, XJob):
    """What the row writer tells of a run; each answer True stops it."""

    def __init__(self, on_columns, on_block, on_message):
        self.on_columns, self.on_block, self.on_message = on_columns, on_block, on_message

    def execute(self, arguments):
        values = {a.Name: a.Value for a in arguments}
        event = values.get("Event")
        if event == "Columns":
            return bool(self.on_columns(list(values["Headers"]), values["Options"]))
        if event == "Block":
            return bool(self.on_block(values["Rows"]))
        if event == "Message":
            self.on_message(values["Kind"], values["Text"])
        return False


def run_query(ctx, sheet, path, parameters, area, block_rows, on_columns, on_block, on_message):
    """Runs a saved query into the sheet (texts cut at 255 characters, as
    cells hold them). area = (first row, last row, first column, columns,
    stop at the last row): the rows start at the first row and column and
    fill columns at most; at the last row the run ends, or with stop at the
    last row false, rows past it are counted as left out. on_columns(headers,
    options) before the first row and on_block(rows placed) after each block
    of block_rows rows return True to stop; on_message(kind, text) shows a
    message. Returns {"Result", "Rows", "RowsLeftOut", "TextsCut", "Options",
    "Width"}."""
    writer = ctx.ServiceManager.createInstanceWithContext("org.norvane.calc.RowWriter", ctx)
    if writer is None:
        raise OSError("the extension's row writer (libnvcalcwriter.so) cannot be loaded")
    first_row, last_row, first_column, columns, stop_at_last_row = area
    arguments = {
        "Library": _rows()._name, "Query": path,
        "ParameterNames": tuple(name for name, _ in parameters),
        "ParameterValues": tuple(value for _, value in parameters),
        "Sheet": sheet, "FirstRow": first_row, "LastRow": last_row, "FirstColumn": first_column,
        "Columns": columns, "StopAtLastRow": stop_at_last_row, "BlockRows": block_rows,
        "TextLimit": CELL_TEXT_LIMIT, "Listener": _Events(on_columns, on_block, on_message),
    }
    outcome = writer.execute(tuple(NamedValue(name, value) for name, value in arguments.items()))
    return {value.Name: value.Value for value in outcome}


def send_rows(target, create_member, names, rows, first_row_number, on_message, on_progress):
    """Sends rows of cells (numbers, texts; "" for an empty cell) into the
    member; target = (system, library, file, member, member text). on_progress(sent)
    returns True to stop. Returns (result, SendReport)."""
    system, library, file, member, member_text = target
    field_names = (C.c_char_p * max(len(names), 1))(*[_utf8(n) for n in names])
    held = []  # the text of the last cell stays valid until the next call

    def cell(context, row, column, value):
        v = rows[row][column] if column < len(rows[row]) else ""
        if isinstance(v, str):
            if v:
                held[:] = [C.create_string_buffer(v.encode("utf-8"))]
                value.contents.kind = VALUE_TEXT
                value.contents.text = C.cast(held[0], C.c_void_p)
                value.contents.length = len(held[0].value)
        else:
            value.contents.kind = VALUE_NUMBER
            value.contents.number = float(v)

    request = _SendRequest(_utf8(system), _utf8(library), _utf8(file), _utf8(member), 1 if create_member else 0,
                           _utf8(member_text), 0, field_names, len(names), len(rows), first_row_number,
                           _CELL(cell), None)
    report = SendReport()
    callbacks = _callbacks(on_message, on_progress)
    result = _rows().nv_send_rows(C.byref(request), C.byref(callbacks), C.byref(report))
    return result, report
