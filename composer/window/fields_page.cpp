/*
 * Fills the catalog list with the chosen files' fields and mirrors the model's selected fields in
 * the second list. Fields the model already holds are listed from it; the others are fetched
 * column by column from the host and stored in the model. Catalog entries carry their catalog
 * index as their number and file headers carry -1; selected entries carry their 1-based field
 * number, which the model's add, remove, move and function calls take. Each edit goes to the model
 * first and the selected list is then rebuilt from it, which drops its highlights. Files with
 * unsupported column types are reported and passed out through fileRejected.
 */
#include "fields_page.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <array>

#include "catalog_rules.h"
#include "hourglass.h"
#include "tab_stop_list.h"

namespace nvquery {

namespace {

// Message numbers for context_.messages.warning, each used once below.
constexpr uint32_t kFieldListingRefused = 1520;
constexpr uint32_t kCountColumnPresent = 1525;
constexpr uint32_t kNoFieldTakesFunction = 1526;
constexpr uint32_t kNoFunctionToRemove = 1517;

}  // namespace

FieldsPage::FieldsPage(PageContext& context, QWidget* window) : Page(context, 3, window) {
  Caption(this, 301, "Available Fields", 120, 40, 5280);
  lb3Fields_ = List(this, "lb3Fields", 120, 280, 5280, 1460, true, {72, 100});
  btn3Ajouter_ = Button(this, "btn3Ajouter", 306, "&Add", 120, 1785, 1080);
  Caption(this, 302, "Selected Fields", 120, 2130, 3900);
  lb3Sel_ = List(this, "lb3Sel", 120, 2370, 3900, 1320, true, {92});
  // The column beside the selected fields: Remove, Move, and Function(x)
  // with Remove f(x) ending on the list's bottom edge.
  btn3Retirer_ = Button(this, "btn3Retirer", 307, "&Remove", 4110, 2370, 1290);
  auto* move = Caption(this, 304, "Move", 4110, 2730, 570);
  move->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  btnMoveUp_ = Button(this, "btnMoveUp", 0, "\u25B2", 4710, 2700, 330);
  btnMoveUp_->setToolTip(tr("Move up"));
  btnMoveDown_ = Button(this, "btnMoveDown", 0, "\u25BC", 5070, 2700, 330);
  btnMoveDown_->setToolTip(tr("Move down"));
  btn3Fonction_ = Button(this, "btn3Fonction", 305, "Function(x)", 4110, 3060, 1290);
  btnBlank_ = Button(this, "btnBlank", 308, "Remove f(x)", 4110, 3390, 1290);
  btnBlank_->hide();

  // The panel covers the right end of the selected list exactly: 2700 + 1320 = 4020 and 2370 +
  // 1320 = 3690 are that list's right and bottom edges.
  pnl3Oper_ = Make<QFrame>(this, "pnl3Oper", 2700, 2370, 1320, 1320);
  pnl3Oper_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnl3Oper_->setAutoFillBackground(true);
  lb3Oper_ = Make<QListWidget>(pnl3Oper_, "lb3Oper", 45, 45, 1230, 1230);
  // Each row's number is what functionChosen acts on: it is compared with composer::kCount, and
  // any other row above 0 goes to setFunction as the function code.
  for (const char* function : {"COUNT(*)", "AVG", "MAX", "MIN", "SUM"}) lb3Oper_->addItem(function);
  lb3Oper_->setToolTip(tr("Double-click a function to give it to the highlighted fields"));
  pnl3Oper_->hide();

  Caption(this, 303, "Description :", 120, 3810, 1140);
  txt3Descrip_ = DescriptionLine(this, "txt3Descrip", 1260, 3780, 4140);

  // A header row has number -1 and fails the range check, so the description stays as it was.
  connect(lb3Fields_, &QListWidget::itemClicked, this, [this] {
    const int row = lb3Fields_->currentRow();
    const int number = lb3Fields_->entryNumber(row);
    const auto& catalog = context_.model().data().catalog;
    if (number >= 0 && static_cast<std::size_t>(number) < catalog.size()) {
      context_.setDescription(txt3Descrip_, catalog[static_cast<std::size_t>(number)].description.str());
    }
  });
  // On a field, the double-click adds all highlighted catalog fields, not only the clicked one.
  connect(lb3Fields_, &QListWidget::itemDoubleClicked, this, [this] {
    const int row = lb3Fields_->currentRow();
    if (lb3Fields_->entryNumber(row) < 0) {
      addFieldsOfHeader(row);
    } else {
      addFields();
    }
  });
  connect(lb3Sel_, &QListWidget::itemClicked, this, &FieldsPage::selectedFieldClicked);
  connect(lb3Sel_, &QListWidget::itemDoubleClicked, this, &FieldsPage::removeFields);
  connect(btn3Ajouter_, &QPushButton::clicked, this, &FieldsPage::addFields);
  connect(btn3Retirer_, &QPushButton::clicked, this, &FieldsPage::removeFields);
  connect(btnMoveUp_, &QPushButton::clicked, this, [this] { moveField(true); });
  connect(btnMoveDown_, &QPushButton::clicked, this, [this] { moveField(false); });
  connect(btn3Fonction_, &QPushButton::clicked, this, &FieldsPage::toggleFunctionPanel);
  connect(lb3Oper_, &QListWidget::itemDoubleClicked, this, &FieldsPage::functionChosen);
  connect(btnBlank_, &QPushButton::clicked, this, &FieldsPage::removeFunction);
  lb3Fields_->installEventFilter(this);
  lb3Sel_->installEventFilter(this);
}

bool FieldsPage::eventFilter(QObject* watched, QEvent* event) {
  // Each list of the pair, on getting the focus, clears the other's highlights.
  if (event->type() == QEvent::FocusIn) {
    if (watched == lb3Fields_) lb3Sel_->clearHighlights();
    if (watched == lb3Sel_) lb3Fields_->clearHighlights();
  }
  return Page::eventFilter(watched, event);
}

// ---- The field catalog --------------------------------------------------------

bool FieldsPage::updateFieldCatalog() {
  // catalogBusy stays set for the whole run, and listLibrary on page 2 will not start while it is
  // set.
  lb3Fields_->clear();
  Hourglass hourglass;
  context_.catalogBusy = true;
  composer::QueryModel& model = context_.model();
  HostCatalog& catalog = context_.catalog;
  const std::string clause = SystemClause(model.data());
  std::vector<std::size_t> rejected;
  // room allows another entry while the list holds at most kListLimit, so the list can end with
  // kListLimit + 1 entries. A refusal shows listFull, and the false stored in listing ends every
  // loop below.
  const auto room = [this] {
    if (static_cast<std::size_t>(lb3Fields_->count()) <= kListLimit) return true;
    context_.messages.listFull();
    return false;
  };
  bool listing = true;
  for (std::size_t i = 0; listing && i < model.data().files.size(); ++i) {
    const composer::FileEntry& file = model.data().files[i];
    if (model.hasCatalogFieldsOf(i)) {
      if (!(listing = room())) break;
      lb3Fields_->addEntry(FileHeaderEntry(file, i), -1);
      const auto& fields = model.data().catalog;
      for (std::size_t c = 0; c < fields.size(); ++c) {
        if (static_cast<std::size_t>(fields[c].fileIndex) != i) continue;
        if (!(listing = room())) break;
        lb3Fields_->addEntry(CatalogFieldEntry(fields[c], context_.labels), static_cast<int>(c));
      }
      continue;
    }
    const std::string fileText(file.text.trimmed());
    // A failed column query ends the whole run: this file and every file after it stay unlisted.
    if (const int32_t listed = catalog.queryColumns(context_.handle, clause.c_str(), fileText.c_str()); listed != 0) {
      if (!CauseShown(listed)) context_.messages.warning(kFieldListingRefused);
      break;
    }
    std::array<char, kColumnRecordSize> record{};
    bool first = true, unsupported = false;
    // Each column is appended to the model's catalog before its entry is added, and the entry
    // takes the new last index. A failed append ends this file's columns, but the next file is
    // still tried. A file that yields no column gets no header row.
    while (listing && catalog.fetchColumn(context_.handle, record.data()) == 0) {
      const ColumnRecord column = ReadColumnRecord(std::string_view(record.data(), record.size()));
      if (first && !(listing = room())) break;
      if (first) lb3Fields_->addEntry(FileHeaderEntry(file, i), -1);
      first = false;
      if (!(listing = room())) break;
      composer::CatalogField field;
      field.fileIndex = static_cast<int16_t>(i);
      field.name = column.name;
      // Only four characters of the type word are stored; the support check below sees the whole
      // word.
      field.type = column.typeWord.substr(0, 4);
      field.description = column.description;
      if (!model.appendCatalogField(field)) break;
      lb3Fields_->addEntry(CatalogFieldEntry(field, context_.labels),
                           static_cast<int>(model.data().catalog.size() - 1));
      // A file is recorded once, at its first unsupported column, and its fields stay listed.
      if (!IsSupportedTypeWord(column.typeWord) && !unsupported) {
        unsupported = true;
        rejected.push_back(i);
      }
    }
  }

  context_.catalogBusy = false;
  // Files with fields of a type the composer cannot handle leave the query.
  for (std::size_t k = 0; k < rejected.size(); ++k) {
    // Each emit is taken to remove that file, which shifts later files down by one, so the later
    // indexes are lowered: rejected files 1 and 3 go out as 1, then 2. The pointer is the normal
    // one while each message shows.
    const std::size_t index = rejected[k];
    QApplication::restoreOverrideCursor();
    context_.messages.unsupportedTypes(model.data().files[index].text.trimmed());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    emit fileRejected(static_cast<int>(index));
    for (std::size_t later = k + 1; later < rejected.size(); ++later) --rejected[later];
  }
  return !rejected.empty();
}

void FieldsPage::enter() {
  pnl3Oper_->hide();
  context_.setDescription(txt3Descrip_, {});
  context_.setBusy(true);
  // Rejected files are gone from the query: the others are listed again.
  if (updateFieldCatalog()) updateFieldCatalog();
  refreshSelectedFields();
  context_.setBusy(false);
}

// ---- The selected fields ------------------------------------------------------

void FieldsPage::refreshSelectedFields() {
  lb3Sel_->clear();
  const auto& selected = context_.model().data().selected;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // Numbers start at 1 to match the model's field numbers, and highlightedFieldNumbers adds 1 to
    // rows for the same reason.
    lb3Sel_->addEntry(SelectedFieldEntry(selected[i], context_.labels), static_cast<int>(i + 1));
  }
}

