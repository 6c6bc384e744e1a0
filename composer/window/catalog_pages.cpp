// Pages 1 to 3 and the host catalog: the system list, the listing of a
// library's files or a file's members, the selected files, and the field
// catalog with the selected fields.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <array>

#include "catalog_rules.h"
#include "hourglass.h"
#include "platform/codepage.h"
#include "request_window.h"
#include "settings/settings.h"
#include "tab_stop_list.h"

namespace nvquery {

namespace {

// Runs the request window's first three pages against a host catalog. Page 1 moves option controls
// to and from the session's query model and fills the system box from the router's list. Page 2
// lists a library through table queries and copies chosen entries into the selected-files list,
// whose rows follow the model's file order. Page 3 builds the field catalog from the model's
// stored fields or from column queries, and edits the model's selected fields, which are numbered
// from 1 while list rows count from 0. catalogBusy_ keeps one catalog listing from starting inside
// another.
constexpr uint32_t kRouterUnreachable = 1513;
constexpr uint32_t kNoFile = 1515;
constexpr uint32_t kFieldListingRefused = 1520;
constexpr uint32_t kNoLibrary = 1521;
constexpr uint32_t kFileListingRefused = 1522;
constexpr uint32_t kNothingListed = 1523;
constexpr uint32_t kGenericLibrary = 1524;
constexpr uint32_t kCountColumnPresent = 1525;
constexpr uint32_t kNoFieldTakesFunction = 1526;
constexpr uint32_t kNoFunctionToRemove = 1517;
// The check runs before each add and compares with `>`, so a list reaches 1001 entries before it
// refuses.
constexpr std::size_t kListLimit = 1000;  // a list holding more takes no further entry


// Widget text is converted from UTF-8 into the ANSI form that the model and the catalog calls use.
std::string AnsiText(const QString& text) { return platform::Utf8ToAnsi(text.toStdString()); }

std::string SystemClause(const composer::QueryData& query) {
  // An empty system name gives "SYSTEM()", the form the system-list retry uses for the default
  // system.
  return "SYSTEM(" + std::string(composer::TrimBlanks(query.systemName)) + ")";
}

// A negative result: the query interface library has shown the host's own
// message (the cause) already, and the composer's general warning would only
// follow it with less.
bool CauseShown(int32_t result) { return result < 0; }

// The router's default system as the box shows it, when it is one of the
// listed names; otherwise nothing is preselected.
QString DefaultSystemOf(HostCatalog& catalog, const char* names, uint32_t count) {
  // `names` packs fixed 10-character names; each one is trimmed before comparing, and an empty
  // default skips the loop.
  const std::string wanted = CutAndTrim(catalog.defaultSystem());
  for (uint32_t k = 0; !wanted.empty() && k < count; ++k) {
    if (CutAndTrim(std::string(names + 10 * k, 10)) == wanted) return QString::fromStdString(platform::AnsiToUtf8(wanted));
  }
  return {};
}

}  // namespace

// ---- Page 1 ---------------------------------------------------------------

void RequestWindow::page1Changed() {
  // Built fresh from the four controls, so the model receives a complete option set on every
  // change.
  composer::QueryOptions options;
  options.columnHeaders = chk1Header_->isChecked();
  options.autoCellWidth = chk1Size_->isChecked();
  options.noPrefix = chk1Prefix_->isChecked();
  options.noStrictJoin = opt1Join_[1]->isChecked();
  session_.model().setOptions(options);
}

void RequestWindow::restorePage1FromModel() {
  const composer::QueryData& query = session_.model().data();
  chk1Header_->setChecked(query.options.columnHeaders);
  chk1Size_->setChecked(query.options.autoCellWidth);
  chk1Prefix_->setChecked(query.options.noPrefix);
  // Button 1 of the join pair stands for no strict join, button 0 for strict join.
  opt1Join_[query.options.noStrictJoin ? 1 : 0]->setChecked(true);
  tb1Descrip_->setText(QString::fromStdString(platform::AnsiToUtf8(query.description)));
  cb1Systems_->setEditText(QString::fromStdString(platform::AnsiToUtf8(query.systemName)));
  pnlSysname_->setText(QString::fromStdString(platform::AnsiToUtf8(query.systemName)));
}

void RequestWindow::browseSystems() {
  // A browse the user starts gets its one warning or retry again.
  systemListRetried_ = false;
  readSystemList();
}

void RequestWindow::readSystemList() {
  // A request that arrives while a listing runs is dropped.
  if (catalogBusy_) return;
  catalogBusy_ = true;
  setBusy(true);
  // clear() also empties the edit text, so the typed text is saved first; the model's system name
  // is preferred when it is set.
  const QString typed = cb1Systems_->currentText();
  cb1Systems_->clear();
  const std::string& system = session_.model().data().systemName;
  cb1Systems_->setEditText(system.empty() ? typed : QString::fromStdString(platform::AnsiToUtf8(system)));

  uint32_t count = 0;
  std::array<char, kSystemListSize> names{};
  int32_t result = catalog_.systemList(handle_, count, names.data());
  // The first unreachable result only warns and returns; the flag makes a later read skip both
  // this warning and the retry.
  if (result == kNotAvailable && !systemListRetried_) {
    setBusy(false);
    catalogBusy_ = false;
    messages_.warning(kRouterUnreachable);
    systemListRetried_ = true;
    return;
  }
  if ((result != 0 || count == 0) && !systemListRetried_) {
    // The router may still be waking up: one listing on the default system
    // and the list is asked once more.
    systemListRetried_ = true;
    catalog_.queryTables(handle_, "SYSTEM()", "TOF");
    count = 0;
    result = catalog_.systemList(handle_, count, names.data());
  }
  if (result == 0) {
    const QString kept = cb1Systems_->currentText();
    // Each name takes 10 characters, so no more names are read than the buffer holds.
    const uint32_t shown = std::min<uint32_t>(count, kSystemListSize / 10);
    for (uint32_t k = 0; k < shown; ++k) {
      cb1Systems_->addItem(QString::fromStdString(platform::AnsiToUtf8(std::string(names.data() + 10 * k, 10))));
    }
    // No item is selected, so the edit shows the typed text or, if none was typed, the default
    // system when it is listed.
    cb1Systems_->setCurrentIndex(-1);
    cb1Systems_->setEditText(kept.isEmpty() ? DefaultSystemOf(catalog_, names.data(), shown) : kept);
  }
  setBusy(false);
  catalogBusy_ = false;
  cb1Systems_->setFocus();
}

// ---- Page 2 ---------------------------------------------------------------

void RequestWindow::listLibrary() {
  // A pick that arrives after the page was left, or while another listing
  // runs, is not a start.
  if (catalogBusy_ || currentPage_ != 2 || previewOn()) return;
  catalogBusy_ = true;
  lb2Find_->clear();
  setBusy(true);
  tb2Biblio_->setFocus();
  tb2Biblio_->repaint();
  // Every exit path below calls this to release the busy state.
  const auto finish = [this] {
    setBusy(false);
    catalogBusy_ = false;
  };

  const std::string library = CutAndTrim(AnsiText(tb2Biblio_->currentText()));
  if (library.empty()) {
    finish();
    messages_.warning(kNoLibrary);
    return;
  }
  // A library name with no listing mode gets the generic-library warning; the mode decides the tab
  // stop and how entries are formatted.
  const std::optional<ListingMode> mode = ListingModeOf(library);
  if (!mode) {
    finish();
    messages_.warning(kGenericLibrary);
    return;
  }
  lb2Find_->setTabStops({mode->tabStop});
  const std::string objectText = ObjectText(library);
  const int32_t listed = catalog_.queryTables(handle_, SystemClause(session_.model().data()).c_str(), objectText.c_str());
  if (listed != 0) {
    finish();
    // Negative results already showed the host's message.
    if (!CauseShown(listed)) messages_.warning(kFileListingRefused);
    return;
  }

  // The setting is written only when the library is new to the list; the box is then refilled, and
  // its shown text is restored because clear() wipes it.
  const bool added = RememberLibrary(recentLibraries_, library);
  PutUserLibraryListFirst(recentLibraries_);
  if (added) settings::Write(settings::Key::userlib, RecentLibrariesSetting(recentLibraries_));
  const QString shown = tb2Biblio_->currentText();
  tb2Biblio_->clear();
  for (const std::string& text : recentLibraries_) {
    tb2Biblio_->addItem(QString::fromStdString(platform::AnsiToUtf8(text)));
  }
  tb2Biblio_->setCurrentIndex(-1);
  tb2Biblio_->setEditText(shown);
  pnlConnect_->setText(QStringLiteral("X"));
  lb2Find_->clear();

  std::array<char, kTableEntrySize> entry{};
  // The first fetch is made apart from the loop so an empty listing can warn; the loop adds the
  // entry it already holds before fetching the next.
  if (catalog_.fetchTable(handle_, entry.data()) != 0) {
    finish();
    messages_.warning(kNothingListed);
    return;
  }
  do {
    if (static_cast<std::size_t>(lb2Find_->count()) > kListLimit) {
      finish();
      messages_.listFull();
      return;
    }
    lb2Find_->addEntry(TableEntry(std::string_view(entry.data(), entry.size()), *mode));
  } while (catalog_.fetchTable(handle_, entry.data()) == 0);
  finish();
}

void RequestWindow::addFiles() {
  Hourglass hourglass;
  // Marked changed even when nothing ends up added.
  session_.model().markChanged();
  if (lb2Find_->hasCurrent() && lb2Find_->count() > 0) {
    const std::string box = AnsiText(tb2Biblio_->currentText());
    // Each row is split at its tab into name and description and brought to the selected-files
    // form, so duplicates are found by comparing strings.
    for (int row : lb2Find_->highlightedRows()) {
      const std::string entry = lb2Find_->entryText(row);
      const auto tab = entry.find('\t');
      const std::string name = CutAndTrim(entry.substr(0, tab));
      const std::string description = tab == std::string::npos ? std::string() : CutAndTrim(entry.substr(tab + 1));
      const std::string candidate =
          composer::SelectedFilesEntry(composer::FileEntryFromListEntry(FileTextFor(box, name) + '\t' + description));
      bool present = false;
      for (int i = 0; i < lb2Sel_->count() && !present; ++i) present = lb2Sel_->entryText(i) == candidate;
      if (present) continue;
      if (static_cast<std::size_t>(lb2Sel_->count()) > kListLimit) {
        messages_.listFull();
        continue;
      }
      lb2Sel_->addEntry(candidate);
    }
  }
  // Save and SQL are enabled once any file is selected; they are disabled only by removal.
  if (lb2Sel_->count() > 0) {
    btnSAVE_->setEnabled(true);
    btnSQL_->setEnabled(true);
  }
}

void RequestWindow::removeSelectedFile() {
  session_.model().markChanged();
  const int row = lb2Sel_->currentRow();
  if (row < 0) {
    messages_.warning(kNoFile);
    return;
  }
  Hourglass hourglass;
  // Only the widget row is removed here; the model is updated next.
  delete lb2Sel_->takeItem(row);
  // The model's own entry goes first, then the list is taken over: the other
  // order would find the file list already shortened.
  session_.model().removeFile(static_cast<std::size_t>(row));
  takeOverFiles();
  lb2Sel_->setCurrentItem(nullptr);
  if (lb2Sel_->count() == 0) {
    btnSQL_->setEnabled(false);
    btnSAVE_->setEnabled(false);
  }
  setDescription(txt2Descrip_, {});
}

// Rebuilds the model's file list from the widget rows, in row order.
void RequestWindow::takeOverFiles() {
  std::vector<composer::FileEntry> files;
  for (int row = 0; row < lb2Sel_->count(); ++row) {
    files.push_back(composer::FileEntryFromListEntry(lb2Sel_->entryText(row)));
  }
  // Taking over the same list changes nothing, and marks nothing changed.
  if (files != session_.model().data().files) session_.model().takeOverFiles(std::move(files));
}

void RequestWindow::refillSelectedFiles() {
  lb2Sel_->clear();
  for (const composer::FileEntry& file : session_.model().data().files) {
    lb2Sel_->addEntry(composer::SelectedFilesEntry(file));
  }
}

// ---- Page 3: the field catalog ----------------------------------------------

bool RequestWindow::updateFieldCatalog() {
  // Returns true when files were removed for unsupported field types, so the caller can rebuild
  // the catalog. Header entries carry the number -1 and field entries carry their catalog index,
  // which addFields and addFieldsOfHeader depend on.
  lb3Fields_->clear();
  Hourglass hourglass;
  catalogBusy_ = true;
  composer::QueryModel& model = session_.model();
  const std::string clause = SystemClause(model.data());
  std::vector<std::size_t> rejected;
  const auto room = [this] {
    if (static_cast<std::size_t>(lb3Fields_->count()) <= kListLimit) return true;
    messages_.listFull();
    return false;
  };
  bool listing = true;
  for (std::size_t i = 0; listing && i < model.data().files.size(); ++i) {
    const composer::FileEntry& file = model.data().files[i];
    // A file already in the model's catalog is listed from there, with no host query.
    if (model.hasCatalogFieldsOf(i)) {
      if (!(listing = room())) break;
      lb3Fields_->addEntry(FileHeaderEntry(file, i), -1);
      const auto& catalog = model.data().catalog;
      for (std::size_t c = 0; c < catalog.size(); ++c) {
        if (static_cast<std::size_t>(catalog[c].fileIndex) != i) continue;
        if (!(listing = room())) break;
        lb3Fields_->addEntry(CatalogFieldEntry(catalog[c], labels_), static_cast<int>(c));
      }
      continue;
    }
    const std::string fileText(file.text.trimmed());
    // A failed column query ends the whole loop, so later files are not listed.
    if (const int32_t listed = catalog_.queryColumns(handle_, clause.c_str(), fileText.c_str()); listed != 0) {
      if (!CauseShown(listed)) messages_.warning(kFieldListingRefused);
      break;
    }
    std::array<char, kColumnRecordSize> record{};
    bool first = true, unsupported = false;
    while (listing && catalog_.fetchColumn(handle_, record.data()) == 0) {
      const ColumnRecord column = ReadColumnRecord(std::string_view(record.data(), record.size()));
      // The header is added only once a column arrives, so a file with no columns shows no header.
      if (first && !(listing = room())) break;
      if (first) lb3Fields_->addEntry(FileHeaderEntry(file, i), -1);
      first = false;
      if (!(listing = room())) break;
      composer::CatalogField field;
      field.fileIndex = static_cast<int16_t>(i);
      field.name = column.name;
      field.type = column.typeWord.substr(0, 4);
      field.description = column.description;
      // If the model refuses a field, this file's listing stops; the outer loop goes on to the
      // next file.
      if (!model.appendCatalogField(field)) break;
      lb3Fields_->addEntry(CatalogFieldEntry(field, labels_), static_cast<int>(model.data().catalog.size() - 1));
      // A file is recorded once, however many unsupported fields it has; its fields stay in the
      // catalog until it is removed.
      if (!IsSupportedTypeWord(column.typeWord) && !unsupported) {
        unsupported = true;
        rejected.push_back(i);
      }
    }
  }

  catalogBusy_ = false;
  // Files with fields of a type the composer cannot handle leave the query.
  for (std::size_t k = 0; k < rejected.size(); ++k) {
    const std::size_t index = rejected[k];
    // The normal cursor is shown while the message is up, then the wait cursor is restored.
    QApplication::restoreOverrideCursor();
    messages_.unsupportedTypes(model.data().files[index].text.trimmed());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // removeSelectedFile acts on the current row, and rows follow the model's file order, so the
    // file index picks the row.
    lb2Sel_->setCurrentRow(static_cast<int>(index));
    removeSelectedFile();
    takeOverFiles();
    // Each removal shifts later files down by one: with rejected files 1 and 3, the second one is
    // removed as index 2.
    for (std::size_t later = k + 1; later < rejected.size(); ++later) --rejected[later];
  }
  return !rejected.empty();
}

void RequestWindow::enterFieldsPage() {
  pnl3Oper_->hide();
  setDescription(txt3Descrip_, {});
  btnSAVE_->setEnabled(true);
  btnSQL_->setEnabled(true);
  setBusy(true);
  // The catalog is rebuilt without the removed files; updateFieldCatalog clears the list first.
  if (updateFieldCatalog()) {
    takeOverFiles();
    updateFieldCatalog();
  }
  refreshSelectedFields();
  setBusy(false);
  if (session_.model().data().files.empty()) showPage(3, 2);
}

// ---- Page 3: the selected fields --------------------------------------------

void RequestWindow::refreshSelectedFields() {
  lb3Sel_->clear();
  const auto& selected = session_.model().data().selected;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // Entries are numbered from 1, the same as the model's selected-field numbers.
    lb3Sel_->addEntry(SelectedFieldEntry(selected[i], labels_), static_cast<int>(i + 1));
  }
}

