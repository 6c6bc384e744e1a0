/*
 * Runs a dialog from its template without a real display. Session makes a dialog window and one
 * child window per template control, and it keeps each control's state in a ControlState. A global
 * map from dialog window to Session lets the two window procedures route messages. Dialog messages
 * go first to the user's DLGPROC. Control messages are answered from the stored state, with list
 * boxes and combo boxes sharing one item model. Renderers drive the dialog through typeText,
 * click, select and the other user operations; each one sends the matching WM_COMMAND and then
 * dispatches posted messages until the dialog ends. open must run before runModal.
 */
#include "dialog_session.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "text.h"
#include "window_internal.h"

namespace platform::dialogs {

namespace {

// Windows' default length limit of an edit control.
constexpr int kDefaultTextLimit = 30000;

// Registry of live sessions keyed by dialog window handle; every lookup, insert and erase of the
// map takes the mutex.
struct Running {
  std::mutex mutex;
  std::map<HWND, Session*> sessions;
};

Running& Sessions() {
  // Allocated once and never freed, so the registry outlives every static destructor that might
  // still look a window up.
  static auto* running = new Running;
  return *running;
}

// Window class name given to CreateChildWindow; any kind not listed, including push, check and
// radio buttons, falls to "Button".
const char* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static:
    case ControlKind::Picture: return "Static";
    case ControlKind::Edit: return "Edit";
    case ControlKind::ListBox: return "ListBox";
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::VScrollBar:
    case ControlKind::HScrollBar: return "ScrollBar";
    default: return "Button";
  }
}

// Push buttons count as well as check and radio buttons, so click accepts them all, but
// BM_SETCHECK only changes the latter two.
bool IsButton(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton || kind == ControlKind::CheckBox ||
         kind == ControlKind::RadioButton;
}


// A null lParam reads as empty text instead of being dereferenced.
std::string TextOf(LPARAM lParam) { return lParam ? reinterpret_cast<const char*>(lParam) : ""; }

// A window with no registered session (before open registers it, or after the destructor removes
// it) swallows WM_CLOSE and hands everything else to DefWindowProc.
LRESULT DialogWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Session* session = SessionOfWindow(window);
  if (!session) return message == WM_CLOSE ? 0 : DefWindowProc(window, message, wParam, lParam);
  return session->dialogMessage(message, wParam, lParam);
}

// A control finds its session through its parent dialog window and then its own state by handle;
// unknown windows fall back to DefWindowProc.
LRESULT ControlWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Session* session = SessionOfWindow(GetParent(window));
  ControlState* control = session ? session->controlOfWindow(window) : nullptr;
  if (!control) return DefWindowProc(window, message, wParam, lParam);
  return session->controlMessage(*control, message, wParam, lParam);
}

// Where a list box inserts a text: sorted lists keep case-insensitive order.
std::size_t SortedPosition(const std::vector<std::string>& items, const std::string& text) {
  // upper_bound puts a text after existing items that fold equal to it, so equal items keep
  // insertion order; inserting "beta" into {"Alpha", "Beta", "Gamma"} gives index 2.
  auto it = std::upper_bound(items.begin(), items.end(), text, [](const std::string& a, const std::string& b) {
    return text::Folded(a) < text::Folded(b);
  });
  return static_cast<std::size_t>(it - items.begin());
}

// Returns the first matching index or LB_ERR. Exact mode compares whole items without case;
// otherwise wanted must be a case-insensitive prefix, so an empty wanted matches the first item
// searched.
LRESULT FindItem(const std::vector<std::string>& items, WPARAM start, const std::string& wanted, bool exact) {
  const std::size_t count = items.size();
  if (count == 0) return LB_ERR;
  // The search starts after the item given (-1: from the top) and wraps.
  std::size_t first = static_cast<intptr_t>(start) < 0 || start >= count ? 0 : start + 1;
  // With 3 items and start 1 the order is 2, 0, 1, so the start item itself is checked last.
  for (std::size_t step = 0; step < count; ++step) {
    std::size_t i = (first + step) % count;
    std::string_view item = items[i];
    bool found = exact ? text::EqualsNoCase(item, wanted)
                       : item.size() >= wanted.size() && text::EqualsNoCase(item.substr(0, wanted.size()), wanted);
    if (found) return static_cast<LRESULT>(i);
  }
  return LB_ERR;
}

}  // namespace