std::vector<std::size_t> FieldsPage::highlightedFieldNumbers() const {
  std::vector<std::size_t> numbers;
  for (int row : lb3Sel_->highlightedRows()) numbers.push_back(static_cast<std::size_t>(row) + 1);
  return numbers;
}

void FieldsPage::addFields() {
  Hourglass hourglass;
  composer::QueryModel& model = context_.model();
  for (int row : lb3Fields_->highlightedRows()) {
    const int index = lb3Fields_->entryNumber(row);
    if (index < 0) continue;
    // Once the model holds more than kListLimit selected fields, the remaining highlighted fields
    // are dropped with one listFull message.
    if (model.data().selected.size() > kListLimit) {
      context_.messages.listFull();
      break;
    }
    model.addSelectedField(static_cast<std::size_t>(index));
  }
  refreshSelectedFields();
}

void FieldsPage::addFieldsOfHeader(int headerRow) {
  const int current = lb3Fields_->currentRow();
  const int scroll = lb3Fields_->verticalScrollBar()->value();
  lb3Fields_->setUpdatesEnabled(false);
  lb3Fields_->clearSelection();
  // Selects the rows after the header up to the next header or the list's end: a header on row 4
  // with fields on rows 5 to 7 selects those three. The current row and scroll position are then
  // put back without touching the selection.
  for (int row = headerRow + 1; row < lb3Fields_->count() && lb3Fields_->entryNumber(row) >= 0; ++row) {
    lb3Fields_->item(row)->setSelected(true);
  }
  addFields();
  lb3Fields_->setCurrentRow(current, QItemSelectionModel::NoUpdate);
  lb3Fields_->verticalScrollBar()->setValue(scroll);
  lb3Fields_->setUpdatesEnabled(true);
}

