// The dialog manager's public face: running templates, control operations
// by id, directory listings, and the process's renderer.
#include "platform/dialog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "dialog_session.h"
#include "file_store.h"
#include "platform/debug.h"
#include "platform/dialog_renderer.h"
#include "platform/files.h"

namespace platform {

namespace {

// Not owned here; null means the process's headless renderer is used.
std::atomic<DialogRenderer*> installedRenderer{nullptr};

// The headless renderer of a process that installed none: answers from
// NORVANE_DIALOG_SCRIPT, and appends each dialog's transcript to
// NORVANE_DIALOG_TRANSCRIPT.
class ProcessHeadlessRenderer final : public DialogRenderer {
 public:
  // The transcript path is taken first, so a missing or unreadable script still leaves transcripts
  // written; a bad script is reported on stderr and the renderer runs with no scripted answers.
  ProcessHeadlessRenderer() {
    if (const char* file = std::getenv("NORVANE_DIALOG_TRANSCRIPT"); file && *file) transcriptFile_ = file;
    const char* scriptFile = std::getenv("NORVANE_DIALOG_SCRIPT");
    if (!scriptFile || !*scriptFile) return;
    std::optional<std::string> text = files::ReadAll(scriptFile);
    std::string error = "cannot be read";
    std::optional<DialogScript> script = text ? ParseDialogScript(*text, &error) : std::nullopt;
    if (!script) {
      std::fprintf(stderr, "dialog script %s: %s\n", scriptFile, error.c_str());
      return;
    }
    headless_.addAnswers(std::move(*script));
  }

  void run(DialogSession& session) override {
    // The transcript grows over the process; remembering its length appends only this dialog's
    // part to the file.
    std::size_t before = headless_.transcript().size();
    headless_.run(session);
    if (transcriptFile_.empty()) return;
    std::ofstream out(transcriptFile_, std::ios::app | std::ios::binary);
    out << headless_.transcript().substr(before);
  }

  void changed(DialogSession& session, DialogChange what, int controlId) override {
    headless_.changed(session, what, controlId);
  }

