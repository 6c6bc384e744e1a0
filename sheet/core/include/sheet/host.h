// The spreadsheet host: a workbook, the add-ins opened into it, and the
// answers to their Excel4 / Excel4v calls (names, menus, toolbars, the status
// bar, alerts, the Esc state). The windowed program and the headless runner
// both drive one SheetHost; a window follows it through a HostObserver.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/module.h"
#include "platform/ui.h"
#include "sheet/workbook.h"
#include "xlcall32.h"

namespace sheet {

// The caption of the host's alerts and the title of its window.
inline constexpr const char* kHostTitle = "Norvane Sheet";

struct MenuItem {
  std::string name, command, statusText;  // a name "-" is a separator
};
struct Menu {
  std::string name, statusText;
  bool builtIn = false;  // the host's own menus (File, Tools, Help) have no items here
  std::vector<MenuItem> items;
};
struct Tool {
  int id = 0;  // 0: a gap
  std::string command, face, statusText, tip;
  bool enabled = true;
};
struct Toolbar {
  std::string name;
  std::vector<Tool> tools;
  bool visible = false;
  int dock = 1;  // 1 top, 2 left, 3 right, 4 bottom, 0 floating
};

// A name registered by an add-in (xlfRegister).
struct Registration {
  double id = 0;
  std::string name;  // the function text; empty: registered without a name
  std::string procedure, typeText, category;
  int macroType = 1;  // 2: a command
  std::filesystem::path module;
  void* address = nullptr;
};

struct AddIn {
  std::filesystem::path path;
  platform::ModuleHandle module = nullptr;
  std::string title;  // from xlAddInManagerInfo, else the file name
};

class HostObserver {
 public:
  virtual ~HostObserver() = default;
  virtual void cellsChanged() {}
  virtual void statusChanged(const std::string& utf8Text) {}
  virtual void barsChanged() {}
  // An add-in is asking whether Esc was pressed: let the user's input in.
  virtual void pollInput() {}
};

class SheetHost {
 public:
  // Installs itself as the process's host of libxlcall32 (one at a time).
  SheetHost();
  // Closes the add-ins still open and uninstalls.
  ~SheetHost();
  SheetHost(const SheetHost&) = delete;
  SheetHost& operator=(const SheetHost&) = delete;

  Workbook& workbook() { return book_; }
  const Workbook& workbook() const { return book_; }
  void replaceWorkbook(Workbook book);

  void setObserver(HostObserver* observer) { observer_ = observer; }
  // The main window add-ins find (xlGetHwnd gives its low 16 bits); 0: none.
  void setMainWindow(uintptr_t handle) { mainWindow_ = handle; }
  uintptr_t mainWindow() const { return mainWindow_; }

  struct Outcome {
    bool ok = false;
    std::string error;
  };
  // Loads the library (its attach runs), then xlAutoOpen and
  // xlAddInManagerInfo. Opening an open add-in calls xlAutoOpen again.
  Outcome openAddIn(const std::filesystem::path& path);
  // xlAutoClose, its names dropped, the library released.
  Outcome closeAddIn(const std::filesystem::path& path);
  const std::vector<AddIn>& addIns() const { return addIns_; }
  // As a macro sheet's REGISTER would: makes an exported procedure of an open
  // add-in a command under its own name (for commands the add-in does not
  // register itself).
  Outcome registerCommand(const std::filesystem::path& addIn, std::string_view procedure);

  struct CommandResult {
    bool ran = false;
    int32_t value = 0;  // what the command returned
    std::string error;
  };
  // Runs a command registered under this name (case-insensitive).
  CommandResult runCommand(std::string_view name);
  // A command an open add-in exports without registering it (the send
  // command, which the program offers in its own menus): whether one does,
  // and running it as a registered command runs.
  bool exportsCommand(std::string_view procedure) const;
  CommandResult runExportedCommand(std::string_view procedure);
  const Registration* findName(std::string_view name) const;
  const std::vector<Registration>& registrations() const { return registrations_; }

