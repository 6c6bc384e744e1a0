// The headless renderer: answers dialogs from a script and writes what was
// shown into a transcript (format in platform/README.md).
#include <deque>
#include <mutex>
#include <sstream>

#include "platform/dialog_renderer.h"
#include "scroll_requests.h"
#include "text.h"

namespace platform {

namespace {

using Kind = DialogAction::Kind;

// Wraps a value in double quotes for the transcript. A quote or backslash gets a backslash in
// front, and control bytes and DEL become \xHH, so a tab is written as \x09 and no value ever
// breaks a line. Bytes from 0x80 up pass through unchanged.
std::string Quoted(std::string_view value) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char character : value) {
    const auto c = static_cast<unsigned char>(character);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static: return "static";
    case ControlKind::Edit: return "edit";
    case ControlKind::PushButton: return "button";
    case ControlKind::DefPushButton: return "default-button";
    case ControlKind::CheckBox: return "checkbox";
    case ControlKind::RadioButton: return "radio";
    case ControlKind::GroupBox: return "group";
    case ControlKind::ListBox: return "listbox";
    case ControlKind::ComboBox: return "combobox";
    case ControlKind::VScrollBar: return "vscroll";
    case ControlKind::HScrollBar: return "hscroll";
    case ControlKind::Picture: return "picture";
  }
  // Reached only for a value outside the listed kinds.
  return "control";
}

// Writes the items quoted, followed by the selected index, e.g. ["red", "blue"] selected 1.
std::string Items(const ControlState& control) {
  std::string out = "[";
  for (std::size_t i = 0; i < control.items.size(); ++i) {
    if (i) out += ", ";
    out += Quoted(control.items[i]);
  }
  return out + "] selected " + std::to_string(control.selection);
}

// The range and then the position, e.g. "0..100 at 25".
std::string ScrollState(const ControlState& control) {
  return std::to_string(control.scrollMin) + ".." + std::to_string(control.scrollMax) + " at " +
         std::to_string(control.scrollPos);
}

// One line per control: kind, id, flags, and what it shows.
std::string Describe(const ControlState& control) {
  std::ostringstream out;
  const ControlKind kind = control.control->kind;
  // Each control line is indented two spaces under its dialog line; "hidden" and "disabled" follow
  // the id only when they apply.
  out << "  " << KindName(kind) << ' ' << control.control->id;
  if (!control.visible) out << " hidden";
  if (!control.enabled) out << " disabled";
  switch (kind) {
    case ControlKind::ListBox: out << ' ' << Items(control); break;
    case ControlKind::ComboBox: out << ' ' << Quoted(control.text) << ' ' << Items(control); break;
    case ControlKind::VScrollBar:
    case ControlKind::HScrollBar: out << ' ' << ScrollState(control); break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      // Check boxes and radio buttons show their label and their check state; the other kinds
      // without a case of their own show their text.
      out << ' ' << Quoted(control.text) << (control.check == BST_CHECKED ? " checked" : " unchecked");
      break;
    default: out << ' ' << Quoted(control.text); break;
  }
  return out.str();
}

std::string Change(const DialogSession& session, DialogChange what, int id) {
  if (what == DialogChange::Caption) return "  ~ caption " + Quoted(session.caption());
  const ControlState* control = session.control(id);
  // A control id the session does not know gives an empty string, which State::write drops.
  if (!control) return {};
  std::string name = " " + std::to_string(id);
  switch (what) {
    case DialogChange::Text: return "  ~ text" + name + " " + Quoted(control->text);
    case DialogChange::Check: return "  ~ check" + name + (control->check == BST_CHECKED ? " checked" : " unchecked");
    case DialogChange::Visibility: return std::string("  ~ ") + (control->visible ? "show" : "hide") + name;
    case DialogChange::Enabled: return std::string("  ~ ") + (control->enabled ? "enable" : "disable") + name;
    case DialogChange::Scroll: return "  ~ scroll" + name + " " + ScrollState(*control);
    case DialogChange::Items:
    // A new item list and a new selection both print the whole list together with its selection.
    case DialogChange::Selection: return "  ~ list" + name + " " + Items(*control);
    case DialogChange::Focus: return "  ~ focus" + name;
    case DialogChange::TextLimit: return "  ~ limit" + name + " " + std::to_string(control->textLimit);
    default: return {};
  }
}

std::string ActionText(const DialogAction& action) {
  std::string id = std::to_string(action.id);
  switch (action.kind) {
    case Kind::SetText: return "set " + id + " " + Quoted(action.text);
    case Kind::Check: return "check " + id;
    case Kind::Uncheck: return "uncheck " + id;
    case Kind::Click: return "click " + id;
    case Kind::Select: return "select " + id + " " + std::to_string(action.number);
    case Kind::SelectText: return "select-text " + id + " " + Quoted(action.text);
    case Kind::DoubleClick: return "dblclick " + id + " " + std::to_string(action.number);
    case Kind::Scroll:
      // A scroll request is named from kScrollRequestNames, and only the thumb requests add the
      // thumb position; a request missing from that table is written as its number.
      for (const dialogs::ScrollRequestName& request : dialogs::kScrollRequestNames) {
        if (request.request != action.number) continue;
        bool thumb = request.request == SB_THUMBPOSITION || request.request == SB_THUMBTRACK;
        return "scroll " + id + " " + std::string(request.name) + (thumb ? " " + std::to_string(action.thumb) : "");
      }
      return "scroll " + id + " " + std::to_string(action.number);
    case Kind::Focus: return "focus " + id;
    case Kind::Enter: return "enter";
    case Kind::Escape: return "escape";
    case Kind::Close: return "close";
  }
  return {};
}

