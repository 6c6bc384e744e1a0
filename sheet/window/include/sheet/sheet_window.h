// The spreadsheet host's main window: a grid over the active sheet, the
// menus and toolbars that add-ins install, a status bar, Esc to interrupt a
// running command, File open/save and Tools > Add-ins. Registered as a
// top-level window of class "XLMAIN" so that add-ins find it.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/window.h"
#include "sheet/host.h"

class QAction;
class QLabel;
class QMenu;
class QTabBar;
class QTableView;
class QToolBar;

namespace sheet {

class SheetModel;

// The add-ins opened at start are remembered here (a profile file in the data root).
inline constexpr const char* kSettingsFile = "NVSHEET.INI";

class SheetWindow : public QMainWindow, public HostObserver {
  Q_OBJECT

 public:
  explicit SheetWindow(SheetHost& host, QWidget* parent = nullptr);
  ~SheetWindow() override;

  platform::HWND handle() const { return handle_; }
  QTableView* grid() const { return grid_; }

  bool openWorkbook(const std::filesystem::path& path);
  bool saveWorkbook(const std::filesystem::path& path);
  // Opens an add-in; with remember, it is opened again at the next start.
  bool openAddIn(const std::filesystem::path& path, bool remember);
  bool closeAddIn(const std::filesystem::path& path);
  // The add-ins remembered in the settings.
  static std::vector<std::filesystem::path> RememberedAddIns();

  // HostObserver
  void cellsChanged() override;
  void statusChanged(const std::string& utf8Text) override;
  void barsChanged() override;
  void pollInput() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void buildToolbars();
  // A registered command, or (exported) one the add-in only exports.
  void runCommand(const QString& name, bool exported = false);
  QAction* addSendRange(QMenu* menu);
  void showCellMenu(const QPoint& at);
  void showSheet(int index);
  void syncSelection();
  void syncWidths();
  void rememberAddIns();
  void openFileDialog();
  void saveFileDialog();
  void showAddInsDialog();
  void showError(const QString& text);
  void updateTitle();

  SheetHost& host_;
  std::unique_ptr<SheetModel> model_;
  QTableView* grid_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QLabel* status_ = nullptr;
  std::vector<QToolBar*> toolbars_;
  platform::HWND handle_ = nullptr;
  bool running_ = false;  // a command is running: no second one, Esc interrupts
  std::filesystem::path file_;
};

}  // namespace sheet
