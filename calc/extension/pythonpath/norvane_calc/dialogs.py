"""The add-in's dialogs as UNO dialogs, built from the templates of its
localisation library: one control per template control, named "c" + its id
("c1006"), placed in the same dialog units.

A dialog runs modally over the Calc window. When the office was started for
a batch run or a test, NORVANE_DIALOG_SCRIPT names a file of answers in the
form the add-in's headless dialog scripts use; a dialog with an answer is
then filled in and ended by those steps without being shown; a line
"show NAME" shows that dialog to the person instead (pictures, keys)."""
import os

import unohelper
from com.sun.star.awt import XActionListener, XAdjustmentListener, XTextListener

from norvane_calc import resources

MODELS = {
    "Static": "com.sun.star.awt.UnoControlFixedTextModel",
    "Edit": "com.sun.star.awt.UnoControlEditModel",
    "PushButton": "com.sun.star.awt.UnoControlButtonModel",
    "DefPushButton": "com.sun.star.awt.UnoControlButtonModel",
    "CheckBox": "com.sun.star.awt.UnoControlCheckBoxModel",
    "RadioButton": "com.sun.star.awt.UnoControlRadioButtonModel",
    "GroupBox": "com.sun.star.awt.UnoControlGroupBoxModel",
    "ListBox": "com.sun.star.awt.UnoControlListBoxModel",
    "ComboBox": "com.sun.star.awt.UnoControlComboBoxModel",
    "VScrollBar": "com.sun.star.awt.UnoControlScrollBarModel",
    "HScrollBar": "com.sun.star.awt.UnoControlScrollBarModel",
    "Picture": "com.sun.star.awt.UnoControlImageControlModel",
}

OK = 1
CANCEL = 2


class _Listener(unohelper.Base, XActionListener, XAdjustmentListener, XTextListener):
    def __init__(self, call):
        self.call = call

    def actionPerformed(self, event):
        self.call()

    def adjustmentValueChanged(self, event):
        self.call()

    def textChanged(self, event):
        self.call()

    def disposing(self, event):
        pass


class Dialog:
    def __init__(self, ui, name):
        self.ui = ui
        self.name = name
        self.spec = resources.dialog_template(name)
        self.result = 0
        self.ended = False
        self.on_click = {}
        self.on_double = {}
        self.on_scroll = {}
        self.on_change = {}
        self._controls = {}
        self._build()

    def _build(self):
        smgr = self.ui.ctx.ServiceManager
        model = smgr.createInstanceWithContext("com.sun.star.awt.UnoControlDialogModel", self.ui.ctx)
        x, y, w, h = self.spec["rect"]
        model.PositionX, model.PositionY, model.Width, model.Height = x, y, w, h
        model.Title = self.spec["caption"]
        for index, c in enumerate(self.spec["controls"]):
            name = "c%d" % c["id"] if c["id"] >= 0 else "s%d" % index
            m = model.createInstance(MODELS[c["kind"]])
            m.PositionX, m.PositionY, m.Width, m.Height = c["rect"]
            m.Name = name
            m.TabIndex = index
            _fill_model(m, c)
            model.insertByName(name, m)
            if c["id"] >= 0:
                self._controls[c["id"]] = c
        self.window = smgr.createInstanceWithContext("com.sun.star.awt.UnoControlDialog", self.ui.ctx)
        self.window.setModel(model)
        for c in self._controls.values():
            control = self.window.getControl("c%d" % c["id"])
            if c["kind"] in ("PushButton", "DefPushButton"):
                control.addActionListener(_Listener(lambda i=c["id"]: self.click(i)))
            elif c["kind"] == "ListBox":
                control.addActionListener(_Listener(lambda i=c["id"]: self.double_click(i)))
            elif c["kind"] in ("VScrollBar", "HScrollBar"):
                control.addAdjustmentListener(_Listener(lambda i=c["id"]: self._changed(self.on_scroll, i)))
            elif c["kind"] == "Edit":
                control.addTextListener(_Listener(lambda i=c["id"]: self._changed(self.on_change, i)))
            if c["hidden"]:
                control.setVisible(False)

    # --- what the procedures read and change --------------------------------

    def has(self, id):
        return id in self._controls

    def model(self, id):
        return self.window.getModel().getByName("c%d" % id)

    def text(self, id):
        value = self.model(id).Text
        return value.upper() if self._controls[id]["uppercase"] else value

    def set_text(self, id, value):
        m = self.model(id)
        if self._controls[id]["kind"] == "Edit":
            m.Text = value
        else:
            m.Label = value

    def limit(self, id, characters):
        self.model(id).MaxTextLen = characters

    def checked(self, id):
        return self.model(id).State == 1

    def set_checked(self, id, on):
        self.model(id).State = 1 if on else 0

    def items(self, id):
        return list(self.model(id).StringItemList)

    def set_items(self, id, items):
        self.model(id).StringItemList = tuple(items)

    def selected(self, id):
        chosen = self.model(id).SelectedItems
        return chosen[0] if chosen else -1

    def select(self, id, index):
        self.model(id).SelectedItems = (index,)

    def show(self, id, visible):
        self.window.getControl("c%d" % id).setVisible(visible)

    def scroll(self, id):
        return self.model(id).ScrollValue

    def set_scroll(self, id, value, maximum=None):
        m = self.model(id)
        if maximum is not None:
            m.ScrollValueMax = maximum
        m.ScrollValue = value

    def end(self, result):
        self.result = result
        self.ended = True
        self.window.endDialog(result)

    # --- events -------------------------------------------------------------

    def click(self, id):
        if id in self.on_click:
            self.on_click[id]()
        elif id == OK:
            self.end(1)
        elif id == CANCEL:
            self.end(0)

    def double_click(self, id):
        if id in self.on_double:
            self.on_double[id]()

    def _changed(self, handlers, id):
        if id in handlers:
            handlers[id]()

    def run(self):
        steps = self.ui.script.answers_for(self.name)
        if steps is not None:
            return self._run_scripted(steps)
        self.window.createPeer(self.ui.toolkit, self.ui.parent_peer())
        self.window.execute()
        result = self.result if self.ended else 0
        self.window.dispose()
        return result

    def _run_scripted(self, steps):
        for step in steps:
            if self.ended:
                break
            self._perform(step)
        self.ui.script.note("dialog %s ended with %d" % (self.name, self.result if self.ended else 0))
        return self.result if self.ended else 0

    def _perform(self, step):
        verb, id, rest = step
        if verb == "set":
            self.set_text(id, rest)
            self._changed(self.on_change, id)
        elif verb in ("check", "uncheck"):
            if self._controls[id]["kind"] == "RadioButton":
                for other in self._radio_group(id):
                    self.set_checked(other, other == id)
            else:
                self.set_checked(id, verb == "check")
        elif verb == "click":
            self.click(id)
        elif verb == "select-text":
            items = self.items(id)
            if rest in items:
                self.select(id, items.index(rest))
        elif verb == "dblclick":
            self.select(id, int(rest))
            self.double_click(id)
        elif verb == "scroll-down":
            self.set_scroll(id, self.scroll(id) + 1)
            self._changed(self.on_scroll, id)

    def _radio_group(self, id):
        """The radio buttons that stand in one group with id (template order,
        a group starts at a control marked as its first)."""
        controls = self.spec["controls"]
        at = next(i for i, c in enumerate(controls) if c["id"] == id)
        start = at
        while start > 0 and not controls[start]["group"]:
            start -= 1
        group = []
        for c in controls[start:]:
            if group and (c["group"] or c["kind"] != "RadioButton"):
                break
            if c["kind"] == "RadioButton":
                group.append(c["id"])
        return group


