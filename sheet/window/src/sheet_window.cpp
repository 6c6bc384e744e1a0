/*
 * A Qt main window that shows a SheetHost's workbook and carries out the host's menus, toolbars
 * and commands. SheetModel exposes the active sheet to the grid, and the window refreshes it
 * whenever the host reports changes through the HostObserver callbacks. Menus and toolbars are
 * rebuilt from the host's lists on each barsChanged, and every action runs a host command through
 * runCommand. The running_ flag keeps commands from overlapping, and it lets Esc interrupt them
 * while pollInput pumps events. The list of open add-ins is written to a profile file so
 * RememberedAddIns can reopen them at the next start.
 */
#include "sheet/sheet_window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/profile.h"
#include "platform/qt_ui.h"
#include "sheet/files.h"
#include "tool_icons.h"

namespace sheet {

// The active sheet as a table: 16384 rows and 256 columns, cell texts as shown.
class SheetModel : public QAbstractTableModel {
 public:
  explicit SheetModel(SheetHost& host) : host_(host) {}

  // The grid always covers the full sheet size; only the root has children, which makes the model
  // a flat table.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kMaxRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kMaxColumns; }

  // Cells are read straight from the host's active sheet on every call, so a refresh alone is
  // enough to show new contents.
  QVariant data(const QModelIndex& index, int role) const override {
    const Sheet* sheet = host_.workbook().activeSheet();
    if (!sheet || !index.isValid()) return {};
    const Cell& cell = sheet->cell(index.row(), index.column());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
      // Empty cells give no text, which keeps an empty cell with a number format from showing
      // anything.
      if (cell.empty()) return {};
      return QString::fromStdString(sheet->displayText(index.row(), index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
      // Numbers to the right, texts to the left, logical values and errors centred, as spreadsheets show them.
      switch (cell.kind) {
        case CellKind::Number:
        case CellKind::Integer: return int(Qt::AlignRight | Qt::AlignVCenter);
        case CellKind::Logical:
        case CellKind::Error: return int(Qt::AlignCenter);
        default: return int(Qt::AlignLeft | Qt::AlignVCenter);
      }
    }
    return {};
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    // Column headers use letter names and row headers count from 1, so section 0 shows as A and as
    // 1.
    if (orientation == Qt::Horizontal) return QString::fromStdString(ColumnName(section));
    return section + 1;
  }

  // A full reset makes the view drop all cached data, which is simpler than tracking which cells a
  // command wrote.
  void refresh() {
    beginResetModel();
    endResetModel();
  }

 private:
  SheetHost& host_;
};

namespace {

// The number of profile keys, Open1 to Open16; open add-ins beyond that are not remembered.
constexpr int kMaxRememberedAddIns = 16;
// The add-in's command that sends the selection to a host file member, and
// the one that runs a query, beside which the send entry goes.
constexpr const char* kSendCommand = "fExportData";
constexpr const char* kRunQueryCommand = "fExecQuery";
const char* kAddInSection = "AddIns";

// Characters of the standard font to pixels, with the cell's margins.
int WidthInPixels(double characters, const QFontMetrics& metrics) {
  if (characters <= 0) return 0;
  // With a '0' 7 pixels wide, 20 characters give 140 + 0.5 truncated to 140, plus 5 for the
  // margins, so 145 pixels. A width of 0 or less gives 0, which syncWidths treats as a hidden
  // column.
  return static_cast<int>(characters * metrics.horizontalAdvance('0') + 0.5) + 5;
}

}  // namespace

SheetWindow::SheetWindow(SheetHost& host, QWidget* parent)
    : QMainWindow(parent), host_(host), model_(std::make_unique<SheetModel>(host)) {
  setObjectName("sheetWindow");
  grid_ = new QTableView(this);
  grid_->setObjectName("sheetGrid");
  grid_->setModel(model_.get());
  grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows get a fixed height of one text line plus 6 pixels.
  grid_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Each selection change in the grid is copied into the sheet, so commands see what the user
  // selected.
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncSelection(); });

