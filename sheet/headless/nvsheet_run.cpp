// nvsheet-run: the spreadsheet host without a window, for batch runs and
// tests. Opens a workbook (or a new one), selects a range, opens add-ins,
// runs their commands by registered name with dialogs answered by a script,
// and saves when everything went well.
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog_renderer.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "sheet/batch.h"
#include "sheet/files.h"
#include "sheet/host.h"

namespace {

// Exit statuses that main returns; besides bad arguments, Run also returns kExitUsage when the
// dialog script cannot be loaded or the range does not parse.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // a command failed, or showed a message nobody expected
constexpr int kExitUsage = 2;
constexpr int kExitFile = 3;
constexpr int kExitAddIn = 4;

const char* kUsage =
    "usage: nvsheet-run [options]\n"
    "Runs the spreadsheet host without a window.\n"
    "  --open FILE          workbook to open (.xlsx or .csv); default: a new workbook\n"
    "  --sheet NAME         make that sheet the active one\n"
    "  --select RANGE       select a range of the active sheet (A1 or A1:C9)\n"
    "  --addin LIBRARY      open an add-in library (repeatable)\n"
    "  --register PROC      register an exported procedure of the last --addin as a command\n"
    "                       under its own name, as a macro sheet's REGISTER would (repeatable)\n"
    "  --run COMMAND        run a command by its registered name (repeatable, in order)\n"
    "  --dialogs SCRIPT     answer the add-ins' dialogs from this dialog script\n"
    "  --transcript FILE    append what the dialogs showed to FILE\n"
    "  --answer ok|cancel   answer the next alert or message box so (repeatable, in order)\n"
    "  --escape-at N        press Esc at the N-th Esc check of each command\n"
    "  --save FILE          save the workbook (.xlsx or .csv) when everything succeeded\n"
    "  --quiet              no progress on stderr\n"
    "  --help               this text\n"
    "Alerts and message boxes are written to stderr. One that no --answer was given for\n"
    "counts as a failure: nothing is saved and the exit status is 1.\n"
    "Exit status: 0 done, 1 failed, 2 usage, 3 a file could not be read or written,\n"
    "4 an add-in could not be opened or has no such command.\n";

// A single-value option given twice keeps its last value, while the vectors and answers keep every
// occurrence in command-line order.
struct Options {
  std::optional<std::string> open, sheet, select, save, dialogs, transcript;
  std::vector<std::string> addIns, commands;
  std::vector<std::pair<std::string, std::string>> registrations;  // add-in, procedure
  std::deque<int> answers;
  int escapeAt = 0;
  bool quiet = false;
};

// Returns nullopt with exitCode set when the program must stop: 0 after printing the usage for
// --help or -h, 2 after printing an error.
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the value only if it exists and does not start with "--", moving
    // i past it; so "--open --save out.xlsx" reports that --open needs a value.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      exitCode = kExitOk;
      return std::nullopt;
    } else if (arg == "--quiet") {
      o.quiet = true;
      continue;
    }
    // A bare word such as "book.xlsx" is an unknown argument here, while an unrecognised "--name
    // value" pair fails only in the chain below.
    if (!arg.starts_with("--") || !(v = value())) {
      std::cerr << "nvsheet-run: " << arg << (arg.starts_with("--") ? " needs a value\n" : ": unknown argument\n") << kUsage;
      exitCode = kExitUsage;
      return std::nullopt;
    }
    if (arg == "--open") o.open = v;
    else if (arg == "--sheet") o.sheet = v;
    else if (arg == "--select") o.select = v;
    else if (arg == "--addin") o.addIns.push_back(*v);
    else if (arg == "--run") o.commands.push_back(*v);
    else if (arg == "--register" && !o.addIns.empty()) o.registrations.emplace_back(o.addIns.back(), *v);
    else if (arg == "--dialogs") o.dialogs = v;
    else if (arg == "--transcript") o.transcript = v;
    else if (arg == "--save") o.save = v;
    else if (arg == "--answer" && (*v == "ok" || *v == "cancel")) o.answers.push_back(*v == "ok" ? platform::IDOK : platform::IDCANCEL);
    else if (arg == "--escape-at" && std::atoi(v->c_str()) > 0) o.escapeAt = std::atoi(v->c_str());
    else {
      // Reached for an unlisted option, a --register before any --addin, an --answer other than ok
      // or cancel, or an --escape-at value that atoi reads as 0 or less, such as "x".
      std::cerr << "nvsheet-run: bad argument " << arg << " " << *v << "\n" << kUsage;
      exitCode = kExitUsage;
      return std::nullopt;
    }
  }
  return o;
}