// Carries out one action; false when the dialog refused it.
bool Perform(DialogSession& session, const DialogAction& action) {
  // control may be null; the kinds that read it check first, and the others pass the id straight
  // to the session.
  const ControlState* control = session.control(action.id);
  switch (action.kind) {
    case Kind::SetText: return session.typeText(action.id, action.text);
    case Kind::Check:
    case Kind::Uncheck: {
      if (!control) return false;
      bool wanted = action.kind == Kind::Check;
      bool radio = control->control->kind == ControlKind::RadioButton;
      if (control->control->kind != ControlKind::CheckBox && !radio) return false;
      // A box already in the wanted state counts as done without a click, so "check" on a checked
      // box changes nothing.
      if ((control->check == BST_CHECKED) == wanted) return true;
      if (radio && !wanted) return false;  // a radio button is cleared by choosing another
      return session.click(action.id);
    }
    case Kind::Click: return session.click(action.id);
    case Kind::Select: return session.select(action.id, action.number);
    case Kind::SelectText: {
      if (!control) return false;
      for (std::size_t i = 0; i < control->items.size(); ++i) {
        // The first item equal to the text, ignoring case, is selected by its index; no match
        // counts as a refusal.
        if (text::EqualsNoCase(control->items[i], action.text)) return session.select(action.id, static_cast<int>(i));
      }
      return false;
    }
    case Kind::DoubleClick: return session.doubleClick(action.id, action.number);
    case Kind::Scroll: return session.scroll(action.id, static_cast<uint16_t>(action.number), action.thumb);
    case Kind::Focus: return session.setFocus(action.id);
    // Enter, Escape and Close always report success; whether the dialog ended is checked by the
    // loop in run.
    case Kind::Enter: session.pressEnter(); return true;
    case Kind::Escape: session.pressEscape(); return true;
    case Kind::Close: session.close(); return true;
  }
  return false;
}

}  // namespace

// Shared by every session this renderer runs; the mutex guards the answer queue and the
// transcript.
struct HeadlessDialogRenderer::State {
  mutable std::mutex mutex;
  std::deque<DialogAnswer> answers;
  std::string transcript;
  int running = 0;  // dialogs shown at the moment (nested dialogs log their changes too)

  void write(const std::string& line) {
    // Empty lines, such as those Change returns for unknown controls, are skipped here.
    if (line.empty()) return;
    std::lock_guard guard(mutex);
    transcript += line + "\n";
  }

  std::optional<DialogAnswer> take(std::string_view templateName) {
    std::lock_guard guard(mutex);
    for (auto it = answers.begin(); it != answers.end(); ++it) {
      // The first queued answer for this template, compared ignoring case, is removed as it is
      // taken, so a dialog shown twice uses the next matching answer the second time.
      if (text::EqualsNoCase(it->templateName, templateName)) {
        DialogAnswer answer = std::move(*it);
        answers.erase(it);
        return answer;
      }
    }
    return std::nullopt;
  }
};

HeadlessDialogRenderer::HeadlessDialogRenderer() : state_(std::make_unique<State>()) {}

HeadlessDialogRenderer::HeadlessDialogRenderer(DialogScript script) : HeadlessDialogRenderer() {
  addAnswers(std::move(script));
}

HeadlessDialogRenderer::~HeadlessDialogRenderer() = default;

void HeadlessDialogRenderer::addAnswers(DialogScript script) {
  std::lock_guard guard(state_->mutex);
  for (DialogAnswer& answer : script.answers) state_->answers.push_back(std::move(answer));
}

std::string HeadlessDialogRenderer::transcript() const {
  std::lock_guard guard(state_->mutex);
  return state_->transcript;
}

std::size_t HeadlessDialogRenderer::unusedAnswers() const {
  std::lock_guard guard(state_->mutex);
  return state_->answers.size();
}

void HeadlessDialogRenderer::run(DialogSession& session) {
  const std::string name = session.dialogTemplate().name;
  state_->write("dialog " + name + " " + Quoted(session.caption()));
  // The dialog line and one line per control record the first picture before any action runs.
  for (const ControlState& control : session.controls()) state_->write(Describe(control));
  std::optional<DialogAnswer> answer = state_->take(name);
  if (!answer) {
    state_->write("  (no answer in the script)");
    // With no scripted answer the dialog is ended at once with result -1.
    EndDialog(session.window(), -1);
  } else {
    // running is raised only while actions are performed, and it counts nested dialogs, so
    // changed() logs what each action causes.
    ++state_->running;
    for (const DialogAction& action : answer->actions) {
      if (session.ended()) {
        // Once an action has ended the dialog, the remaining actions are reported once, by their
        // script line, and skipped.
        state_->write("  (line " + std::to_string(action.line) + " and after: the dialog had ended)");
        break;
      }
      state_->write("> " + ActionText(action));
      if (!Perform(session, action)) state_->write("  ! refused (line " + std::to_string(action.line) + ")");
    }
    if (!session.ended()) {
      // Answers used up with the dialog still open: it is asked to close, and it is ended with -1
      // if it stays open anyway.
      state_->write("  (answers used up: close)");
      session.close();
    }
    if (!session.ended()) {
      state_->write("  (still open)");
      EndDialog(session.window(), -1);
    }
    --state_->running;
  }
  // The closing line gives the session's result.
  state_->write("end " + std::to_string(session.result()));
}

// Changes made outside run's action loop, including those made while no dialog is running, produce
// no transcript lines.
void HeadlessDialogRenderer::changed(DialogSession& session, DialogChange what, int controlId) {
  // Changes before the dialog is shown are part of its first picture.
  if (state_->running > 0) state_->write(Change(session, what, controlId));
}

}  // namespace platform
