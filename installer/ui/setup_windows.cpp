/*
 * Builds and drives the installer's Qt windows: a painted full-screen background, modal dialogs
 * for welcome, folder choice, start and disk space, and two modeless windows for status and copy
 * progress. Dialogs derived from SetupDialog send the close box, Escape and Exit through
 * ConfirmExit and record a confirmed quit in exited(), so callers can tell quitting apart from
 * rejecting. BeginDialog edits a copy of the install choices, and each PathDialog it opens only
 * closes on a folder that passed CheckFolder. WindowView serves as the installation's view,
 * pumping Qt events after each status or progress update so the windows repaint while the
 * installation works.
 */
#include "setup_windows.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "installer/folders.h"
#include "installer/strings.h"
#include "platform/ui.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Every message box has no owner window and uses Fmt(1, title) as its caption, the same caption
// the dialogs give their own windows.
int Ask(const std::string& title, const std::string& text, uint32_t style) {
  return platform::MessageBox(nullptr, text, Fmt(1, title), style);
}

// The object name lets tests find the button; the parent takes ownership, so the caller never
// deletes it.
QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

// Buttons at the right end of a row below the window's content.
void AddButtonRow(QVBoxLayout* layout, std::initializer_list<QPushButton*> buttons) {
  // The stretch goes in before the buttons, so it takes the spare width and pushes the buttons to
  // the right edge in the order given.
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* button : buttons) row->addWidget(button);
  layout->addLayout(row);
}

}  // namespace

bool ConfirmExit(QWidget*, const std::string& title) {
  // MB_DEFBUTTON2 makes No the default, so pressing Enter keeps the setup running; any answer
  // other than Yes returns false.
  if (Ask(title, Str(411), platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) != platform::IDYES)
    return false;
  Ask(title, Fmt(412, title) + "\n\n" + Fmt(413, title), platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return true;
}

SetupBackground::SetupBackground(const std::string& mainTitle) : mainTitle_(Q(mainTitle)) {
  setObjectName("frmSetup1");
  setWindowTitle(mainTitle_);
  setMinimumSize(640, 480);
}

void SetupBackground::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int rows = height();
  for (int y = 0; y < rows; y += 2) {
    // The blue falls in steps from 255 at the top to near 0 at the bottom: with 480 rows, y = 0
    // gives 255 and y = 478 gives 255 - 121890/479 = 1. The max keeps a one-row window from
    // dividing by zero.
    const int blue = 255 - 255 * y / std::max(rows - 1, 1);
    painter.fillRect(0, y, width(), 2, QColor(0, 0, blue));
  }
  QFont title("Serif", 24, QFont::Bold, true);
  title.setStyleHint(QFont::Serif);
  painter.setFont(title);
  const int ascent = QFontMetrics(title).ascent();
  painter.setPen(Qt::black);
  // The title is drawn twice: first in black, offset four pixels down and right, then in white on
  // top, so the black copy shows as a shadow.
  painter.drawText(8, 8 + ascent, mainTitle_);
  painter.setPen(Qt::white);
  painter.drawText(4, 4 + ascent, mainTitle_);
  QFont notice = font();
  notice.setPointSize(8);
  painter.setFont(notice);
  painter.setPen(Qt::darkGray);
  painter.drawText(8, height() - 8, QStringLiteral("Norvane is made by the Norvane team."));
}

SetupDialog::SetupDialog(const char* name, const std::string& title, QWidget* parent)
    : QDialog(parent), title_(title) {
  setObjectName(name);
  setWindowTitle(Q(Fmt(1, title)));
}

// exited_ is set only after the user confirms, and before the dialog closes, so exited() is true
// exactly when the dialog ended by a confirmed quit.
void SetupDialog::exitSetup() {
  if (!ConfirmExit(this, title_)) return;
  exited_ = true;
  QDialog::reject();
}

void SetupDialog::closeEvent(QCloseEvent* event) {
  // The close is ignored first; only a confirmed exitSetup actually closes the dialog, through
  // QDialog::reject.
  event->ignore();
  exitSetup();
}

// Escape and every other reject path go through the same confirmation as the Exit button.
void SetupDialog::reject() { exitSetup(); }

WelcomeDialog::WelcomeDialog(const std::string& title, QWidget* parent) : SetupDialog("frmWelcome", title, parent) {
  auto* layout = new QVBoxLayout(this);
  auto* welcome = new QLabel(Q(Fmt(200, title)), this);
  welcome->setObjectName("lblWelcome");
  QFont big = welcome->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  welcome->setFont(big);
  welcome->setWordWrap(true);
  auto* advice = new QLabel(Q(Str(718)), this);
  advice->setObjectName("lblRunning");
  advice->setWordWrap(true);
  layout->addWidget(welcome);
  layout->addWidget(advice);
  auto* ok = Button("cmdOK", Q(Str(704)), this);
  auto* exit = Button("cmdExit", Q(Str(703)), this);
  ok->setDefault(true);
  AddButtonRow(layout, {ok, exit});
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(exit, &QPushButton::clicked, this, [this] { exitSetup(); });
  setMinimumWidth(480);
}