void FieldsPage::removeFields() {
  Hourglass hourglass;
  const std::vector<int> rows = lb3Sel_->highlightedRows();
  if (rows.empty()) return;
  int removed = 0;
  for (int row : rows) {
    // Each removal moves later entries up by one, so with rows in ascending order, row - removed
    // is the entry's present place: rows 2 and 5 remove field numbers 3, then 5.
    context_.model().removeSelectedField(static_cast<std::size_t>(row - removed) + 1);
    ++removed;
  }
  refreshSelectedFields();
  if (lb3Sel_->count() > 0) {
    // Highlights the entry that followed the last one removed, which now sits at rows.back() -
    // (removed - 1): removing rows 2 and 5 of seven gives row 4. The row is clamped to the last
    // one when the removal ended the list.
    const int next = std::min(rows.back() - (removed - 1), lb3Sel_->count() - 1);
    lb3Sel_->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
  } else {
    btnBlank_->hide();
    context_.setDescription(txt3Descrip_, {});
  }
}

void FieldsPage::selectedFieldClicked() {
  const int row = lb3Sel_->currentRow();
  const auto& selected = context_.model().data().selected;
  context_.setDescription(txt3Descrip_, row >= 0 && static_cast<std::size_t>(row) < selected.size()
                                            ? selected[static_cast<std::size_t>(row)].description.str()
                                            : std::string());
  updateRemoveFunctionButton();
}