// Prints the reason and returns nullopt when the file cannot be opened or ParseDialogScript
// rejects its text.
std::optional<platform::DialogScript> LoadScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "nvsheet-run: cannot read the dialog script " << path << "\n";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  auto script = platform::ParseDialogScript(text.str(), &error);
  if (!script) std::cerr << "nvsheet-run: " << path << ": " << error << "\n";
  return script;
}

int Run(const Options& o) {
  // scopedRenderer is declared after renderer so it is destroyed first, while the renderer it was
  // given still exists.
  std::optional<platform::HeadlessDialogRenderer> renderer;
  std::optional<platform::ScopedDialogRenderer> scopedRenderer;
  if (o.dialogs) {
    auto script = LoadScript(*o.dialogs);
    if (!script) return kExitUsage;
    renderer.emplace(std::move(*script));
    scopedRenderer.emplace(*renderer);
  }
  // Its unexpected() count is checked only after every command has run.
  sheet::BatchUi ui(o.answers);
  platform::ScopedUiProvider scopedUi(ui);
  sheet::StatusProgress progress(o.quiet);
  sheet::SheetHost host;
  host.setObserver(&progress);
  host.pressEscapeAtQuery(o.escapeAt);

  // A read failure exits with 3 before any add-in is opened.
  if (o.open) {
    sheet::Workbook book;
    sheet::FileResult read = sheet::LoadWorkbook(*o.open, book);
    if (!read.ok) {
      std::cerr << "nvsheet-run: " << read.error << "\n";
      return kExitFile;
    }
    host.replaceWorkbook(std::move(book));
  }
  sheet::Workbook& book = host.workbook();
  // findSheet gives a pointer, so the index to activate is found by comparing addresses; a missing
  // sheet is added first.
  if (o.sheet) {
    sheet::Sheet* wanted = book.findSheet(*o.sheet);
    if (!wanted) wanted = &book.addSheet(*o.sheet);
    for (std::size_t i = 0; i < book.sheetCount(); ++i)
      if (&book.sheet(i) == wanted) book.activate(i);
  }
  // A range that does not parse stops the run with the usage status before any add-in is opened.
  if (o.select) {
    auto area = sheet::ParseArea(*o.select);
    if (!area) {
      std::cerr << "nvsheet-run: " << *o.select << " is not a range of the sheet (A1 to IV16384)\n";
      return kExitUsage;
    }
    book.activeSheet()->select(*area);
  }

  // The main window the add-ins look for by its class.
  platform::HWND window = platform::CreateWindow("XLMAIN", std::string(sheet::kHostTitle) + " - " + book.title(), nullptr);
  host.setMainWindow(reinterpret_cast<uintptr_t>(window));
  // Destroys the window on every return below, early failures included.
  struct WindowGuard {
    platform::HWND window;
    ~WindowGuard() {
      if (window) platform::DestroyWindow(window);
    }
  } guard{window};

  // The first add-in that fails to open ends the run with 4 before any registration or command
  // runs.
  for (const std::string& path : o.addIns) {
    sheet::SheetHost::Outcome opened = host.openAddIn(path);
    if (!opened.ok) {
      std::cerr << "nvsheet-run: " << opened.error << "\n";
      return kExitAddIn;
    }
  }
  for (const auto& [addIn, procedure] : o.registrations) {
    sheet::SheetHost::Outcome registered = host.registerCommand(addIn, procedure);
    if (!registered.ok) {
      std::cerr << "nvsheet-run: " << registered.error << "\n";
      return kExitAddIn;
    }
  }
  // If ran is false the command could not be run (status 4); a value of 0 is the command's own
  // failure (status 1), as TestFill returns without a selection. Either case skips the remaining
  // commands.
  for (const std::string& name : o.commands) {
    sheet::SheetHost::CommandResult ran = host.runCommand(name);
    if (!ran.ran) {
      std::cerr << "nvsheet-run: " << ran.error << "\n";
      return kExitAddIn;
    }
    if (ran.value == 0) {
      std::cerr << "nvsheet-run: the command " << name << " failed\n";
      return kExitFailed;
    }
  }
  // Appended before the unexpected-message check, so the transcript is kept even when that check
  // then fails the run.
  if (renderer && o.transcript) {
    std::ofstream out(*o.transcript, std::ios::app);
    out << renderer->transcript();
  }
  // A message box with no --answer left for it fails the run here, before anything is saved.
  if (ui.unexpected() > 0) return kExitFailed;
  if (o.save) {
    sheet::FileResult saved = sheet::SaveWorkbook(*o.save, book);
    if (!saved.ok) {
      std::cerr << "nvsheet-run: " << saved.error << "\n";
      return kExitFile;
    }
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = kExitOk;
  auto options = ParseOptions(argc, argv, exitCode);
  if (!options) return exitCode;
  return Run(*options);
}