PathDialog::PathDialog(const char* name, const std::string& title, const fs::path& start, QWidget* parent)
    : QDialog(parent), title_(title) {
  setObjectName(name);
  // The name decides the variant: "frmPathQdx" gets the query-folder caption and prompt, any other
  // name gets the destination ones.
  setWindowTitle(Q(Str(std::string_view(name) == "frmPathQdx" ? 715 : 714)));
  setMinimumSize(480, 420);
  auto* layout = new QVBoxLayout(this);
  const bool queryFolder = std::string_view(name) == "frmPathQdx";
  auto* prompt = new QLabel(Q(Str(queryFolder ? 301 : 300)), this);
  path_ = new QLineEdit(this);
  path_->setObjectName("txtPath");
  path_->setMaxLength(240);
  prompt->setBuddy(path_);
  layout->addWidget(prompt);
  layout->addWidget(path_);
  layout->addWidget(new QLabel(Q(Str(304)), this));
  folders_ = new QListWidget(this);
  folders_->setObjectName("dirList");
  layout->addWidget(folders_);
  layout->addWidget(new QLabel(Q(Str(305)), this));
  drives_ = new QComboBox(this);
  drives_->setObjectName("drvList");
  // Only volumes that are valid, ready and writable are offered, since the chosen folder must be
  // written to.
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady() && !volume.isReadOnly()) drives_->addItem(volume.rootPath());
  }
  layout->addWidget(drives_);
  auto* ok = Button("cmdOK", Q(Str(704)), this);
  auto* cancel = Button("cmdCancel", Q(Str(705)), this);
  ok->setDefault(true);
  AddButtonRow(layout, {ok, cancel});
  connect(ok, &QPushButton::clicked, this, &PathDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(folders_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const fs::path current = folder();
    // ".." opens the parent of the typed path; any other entry is appended to it as a subfolder.
    showFolder(item->text() == ".." ? current.parent_path() : current / item->text().toStdString());
  });
  connect(drives_, &QComboBox::textActivated, this, [this](const QString& root) { showFolder(root.toStdString()); });
  showFolder(start);
}

fs::path PathDialog::folder() const { return fs::path(path_->text().trimmed().toStdString()); }

void PathDialog::showFolder(const fs::path& folder) {
  path_->setText(Q(folder.lexically_normal().string()));
  folders_->clear();
  // List the nearest folder that exists; a new folder may be typed below it.
  fs::path listed = folder;
  std::error_code error;
  // Walks up from the typed path to the nearest existing folder. The loop stops at the root, where
  // parent_path() equals the path itself. For example, "/opt/new/app" with only "/opt" present
  // lists "/opt", while the box still shows the full typed path.
  while (!listed.empty() && !fs::is_directory(listed, error) && listed != listed.parent_path())
    listed = listed.parent_path();
  // ".." is left out at the root, which has no parent.
  if (listed != listed.parent_path()) folders_->addItem("..");
  QStringList names;
  // The error_code overload and skip_permission_denied mean an unreadable folder gives a short or
  // empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(listed, fs::directory_options::skip_permission_denied, error)) {
    // Entries whose name starts with a dot are hidden from the list.
    if (entry.is_directory(error) && entry.path().filename().string().front() != '.')
      names << Q(entry.path().filename().string());
  }
  names.sort(Qt::CaseInsensitive);
  folders_->addItems(names);
}

