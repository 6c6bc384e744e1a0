// How a running dialog is shown: a renderer presents a dialog session and
// turns what the user does into the session's user operations, which send
// the procedure the messages of dialog.h. One renderer per process:
//
//   - headless (the default): no drawing; a script answers each dialog by
//     template name and a transcript records what was shown (format in
//     platform/README.md). NORVANE_DIALOG_SCRIPT names a script file for
//     the process and NORVANE_DIALOG_TRANSCRIPT a file the transcript is
//     appended to. Without a script every dialog returns -1.
//   - Qt: installed by platform::InstallQtUi() (qt_ui.h) in a program that
//     runs a QApplication, unless NORVANE_DIALOGS=headless or
//     NORVANE_DIALOG_SCRIPT is set, in which case the headless renderer
//     stays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"

namespace platform {

// A control's state as the program and the user left it.
struct ControlState {
  const DialogControl* control = nullptr;  // from the template
  HWND window = nullptr;
  std::string text;
  bool visible = true;
  bool enabled = true;
  unsigned check = BST_UNCHECKED;
  int textLimit = 0;  // 0: none
  int scrollMin = 0;
  int scrollMax = 0;
  int scrollPos = 0;
  std::vector<std::string> items;  // list and combo boxes
  int selection = -1;
};

// What changed, for the renderer to show.
enum class DialogChange { Text, Check, Visibility, Enabled, Scroll, Items, Selection, Caption, Focus, TextLimit };

class DialogSession {
 public:
  virtual ~DialogSession() = default;

  virtual const DialogTemplate& dialogTemplate() const = 0;
  virtual ModuleHandle module() const = 0;  // where bitmaps are found (may be null)
  virtual HWND window() const = 0;
  virtual HWND owner() const = 0;
  virtual std::string caption() const = 0;
  virtual const std::vector<ControlState>& controls() const = 0;  // in template order
  virtual const ControlState* control(int id) const = 0;
  virtual int focusedControl() const = 0;  // id, or 0
  virtual bool ended() const = 0;
  virtual intptr_t result() const = 0;

  // What a user does. Each sends the procedure its messages (dialog.h) and
  // delivers what was posted to the dialog meanwhile. Operations on a
  // control that is hidden, disabled or of another kind are refused (false).
  virtual bool typeText(int id, std::string_view text) = 0;  // edits, editable combos
  virtual bool click(int id) = 0;                             // buttons, check boxes, radio buttons
  virtual bool select(int id, int index) = 0;                 // list and combo boxes
  virtual bool doubleClick(int id, int index) = 0;            // list boxes
  virtual bool scroll(int id, uint16_t request, int thumbPosition = 0) = 0;  // scroll bars
  virtual bool setFocus(int id) = 0;
  virtual void pressEnter() = 0;   // the default push button
  virtual void pressEscape() = 0;  // IDCANCEL
  virtual void close() = 0;        // WM_CLOSE
};

class DialogRenderer {
 public:
  virtual ~DialogRenderer() = default;
  // Shows the session's dialog (WM_INITDIALOG is answered) and returns
  // once session.ended() (the renderer may end it itself when it cannot
  // go on: see the headless rules).
  virtual void run(DialogSession& session) = 0;
  // The program changed the dialog while it runs; the view follows.
  virtual void changed(DialogSession& session, DialogChange what, int controlId) = 0;
};

// Installs the process's renderer (not owned); null restores the default,
// the headless renderer of the process (environment script).
void SetDialogRenderer(DialogRenderer* renderer);
DialogRenderer& CurrentDialogRenderer();

class ScopedDialogRenderer {
 public:
  explicit ScopedDialogRenderer(DialogRenderer& renderer) { SetDialogRenderer(&renderer); }
  ~ScopedDialogRenderer() { SetDialogRenderer(nullptr); }
  ScopedDialogRenderer(const ScopedDialogRenderer&) = delete;
  ScopedDialogRenderer& operator=(const ScopedDialogRenderer&) = delete;
};

// One step of a headless script.
struct DialogAction {
  enum class Kind { SetText, Check, Uncheck, Click, Select, SelectText, DoubleClick, Scroll, Focus, Enter, Escape, Close };
  Kind kind = Kind::Click;
  int id = 0;
  int number = 0;    // Select/DoubleClick: the index; Scroll: the request (SB_...); 
  int thumb = 0;     // Scroll with SB_THUMBPOSITION/SB_THUMBTRACK: the position
  std::string text;  // SetText, SelectText, DoubleClick by text
  int line = 0;      // in the script, for the transcript
};

// The answers for one showing of a template.
struct DialogAnswer {
  std::string templateName;
  std::vector<DialogAction> actions;
};

struct DialogScript {
  std::vector<DialogAnswer> answers;
};

// Parses a script (format in platform/README.md). On a malformed line:
// nullopt and "line N: why" in *error.
std::optional<DialogScript> ParseDialogScript(std::string_view text, std::string* error);

// Answers each dialog with the first unused answer of its template name
// (case-insensitive), in script order, and records a transcript.
// A dialog that no answer is left for is not shown: -1. When an answer's
// actions are used up and the dialog is still open, it is closed
// (WM_CLOSE); if it stays open even then, it ends with -1.
class HeadlessDialogRenderer : public DialogRenderer {
 public:
  HeadlessDialogRenderer();
  explicit HeadlessDialogRenderer(DialogScript script);
  ~HeadlessDialogRenderer() override;

  void addAnswers(DialogScript script);
  // The transcript so far (format in platform/README.md).
  std::string transcript() const;
  std::size_t unusedAnswers() const;

  void run(DialogSession& session) override;
  void changed(DialogSession& session, DialogChange what, int controlId) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
