/*
 * Lists a library typed or picked in the box from the host into the table list, and copies
 * highlighted tables into the selected list; on removal, the model's files are rebuilt from that
 * list. A listing the host accepts also records the library in the recent list kept in settings.
 * listLibrary and page 3's field listing share context_.catalogBusy, so only one host listing runs
 * at a time.
 */
#include "files_page.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <array>

#include "catalog_rules.h"
#include "hourglass.h"
#include "list_pick_box.h"
#include "settings/settings.h"
#include "tab_stop_list.h"

namespace nvquery {

namespace {

// Message numbers for context_.messages.warning, used by validateForNext, listLibrary and
// removeSelectedFile.
constexpr uint32_t kNoFile = 1515;
constexpr uint32_t kNoLibrary = 1521;
constexpr uint32_t kFileListingRefused = 1522;
constexpr uint32_t kNothingListed = 1523;
constexpr uint32_t kGenericLibrary = 1524;

}  // namespace

FilesPage::FilesPage(PageContext& context, QWidget* window) : Page(context, 2, window) {
  Caption(this, 201, "Library", 120, 90, 2400);
  tb2Biblio_ = Make<ListPickBox>(this, "tb2Biblio", 120, 330, 3060, 330);
  tb2Biblio_->setEditable(true);
  tb2Biblio_->setInsertPolicy(QComboBox::NoInsert);
  tb2Biblio_->setCompleter(nullptr);
  tb2Biblio_->setMaxVisibleItems(10);
  UpperCaseAsTyped(tb2Biblio_->lineEdit());
  tb2Biblio_->lineEdit()->installEventFilter(this);
  // Editing the name clears the table list, so tables listed for an earlier name do not stay under
  // the name being typed.
  connect(tb2Biblio_->lineEdit(), &QLineEdit::textEdited, this, [this] { lb2Find_->clear(); });
  // Enter is taken by the page's filter on the box and its edit field: the
  // edit field ignores Enter after reporting it, so it travels on to the
  // box, which hands it to the edit field once more, and a connection to
  // returnPressed would start the listing twice.
  tb2Biblio_->installEventFilter(this);
  // Picking an entry lists it once its list has closed; merely leaving the
  // box (a click into the lists, Tab, Next) lists nothing.
  connect(tb2Biblio_, &ListPickBox::picked, this, [this] { QTimer::singleShot(0, this, &FilesPage::listLibrary); });

  // The lists span the page, so that names and descriptions both show.
  Caption(this, 203, "Available Tables", 120, 720, 5280);
  lb2Find_ = List(this, "lb2Find", 120, 960, 5280, 1200, true, {84});
  btn2Ajouter_ = Button(this, "btn2Ajouter", 206, "&Add", 120, 2220, 1080);
  btn2Retirer_ = Button(this, "btn2Retirer", 207, "&Remove", 1320, 2220, 1080);
  Caption(this, 204, "Selected Tables", 120, 2580, 5280);
  lb2Sel_ = List(this, "lb2Sel", 120, 2820, 5280, 900, false, {200});
  Caption(this, 205, "Description :", 120, 3810, 1140);
  txt2Descrip_ = DescriptionLine(this, "txt2Descrip", 1260, 3780, 4140);

  // Entries hold a name and a description separated by a tab. This lambda returns the text after
  // the first tab, or empty when there is none: an entry A, tab, B gives B.
  const auto afterTab = [](const std::string& entry) {
    const auto tab = entry.find('\t');
    return tab == std::string::npos ? std::string() : entry.substr(tab + 1);
  };
  connect(lb2Find_, &QListWidget::itemClicked, this, [this, afterTab] {
    context_.setDescription(txt2Descrip_, afterTab(lb2Find_->entryText(lb2Find_->currentRow())));
  });
  connect(lb2Sel_, &QListWidget::itemClicked, this, [this, afterTab] {
    context_.setDescription(txt2Descrip_, afterTab(lb2Sel_->entryText(lb2Sel_->currentRow())));
  });
  connect(lb2Find_, &QListWidget::itemDoubleClicked, this, &FilesPage::addFiles);
  connect(lb2Sel_, &QListWidget::itemDoubleClicked, this, &FilesPage::removeSelectedFile);
  connect(btn2Ajouter_, &QPushButton::clicked, this, &FilesPage::addFiles);
  connect(btn2Retirer_, &QPushButton::clicked, this, &FilesPage::removeSelectedFile);
  lb2Find_->installEventFilter(this);
  lb2Sel_->installEventFilter(this);

  context_.setDescription(txt2Descrip_, {});
  // The recent libraries come from the userlib setting, and the box starts with them listed and
  // nothing typed.
  recentLibraries_ = RecentLibrariesFromSetting(CutAndTrim(settings::Read(settings::Key::userlib)));
  showRecentLibraries({});
}

bool FilesPage::eventFilter(QObject* watched, QEvent* event) {
  QLineEdit* edit = tb2Biblio_->lineEdit();
  if (watched == edit) {
    TrimOnFocusChange(edit, event);
  } else if (event->type() == QEvent::FocusIn) {
    // Each list of the pair, on getting the focus, clears the other's highlights.
    if (watched == lb2Find_) lb2Sel_->clearHighlights();
    if (watched == lb2Sel_) lb2Find_->clearHighlights();
  }
  // Enter in the box or its edit field lists the library. Returning true keeps the key from going
  // any further, so the listing starts once.
  if ((watched == tb2Biblio_ || watched == edit) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      listLibrary();
      return true;
    }
  }
  return Page::eventFilter(watched, event);
}