 private:
  HeadlessDialogRenderer headless_;
  std::string transcriptFile_;
};

DialogRenderer& ProcessRenderer() {
  // Created on first use and never destroyed, so the reference stays valid for the process.
  static auto* renderer = new ProcessHeadlessRenderer;
  return *renderer;
}

// A template that fails CheckDialogTemplate, or a session that cannot open, gives -1 without
// running the dialog; otherwise the modal run's result is returned.
intptr_t RunDialog(const DialogTemplate& dialog, ModuleHandle module, HWND owner, DLGPROC procedure, LPARAM param) {
  if (std::string why = CheckDialogTemplate(dialog); !why.empty()) {
    OutputDebugString("[platform] dialog template refused: " + why + "\n");
    return -1;
  }
  dialogs::Session session(dialog, module, owner, procedure, param, CurrentDialogRenderer());
  if (!session.open()) return -1;
  return session.runModal();
}

// Null when the window has no dialog session or the session has no control with that id.
ControlState* ControlOf(HWND dialog, int id) {
  dialogs::Session* session = dialogs::SessionOfWindow(dialog);
  return session ? session->mutableControl(id) : nullptr;
}

// Clears the list, then adds entries in order through the same messages a program would send;
// false when the dialog lacks the control.
bool FillList(HWND dialog, int listId, const std::vector<std::string>& entries) {
  if (!GetDlgItem(dialog, listId)) return false;
  SendDlgItemMessage(dialog, listId, LB_RESETCONTENT, 0, 0);
  for (const std::string& entry : entries) {
    SendDlgItemMessage(dialog, listId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  return true;
}

}  // namespace

// Passing null brings back the process's headless renderer; the caller keeps an installed renderer
// alive.
void SetDialogRenderer(DialogRenderer* renderer) { installedRenderer.store(renderer); }

DialogRenderer& CurrentDialogRenderer() {
  DialogRenderer* renderer = installedRenderer.load();
  return renderer ? *renderer : ProcessRenderer();
}

intptr_t DialogBoxParam(ModuleHandle module, std::string_view templateName, HWND owner, DLGPROC procedure,
                        LPARAM param) {
  const DialogTemplate* dialog = FindDialogTemplate(module, templateName);
  if (!dialog) {
    OutputDebugString("[platform] no dialog template " + std::string(templateName) + "\n");
    return -1;
  }
  return RunDialog(*dialog, module, owner, procedure, param);
}

intptr_t DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, DLGPROC procedure, LPARAM param) {
  // No module: the template is given directly.
  return RunDialog(dialog, nullptr, owner, procedure, param);
}

bool EndDialog(HWND dialog, intptr_t result) {
  dialogs::Session* session = dialogs::SessionOfWindow(dialog);
  if (!session) return false;
  session->end(result);
  return true;
}

HWND GetDlgItem(HWND dialog, int id) {
  ControlState* control = ControlOf(dialog, id);
  return control ? control->window : nullptr;
}

int GetDlgCtrlID(HWND control) { return static_cast<int>(GetWindowLongPtr(control, GWLP_ID)); }

LRESULT SendDlgItemMessage(HWND dialog, int id, uint32_t message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessage(control, message, wParam, lParam) : 0;
}

bool SetDlgItemText(HWND dialog, int id, std::string_view text) {
  HWND control = GetDlgItem(dialog, id);
  return control && SetWindowText(control, text);
}

// The buffer is emptied first, so a missing control leaves an empty string and 0.
int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  HWND control = GetDlgItem(dialog, id);
  return control ? GetWindowText(control, buffer, size) : 0;
}

std::string GetDlgItemText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control ? GetWindowText(control) : std::string();
}

bool SetDlgItemInt(HWND dialog, int id, int value) { return SetDlgItemText(dialog, id, std::to_string(value)); }

bool CheckDlgButton(HWND dialog, int id, unsigned check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  SendMessage(control, BM_SETCHECK, check, 0);
  return true;
}

// A missing control reads as 0, since SendDlgItemMessage returns 0 for it.
unsigned IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<unsigned>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Ids in the range with no control are skipped; an empty range still returns true for a dialog
// window.
bool CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  if (!dialogs::SessionOfWindow(dialog)) return false;
  for (int id = firstId; id <= lastId; ++id) {
    if (GetDlgItem(dialog, id)) CheckDlgButton(dialog, id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
  }
  return true;
}

// Only scroll bar controls have scroll bars here; windows' own bars do not
// exist.
int SetScrollPos(HWND window, int bar, int position, bool redraw) {
  // Other bars return 0 with nothing sent.
  if (bar != SB_CTL) return 0;
  return static_cast<int>(SendMessage(window, SBM_SETPOS, static_cast<WPARAM>(position), redraw));
}

int GetScrollPos(HWND window, int bar) {
  return bar == SB_CTL ? static_cast<int>(SendMessage(window, SBM_GETPOS, 0, 0)) : 0;
}

bool SetScrollRange(HWND window, int bar, int minimum, int maximum, bool redraw) {
  // The scroll bar's parent must be a dialog window.
  if (bar != SB_CTL || !dialogs::SessionOfWindow(GetParent(window))) return false;
  SendMessage(window, SBM_SETRANGE, static_cast<WPARAM>(minimum), maximum);
  return true;
}

bool GetScrollRange(HWND window, int bar, int* minimum, int* maximum) {
  if (bar != SB_CTL || !dialogs::SessionOfWindow(GetParent(window))) return false;
  SendMessage(window, SBM_GETRANGE, reinterpret_cast<WPARAM>(minimum), reinterpret_cast<LPARAM>(maximum));
  return true;
}