Session* SessionOfWindow(HWND window) {
  std::lock_guard guard(Sessions().mutex);
  auto it = Sessions().sessions.find(window);
  return it == Sessions().sessions.end() ? nullptr : it->second;
}

Session::Session(const DialogTemplate& dialog, ModuleHandle module, HWND owner, DLGPROC procedure, LPARAM param,
                 DialogRenderer& renderer)
    : template_(dialog), module_(module), owner_(owner), procedure_(procedure), param_(param), renderer_(renderer) {}

Session::~Session() {
  if (!window_) return;
  // DestroyWindow runs while the session is still registered, so the messages it causes still
  // reach dialogMessage.
  DestroyWindow(window_);  // the procedure gets WM_DESTROY, as on Windows
  {
    std::lock_guard guard(Sessions().mutex);
    Sessions().sessions.erase(window_);
  }
  // Messages still posted to the dialog have nobody to go to.
  MSG message;
  // Leftover messages are removed without being dispatched.
  while (PeekMessage(&message, window_, 0, 0, PM_REMOVE)) {
  }
}

bool Session::open() {
  window_ = CreateWindow("#32770", template_.caption, DialogWindowProc, owner_);
  if (!window_) return false;
  // controls_ is filled only here, so the pointers that control() and controlOfWindow return stay
  // valid for the session's life.
  controls_.reserve(template_.controlCount);
  for (uint32_t i = 0; i < template_.controlCount; ++i) {
    const DialogControl& source = template_.controls[i];
    ControlState state;
    state.control = &source;
    // Visibility and enabled state start from the template's style bits; list boxes start with
    // empty text because their content lives in items.
    state.visible = (source.style & kHidden) == 0;
    state.enabled = (source.style & WS_DISABLED) == 0;
    if (source.kind != ControlKind::ListBox) state.text = source.text;
    if (source.kind == ControlKind::Edit) state.textLimit = kDefaultTextLimit;
    state.window = windows::CreateChildWindow(window_, source.id, ClassOf(source.kind), ControlWindowProc,
                                              state.visible, state.enabled);
    controls_.push_back(std::move(state));
  }
  {
    std::lock_guard guard(Sessions().mutex);
    // Registered after every child exists and before WM_INITDIALOG, so messages the procedure
    // sends during initialisation reach their controls.
    Sessions().sessions[window_] = this;
  }
  // The first control that is a tab stop, visible and enabled becomes WM_INITDIALOG's wParam.
  HWND firstTabStop = nullptr;
  for (const ControlState& control : controls_) {
    if ((control.control->style & WS_TABSTOP) && control.visible && control.enabled) {
      firstTabStop = control.window;
      break;
    }
  }
  LRESULT setDefaultFocus = SendMessage(window_, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), param_);
  // A nonzero answer asks for default focus, which is skipped when there is no candidate or the
  // dialog already ended during initialisation.
  if (setDefaultFocus && firstTabStop && !ended_) SetFocus(firstTabStop);
  // Messages posted during WM_INITDIALOG are handled before any renderer runs.
  deliverPosted();
  return true;
}

intptr_t Session::runModal() {
  if (!ended_) {
    ShowWindow(window_, SW_SHOW);
    renderer_.run(*this);
  }
  // A renderer that returns while the dialog is still open leaves the result at -1.
  if (!ended_) end(-1);  // a renderer that gave up
  return result_;
}

std::string Session::caption() const { return GetWindowText(window_); }