  const std::string& statusText() const { return status_; }
  const std::vector<Menu>& menuBar() const { return menuBar_; }
  const std::vector<Toolbar>& toolbars() const { return toolbars_; }
  bool messagesEnabled() const { return messagesEnabled_; }

  // The user pressed Esc; the next xlAbort query reports it.
  void pressEscape() { escape_ = true; }
  // For scripted runs: the n-th xlAbort query of each command (1-based) finds Esc pressed.
  void pressEscapeAtQuery(int n) { escapeAtQuery_ = n; }

  // Answers one call of an add-in (the libxlcall32 forwarding target).
  int dispatch(int xlfn, LPXLOPER result, int count, LPXLOPER args[]);

 private:
  struct Alloc;
  int free(int count, LPXLOPER args[]);
  int coerce(LPXLOPER result, int count, LPXLOPER args[]);
  int set(int count, LPXLOPER args[]);
  int sheetId(LPXLOPER result, int count, LPXLOPER args[]);
  int sheetName(LPXLOPER result, int count, LPXLOPER args[]);
  int abort(LPXLOPER result, int count, LPXLOPER args[]);
  int getName(LPXLOPER result);
  int getHwnd(LPXLOPER result);
  int setName(LPXLOPER result, int count, LPXLOPER args[]);
  int defineName(LPXLOPER result, LPXLOPER args[]);
  int names(LPXLOPER result, int count, LPXLOPER args[]);
  int nameDefinition(LPXLOPER result, LPXLOPER args[]);
  int selection(LPXLOPER result);
  int registerProcedure(LPXLOPER result, int count, LPXLOPER args[]);
  int addMenu(LPXLOPER result, int count, LPXLOPER args[]);
  int deleteMenu(LPXLOPER result, int count, LPXLOPER args[]);
  int getBar(LPXLOPER result, int count, LPXLOPER args[]);
  int addToolbar(LPXLOPER result, int count, LPXLOPER args[]);
  int deleteToolbar(LPXLOPER result, int count, LPXLOPER args[]);
  int getToolbar(LPXLOPER result, int count, LPXLOPER args[]);
  int showToolbar(LPXLOPER result, int count, LPXLOPER args[]);
  int alert(LPXLOPER result, int count, LPXLOPER args[]);
  int message(LPXLOPER result, int count, LPXLOPER args[]);
  int columnWidth(LPXLOPER result, int count, LPXLOPER args[]);
  int select(LPXLOPER result, LPXLOPER args[]);
  int formatNumber(LPXLOPER result, LPXLOPER args[]);

  // The sheet and area a reference names (an SRef names the active sheet).
  Sheet* referencedSheet(const XLOPER& ref, Area& area);
  int findMenu(const XLOPER& menu) const;
  Toolbar* findToolbar(std::string_view name);
  AddIn* findAddIn(const std::filesystem::path& path);
  CommandResult call(AddIn* addIn, void* address);
  void closeAt(std::size_t index);
  void notifyCells();

  // Values handed to add-ins that they give back with xlFree.
  char* newString(std::string_view ansi);
  XLOPER* newArray(std::size_t count);
  XLMREF* newMref();
  void release(void* block);

  Workbook book_;
  HostObserver* observer_ = nullptr;
  uintptr_t mainWindow_ = 0;
  std::vector<AddIn> addIns_;
  std::vector<const AddIn*> running_;  // the add-in whose code is calling (innermost last)
  std::vector<Registration> registrations_;
  double nextRegistrationId_ = 1;
  std::map<std::string, Cell> definedNames_;
  std::vector<Menu> menuBar_;
  std::vector<Toolbar> toolbars_;
  std::string status_;
  bool messagesEnabled_ = true;
  bool escape_ = false;
  int escapeAtQuery_ = 0;
  int abortQueries_ = 0;
  std::unordered_set<void*> allocations_;
};

}  // namespace sheet