// Splits pathSpec at its last slash or backslash, or after a drive's "X:": "C:\data\*.txt" gives
// folder "C:\data\" and pattern "*.txt", "A:*.c" gives "A:" and "*.c", and an empty spec or bare
// folder means "*.*".
bool DlgDirList(HWND dialog, char* pathSpec, int listId, int staticId, uint32_t fileType) {
  if (!pathSpec || !dialogs::SessionOfWindow(dialog)) return false;
  std::string spec = *pathSpec ? pathSpec : "*.*";
  std::size_t separator = spec.find_last_of("/\\");
  std::string folder;
  std::string pattern = spec;
  if (separator != std::string::npos) {
    folder = spec.substr(0, separator + 1);
    pattern = spec.substr(separator + 1);
  } else if (spec.size() >= 2 && spec[1] == ':') {
    folder = spec.substr(0, 2);
    pattern = spec.substr(2);
  }
  if (pattern.empty()) pattern = "*.*";
  std::filesystem::path native = folder.empty() ? std::filesystem::path(".") : NativePath(folder);
  std::error_code error;
  // A folder that does not exist empties the list and returns false, leaving pathSpec unchanged.
  if (!std::filesystem::is_directory(native, error)) {
    if (listId) FillList(dialog, listId, {});
    return false;
  }
  // DDL_EXCLUSIVE leaves out plain files, so only directories and drives asked for by the other
  // flags appear.
  const bool exclusive = (fileType & DDL_EXCLUSIVE) != 0;
  std::vector<std::string> entries;
  if (!exclusive) {
    for (const FoundFile& file : FindFiles(folder + pattern)) {
      if (!file.isDirectory) entries.push_back(file.name);
    }
  }
  if (fileType & DDL_DIRECTORY) {
    for (const FoundFile& file : FindFiles(folder + "*.*")) {
      // Directories are listed as "[name]" with "." left out, drives as "[-x-]"; DlgDirSelectEx
      // depends on these forms.
      if (file.isDirectory && file.name != ".") entries.push_back("[" + file.name + "]");
    }
  }
  if (fileType & DDL_DRIVES) {
    for (const Drive& drive : Drives()) entries.push_back(std::string("[-") + drive.letter + "-]");
  }
  if (listId) FillList(dialog, listId, entries);
  // The static control shows the folder as an absolute path in Windows form.
  if (staticId) SetDlgItemText(dialog, staticId, WindowsPath(std::filesystem::absolute(native, error)));
  // On success pathSpec keeps only the pattern, with its terminator.
  std::memmove(pathSpec, pattern.c_str(), pattern.size() + 1);
  return true;
}

// Turns the selected entry back into a name: "[-c-]" gives "c:", "[sub]" gives "sub\", "readme"
// gives "readme."; true only for a drive or directory.
bool DlgDirSelectEx(HWND dialog, char* buffer, int size, int listId) {
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  LRESULT selection = SendDlgItemMessage(dialog, listId, LB_GETCURSEL, 0, 0);
  ControlState* list = ControlOf(dialog, listId);
  if (!list || selection < 0 || selection >= static_cast<LRESULT>(list->items.size())) return false;
  std::string entry = list->items[static_cast<std::size_t>(selection)];
  std::string name;
  bool folder = false;
  // The drive form is tested first because "[-c-]" also has the directory form's brackets.
  if (entry.size() >= 5 && entry.starts_with("[-") && entry.ends_with("-]")) {
    name = entry.substr(2, entry.size() - 4) + ":";
    folder = true;
  } else if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') {
    name = entry.substr(1, entry.size() - 2) + "\\";
    folder = true;
  } else {
    name = entry;
    if (name.find('.') == std::string::npos) name += '.';
  }
  // Copies at most size - 1 characters and always terminates: with size 4, "readme." comes back as
  // "rea".
  std::size_t count = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name.data(), count);
  buffer[count] = 0;
  return folder;
}

}  // namespace platform