// Linear search by template id; with duplicate ids the first control wins.
const ControlState* Session::control(int id) const {
  for (const ControlState& control : controls_) {
    if (control.control->id == id) return &control;
  }
  return nullptr;
}

ControlState* Session::mutableControl(int id) { return const_cast<ControlState*>(control(id)); }

ControlState* Session::controlOfWindow(HWND window) {
  for (ControlState& control : controls_) {
    if (control.window == window) return &control;
  }
  return nullptr;
}

// Only the first call counts; later EndDialog calls keep the first result.
void Session::end(intptr_t result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

void Session::notify(DialogChange what, int id) { renderer_.changed(*this, what, id); }

// Control id in the low word, notification code in the high word and the control's window as
// lParam.
void Session::command(const ControlState& control, uint16_t notification) {
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(control.control->id), notification),
              reinterpret_cast<LPARAM>(control.window));
}

// Stops as soon as the dialog ends; anything still queued is left for the destructor to discard.
void Session::deliverPosted() {
  MSG message;
  while (!ended_ && PeekMessage(&message, window_, 0, 0, PM_REMOVE)) DispatchMessage(&message);
}

// Null when the dialog has ended, the id is unknown, or the control is hidden or disabled, so user
// operations then return false.
ControlState* Session::usable(int id) {
  if (ended_) return nullptr;
  ControlState* control = mutableControl(id);
  if (!control || !control->visible || !control->enabled) return nullptr;
  return control;
}