void FieldsPage::updateRemoveFunctionButton() {
  const auto& selected = context_.model().data().selected;
  bool withFunction = false;
  for (std::size_t number : highlightedFieldNumbers()) {
    const int16_t function = selected[number - 1].function;
    // Remove f(x) shows when any highlighted field has a function from composer::kAvg to
    // composer::kSum.
    withFunction = withFunction || (function >= composer::kAvg && function <= composer::kSum);
  }
  btnBlank_->setVisible(withFunction);
}

void FieldsPage::moveField(bool up) {
  const int row = lb3Sel_->currentRow();
  if (row < 0 || (up && row == 0) || (!up && row == lb3Sel_->count() - 1)) return;
  context_.model().moveSelectedField(static_cast<std::size_t>(row) + 1,
                                     up ? composer::QueryModel::Move::Up : composer::QueryModel::Move::Down);
  refreshSelectedFields();
  // The rebuilt list has no highlight, so the moved field is highlighted at its new row and its
  // description is read from the reordered model.
  const int moved = up ? row - 1 : row + 1;
  lb3Sel_->setCurrentRow(moved, QItemSelectionModel::ClearAndSelect);
  context_.setDescription(txt3Descrip_,
                          context_.model().data().selected[static_cast<std::size_t>(moved)].description.str());
}

void FieldsPage::toggleFunctionPanel() {
  if (pnl3Oper_->isHidden()) {
    // The panel is raised so that it lies above the list it covers. Closing it without a choice
    // decides again whether Remove f(x) shows.
    pnl3Oper_->raise();
    pnl3Oper_->show();
    lb3Oper_->setFocus();
    return;
  }
  pnl3Oper_->hide();
  updateRemoveFunctionButton();
}

void FieldsPage::functionChosen() {
  btnBlank_->hide();
  const int scroll = lb3Sel_->verticalScrollBar()->value();
  composer::QueryModel& model = context_.model();
  const int position = lb3Oper_->currentRow();
  // Row kCount adds the single COUNT(*) column unless one is present. Other rows apply to the
  // highlighted fields, and a return of 0 brings a warning. With no current row (-1) nothing is
  // applied, but the panel still closes.
  if (position == composer::kCount) {
    if (model.hasCountColumn()) {
      context_.messages.warning(kCountColumnPresent);
    } else {
      model.addCountColumn();
    }
  } else if (position > 0 && model.setFunction(highlightedFieldNumbers(), static_cast<int16_t>(position)) == 0) {
    context_.messages.warning(kNoFieldTakesFunction);
  }
  pnl3Oper_->hide();
  refreshSelectedFields();
  // Refilling the list resets its scroll position, so the value saved first is put back.
  lb3Sel_->verticalScrollBar()->setValue(scroll);
}

void FieldsPage::removeFunction() {
  const int scroll = lb3Sel_->verticalScrollBar()->value();
  if (context_.model().clearFunction(highlightedFieldNumbers()) == 0) {
    context_.messages.warning(kNoFunctionToRemove);
  }
  pnl3Oper_->hide();
  refreshSelectedFields();
  lb3Sel_->verticalScrollBar()->setValue(scroll);
  // The rebuilt list has no highlights left for Remove f(x) to act on.
  btnBlank_->hide();
}

}  // namespace nvquery
