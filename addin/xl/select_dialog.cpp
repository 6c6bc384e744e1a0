#include "xl/select_dialog.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/query_run.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "settings/query_files.h"
#include "xl/frame.h"

namespace addin::xl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUpEntry = "[..]";

struct Selection {
  fs::path folder;  // absolute
  std::vector<fs::path> folderTargets;  // where each entry of the folder list leads
  std::string chosen;
  std::string system;
};

// The folder the dialog showed last, so that the next run in this session
// starts where the person left it.
fs::path& LastFolder() {
  static fs::path folder;
  return folder;
}

// The description of a query file (its first line); the file name when
// there is none.
std::string Description(const fs::path& path, const std::string& name) {
  const std::string description = QueryDescription(path);
  return description.empty() ? name : description;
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

void AddFolderEntry(platform::HWND dialog, Selection& s, const std::string& text, const fs::path& target) {
  AddItem(dialog, kSelectFolders, platform::Utf8ToAnsi(text));
  s.folderTargets.push_back(target);
}

// "[..]" up, then the sub-folders (those with a dot in their name too), then
// the drives, shown as their mount points.
void FillFolders(platform::HWND dialog, Selection& s) {
  platform::SendDlgItemMessage(dialog, kSelectFolders, platform::LB_RESETCONTENT, 0, 0);
  s.folderTargets.clear();
  if (s.folder != s.folder.root_path()) AddFolderEntry(dialog, s, kUpEntry, s.folder.parent_path());
  for (const platform::FoundFile& entry : platform::FindFiles(s.folder.string() + "/*")) {
    if (entry.isDirectory && entry.name != "." && entry.name != "..") {
      AddFolderEntry(dialog, s, entry.name, s.folder / entry.name);
    }
  }
  for (const platform::Drive& drive : platform::Drives()) AddFolderEntry(dialog, s, drive.root.string(), drive.root);
}

// One description per query file; a description that two files share gets
// the file name beside it, so that the person can tell them apart.
void FillFiles(platform::HWND dialog, const Selection& s) {
  platform::SendDlgItemMessage(dialog, kSelectFiles, platform::LB_RESETCONTENT, 0, 0);
  platform::SendDlgItemMessage(dialog, kSelectDescriptions, platform::LB_RESETCONTENT, 0, 0);
  std::vector<std::pair<std::string, std::string>> files;  // name, description
  std::map<std::string, int> uses;
  for (const platform::FoundFile& entry : platform::FindFiles(s.folder.string() + "/*.QDX")) {
    if (entry.isDirectory) continue;
    const std::string name = platform::Utf8ToAnsi(entry.name);
    files.emplace_back(name, Description(s.folder / entry.name, name));
    ++uses[files.back().second];
  }
  for (const auto& [name, description] : files) {
    AddItem(dialog, kSelectFiles, name);
    AddItem(dialog, kSelectDescriptions, uses[description] > 1 ? description + "  (" + name + ")" : description);
  }
}

void Fill(platform::HWND dialog, Selection& s) {
  FillFolders(dialog, s);
  platform::SetDlgItemText(dialog, kSelectFolderText, platform::Utf8ToAnsi(s.folder.string()));
  FillFiles(dialog, s);
  LastFolder() = s.folder;
}

void OpenFolderEntry(platform::HWND dialog, Selection& s) {
  const auto index = platform::SendDlgItemMessage(dialog, kSelectFolders, platform::LB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<std::size_t>(index) >= s.folderTargets.size()) return;
  std::error_code error;
  const fs::path target = s.folderTargets[static_cast<std::size_t>(index)];
  if (!fs::is_directory(target, error)) return;
  s.folder = target;
  Fill(dialog, s);
}

// The selected query file's path, or empty.
std::string SelectedFile(platform::HWND dialog, const Selection& s) {
  const auto index = platform::SendDlgItemMessage(dialog, kSelectDescriptions, platform::LB_GETCURSEL, 0, 0);
  if (index == platform::LB_ERR) return {};
  const std::string file = ItemText(dialog, kSelectFiles, static_cast<int>(index));
  return file.empty() ? std::string() : (s.folder / platform::AnsiToUtf8(file)).string();
}

// A query chosen in the list: the system box shows the system it was saved for.
void ShowQuerySystem(platform::HWND dialog, const Selection& s) {
  QueryHeader header;
  const std::string path = SelectedFile(dialog, s);
  if (!path.empty() && ReadQueryFile(path, header) == QueryFileRead::Ok)
    platform::SetDlgItemText(dialog, kSelectSystem, header.systemName);
}

bool TakeSelection(platform::HWND dialog, Selection& s) {
  s.chosen = SelectedFile(dialog, s);
  s.system = platform::GetDlgItemText(dialog, kSelectSystem);
  return !s.chosen.empty();
}

// Where the dialog opens: where it was left in this session, else the
// query folder.
fs::path StartFolder() {
  std::error_code error;
  if (!LastFolder().empty() && fs::is_directory(LastFolder(), error)) return LastFolder();
  fs::path folder = fs::absolute(settings::QueryFolder(), error).lexically_normal();
  if (folder.has_filename() == false && folder != folder.root_path()) folder = folder.parent_path();
  return fs::is_directory(folder, error) ? folder : fs::current_path(error);
}

intptr_t SelectProcedure(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == platform::WM_INITDIALOG) {
    platform::SetWindowLongPtr(dialog, platform::GWLP_USERDATA, lParam);
    auto* s = reinterpret_cast<Selection*>(lParam);
    s->folder = StartFolder();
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
  } else if (id == kSelectDescriptions && notification == platform::LBN_SELCHANGE) {
    ShowQuerySystem(dialog, *s);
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

ChosenQuery SelectQueryFile() {
  Selection selection;
  const intptr_t result = RunDialog("SelectDlg", SelectProcedure, reinterpret_cast<platform::LPARAM>(&selection));
  return result == 1 ? ChosenQuery{selection.chosen, selection.system} : ChosenQuery{};
}

}  // namespace addin::xl