std::vector<std::size_t> RequestWindow::highlightedFieldNumbers() const {
  std::vector<std::size_t> numbers;
  // Turns 0-based rows into 1-based selected-field numbers.
  for (int row : lb3Sel_->highlightedRows()) numbers.push_back(static_cast<std::size_t>(row) + 1);
  return numbers;
}

void RequestWindow::addFields() {
  Hourglass hourglass;
  composer::QueryModel& model = session_.model();
  for (int row : lb3Fields_->highlightedRows()) {
    const int index = lb3Fields_->entryNumber(row);
    // Header rows carry -1 and are skipped.
    if (index < 0) continue;
    if (model.data().selected.size() > kListLimit) {
      messages_.listFull();
      break;
    }
    model.addSelectedField(static_cast<std::size_t>(index));
  }
  refreshSelectedFields();
}

void RequestWindow::addFieldsOfHeader(int headerRow) {
  const int current = lb3Fields_->currentRow();
  const int scroll = lb3Fields_->verticalScrollBar()->value();
  // Updates stay off while the temporary selection is made and the view is restored.
  lb3Fields_->setUpdatesEnabled(false);
  lb3Fields_->clearSelection();
  // Selects every field row under the header, up to the next header or the end of the list.
  for (int row = headerRow + 1; row < lb3Fields_->count() && lb3Fields_->entryNumber(row) >= 0; ++row) {
    lb3Fields_->item(row)->setSelected(true);
  }
  addFields();
  // The current row and the scroll position are restored without changing the selection.
  lb3Fields_->setCurrentRow(current, QItemSelectionModel::NoUpdate);
  lb3Fields_->verticalScrollBar()->setValue(scroll);
  lb3Fields_->setUpdatesEnabled(true);
}