  tabs_ = new QTabBar(this);
  tabs_->setObjectName("sheetTabs");
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setExpanding(false);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { showSheet(index); });

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(grid_, 1);
  layout->addWidget(tabs_, 0, Qt::AlignLeft);
  setCentralWidget(central);

  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this, &SheetWindow::showCellMenu);

  status_ = new QLabel(tr("Ready"), this);
  status_->setObjectName("statusText");
  statusBar()->addWidget(status_, 1);

  // Esc reaches the running command however the focus lies.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // The application context lets the shortcut fire from any focused widget, including dialogs
  // opened during a command.
  escape->setContext(Qt::ApplicationShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (running_) host_.pressEscape();
  });

  // The observer and the registered handle must exist before the bars are built, and cellsChanged
  // comes last to fill the tabs, grid and title for the first time.
  resize(900, 600);
  host_.setObserver(this);
  handle_ = platform::RegisterWidgetWindow(this, "XLMAIN", nullptr);
  host_.setMainWindow(reinterpret_cast<uintptr_t>(handle_));
  buildMenus();
  buildToolbars();
  cellsChanged();
}

// Detaches from the host so it never calls into, or hands out the handle of, a window that is
// gone.
SheetWindow::~SheetWindow() {
  host_.setObserver(nullptr);
  host_.setMainWindow(0);
}

void SheetWindow::updateTitle() {
  setWindowTitle(QString("%1 - %2").arg(kHostTitle, QString::fromStdString(host_.workbook().title())));
}

void SheetWindow::cellsChanged() {
  // Tabs follow the workbook; the grid is redrawn from the model.
  const Workbook& book = host_.workbook();
  // Tabs are rebuilt only when the sheet count differs; signals are blocked so removing and adding
  // tabs does not trigger showSheet mid-rebuild.
  if (tabs_->count() != static_cast<int>(book.sheetCount())) {
    QSignalBlocker block(tabs_);
    while (tabs_->count()) tabs_->removeTab(0);
    for (std::size_t i = 0; i < book.sheetCount(); ++i) tabs_->addTab(QString::fromStdString(book.sheet(i).name()));
    tabs_->setCurrentIndex(static_cast<int>(book.activeIndex()));
  }
  model_->refresh();
  syncWidths();
  updateTitle();
}

void SheetWindow::syncWidths() {
  const Sheet* sheet = host_.workbook().activeSheet();
  QFontMetrics metrics(grid_->font());
  int standard = WidthInPixels(kStandardWidth, metrics);
  grid_->horizontalHeader()->setDefaultSectionSize(standard);
  // Every column is visited; a width is set only when it changed, and a column whose pixel width
  // is 0 is hidden instead.
  for (int c = 0; c < kMaxColumns; ++c) {
    double width = sheet ? sheet->width(c) : kStandardWidth;
    int pixels = WidthInPixels(width, metrics);
    grid_->setColumnHidden(c, pixels == 0);
    if (pixels && grid_->columnWidth(c) != pixels) grid_->setColumnWidth(c, pixels);
  }
}

void SheetWindow::showSheet(int index) {
  // QTabBar reports -1 when no tab is current.
  if (index < 0) return;
  host_.workbook().activate(static_cast<std::size_t>(index));
  model_->refresh();
  syncWidths();
  const Sheet* sheet = host_.workbook().activeSheet();
  if (!sheet) return;
  const Area& s = sheet->selection();
  // Blocked so restoring the stored selection does not call syncSelection and write it straight
  // back.
  QSignalBlocker block(grid_->selectionModel());
  grid_->selectionModel()->select(QItemSelection(model_->index(s.firstRow, s.firstColumn), model_->index(s.lastRow, s.lastColumn)),
                                  QItemSelectionModel::ClearAndSelect);
  grid_->setCurrentIndex(model_->index(s.firstRow, s.firstColumn));
}

void SheetWindow::syncSelection() {
  Sheet* sheet = host_.workbook().activeSheet();
  const QItemSelection selection = grid_->selectionModel()->selection();
  // Only the first range is used; the grid allows contiguous selection only.
  if (!sheet || selection.isEmpty()) return;
  const QItemSelectionRange& range = selection.first();
  sheet->select(Area{range.top(), range.bottom(), range.left(), range.right()});
}

