/*
 * Builds the shared layout of pages 5 to 7 and drives their lists from the query model.
 * ConditionPage lists the fields a condition can take (every catalog field on page 5, only
 * aggregate selected fields on page 6) beside the record or group conditions, and asks for the
 * condition panel through panelWanted. SortPage lists the selected fields other than the count
 * column beside the sort keys. Each change goes to the model first, then the chosen list is
 * refilled from it, so its rows stay in model order and row r is model position r + 1.
 */
#include "list_page.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "hourglass.h"
#include "tab_stop_list.h"

namespace nvquery {

namespace {

// Message numbers passed to messages.warning when an action needs a row that is not chosen, or the
// key already exists.
constexpr uint32_t kNoConditionField = 1505;
constexpr uint32_t kNoSortField = 1511;
constexpr uint32_t kAlreadySorted = 1512;
constexpr uint32_t kNoSortKeyToToggle = 1518;
constexpr uint32_t kNoCondition = 1527;
constexpr uint32_t kNoSortKeyToRemove = 1529;

// Returns the column-th TAB-separated column of an entry, or an empty string when it has fewer
// columns. For "A\tB\tC" and column 2, start moves to 2 then 4, and substr(4, npos - 4) gives "C".
std::string Column(const std::string& entry, int column) {
  std::size_t start = 0;
  for (int i = 0; i < column; ++i) {
    start = entry.find('\t', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return entry.substr(start, entry.find('\t', start) - start);
}

// Modes 1 and 2 add a condition; 3 and 4 change one.
bool IsAddMode(int mode) { return mode == 1 || mode == 2; }

}  // namespace

ListPage::ListPage(PageContext& context, int number, QWidget* window) : Page(context, number, window) {
  // Caption ids run from number * 100 + 1, so page 6 uses 601 to 605.
  const uint32_t base = static_cast<uint32_t>(number) * 100;
  const std::string n = std::to_string(number);
  const auto name = [&n](const char* pattern) { return QString::fromLatin1(pattern).arg(QString::fromStdString(n)); };
  const bool conditions = number != 7;
  // Condition entries have five TAB-separated columns and need four stops; sort key entries have
  // two and need one.
  const std::vector<int> chosenStops =
      number == 5 ? std::vector<int>{20, 40, 116, 132} : number == 6 ? std::vector<int>{20, 40, 140, 156}
                                                                      : std::vector<int>{120};
  Caption(this, base + 1, "Available Fields", 120, 60, 5280);
  // Control names take the page number, e.g. lb5Fields on page 5.
  fields_ = List(this, name("lb%1Fields").toLatin1().constData(), 120, 300, 5280, 1620, false, {88, 116});
  add_ = Button(this, name("btn%1Ajouter").toLatin1().constData(), base + 2, "&Add", 120, 2010, 1080);
  remove_ = Button(this, name("btn%1Retirer").toLatin1().constData(), base + 3, "&Remove", 1320, 2010, 1080);
  Caption(this, base + 4, conditions ? "Selected Conditions" : "Sort Order", 120, 2430, 5280);
  chosen_ = List(this, name("lb%1Sel").toLatin1().constData(), 120, 2670, 5280, 900, false, chosenStops);
  Caption(this, base + 5, "Description :", 120, 3720, 1140);
  description_ = DescriptionLine(this, name("txt%1Descrip").toLatin1().constData(), 1260, 3690, 4140);
}

// ---- Pages 5 and 6 ----------------------------------------------------------

ConditionPage::ConditionPage(PageContext& context, int number, QWidget* window)
    : ListPage(context, number, window), number_(number) {
  // Clicking either list clears the other's highlight and shows the clicked field's description.
  connect(fields_, &QListWidget::itemClicked, this, &ConditionPage::describeAvailable);
  connect(chosen_, &QListWidget::itemClicked, this, &ConditionPage::describeCondition);
  // A double-click is handled after the click it follows.
  connect(fields_, &QListWidget::itemDoubleClicked, this,
          [this] { QTimer::singleShot(0, this, [this] { openPanel(addMode()); }); });
  connect(chosen_, &QListWidget::itemDoubleClicked, this,
          [this] { QTimer::singleShot(0, this, [this] { openPanel(changeMode()); }); });
  // Only the Add button shows the wait cursor while openPanel runs; the double-click path does
  // not.
  connect(add_, &QPushButton::clicked, this, [this] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    openPanel(addMode());
    QApplication::restoreOverrideCursor();
  });
  connect(remove_, &QPushButton::clicked, this, &ConditionPage::removeCondition);
}

// Page 5 numbers each entry by its catalog index; page 6 skips non-aggregate fields and numbers
// the rest by their 1-based place in the selected list, so an entry's number can differ from its
// row.
void ConditionPage::fill() {
  const composer::QueryData& query = context_.model().data();
  const std::size_t files = query.files.size();
  context_.setDescription(description_, {});
  fields_->clear();
  if (number_ == 5) {
    for (std::size_t i = 0; i < query.catalog.size(); ++i) {
      const composer::CatalogField& field = query.catalog[i];
      fields_->addEntry(AvailableFieldEntry(DisplayName(field.name, field.fileIndex, files), field.type,
                                            field.description, context_.labels),
                        static_cast<int>(i));
    }
  } else {
    for (std::size_t i = 0; i < query.selected.size(); ++i) {
      const composer::SelectedField& field = query.selected[i];
      if (!field.isAggregate()) continue;
      fields_->addEntry(
          AvailableFieldEntry(SelectedDisplayName(field, files), field.type, field.description, context_.labels),
          static_cast<int>(i + 1));
    }
  }
  refillConditions();
}

// Entries carry catalogIndex or fieldNumber for describing the field; removing and changing use
// the row instead.
void ConditionPage::refillConditions() {
  chosen_->clear();
  const composer::QueryData& query = context_.model().data();
  const std::size_t files = query.files.size();
  if (number_ == 5) {
    for (const composer::RecordCondition& condition : query.recordConditions) {
      chosen_->addEntry(RecordConditionEntry(condition, files, context_.labels), condition.catalogIndex);
    }
  } else {
    for (const composer::GroupCondition& condition : query.groupConditions) {
      chosen_->addEntry(GroupConditionEntry(condition, files, context_.labels), condition.fieldNumber);
    }
  }
}

void ConditionPage::describeAvailable() {
  chosen_->clearHighlights();
  describeField(fields_->entryNumber(fields_->currentRow()));
}

void ConditionPage::describeCondition() {
  fields_->clearHighlights();
  describeField(chosen_->entryNumber(chosen_->currentRow()));
}

// Page 5 numbers its entries by catalog index, page 6 by selected-field
// number (from 1).
void ConditionPage::describeField(int number) {
  const composer::QueryData& query = context_.model().data();
  std::string description;
  // A number outside this page's list leaves the description empty, which clears the line.
  if (number_ == 5 && number >= 0 && static_cast<std::size_t>(number) < query.catalog.size()) {
    description = query.catalog[static_cast<std::size_t>(number)].description.str();
  } else if (number_ == 6 && number >= 1 && static_cast<std::size_t>(number) <= query.selected.size()) {
    description = query.selected[static_cast<std::size_t>(number) - 1].description.str();
  }
  context_.setDescription(description_, description);
}

void ConditionPage::removeCondition() {
  Hourglass hourglass;
  const int row = chosen_->currentRow();
  // Row r is model position r + 1 because refillConditions adds conditions in model order; row 0
  // removes condition 1.
  if (row < 0) return context_.messages.warning(kNoCondition);
  const auto position = static_cast<std::size_t>(row) + 1;
  if (number_ == 5) {
    context_.model().removeRecordCondition(position);
  } else {
    context_.model().removeGroupCondition(position);
  }
  refillConditions();
  // The refill leaves no entry chosen, so the description line is cleared.
  context_.setDescription(description_, {});
}

void ConditionPage::openPanel(int mode) {
  std::size_t position = 0;
  std::string fieldName;
  // Adding takes the field's entry number and the name from column 0 of the available entry;
  // changing takes position row + 1 and the name from column 2 of the condition entry, after the
  // connector and NOT columns.
  if (IsAddMode(mode)) {
    const int row = fields_->currentRow();
    if (row < 0) return context_.messages.warning(kNoConditionField);
    position = static_cast<std::size_t>(fields_->entryNumber(row));
    fieldName = Column(fields_->entryText(row), 0);
  } else {
    const int row = chosen_->currentRow();
    if (row < 0) return context_.messages.warning(kNoCondition);
    position = static_cast<std::size_t>(row) + 1;
    fieldName = Column(chosen_->entryText(row), 2);
  }
  // The page waits under the panel until it closes.
  setEnabled(false);
  // The last argument is true when a condition would precede this one: in add mode when any
  // condition exists, in change mode when it is not the first.
  emit panelWanted(mode, position, fieldName, IsAddMode(mode) ? chosen_->count() > 0 : position > 1);
}

// ---- Page 7 ---------------------------------------------------------------

SortPage::SortPage(PageContext& context, QWidget* window) : ListPage(context, 7, window) {
  connect(fields_, &QListWidget::itemClicked, this, [this] { describeEntry(false); });
  connect(chosen_, &QListWidget::itemClicked, this, [this] { describeEntry(true); });
  connect(fields_, &QListWidget::itemDoubleClicked, this, &SortPage::addSortKey);
  connect(chosen_, &QListWidget::itemDoubleClicked, this, &SortPage::toggleSortKey);
  connect(add_, &QPushButton::clicked, this, &SortPage::addSortKey);
  connect(remove_, &QPushButton::clicked, this, &SortPage::removeSortKey);
}

// Numbered by 1-based place in the selected list, so every number on this list is positive.
void SortPage::fill() {
  const composer::QueryData& query = context_.model().data();
  context_.setDescription(description_, {});
  fields_->clear();
  for (std::size_t i = 0; i < query.selected.size(); ++i) {
    const composer::SelectedField& field = query.selected[i];
    if (field.function == composer::kCount) continue;
    fields_->addEntry(AvailableFieldEntry(SelectedDisplayName(field, query.files.size()), field.type,
                                          field.description, context_.labels),
                      static_cast<int>(i + 1));
  }
  refillSortKeys();
}

// Each entry carries key.key, the numbering describeEntry decodes.
void SortPage::refillSortKeys() {
  chosen_->clear();
  const composer::QueryData& query = context_.model().data();
  for (const composer::SortKey& key : query.sortKeys) chosen_->addEntry(SortKeyEntry(query, key), key.key);
}

void SortPage::describeEntry(bool fromSortList) {
  TabStopList* list = fromSortList ? chosen_ : fields_;
  const int number = list->entryNumber(list->currentRow());
  const composer::QueryData& query = context_.model().data();
  std::string description;
  // Positive numbers are 1-based selected fields; zero and negatives are negated catalog indexes,
  // e.g. -3 reads catalog[3]. Out of range gives an empty description.
  if (number > 0 && static_cast<std::size_t>(number) <= query.selected.size()) {
    description = query.selected[static_cast<std::size_t>(number) - 1].description.str();
  } else if (number <= 0 && static_cast<std::size_t>(-number) < query.catalog.size()) {
    description = query.catalog[static_cast<std::size_t>(-number)].description.str();
  }
  context_.setDescription(description_, description);
}

void SortPage::addSortKey() {
  Hourglass hourglass;
  const int row = fields_->currentRow();
  if (row < 0) return context_.messages.warning(kNoSortField);
  const int number = fields_->entryNumber(row);
  // A field already used as a key is refused by comparing entry numbers, before the model changes.
  for (const composer::SortKey& key : context_.model().data().sortKeys) {
    if (key.key == number) return context_.messages.warning(kAlreadySorted);
  }
  context_.model().addSortKey(static_cast<std::size_t>(number));
  refillSortKeys();
}

void SortPage::toggleSortKey() {
  const int row = chosen_->currentRow();
  if (row < 0) return context_.messages.warning(kNoSortKeyToToggle);
  context_.model().toggleSortDirection(static_cast<std::size_t>(row) + 1);
  refillSortKeys();
  // Refilling clears the list, so the toggled row is chosen again for repeated toggles.
  chosen_->setCurrentRow(row);
}

void SortPage::removeSortKey() {
  Hourglass hourglass;
  const int row = chosen_->currentRow();
  if (row < 0) return context_.messages.warning(kNoSortKeyToRemove);
  context_.model().removeSortKey(static_cast<std::size_t>(row) + 1);
  refillSortKeys();
  context_.setDescription(description_, {});
}

}  // namespace nvquery