void RequestWindow::removeFields() {
  Hourglass hourglass;
  const std::vector<int> rows = lb3Sel_->highlightedRows();
  if (rows.empty()) return;
  int removed = 0;
  for (int row : rows) {
    // Each earlier removal moves later rows up by one: rows 1 and 3 remove numbers 2 and then 3.
    session_.model().removeSelectedField(static_cast<std::size_t>(row - removed) + 1);
    ++removed;
  }
  refreshSelectedFields();
  if (lb3Sel_->count() > 0) {
    // The row that follows the last removed one after the shift, capped at the last row: for rows
    // 1 and 3, row 2.
    const int next = std::min(rows.back() - (removed - 1), lb3Sel_->count() - 1);
    lb3Sel_->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
  } else {
    btnBlank_->hide();
    setDescription(txt3Descrip_, {});
  }
}

void RequestWindow::selectedFieldClicked() {
  const int row = lb3Sel_->currentRow();
  const auto& selected = session_.model().data().selected;
  // A row outside the model's list gets an empty description.
  setDescription(txt3Descrip_, row >= 0 && static_cast<std::size_t>(row) < selected.size()
                                   ? selected[static_cast<std::size_t>(row)].description.str()
                                   : std::string());
  updateRemoveFunctionButton();
}

void RequestWindow::updateRemoveFunctionButton() {
  const auto& selected = session_.model().data().selected;
  bool withFunction = false;
  for (std::size_t number : highlightedFieldNumbers()) {
    const int16_t function = selected[number - 1].function;
    // Only function codes from kAvg to kSum count; the button shows when any highlighted field has
    // one.
    withFunction = withFunction || (function >= composer::kAvg && function <= composer::kSum);
  }
  btnBlank_->setVisible(withFunction);
}