void FilesPage::enter() { tb2Biblio_->setFocus(); }

bool FilesPage::validateForNext() {
  if (lb2Sel_->count() > 0) return true;
  context_.messages.warning(kNoFile);
  return false;
}

void FilesPage::showRecentLibraries(const QString& text) {
  // Adding items to the emptied box would make the first one current and put its text in the edit
  // field, so the current index is cleared and the given text is restored afterwards.
  tb2Biblio_->clear();
  for (const std::string& library : recentLibraries_) tb2Biblio_->addItem(Shown(library));
  tb2Biblio_->setCurrentIndex(-1);
  tb2Biblio_->setEditText(text);
}

void FilesPage::clearListing() {
  lb2Find_->clear();
  tb2Biblio_->setEditText({});
}

void FilesPage::listLibrary() {
  // A pick that arrives after the page was left (or while the preview
  // covers it), or while another listing runs, is not a start.
  if (context_.catalogBusy || isHidden()) return;
  // From here every exit calls finish, which ends the busy state and frees catalogBusy.
  context_.catalogBusy = true;
  lb2Find_->clear();
  context_.setBusy(true);
  // The box gets the focus and is repainted now, before the host calls below hold up the event
  // loop.
  tb2Biblio_->setFocus();
  tb2Biblio_->repaint();
  const auto finish = [this] {
    context_.setBusy(false);
    context_.catalogBusy = false;
  };

  const std::string library = CutAndTrim(AnsiText(tb2Biblio_->currentText()));
  if (library.empty()) {
    finish();
    context_.messages.warning(kNoLibrary);
    return;
  }
  const std::optional<ListingMode> mode = ListingModeOf(library);
  if (!mode) {
    finish();
    context_.messages.warning(kGenericLibrary);
    return;
  }
  // The table list's column stop follows the listing mode found for the name.
  lb2Find_->setTabStops({mode->tabStop});
  const std::string objectText = ObjectText(library);
  HostCatalog& catalog = context_.catalog;
  const int32_t listed =
      catalog.queryTables(context_.handle, SystemClause(context_.model().data()).c_str(), objectText.c_str());
  if (listed != 0) {
    finish();
    if (!CauseShown(listed)) context_.messages.warning(kFileListingRefused);
    return;
  }

  // The name is remembered only after the host accepted the query. The setting is written only
  // when the name was new, and the box's list is rebuilt keeping the text shown.
  const bool added = RememberLibrary(recentLibraries_, library);
  PutUserLibraryListFirst(recentLibraries_);
  if (added) settings::Write(settings::Key::userlib, RecentLibrariesSetting(recentLibraries_));
  showRecentLibraries(tb2Biblio_->currentText());
  emit hostConnected();
  lb2Find_->clear();

  // Entries are read into one fixed buffer of kTableEntrySize characters, which is reused for each
  // fetch and passed whole to TableEntry. A failed first fetch means nothing was listed; a failed
  // later fetch ends the loop.
  std::array<char, kTableEntrySize> entry{};
  if (catalog.fetchTable(context_.handle, entry.data()) != 0) {
    finish();
    context_.messages.warning(kNothingListed);
    return;
  }
  do {
    // Entries are added while the list holds at most kListLimit; past that, listFull shows and the
    // host's remaining entries are not fetched.
    if (static_cast<std::size_t>(lb2Find_->count()) > kListLimit) {
      finish();
      context_.messages.listFull();
      return;
    }
    lb2Find_->addEntry(TableEntry(std::string_view(entry.data(), entry.size()), *mode));
  } while (catalog.fetchTable(context_.handle, entry.data()) == 0);
  finish();
}