void PathDialog::accept() {
  const std::string typed = folder().string();
  // Every failed case shows a message and returns without closing the dialog, so the user can
  // correct the path and try OK again.
  switch (CheckFolder(typed)) {
    case FolderCheck::Invalid:
      Ask(title_, Str(428) + "\n" + typed + "\n\n" + Str(429), platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return;
    case FolderCheck::Missing: {
      // Folders are created only after the user answers Yes; any other answer leaves the dialog
      // open.
      if (Ask(title_, Str(302) + "\n" + typed + "\n" + Str(303), platform::MB_YESNO | platform::MB_ICONQUESTION) !=
          platform::IDYES)
        return;
      std::vector<fs::path> created;
      if (!CreateFolders(typed, &created)) {
        Ask(title_, Fmt(430, typed), platform::MB_OK | platform::MB_ICONSTOP);
        return;
      }
      // The created folder is checked again, so a folder that was made but cannot be written to
      // still counts as a failure.
      if (CheckFolder(typed) != FolderCheck::Ok) {
        Ask(title_, Fmt(431, typed), platform::MB_OK | platform::MB_ICONSTOP);
        return;
      }
      break;
    }
    case FolderCheck::NotWritable:
      Ask(title_, Fmt(431, typed), platform::MB_OK | platform::MB_ICONSTOP);
      return;
    case FolderCheck::Ok: break;
  }
  QDialog::accept();
}

BeginDialog::BeginDialog(const SetupInfo& info, const InstallChoices& choices, QWidget* parent)
    : SetupDialog("frmBegin", info.title, parent), title_(info.title), choices_(choices) {
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(Q(Str(712)), this);
  intro->setObjectName("lblBegin");
  layout->addWidget(intro);
  auto* install = Button("cmdInstall", Q(Fmt(101, info.title)), this);
  install->setToolTip(Q(Fmt(100, info.title)));
  install->setMinimumHeight(64);
  QFont big = install->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  install->setFont(big);
  install->setDefault(true);
  layout->addWidget(install);

  // Builds one captioned group box holding a selectable path label and a Change button. The label
  // is handed back through the out-pointer and the button as the return value, so the caller can
  // wire up its click.
  auto folderFrame = [this, layout](const char* frameName, int caption, const char* labelName,
                                    const char* buttonName, QLabel** label, bool enabled) {
    auto* frame = new QGroupBox(Q(Str(caption)), this);
    frame->setObjectName(frameName);
    auto* row = new QHBoxLayout(frame);
    *label = new QLabel(frame);
    (*label)->setObjectName(labelName);
    (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (*label)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    (*label)->setWordWrap(true);
    auto* change = Button(buttonName, Q(Str(702)), frame);
    change->setEnabled(enabled);
    row->addWidget(*label, 1);
    row->addWidget(change);
    layout->addWidget(frame);
    return change;
  };
  // The destination's Change button is disabled when info.forceUseDefDir is set; the query folder
  // can always be changed.
  auto* changeDest = folderFrame("fraDir", 701, "lblDestDir", "cmdChDir", &destDir_, !info.forceUseDefDir);
  auto* changeQdx = folderFrame("fraQdxDir", 3000, "lblQdxDir", "cmdQdxDir", &qdxDir_, true);

  auto* options = new QGroupBox(Q(Str(3100)), this);
  options->setObjectName("fraOpt");
  auto* optionRows = new QVBoxLayout(options);
  optDev_ = new QRadioButton(Q(Str(3101)), options);
  optDev_->setObjectName("optDev");
  optRt_ = new QRadioButton(Q(Str(3102)), options);
  optRt_->setObjectName("optRT");
  (choices_.basicUser ? optRt_ : optDev_)->setChecked(true);
  optionRows->addWidget(optDev_);
  optionRows->addWidget(optRt_);
  layout->addWidget(options);

  auto* exit = Button("cmdExit", Q(Str(703)), this);
  AddButtonRow(layout, {exit});

  // The radio state is copied into choices_ only when Install is pressed, so quitting leaves
  // basicUser as it was passed in.
  connect(install, &QPushButton::clicked, this, [this] {
    choices_.basicUser = optRt_->isChecked();
    accept();
  });
  connect(exit, &QPushButton::clicked, this, [this] { exitSetup(); });
  connect(changeDest, &QPushButton::clicked, this, [this] { chooseDestination(); });
  connect(changeQdx, &QPushButton::clicked, this, [this] { chooseQueryFolder(); });
  refresh();
  setMinimumWidth(560);
}

void BeginDialog::chooseDestination() {
  PathDialog dialog("frmPath", title_, choices_.destination, this);
  // A cancelled PathDialog leaves the choices unchanged.
  if (dialog.exec() != QDialog::Accepted) return;
  choices_.destination = dialog.folder();
  // Until the user picks a query folder explicitly, it follows the destination: choosing "/opt/nv"
  // sets it to "/opt/nv/Queries".
  if (!queryFolderChosen_) choices_.queryFolder = choices_.destination / "Queries";
  refresh();
}

void BeginDialog::chooseQueryFolder() {
  PathDialog dialog("frmPathQdx", title_, choices_.queryFolder, this);
  if (dialog.exec() != QDialog::Accepted) return;
  choices_.queryFolder = dialog.folder();
  queryFolderChosen_ = true;
  refresh();
}

void BeginDialog::refresh() {
  destDir_->setText(Q(choices_.destination.string()));
  qdxDir_->setText(Q(choices_.queryFolder.string()));
}

QString DiskSpaceDialog::Kilobytes(uint64_t bytes) {
  // Bytes are rounded up to whole kilobytes and padded to seven digits: 1025 bytes gives (1025 +
  // 1023) / 1024 = 2, shown as "      2 K".
  return QString("%1 K").arg(static_cast<qulonglong>((bytes + 1023) / 1024), 7);
}

DiskSpaceDialog::DiskSpaceDialog(const std::string& title, const std::vector<DriveSpace>& drives, QWidget* parent)
    : SetupDialog("frmDskSpace", title, parent) {
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(Q(Str(713)), this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* table = new QTableWidget(static_cast<int>(drives.size()), 4, this);
  table->setObjectName("grdSpace");
  table->setHorizontalHeaderLabels({Q(Str(708)), Q(Str(709)), Q(Str(710)), Q(Str(711))});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont fixed("Monospace");
  fixed.setStyleHint(QFont::TypeWriter);
  for (int row = 0; row < static_cast<int>(drives.size()); ++row) {
    const DriveSpace& drive = drives[static_cast<size_t>(row)];
    table->setItem(row, 0, new QTableWidgetItem(Q(drive.drive.string())));
    // The numeric columns come in table order: required, available, then drive.needed().
    const uint64_t values[] = {drive.required, drive.available, drive.needed()};
    for (int column = 1; column <= 3; ++column) {
      auto* item = new QTableWidgetItem(Kilobytes(values[column - 1]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      item->setFont(fixed);
      table->setItem(row, column, item);
    }
  }
  table->resizeColumnsToContents();
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(table);
  auto* change = Button("cmdChangeDrive", Q(Str(706)), this);
  auto* install = Button("cmdInstallNow", Q(Str(707)), this);
  auto* exit = Button("cmdExit", Q(Str(703)), this);
  AddButtonRow(layout, {change, install, exit});
  // Both choice buttons store their choice before accept(). If the user exits instead, choice_
  // keeps its default, Exit.
  connect(change, &QPushButton::clicked, this, [this] {
    choice_ = DiskSpaceChoice::ChangeDrive;
    accept();
  });
  connect(install, &QPushButton::clicked, this, [this] {
    choice_ = DiskSpaceChoice::InstallNow;
    accept();
  });
  connect(exit, &QPushButton::clicked, this, [this] { exitSetup(); });
  setMinimumWidth(640);
}

CopyWindow::CopyWindow(const std::string& title) {
  setObjectName("frmCopy");
  setWindowTitle(Q(Fmt(1, title)));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(Q(Str(600)), this);
  file_ = new QLabel(this);
  file_->setObjectName("lblDestFile");
  file_->setMinimumWidth(460);
  file_->setWordWrap(true);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("picStatus");
  progress_->setRange(0, 100);
  layout->addWidget(new QLabel(Q(Str(500)), this));
  layout->addWidget(caption);
  layout->addWidget(file_);
  layout->addWidget(progress_);
}

// The label and bar are updated before the window is shown, so it never appears with stale values.
void CopyWindow::show(const std::string& destFile, int percent) {
  file_->setText(Q(destFile));
  progress_->setValue(percent);
  QWidget::show();
}

MessageWindow::MessageWindow(const std::string& title) {
  setObjectName("frmMessage");
  setWindowTitle(Q(Fmt(1, title)));
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(this);
  text_->setObjectName("lblMsg");
  text_->setWordWrap(true);
  text_->setMinimumWidth(360);
  text_->setAlignment(Qt::AlignCenter);
  layout->addWidget(text_);
  setMinimumHeight(100);
}

void MessageWindow::show(const std::string& text) {
  text_->setText(Q(text));
  QWidget::show();
}

WindowView::WindowView(const std::string& title, QWidget* background)
    : title_(title), background_(background), copy_(title), message_(title) {}

void WindowView::showStatus(const std::string& text) {
  message_.show(text);
  // The installation's work runs on this thread; processing events here lets the message window
  // appear before the next step blocks.
  QCoreApplication::processEvents();
}

void WindowView::hideStatus() { message_.hide(); }

void WindowView::copyProgress(const std::string& destFile, int percent) {
  // A percent of 100 or more closes the copy window rather than drawing a full bar.
  if (percent >= 100) {
    copy_.hide();
  } else {
    copy_.show(destFile, percent);
  }
  QCoreApplication::processEvents();
}

DiskSpaceChoice WindowView::diskSpaceShort(const std::vector<DriveSpace>& drives) {
  DiskSpaceDialog dialog(title_, drives, background_);
  dialog.exec();
  // exited() is checked first; a dialog closed through a confirmed exit counts as Exit whatever
  // choice() holds.
  return dialog.exited() ? DiskSpaceChoice::Exit : dialog.choice();
}

void WindowView::wait(int milliseconds) {
  QEventLoop loop;
  // The local event loop keeps the windows painting and responsive during the pause, and the
  // timer, owned by the loop, ends it after the given milliseconds.
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace installer
