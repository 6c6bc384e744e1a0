"""The add-in's core through its C interface (libnvcalc.so): query files,
conversion options, a query run into blocks of rows and a range sent into a
member. Every text crosses as UTF-8. Messages the core shows (the host's
texts, refusals) come back through a callback and are shown by the office.

The library is found along NORVANE_LIB_PATH, then by the system's search."""
import ctypes
import json
import os

_C = ctypes
_lib = None
_message_callback = None

MESSAGE_PROC = _C.CFUNCTYPE(_C.c_int32, _C.c_char_p, _C.c_char_p, _C.c_uint32)


def _load():
    global _lib
    if _lib is not None:
        return _lib
    names = []
    for folder in os.environ.get("NORVANE_LIB_PATH", "").split(os.pathsep):
        if folder:
            names.append(os.path.join(folder, "libnvcalc.so"))
    names.append("libnvcalc.so")
    error = None
    for name in names:
        try:
            lib = _C.CDLL(name)
            break
        except OSError as e:
            error = e
    else:
        raise OSError("libnvcalc.so cannot be loaded: %s" % error)
    p, i32, cp = _C.c_void_p, _C.c_int32, _C.c_char_p
    sig = {
        "NvCalcSetMessageProc": (None, [MESSAGE_PROC]),
        "NvCalcSetting": (i32, [cp, cp, i32]),
        "NvCalcQueryDescription": (i32, [cp, cp, i32]),
        "NvCalcQueryParameters": (i32, [cp, cp, i32]),
        "NvCalcParametersFit": (i32, [cp, _C.POINTER(cp), i32]),
        "NvCalcLoadOptions": (None, [_C.POINTER(i32)]),
        "NvCalcSaveOptions": (i32, [_C.POINTER(i32)]),
        "NvCalcRunStart": (p, [cp, _C.POINTER(cp), i32, _C.POINTER(i32)]),
        "NvCalcRunOptionBits": (i32, [p]),
        "NvCalcRunColumnCount": (i32, [p]),
        "NvCalcRunHeader": (i32, [p, i32, cp, i32]),
        "NvCalcRunFetch": (i32, [p, i32, i32, _C.POINTER(cp)]),
        "NvCalcRunTextsCut": (i32, [p]),
        "NvCalcRunEnd": (None, [p]),
        "NvCalcSendStart": (p, [_C.POINTER(cp), i32, _C.POINTER(cp), i32, _C.POINTER(i32)]),
        "NvCalcSendRow": (i32, [p, i32, i32, _C.POINTER(i32), _C.POINTER(_C.c_double), _C.POINTER(cp)]),
        "NvCalcSendEnd": (i32, [p, i32]),
    }
    for name, (restype, argtypes) in sig.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    _lib = lib
    return lib


def set_message_handler(show):
    """show(text, caption, style) -> answer: every message box of the core."""
    global _message_callback

    def call(text, caption, style):
        return show(text.decode("utf-8", "replace"), caption.decode("utf-8", "replace"), style)

    _message_callback = MESSAGE_PROC(call)
    _load().NvCalcSetMessageProc(_message_callback)


def _texts(values):
    array = (_C.c_char_p * max(len(values), 1))()
    for i, v in enumerate(values):
        array[i] = v.encode("utf-8")
    return array


def _text_result(function, *args, size=4096):
    buffer = _C.create_string_buffer(size)
    n = function(*args, buffer, size)
    return None if n < 0 else buffer.value.decode("utf-8", "replace")


def setting(key):
    return _text_result(_load().NvCalcSetting, key.encode()) or ""


def query_description(path):
    return _text_result(_load().NvCalcQueryDescription, path.encode("utf-8"), size=1024) or ""


def query_parameters(path):
    """The parameter names of a query file in statement order; None when it
    cannot be read."""
    names = _text_result(_load().NvCalcQueryParameters, path.encode("utf-8"), size=8192)
    if names is None:
        return None
    return names.split("\n") if names else []


def parameters_fit(path, values):
    return _load().NvCalcParametersFit(path.encode("utf-8"), _texts(values), len(values)) == 1


def load_options():
    values = (_C.c_int32 * 5)()
    _load().NvCalcLoadOptions(values)
    return list(values)


def save_options(values):
    return _load().NvCalcSaveOptions((_C.c_int32 * 5)(*values)) == 1


# Why a run or a send did not start: 0 started; otherwise the number of the
# string to show, or -1 when nothing is to be shown (the core showed it).
class Run:
    """A saved query running: header texts, then blocks of rows of numbers
    and texts, then its end."""

    def __init__(self, path, values):
        lib = _load()
        outcome = _C.c_int32(0)
        self.handle = lib.NvCalcRunStart(path.encode("utf-8"), _texts(values), len(values), _C.byref(outcome))
        self.outcome = outcome.value

    def option_bits(self):
        return _load().NvCalcRunOptionBits(self.handle)

    def headers(self):
        lib = _load()
        return [_text_result(lib.NvCalcRunHeader, self.handle, i, size=256) or ""
                for i in range(lib.NvCalcRunColumnCount(self.handle))]

    def fetch(self, rows, columns):
        """Up to `rows` rows of at most `columns` values each; fewer at the end
        of the records. Raises RunFailed when a fetch failed."""
        block = _C.c_char_p()
        n = _load().NvCalcRunFetch(self.handle, rows, columns, _C.byref(block))
        if n < 0:
            raise RunFailed(n)
        return json.loads(block.value.decode("utf-8")) if n else []

    def texts_cut(self):
        return _load().NvCalcRunTextsCut(self.handle)

    def end(self):
        if self.handle:
            _load().NvCalcRunEnd(self.handle)
            self.handle = None


class RunFailed(Exception):
    pass


class Send:
    """Rows of cells sent into a member: started with the target and the
    field names, one row at a time, then ended."""

    def __init__(self, target, create_member, names):
        lib = _load()
        outcome = _C.c_int32(0)
        self.handle = lib.NvCalcSendStart(_texts(target), 1 if create_member else 0, _texts(names), len(names),
                                          _C.byref(outcome))
        self.outcome = outcome.value

    def row(self, sheet_row, cells):
        n = len(cells)
        kinds = (_C.c_int32 * n)()
        numbers = (_C.c_double * n)()
        texts = (_C.c_char_p * n)()
        for i, cell in enumerate(cells):
            if isinstance(cell, str):
                kinds[i] = 0 if cell == "" else 2
                texts[i] = cell.encode("utf-8")
            else:
                kinds[i] = 1
                numbers[i] = float(cell)
        return _load().NvCalcSendRow(self.handle, sheet_row, n, kinds, numbers, texts)

    def end(self, all_sent):
        handle, self.handle = self.handle, None
        return _load().NvCalcSendEnd(handle, 1 if all_sent else 0) if handle else 0