def _fill_model(m, c):
    kind = c["kind"]
    if kind in ("Static", "PushButton", "DefPushButton", "CheckBox", "RadioButton", "GroupBox"):
        m.Label = c["text"]
    if kind == "Static" and c["center"]:
        m.Align = 1
    if kind in ("PushButton", "DefPushButton"):
        m.PushButtonType = 0  # the procedure decides when the dialog ends
        m.DefaultButton = kind == "DefPushButton"
    if kind == "Edit":
        m.Text = c["text"]
    if kind == "ListBox":
        m.Dropdown = False
    if kind == "VScrollBar":
        m.Orientation = 1


class Script:
    """Answers for dialogs by template name, read once per command from
    NORVANE_DIALOG_SCRIPT; what was done goes to NORVANE_DIALOG_TRANSCRIPT."""

    def __init__(self):
        self.blocks = []
        self.transcript = os.environ.get("NORVANE_DIALOG_TRANSCRIPT", "")
        path = os.environ.get("NORVANE_DIALOG_SCRIPT", "")
        self.active = bool(path)
        if self.active and os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                self.blocks = _parse(f.read())

    def answers_for(self, name):
        """The steps for the next showing of the dialog; None: show it to
        the person (no script, or "show NAME" in it)."""
        if not self.active:
            return None
        for i, (block_name, steps) in enumerate(self.blocks):
            if block_name.lower() == name.lower():
                del self.blocks[i]
                return steps
        self.note("dialog %s had no answers" % name)
        return []

    def note(self, line):
        if self.transcript:
            with open(self.transcript, "a", encoding="utf-8") as f:
                f.write(line + "\n")


def _parse(text):
    blocks = []
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        verb, _, rest = line.partition(" ")
        if verb == "dialog":
            blocks.append((rest.strip(), []))
        elif verb == "show":
            blocks.append((rest.strip(), None))
        elif blocks and blocks[-1][1] is not None:
            id_text, _, value = rest.partition(" ")
            try:
                blocks[-1][1].append((verb, int(id_text), value))
            except ValueError:
                pass
    return blocks