void FilesPage::addFiles() {
  Hourglass hourglass;
  // The query is marked changed on every call, even when nothing gets added.
  context_.model().markChanged();
  if (lb2Find_->hasCurrent() && lb2Find_->count() > 0) {
    const std::string box = AnsiText(tb2Biblio_->currentText());
    for (int row : lb2Find_->highlightedRows()) {
      const std::string entry = lb2Find_->entryText(row);
      const auto tab = entry.find('\t');
      const std::string name = CutAndTrim(entry.substr(0, tab));
      const std::string description = tab == std::string::npos ? std::string() : CutAndTrim(entry.substr(tab + 1));
      // The candidate is built in the selected list's own entry format, so comparing texts finds a
      // file that is already chosen.
      const std::string candidate =
          composer::SelectedFilesEntry(composer::FileEntryFromListEntry(FileTextFor(box, name) + '\t' + description));
      bool present = false;
      for (int i = 0; i < lb2Sel_->count() && !present; ++i) present = lb2Sel_->entryText(i) == candidate;
      if (present) continue;
      if (static_cast<std::size_t>(lb2Sel_->count()) > kListLimit) {
        context_.messages.listFull();
        continue;
      }
      lb2Sel_->addEntry(candidate);
    }
  }
  if (lb2Sel_->count() > 0) emit saveAllowed(true);
}

void FilesPage::removeSelectedFile() {
  context_.model().markChanged();
  const int row = lb2Sel_->currentRow();
  if (row < 0) {
    context_.messages.warning(kNoFile);
    return;
  }
  Hourglass hourglass;
  // The list row and the model's file at the same index are the same file, because
  // refillSelectedFiles builds the list from the model's files in order.
  delete lb2Sel_->takeItem(row);
  // The model's own entry goes first, then the list is taken over: the other
  // order would find the file list already shortened.
  context_.model().removeFile(static_cast<std::size_t>(row));
  takeOverFiles();
  lb2Sel_->setCurrentItem(nullptr);
  if (lb2Sel_->count() == 0) emit saveAllowed(false);
  context_.setDescription(txt2Descrip_, {});
}

void FilesPage::removeFileAt(int row) {
  // Makes the row current and then takes the ordinary removal path, with its model update and
  // signals.
  lb2Sel_->setCurrentRow(row);
  removeSelectedFile();
}

void FilesPage::takeOverFiles() {
  std::vector<composer::FileEntry> files;
  for (int row = 0; row < lb2Sel_->count(); ++row) {
    files.push_back(composer::FileEntryFromListEntry(lb2Sel_->entryText(row)));
  }
  // Taking over the same list changes nothing, and marks nothing changed.
  if (files != context_.model().data().files) context_.model().takeOverFiles(std::move(files));
}

void FilesPage::refillSelectedFiles() {
  lb2Sel_->clear();
  for (const composer::FileEntry& file : context_.model().data().files) {
    lb2Sel_->addEntry(composer::SelectedFilesEntry(file));
  }
}

}  // namespace nvquery
