#include "xl/select_dialog.h"

#include "core/query_run.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "xl/frame.h"

namespace addin::xl {
namespace {

constexpr std::size_t kPathLimit = 254;

struct Selection {
  std::string folder;  // Windows form, ending in a backslash
  std::string chosen;
};

// The description of a query file; its path when it has none.
std::string Description(const std::string& path) {
  const std::string description = QueryDescription(path);
  return description.empty() ? path : description;
}

// A folder ends with its separator: a backslash, or "/" for a folder
// written with "/" alone (a path of this system, shown as it is written).
void EndWithSeparator(std::string& folder) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return;
  const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
  folder += slashes ? '/' : '\\';
}

void AddItem(platform::HWND dialog, int list, const std::string& text) {
  platform::SendDlgItemMessage(dialog, list, platform::LB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>(text.c_str()));
}

std::string ItemText(platform::HWND dialog, int list, int index) {
  const auto length = platform::SendDlgItemMessage(dialog, list, platform::LB_GETTEXTLEN, index, 0);
  if (length == platform::LB_ERR) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  platform::SendDlgItemMessage(dialog, list, platform::LB_GETTEXT, index, reinterpret_cast<platform::LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void Fill(platform::HWND dialog, const Selection& s) {
  platform::SendDlgItemMessage(dialog, kSelectFolders, platform::LB_RESETCONTENT, 0, 0);
  for (const platform::FoundFile& entry : platform::FindFiles(s.folder + "*.")) {
    if (entry.isDirectory && entry.name != ".") AddItem(dialog, kSelectFolders, entry.name);
  }
  char drives[] = "*.*";
  platform::DlgDirList(dialog, drives, kSelectDrives, 0, platform::DDL_DRIVES | platform::DDL_EXCLUSIVE);
  const auto driveCount = platform::SendDlgItemMessage(dialog, kSelectDrives, platform::LB_GETCOUNT, 0, 0);
  for (int i = 0; i < driveCount; ++i) AddItem(dialog, kSelectFolders, ItemText(dialog, kSelectDrives, i));
  platform::SetDlgItemText(dialog, kSelectFolderText, s.folder);

  platform::SendDlgItemMessage(dialog, kSelectFiles, platform::LB_RESETCONTENT, 0, 0);
  platform::SendDlgItemMessage(dialog, kSelectDescriptions, platform::LB_RESETCONTENT, 0, 0);
  for (const platform::FoundFile& entry : platform::FindFiles(s.folder + "*.QDX")) {
    if (entry.isDirectory) continue;
    AddItem(dialog, kSelectFiles, entry.name);
    AddItem(dialog, kSelectDescriptions, Description(s.folder + entry.name));
  }
}

void OpenFolderEntry(platform::HWND dialog, Selection& s) {
  char buffer[kPathLimit + 1] = {};
  platform::DlgDirSelectEx(dialog, buffer, sizeof buffer, kSelectFolders);
  std::string entry = buffer;
  if (!entry.empty() && entry.back() == '.') entry.pop_back();
  if (entry.empty()) return;
  if (entry.size() >= 2 && entry[1] == ':') {
    s.folder = entry.substr(0, 2);
  } else if (entry[0] == '.') {
    // Up one folder: cut after the backslash before the final one.
    const std::size_t last = s.folder.find_last_of("\\/");
    const std::size_t previous = last == 0 || last == std::string::npos ? std::string::npos
                                                                        : s.folder.find_last_of("\\/", last - 1);
    if (previous != std::string::npos) s.folder.resize(previous + 1);
  } else {
    s.folder += entry;
  }
  EndWithSeparator(s.folder);
  Fill(dialog, s);
}

bool TakeSelection(platform::HWND dialog, Selection& s) {
  const auto index = platform::SendDlgItemMessage(dialog, kSelectDescriptions, platform::LB_GETCURSEL, 0, 0);
  if (index == platform::LB_ERR) return false;
  const std::string file = ItemText(dialog, kSelectFiles, static_cast<int>(index));
  if (file.empty()) return false;
  s.chosen = s.folder + file;
  return true;
}

intptr_t SelectProcedure(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == platform::WM_INITDIALOG) {
    platform::SetWindowLongPtr(dialog, platform::GWLP_USERDATA, lParam);
    auto* s = reinterpret_cast<Selection*>(lParam);
    std::string folder = settings::Read(settings::Key::QdxPath).substr(0, kPathLimit);
    if (folder.empty()) folder = ".\\";
    EndWithSeparator(folder);
    s->folder = folder;
    Fill(dialog, *s);
    return 1;
  }
  if (HandleClose(dialog, message)) return 1;
  if (message != platform::WM_COMMAND) return 0;
  auto* s = reinterpret_cast<Selection*>(platform::GetWindowLongPtr(dialog, platform::GWLP_USERDATA));
  const int id = platform::LOWORD(wParam);
  const uint16_t notification = platform::HIWORD(wParam);
  if (id == kSelectFolders && notification == platform::LBN_DBLCLK) {
    OpenFolderEntry(dialog, *s);
  } else if ((id == platform::IDOK && notification == platform::BN_CLICKED) ||
             (id == kSelectDescriptions && notification == platform::LBN_DBLCLK)) {
    if (TakeSelection(dialog, *s)) platform::EndDialog(dialog, 1);
  } else if (id == platform::IDCANCEL) {
    platform::EndDialog(dialog, 0);
  } else {
    return 0;
  }
  return 1;
}

}  // namespace

std::string SelectQueryFile() {
  Selection selection;
  const intptr_t result = RunDialog("SelectDlg", SelectProcedure, reinterpret_cast<platform::LPARAM>(&selection));
  return result == 1 ? selection.chosen : std::string();
}

}  // namespace addin::xl
