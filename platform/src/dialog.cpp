#include "platform/dialog.h"
#include "platform/dialog_renderer.h"

namespace platform {

intptr_t DialogBoxParam(ModuleHandle, std::string_view, HWND, DLGPROC, LPARAM) { return -1; }
intptr_t DialogBoxIndirectParam(const DialogTemplate&, HWND, DLGPROC, LPARAM) { return -1; }
bool EndDialog(HWND, intptr_t) { return false; }
HWND GetDlgItem(HWND, int) { return nullptr; }
int GetDlgCtrlID(HWND) { return 0; }
LRESULT SendDlgItemMessage(HWND, int, uint32_t, WPARAM, LPARAM) { return 0; }
bool SetDlgItemText(HWND, int, std::string_view) { return false; }
int GetDlgItemText(HWND, int, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
std::string GetDlgItemText(HWND, int) { return {}; }
bool SetDlgItemInt(HWND, int, int) { return false; }
bool CheckDlgButton(HWND, int, unsigned) { return false; }
unsigned IsDlgButtonChecked(HWND, int) { return BST_UNCHECKED; }
bool CheckRadioButton(HWND, int, int, int) { return false; }
int SetScrollPos(HWND, int, int, bool) { return 0; }
int GetScrollPos(HWND, int) { return 0; }
bool SetScrollRange(HWND, int, int, int, bool) { return false; }
bool GetScrollRange(HWND, int, int*, int*) { return false; }
bool DlgDirList(HWND, char*, int, int, uint32_t) { return false; }
bool DlgDirSelectEx(HWND, char* buffer, int size, int) {
  if (buffer && size > 0) buffer[0] = 0;
  return false;
}

void SetDialogRenderer(DialogRenderer*) {}
DialogRenderer& CurrentDialogRenderer() {
  static auto* renderer = new HeadlessDialogRenderer;
  return *renderer;
}

std::optional<DialogScript> ParseDialogScript(std::string_view, std::string* error) {
  if (error) *error = "not available yet";
  return std::nullopt;
}

struct HeadlessDialogRenderer::State {};
HeadlessDialogRenderer::HeadlessDialogRenderer() : state_(std::make_unique<State>()) {}
HeadlessDialogRenderer::HeadlessDialogRenderer(DialogScript) : state_(std::make_unique<State>()) {}
HeadlessDialogRenderer::~HeadlessDialogRenderer() = default;
void HeadlessDialogRenderer::addAnswers(DialogScript) {}
std::string HeadlessDialogRenderer::transcript() const { return {}; }
std::size_t HeadlessDialogRenderer::unusedAnswers() const { return 0; }
void HeadlessDialogRenderer::run(DialogSession&) {}
void HeadlessDialogRenderer::changed(DialogSession&, DialogChange, int) {}

}  // namespace platform