// The procedure first; what it leaves, the dialog manager answers.
LRESULT Session::dialogMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Without a procedure every message counts as unhandled (0).
  intptr_t handled = procedure_ ? procedure_(window_, message, wParam, lParam) : 0;
  switch (message) {
    case WM_INITDIALOG: return handled;
    case WM_CLOSE:
      // An unhandled close becomes an IDCANCEL click that carries no control window.
      if (!handled) SendMessage(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    case WM_SETTEXT: {
      LRESULT result = DefWindowProc(window_, message, wParam, lParam);
      // The renderer hears of the new caption only after DefWindowProc has stored it.
      notify(DialogChange::Caption, 0);
      return result;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETCURSOR: return DefWindowProc(window_, message, wParam, lParam);
    default: return handled;
  }
}

LRESULT Session::controlMessage(ControlState& control, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const int id = control.control->id;
  const ControlKind kind = control.control->kind;
  switch (message) {
    case WM_SETTEXT:
      // Only single-line edits answer a new text with EN_CHANGE; multiline edits and other kinds
      // just store it and tell the renderer.
      control.text = TextOf(lParam);
      notify(DialogChange::Text, id);
      if (kind == ControlKind::Edit && !(control.control->style & ES_MULTILINE)) command(control, EN_CHANGE);
      return 1;
    // wParam is the size of the caller's buffer.
    case WM_GETTEXT: return text::CopyToBuffer(control.text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(control.text.size());
    case WM_SHOWWINDOW:
      control.visible = wParam != 0;
      notify(DialogChange::Visibility, id);
      return 0;
    case WM_ENABLE:
      control.enabled = wParam != 0;
      notify(DialogChange::Enabled, id);
      return 0;
    case WM_SETFOCUS:
      focus_ = id;
      notify(DialogChange::Focus, id);
      if (kind == ControlKind::Edit) command(control, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Focus is cleared only if this control still holds it, so a WM_SETFOCUS already delivered
      // to another control is not undone.
      if (focus_ == id) focus_ = 0;
      if (kind == ControlKind::Edit) command(control, EN_KILLFOCUS);
      return 0;
    case EM_LIMITTEXT:
    case CB_LIMITTEXT:
      // Zero restores the 30000 default; larger values are capped so they fit in an int.
      control.textLimit = wParam == 0 ? kDefaultTextLimit : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
      notify(DialogChange::TextLimit, id);
      return 1;
    case EM_GETLIMITTEXT: return control.textLimit;
    case BM_GETCHECK: return IsButton(kind) ? control.check : 0;
    case BM_SETCHECK:
      if (kind != ControlKind::CheckBox && kind != ControlKind::RadioButton) return 0;
      // Any value other than BST_CHECKED, BST_INDETERMINATE included, unchecks.
      control.check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
      notify(DialogChange::Check, id);
      return 0;
    // Goes through click, so hidden or disabled buttons ignore it and radio buttons uncheck the
    // rest of their group.
    case BM_CLICK: click(id); return 0;
    case SBM_SETPOS: {
      int previous = control.scrollPos;
      // Clamped into the range, and a range whose max is below its min collapses to min; with
      // range 0..10, setting 15 stores 10 and returns the old position.
      control.scrollPos = std::clamp(static_cast<int>(static_cast<intptr_t>(wParam)), control.scrollMin,
                                     std::max(control.scrollMin, control.scrollMax));
      notify(DialogChange::Scroll, id);
      return previous;
    }
    case SBM_GETPOS: return control.scrollPos;
    case SBM_SETRANGE: {
      int previous = control.scrollPos;
      control.scrollMin = static_cast<int>(static_cast<intptr_t>(wParam));
      control.scrollMax = static_cast<int>(lParam);
      // The current position is pulled into the new range.
      control.scrollPos = std::clamp(control.scrollPos, control.scrollMin, std::max(control.scrollMin, control.scrollMax));
      notify(DialogChange::Scroll, id);
      return previous;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = control.scrollMin;
      if (lParam) *reinterpret_cast<int*>(lParam) = control.scrollMax;
      return 0;
    default:
      if (kind == ControlKind::ListBox || kind == ControlKind::ComboBox) {
        return listMessage(control, message, wParam, lParam);
      }
      return DefWindowProc(control.window, message, wParam, lParam);
  }
}

// List box and combo box messages share one model: items and a selection.
LRESULT Session::listMessage(ControlState& control, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const int id = control.control->id;
  const bool combo = control.control->kind == ControlKind::ComboBox;
  // Combo boxes read CBS_SORT and list boxes read LBS_SORT.
  const bool sorted = (control.control->style & (combo ? CBS_SORT : LBS_SORT)) != 0;
  std::vector<std::string>& items = control.items;
  const auto count = static_cast<intptr_t>(items.size());
  // wParam read as signed, so -1 counts as negative.
  const auto index = static_cast<intptr_t>(wParam);
  const bool valid = index >= 0 && index < count;
  switch (message) {
    case LB_ADDSTRING:
    case CB_ADDSTRING: {
      std::string text = TextOf(lParam);
      std::size_t at = sorted ? SortedPosition(items, text) : items.size();
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(text));
      // The selection moves up when an item lands at or before it, so it keeps naming the same
      // text; with selection 2, an insert at 1 makes it 3, and -1 stays -1.
      if (control.selection >= static_cast<int>(at)) ++control.selection;
      notify(DialogChange::Items, id);
      return static_cast<LRESULT>(at);
    }
    case LB_INSERTSTRING:
    case CB_INSERTSTRING: {
      // An index equal to the count, or any negative one, appends; this path never sorts.
      if (index > count) return LB_ERR;
      std::size_t at = index < 0 ? items.size() : static_cast<std::size_t>(index);
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), TextOf(lParam));
      if (control.selection >= static_cast<int>(at)) ++control.selection;
      notify(DialogChange::Items, id);
      return static_cast<LRESULT>(at);
    }
    case LB_DELETESTRING:
    case CB_DELETESTRING:
      if (!valid) return LB_ERR;
      items.erase(items.begin() + index);
      // Deleting the selected item clears the selection; a later selection shifts down by one.
      if (control.selection == index) control.selection = -1;
      else if (control.selection > index) --control.selection;
      notify(DialogChange::Items, id);
      return static_cast<LRESULT>(items.size());
    case LB_RESETCONTENT:
    case CB_RESETCONTENT:
      items.clear();
      control.selection = -1;
      // A combo box's text follows its selection, so it is cleared too.
      if (combo) control.text.clear();
      notify(DialogChange::Items, id);
      return 0;
    case LB_SETCURSEL:
    case CB_SETCURSEL:
      // An out-of-range index, -1 included, clears the selection and returns LB_ERR.
      control.selection = valid ? static_cast<int>(index) : -1;
      if (combo) control.text = valid ? items[static_cast<std::size_t>(index)] : "";
      notify(DialogChange::Selection, id);
      return valid ? index : LB_ERR;
    case LB_GETCURSEL:
    case CB_GETCURSEL: return control.selection >= 0 ? control.selection : LB_ERR;
    case LB_GETTEXT:
    case CB_GETLBTEXT: {
      // The item and its terminator are copied, so the caller's buffer needs size + 1 bytes.
      if (!valid || !lParam) return LB_ERR;
      const std::string& item = items[static_cast<std::size_t>(index)];
      std::memcpy(reinterpret_cast<char*>(lParam), item.c_str(), item.size() + 1);
      return static_cast<LRESULT>(item.size());
    }
    case LB_GETTEXTLEN:
    case CB_GETLBTEXTLEN: return valid ? static_cast<LRESULT>(items[static_cast<std::size_t>(index)].size()) : LB_ERR;
    case LB_GETCOUNT:
    case CB_GETCOUNT: return count;
    case LB_FINDSTRING: return FindItem(items, wParam, TextOf(lParam), false);
    case LB_FINDSTRINGEXACT:
    case CB_FINDSTRINGEXACT: return FindItem(items, wParam, TextOf(lParam), true);
    default: return DefWindowProc(control.window, message, wParam, lParam);
  }
}

// Makes the control at index the only checked radio button of its group, which runs from the
// nearest WS_GROUP control at or before it up to the next WS_GROUP control after it; with radios 0
// (WS_GROUP), 1, 2 and control 3 (WS_GROUP), clicking 2 checks 0 to 2 and stops before 3.
void Session::checkRadio(std::size_t index) {
  // The group: back to the control that starts it (WS_GROUP), on to the
  // next group's start.
  std::size_t first = index;
  while (first > 0 && !(controls_[first].control->style & WS_GROUP)) --first;
  std::size_t last = index + 1;
  while (last < controls_.size() && !(controls_[last].control->style & WS_GROUP)) ++last;
  // Only radio buttons change, and only those whose state actually changes are reported to the
  // renderer.
  for (std::size_t i = first; i < last; ++i) {
    ControlState& other = controls_[i];
    if (other.control->kind != ControlKind::RadioButton) continue;
    unsigned check = i == index ? BST_CHECKED : BST_UNCHECKED;
    if (other.check != check) {
      other.check = check;
      notify(DialogChange::Check, other.control->id);
    }
  }
}

// Only edits that are not read-only and editable drop-down combos accept typing; with a limit of
// 3, "abcd" becomes "abc", and ES_UPPERCASE edits turn a to z into capitals.
bool Session::typeText(int id, std::string_view text) {
  ControlState* control = usable(id);
  if (!control) return false;
  const ControlKind kind = control->control->kind;
  const bool editableCombo =
      kind == ControlKind::ComboBox && (control->control->style & CBS_DROPDOWNLIST) == CBS_DROPDOWN;
  if (kind != ControlKind::Edit && !editableCombo) return false;
  if (control->control->style & ES_READONLY && kind == ControlKind::Edit) return false;
  std::string typed(text);
  if (control->textLimit > 0 && typed.size() > static_cast<std::size_t>(control->textLimit)) {
    typed.resize(static_cast<std::size_t>(control->textLimit));
  }
  if (kind == ControlKind::Edit && (control->control->style & ES_UPPERCASE)) {
    for (char& c : typed) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // Stored directly rather than through WM_SETTEXT, so the renderer gets no Text change from here;
  // the notification goes to the dialog procedure.
  control->text = typed;
  command(*control, kind == ControlKind::Edit ? EN_CHANGE : CBN_EDITCHANGE);
  deliverPosted();
  return true;
}

bool Session::click(int id) {
  ControlState* control = usable(id);
  if (!control || !IsButton(control->control->kind)) return false;
  // A check box flips its state without a renderer notification, while a radio button goes through
  // checkRadio, which reports each change.
  if (control->control->kind == ControlKind::CheckBox) {
    control->check = control->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  } else if (control->control->kind == ControlKind::RadioButton) {
    // The control's position in controls_ comes from its pointer, valid because usable returned an
    // element of that vector.
    checkRadio(static_cast<std::size_t>(control - controls_.data()));
  }
  command(*control, BN_CLICKED);
  deliverPosted();
  return true;
}

bool Session::select(int id, int index) {
  ControlState* control = usable(id);
  if (!control) return false;
  const bool combo = control->control->kind == ControlKind::ComboBox;
  if (!combo && control->control->kind != ControlKind::ListBox) return false;
  // -1 clears the selection; an out-of-range index changes nothing and sends no notification.
  if (index < -1 || index >= static_cast<int>(control->items.size())) return false;
  control->selection = index;
  if (combo) control->text = index >= 0 ? control->items[static_cast<std::size_t>(index)] : "";
  command(*control, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
  deliverPosted();
  return true;
}

bool Session::doubleClick(int id, int index) {
  ControlState* control = usable(id);
  if (!control || control->control->kind != ControlKind::ListBox || index < 0) return false;
  // The first click of a double click chose the item already (LBN_SELCHANGE once).
  if (control->selection != index && !select(id, index)) return false;
  if (index >= static_cast<int>(control->items.size())) return false;
  // If the selection change ended the dialog, LBN_DBLCLK is not sent, yet the call still reports
  // success.
  if (ended_) return true;
  command(*control, LBN_DBLCLK);
  deliverPosted();
  return true;
}

bool Session::scroll(int id, uint16_t request, int thumbPosition) {
  ControlState* control = usable(id);
  if (!control) return false;
  const ControlKind kind = control->control->kind;
  if (kind != ControlKind::VScrollBar && kind != ControlKind::HScrollBar) return false;
  // Request codes above SB_ENDSCROLL are refused.
  if (request > SB_ENDSCROLL) return false;
  // The thumb position travels in the high word, truncated to 16 bits.
  SendMessage(window_, kind == ControlKind::VScrollBar ? WM_VSCROLL : WM_HSCROLL,
              MAKEWPARAM(request, static_cast<uint16_t>(thumbPosition)), reinterpret_cast<LPARAM>(control->window));
  deliverPosted();
  return true;
}

bool Session::setFocus(int id) {
  ControlState* control = usable(id);
  if (!control) return false;
  SetFocus(control->window);
  deliverPosted();
  return true;
}

// Enter clicks the first visible, enabled default push button; without one it sends an IDOK
// command that carries no control window.
void Session::pressEnter() {
  for (const ControlState& control : controls_) {
    if (control.control->kind == ControlKind::DefPushButton && control.visible && control.enabled) {
      click(control.control->id);
      return;
    }
  }
  if (ended_) return;
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  deliverPosted();
}

void Session::pressEscape() {
  if (ended_) return;
  // lParam carries the IDCANCEL control's window when the template has such a control, otherwise
  // null.
  const ControlState* cancel = control(IDCANCEL);
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
              reinterpret_cast<LPARAM>(cancel ? cancel->window : nullptr));
  deliverPosted();
}

void Session::close() {
  if (ended_) return;
  // WM_CLOSE goes to the procedure first; if it leaves the message unhandled, dialogMessage turns
  // it into IDCANCEL.
  SendMessage(window_, WM_CLOSE, 0, 0);
  deliverPosted();
}

}  // namespace platform::dialogs