void SheetWindow::statusChanged(const std::string& utf8Text) {
  // An empty status text brings back the default "Ready".
  status_->setText(utf8Text.empty() ? tr("Ready") : QString::fromStdString(utf8Text));
}

void SheetWindow::barsChanged() {
  buildMenus();
  buildToolbars();
}

void SheetWindow::pollInput() {
  // A running command asks for Esc: show what it wrote and let the user's keys in.
  model_->refresh();
  syncWidths();
  // Processing events here is what lets the Esc shortcut and repaints through while the host's
  // command still runs.
  QApplication::processEvents();
}

void SheetWindow::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

void SheetWindow::closeEvent(QCloseEvent* event) {
  // The window cannot close while a command runs, since the command is still on the stack under
  // this event.
  if (running_) {
    event->ignore();
    return;
  }
  // Add-ins are closed while their window still exists, as the spreadsheet program does at exit.
  while (!host_.addIns().empty()) host_.closeAddIn(host_.addIns().back().path);
  event->accept();
}

void SheetWindow::buildMenus() {
  QMenuBar* bar = menuBar();
  // Clearing first means repeated builds never duplicate menus, which the window test relies on
  // after opening the add-in twice.
  bar->clear();
  for (const Menu& menu : host_.menuBar()) {
    QMenu* m = bar->addMenu(QString::fromStdString(menu.name));
    m->setStatusTip(QString::fromStdString(menu.statusText));
    // The program's own entries go first in its fixed menus, followed by any items the host lists
    // for them.
    if (menu.name == "&File") {
      m->addAction(tr("&New"), this, [this] {
        host_.replaceWorkbook(Workbook());
        file_.clear();
        showSheet(0);
      })->setObjectName("fileNew");
      m->addAction(tr("&Open..."), QKeySequence::Open, this, [this] { openFileDialog(); })->setObjectName("fileOpen");
      m->addAction(tr("Save &As..."), QKeySequence::Save, this, [this] { saveFileDialog(); })->setObjectName("fileSaveAs");
      m->addSeparator();
      m->addAction(tr("E&xit"), this, [this] { close(); });
    } else if (menu.name == "&Tools") {
      m->addAction(tr("&Add-ins..."), this, [this] { showAddInsDialog(); })->setObjectName("toolsAddIns");
    } else if (menu.name == "&Help") {
      m->addAction(tr("&About %1").arg(kHostTitle), this, [this] {
        QMessageBox::about(this, kHostTitle,
                           tr("%1\nA small spreadsheet program that runs add-in libraries.").arg(kHostTitle));
      });
    }
    bool addInMenu = false;
    bool sendAdded = false;
    for (const MenuItem& item : menu.items) {
      // A menu counts as an add-in's when any of its items names a command the host finds
      // registered.
      addInMenu = addInMenu || host_.findName(item.command) != nullptr;
      if (item.name == "-") {
        m->addSeparator();
        continue;
      }
      QAction* action = m->addAction(QString::fromStdString(item.name));
      action->setStatusTip(QString::fromStdString(item.statusText));
      // Items with no command stay visible but disabled.
      action->setEnabled(!item.command.empty());
      QString command = QString::fromStdString(item.command);
      connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
      // An add-in's menu runs its queries into the sheet; sending a range
      // back is the program's to offer, right below.
      if (item.command == kRunQueryCommand && host_.findName(item.command)) sendAdded = addSendRange(m) != nullptr;
    }
    if (addInMenu && !sendAdded) addSendRange(m);
  }
}

QAction* SheetWindow::addSendRange(QMenu* menu) {
  // Returns null, adding nothing, when the loaded add-ins do not export the send command.
  if (!host_.exportsCommand(kSendCommand)) return nullptr;
  QAction* send = menu->addAction(tr("&Send Range to Host..."), this, [this] { runCommand(kSendCommand, true); });
  send->setObjectName("sendRange");
  send->setStatusTip(tr("Sends the selected range, field names in its first row, to a host file member"));
  return send;
}