void RequestWindow::moveField(bool up) {
  const int row = lb3Sel_->currentRow();
  if (row < 0 || (up && row == 0) || (!up && row == lb3Sel_->count() - 1)) return;
  // The model moves the entry by its 1-based number; the list is then refilled and the current row
  // moves with the entry.
  session_.model().moveSelectedField(static_cast<std::size_t>(row) + 1,
                                     up ? composer::QueryModel::Move::Up : composer::QueryModel::Move::Down);
  refreshSelectedFields();
  const int moved = up ? row - 1 : row + 1;
  lb3Sel_->setCurrentRow(moved, QItemSelectionModel::ClearAndSelect);
  setDescription(txt3Descrip_, session_.model().data().selected[static_cast<std::size_t>(moved)].description.str());
}

void RequestWindow::toggleFunctionPanel() {
  if (pnl3Oper_->isHidden()) {
    pnl3Oper_->raise();
    pnl3Oper_->show();
    lb3Oper_->setFocus();
    return;
  }
  pnl3Oper_->hide();
  updateRemoveFunctionButton();
}

void RequestWindow::functionChosen() {
  btnBlank_->hide();
  // Refilling the list resets its scroll, so the position is saved first.
  const int scroll = lb3Sel_->verticalScrollBar()->value();
  composer::QueryModel& model = session_.model();
  const int position = lb3Oper_->currentRow();
  // The function row equal to kCount adds the single count column; other rows above 0 set that
  // function on the highlighted fields; row 0 only closes the panel.
  if (position == composer::kCount) {
    if (model.hasCountColumn()) {
      messages_.warning(kCountColumnPresent);
    } else {
      model.addCountColumn();
    }
  } else if (position > 0 && model.setFunction(highlightedFieldNumbers(), static_cast<int16_t>(position)) == 0) {
    messages_.warning(kNoFieldTakesFunction);
  }
  pnl3Oper_->hide();
  refreshSelectedFields();
  lb3Sel_->verticalScrollBar()->setValue(scroll);
}

void RequestWindow::removeFunction() {
  const int scroll = lb3Sel_->verticalScrollBar()->value();
  // A result of 0 means no highlighted field had a function to clear.
  if (session_.model().clearFunction(highlightedFieldNumbers()) == 0) messages_.warning(kNoFunctionToRemove);
  pnl3Oper_->hide();
  refreshSelectedFields();
  lb3Sel_->verticalScrollBar()->setValue(scroll);
  btnBlank_->hide();
}

}  // namespace nvquery