void SheetWindow::showCellMenu(const QPoint& at) {
  QMenu menu(this);
  menu.setObjectName("cellMenu");
  // With nothing to offer, no empty menu appears.
  if (addSendRange(&menu) == nullptr) return;
  menu.exec(grid_->viewport()->mapToGlobal(at));
}

void SheetWindow::buildToolbars() {
  // The previous toolbars are removed and deleted before rebuilding, so opening the same add-in
  // twice still leaves one.
  for (QToolBar* t : toolbars_) {
    removeToolBar(t);
    delete t;
  }
  toolbars_.clear();
  for (const Toolbar& toolbar : host_.toolbars()) {
    if (!toolbar.visible) continue;
    auto* t = new QToolBar(QString::fromStdString(toolbar.name), this);
    t->setObjectName("toolbar:" + QString::fromStdString(toolbar.name));
    t->setIconSize(QSize(24, 24));
    std::filesystem::path folder;
    for (const Tool& tool : toolbar.tools) {
      // Tool id 0 marks a separator.
      if (tool.id == 0) {
        t->addSeparator();
        continue;
      }
      const Registration* reg = host_.findName(tool.command);
      // Icons are looked up beside the module of the last tool whose command is registered; later
      // tools without a registration reuse that folder.
      if (reg) folder = reg->module.parent_path();
      QAction* action = t->addAction(ToolIcon(tool.id, QString::fromStdString(tool.face), folder), QString::fromStdString(tool.tip));
      action->setObjectName("tool:" + QString::number(tool.id));
      action->setToolTip(QString::fromStdString(tool.tip));
      action->setStatusTip(QString::fromStdString(tool.statusText));
      action->setEnabled(tool.enabled && !tool.command.empty());
      QString command = QString::fromStdString(tool.command);
      connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    // Dock 2, 3 and 4 map to left, right and bottom; any other value docks on top.
    Qt::ToolBarArea area = toolbar.dock == 2 ? Qt::LeftToolBarArea
                         : toolbar.dock == 3 ? Qt::RightToolBarArea
                         : toolbar.dock == 4 ? Qt::BottomToolBarArea
                                             : Qt::TopToolBarArea;
    addToolBar(area, t);
    toolbars_.push_back(t);
  }
}

void SheetWindow::runCommand(const QString& name, bool exported) {
  // A trigger that arrives while a command runs, through processEvents in pollInput, is dropped.
  if (running_) return;
  // The grid's selection is copied into the sheet first, so the command works on what is
  // highlighted now.
  syncSelection();
  running_ = true;
  SheetHost::CommandResult ran =
      exported ? host_.runExportedCommand(name.toStdString()) : host_.runCommand(name.toStdString());
  running_ = false;
  // The grid is refreshed even after a failure, since the command may have written cells before it
  // stopped.
  cellsChanged();
  if (!ran.ran) showError(QString::fromStdString(ran.error));
}

void SheetWindow::showError(const QString& text) { QMessageBox::warning(this, kHostTitle, text); }

bool SheetWindow::openWorkbook(const std::filesystem::path& path) {
  Workbook book;
  FileResult read = LoadWorkbook(path, book);
  if (!read.ok) {
    showError(QString::fromStdString(read.error));
    return false;
  }
  host_.replaceWorkbook(std::move(book));
  file_ = path;
  // Emptying the tabs forces cellsChanged to rebuild them even when the new workbook has the same
  // number of sheets as the old one.
  tabs_->blockSignals(true);
  while (tabs_->count()) tabs_->removeTab(0);
  tabs_->blockSignals(false);
  cellsChanged();
  // The grid then shows the sheet the file marks as active, along with its stored selection.
  showSheet(static_cast<int>(host_.workbook().activeIndex()));
  return true;
}

bool SheetWindow::saveWorkbook(const std::filesystem::path& path) {
  FileResult saved = SaveWorkbook(path, host_.workbook());
  if (!saved.ok) {
    showError(QString::fromStdString(saved.error));
    return false;
  }
  file_ = path;
  // The window title takes the saved file's name.
  host_.workbook().setTitle(path.filename().string());
  updateTitle();
  return true;
}

void SheetWindow::openFileDialog() {
  QString path = QFileDialog::getOpenFileName(this, tr("Open"), {}, tr("Workbooks (*.xlsx *.csv)"));
  if (!path.isEmpty()) openWorkbook(path.toStdString());
}

void SheetWindow::saveFileDialog() {
  QString path = QFileDialog::getSaveFileName(this, tr("Save As"), QString::fromStdString(file_.string()),
                                              tr("Excel workbook (*.xlsx);;CSV, one sheet (*.csv)"));
  if (!path.isEmpty()) saveWorkbook(path.toStdString());
}

// Errors are shown to the user as well as returned; remember rewrites the whole remembered list
// from the host's open add-ins.
bool SheetWindow::openAddIn(const std::filesystem::path& path, bool remember) {
  SheetHost::Outcome opened = host_.openAddIn(path);
  if (!opened.ok) {
    showError(QString::fromStdString(opened.error));
    return false;
  }
  if (remember) rememberAddIns();
  return true;
}

bool SheetWindow::closeAddIn(const std::filesystem::path& path) {
  SheetHost::Outcome closed = host_.closeAddIn(path);
  if (!closed.ok) {
    showError(QString::fromStdString(closed.error));
    return false;
  }
  // The list is always rewritten after a close, so a closed add-in is never reopened at the next
  // start.
  rememberAddIns();
  return true;
}

std::vector<std::filesystem::path> SheetWindow::RememberedAddIns() {
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i <= kMaxRememberedAddIns; ++i) {
    std::string key = "Open" + std::to_string(i);
    std::string path = platform::ReadProfileString(kAddInSection, key.c_str(), "", kSettingsFile);
    // Empty keys are skipped, so gaps between keys leave no entries.
    if (!path.empty()) paths.emplace_back(path);
  }
  return paths;
}

void SheetWindow::rememberAddIns() {
  const auto& open = host_.addIns();
  for (int i = 1; i <= kMaxRememberedAddIns; ++i) {
    std::string key = "Open" + std::to_string(i);
    // All 16 keys are written, with empty values past the open add-ins, which clears entries left
    // over from a longer list.
    std::string value = static_cast<std::size_t>(i) <= open.size() ? open[i - 1].path.string() : "";
    platform::WritePrivateProfileString(kAddInSection, key.c_str(), value.c_str(), kSettingsFile);
  }
}

void SheetWindow::showAddInsDialog() {
  QDialog dialog(this);
  dialog.setObjectName("addInsDialog");
  dialog.setWindowTitle(tr("Add-ins"));
  auto* list = new QListWidget(&dialog);
  list->setObjectName("addInList");
  // Rebuilds the list from the host after each open or close; each item keeps its path under
  // UserRole for the Close button.
  auto fill = [&] {
    list->clear();
    for (const AddIn& a : host_.addIns()) {
      auto* item = new QListWidgetItem(QString("%1\n%2").arg(QString::fromStdString(a.title), QString::fromStdString(a.path.string())), list);
      item->setData(Qt::UserRole, QString::fromStdString(a.path.string()));
    }
  };
  fill();
  auto* open = new QPushButton(tr("&Open..."), &dialog);
  open->setObjectName("openAddInButton");
  auto* closeButton = new QPushButton(tr("&Close"), &dialog);
  closeButton->setObjectName("closeAddInButton");
  auto* done = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(done, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(open, &QPushButton::clicked, &dialog, [&] {
    QString path = QFileDialog::getOpenFileName(&dialog, tr("Open Add-in"), {}, tr("Add-in libraries (*.so *.xll)"));
    // Add-ins opened from the dialog are always remembered.
    if (!path.isEmpty() && openAddIn(path.toStdString(), true)) fill();
  });
  connect(closeButton, &QPushButton::clicked, &dialog, [&] {
    if (QListWidgetItem* item = list->currentItem()) {
      closeAddIn(item->data(Qt::UserRole).toString().toStdString());
      fill();
    }
  });
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(open);
  buttons->addWidget(closeButton);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(list, 1);
  row->addLayout(buttons);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(tr("Open add-ins (opened again at the next start):"), &dialog));
  layout->addLayout(row);
  layout->addWidget(done);
  dialog.resize(520, 260);
  dialog.exec();
}

}  // namespace sheet
