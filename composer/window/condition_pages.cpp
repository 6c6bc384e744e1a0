// Pages 4 to 7: joins, record and group conditions with the condition
// panel, and sort keys.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "catalog_rules.h"
#include "hourglass.h"
#include "platform/codepage.h"
#include "request_window.h"
#include "tab_stop_list.h"
#include "twips.h"

namespace nvquery {

namespace {

// Numbers of the warnings and panel texts passed to messages_.warning and text().
constexpr uint32_t kNoConditionField = 1505;
constexpr uint32_t kNoLeftField = 1506;
constexpr uint32_t kNoRightField = 1507;
constexpr uint32_t kNoOperator = 1508;
constexpr uint32_t kUnknownOperator = 1509;
constexpr uint32_t kJoinPresent = 1510;
constexpr uint32_t kNoSortField = 1511;
constexpr uint32_t kAlreadySorted = 1512;
constexpr uint32_t kNoValue = 1516;
constexpr uint32_t kNoSortKeyToToggle = 1518;
constexpr uint32_t kNoCondition = 1527;
constexpr uint32_t kNoJoin = 1528;
constexpr uint32_t kNoSortKeyToRemove = 1529;
constexpr uint32_t kPanelTitleAdd = 1703;
constexpr uint32_t kPanelTitleChange = 1704;
constexpr uint32_t kPanelButtonAdd = 1705;
constexpr uint32_t kPanelButtonChange = 1706;
// Panel rectangle in twips for TwipsRect; the top differs between adding and changing.
constexpr int kPanelLeft = 255, kPanelTopAdding = 2460, kPanelTopChanging = 675;
constexpr int kPanelWidth = 5205, kPanelHeight = 2160;


// Model texts are ANSI; they are converted to UTF-8 before becoming a QString.
QString Shown(const std::string& ansi) { return QString::fromStdString(platform::AnsiToUtf8(ansi)); }

// Returns the TAB-separated field at the 0-based column, or empty when the entry has fewer TABs:
// for 'A\tB\tC', column 2 gives 'C', because the npos from the last find makes substr run to the
// end.
std::string Column(const std::string& entry, int column) {
  std::size_t start = 0;
  for (int i = 0; i < column; ++i) {
    start = entry.find('\t', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return entry.substr(start, entry.find('\t', start) - start);
}

// Panel modes, as panelAdd's switch uses them: 1 adds and 3 changes a record condition, 2 adds and
// 4 changes a group condition.
bool IsRecordMode(int mode) { return mode == 1 || mode == 3; }
bool IsAddMode(int mode) { return mode == 1 || mode == 2; }

}  // namespace

// ---- Page 4 ---------------------------------------------------------------

void RequestWindow::enterJoinPage() {
  setDescription(txt4LeftDescrip_, {});
  setDescription(txt4RightDescrip_, {});
  const auto& files = session_.model().data().files;
  // Both file boxes list every file with its index as item data and start with nothing chosen;
  // leftFileChosen later narrows the right box.
  for (QComboBox* box : {cb4FileL_, cb4FileR_}) {
    box->clear();
    for (std::size_t i = 0; i < files.size(); ++i) box->addItem(Shown(FileBoxText(files[i])), static_cast<int>(i));
    box->setCurrentIndex(-1);
  }
  lb4FieldL_->clear();
  lb4FieldR_->clear();
  cb4Oper_->setCurrentIndex(0);
  refillJoins();
}

void RequestWindow::fillFieldList(QListWidget* list, int fileIndex) {
  list->clear();
  const auto& catalog = session_.model().data().catalog;
  for (std::size_t c = 0; c < catalog.size(); ++c) {
    if (catalog[c].fileIndex != fileIndex) continue;
    // Item data is the catalog index, which addJoin uses to read the field's full name.
    auto* item = new QListWidgetItem(Shown(std::string(catalog[c].name.trimmed())), list);
    item->setData(Qt::UserRole, static_cast<int>(c));
  }
}

void RequestWindow::leftFileChosen() {
  // The right box is rebuilt without the left file, so a join cannot pair a file with itself. The
  // right field list is cleared because no right file is chosen any more.
  const int left = cb4FileL_->currentData().toInt();
  const auto& files = session_.model().data().files;
  cb4FileR_->clear();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (static_cast<int>(i) != left) cb4FileR_->addItem(Shown(FileBoxText(files[i])), static_cast<int>(i));
  }
  cb4FileR_->setCurrentIndex(-1);
  fillFieldList(lb4FieldL_, left);
  lb4FieldR_->clear();
}

void RequestWindow::rightFileChosen() { fillFieldList(lb4FieldR_, cb4FileR_->currentData().toInt()); }

void RequestWindow::refillJoins() {
  lb4Join_->clear();
  const composer::QueryData& query = session_.model().data();
  for (const composer::Join& join : query.joins) lb4Join_->addEntry(JoinEntry(query, join));
}

void RequestWindow::addJoin() {
  Hourglass hourglass;
  const QListWidgetItem* left = lb4FieldL_->currentItem();
  const QListWidgetItem* right = lb4FieldR_->currentItem();
  if (left == nullptr) return messages_.warning(kNoLeftField);
  if (right == nullptr) return messages_.warning(kNoRightField);
  if (cb4Oper_->currentIndex() < 0) return messages_.warning(kNoOperator);
  // The operator's box index plus one is stored as the join operator, so the first entry is 1;
  // showJoin subtracts the one again.
  const int op = cb4Oper_->findText(cb4Oper_->currentText());
  if (op < 0) return messages_.warning(kUnknownOperator);
  const auto& catalog = session_.model().data().catalog;
  composer::Join join;
  // Names come from the catalog entries whose indexes the field items carry; the files come from
  // the boxes' item data.
  join.leftName = catalog[static_cast<std::size_t>(left->data(Qt::UserRole).toInt())].name;
  join.leftFile = static_cast<int16_t>(cb4FileL_->currentData().toInt());
  join.rightName = catalog[static_cast<std::size_t>(right->data(Qt::UserRole).toInt())].name;
  join.rightFile = static_cast<int16_t>(cb4FileR_->currentData().toInt());
  join.op = static_cast<int16_t>(op + 1);
  // When the model refuses a join as already present, only a warning is raised; the list is
  // refilled either way.
  if (!session_.model().addJoin(join)) messages_.warning(kJoinPresent);
  refillJoins();
}

void RequestWindow::removeJoin() {
  Hourglass hourglass;
  const int row = lb4Join_->currentRow();
  if (row < 0) return messages_.warning(kNoJoin);
  // Model positions are 1-based, hence row + 1.
  session_.model().removeJoin(static_cast<std::size_t>(row) + 1);
  refillJoins();
  // Clearing both field selections, the operator and the join row leaves no stale join on show
  // after its removal.
  lb4FieldL_->clearSelection();
  lb4FieldL_->setCurrentItem(nullptr);
  lb4FieldR_->clearSelection();
  lb4FieldR_->setCurrentItem(nullptr);
  cb4Oper_->setCurrentIndex(0);
  lb4Join_->setCurrentItem(nullptr);
  setDescription(txt4LeftDescrip_, {});
  setDescription(txt4RightDescrip_, {});
}

void RequestWindow::showJoin(int row) {
  const auto& joins = session_.model().data().joins;
  // Rows outside the join list, including -1, are ignored.
  if (row < 0 || static_cast<std::size_t>(row) >= joins.size()) return;
  const composer::Join& join = joins[static_cast<std::size_t>(row)];
  cb4FileL_->setCurrentIndex(cb4FileL_->findData(static_cast<int>(join.leftFile)));
  // leftFileChosen must run before the right file is looked up. It rebuilds the right box, so
  // findData searches the right items, and it fills the left field list that highlight searches.
  leftFileChosen();
  cb4FileR_->setCurrentIndex(cb4FileR_->findData(static_cast<int>(join.rightFile)));
  rightFileChosen();
  const auto highlight = [](QListWidget* list, const composer::Name& name) {
    const QList<QListWidgetItem*> found =
        list->findItems(Shown(std::string(name.trimmed())), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty()) list->setCurrentItem(found.first());
  };
  highlight(lb4FieldL_, join.leftName);
  highlight(lb4FieldR_, join.rightName);
  cb4Oper_->setCurrentIndex(join.op - 1);
}

// ---- Pages 5 and 6 ----------------------------------------------------------

void RequestWindow::fillConditionPage(int page) {
  ConditionPage& c = listPage(page);
  const composer::QueryData& query = session_.model().data();
  const std::size_t files = query.files.size();
  setDescription(c.description, {});
  c.fields->clear();
  // Page 5 lists every catalog field by its catalog index. Page 6 lists only the aggregate
  // selected fields, numbered from 1, so a field at selected index 2 is entry 3.
  if (page == 5) {
    for (std::size_t i = 0; i < query.catalog.size(); ++i) {
      const composer::CatalogField& field = query.catalog[i];
      c.fields->addEntry(AvailableFieldEntry(DisplayName(field.name, field.fileIndex, files), field.type,
                                             field.description, labels_),
                         static_cast<int>(i));
    }
  } else {
    for (std::size_t i = 0; i < query.selected.size(); ++i) {
      const composer::SelectedField& field = query.selected[i];
      if (!field.isAggregate()) continue;
      c.fields->addEntry(AvailableFieldEntry(SelectedDisplayName(field, files), field.type, field.description, labels_),
                         static_cast<int>(i + 1));
    }
  }
  refillConditions(page);
}

void RequestWindow::refillConditions(int page) {
  TabStopList* list = listPage(page).chosen;
  list->clear();
  const composer::QueryData& query = session_.model().data();
  const std::size_t files = query.files.size();
  if (page == 5) {
    for (const composer::RecordCondition& condition : query.recordConditions) {
      // Conditions carry the same numbers as the available entries (catalog index on page 5, field
      // number on page 6), so describeField serves both lists.
      list->addEntry(RecordConditionEntry(condition, files, labels_), condition.catalogIndex);
    }
  } else {
    for (const composer::GroupCondition& condition : query.groupConditions) {
      list->addEntry(GroupConditionEntry(condition, files, labels_), condition.fieldNumber);
    }
  }
}

void RequestWindow::describeAvailable(int page) {
  ConditionPage& c = listPage(page);
  // The other list's highlights are cleared first, so the description follows the list just
  // clicked.
  c.chosen->clearHighlights();
  describeField(page, c.fields->entryNumber(c.fields->currentRow()));
}

void RequestWindow::describeCondition(int page) {
  ConditionPage& c = listPage(page);
  c.fields->clearHighlights();
  describeField(page, c.chosen->entryNumber(c.chosen->currentRow()));
}

// Page 5 numbers its entries by catalog index, page 6 by selected-field
// number (from 1).
void RequestWindow::describeField(int page, int number) {
  const composer::QueryData& query = session_.model().data();
  std::string description;
  // Any number outside the page's range leaves the description empty.
  if (page == 5 && number >= 0 && static_cast<std::size_t>(number) < query.catalog.size()) {
    description = query.catalog[static_cast<std::size_t>(number)].description.str();
  } else if (page == 6 && number >= 1 && static_cast<std::size_t>(number) <= query.selected.size()) {
    description = query.selected[static_cast<std::size_t>(number) - 1].description.str();
  }
  setDescription(listPage(page).description, description);
}

void RequestWindow::conditionRemove(int page) {
  Hourglass hourglass;
  ConditionPage& c = listPage(page);
  const int row = c.chosen->currentRow();
  if (row < 0) return messages_.warning(kNoCondition);
  // Conditions are removed by their 1-based place in the chosen list, not by the field number the
  // entry carries.
  const auto position = static_cast<std::size_t>(row) + 1;
  if (page == 5) {
    session_.model().removeRecordCondition(position);
  } else {
    session_.model().removeGroupCondition(position);
  }
  refillConditions(page);
  setDescription(c.description, {});
}

void RequestWindow::openPanel(int mode) {
  const int page = IsRecordMode(mode) ? 5 : 6;
  ConditionPage& c = listPage(page);
  const composer::QueryData& query = session_.model().data();
  tbValue_->clear();
  std::string fieldName;
  if (IsAddMode(mode)) {
    // Adding takes the available field's entry number as the position (catalog index on page 5,
    // selected-field number on page 6) and the name from column 0. Changing takes the 1-based
    // condition row and the name from column 2 of the condition entry.
    const int row = c.fields->currentRow();
    if (row < 0) return messages_.warning(kNoConditionField);
    panelPosition_ = static_cast<std::size_t>(c.fields->entryNumber(row));
    fieldName = Column(c.fields->entryText(row), 0);
  } else {
    const int row = c.chosen->currentRow();
    if (row < 0) return messages_.warning(kNoCondition);
    panelPosition_ = static_cast<std::size_t>(row) + 1;
    fieldName = Column(c.chosen->entryText(row), 2);
  }
  panelMode_ = mode;
  txtFldName_->setText(Shown(fieldName));
  // While the panel is open, the commands and the page underneath are disabled; closePanel
  // re-enables them.
  setCommandsEnabled(false);
  pages_[static_cast<std::size_t>(page - 1)]->setEnabled(false);
  pnlCondTitle_->setText(text(IsAddMode(mode) ? kPanelTitleAdd : kPanelTitleChange));
  btnAdd_->setText(text(IsAddMode(mode) ? kPanelButtonAdd : kPanelButtonChange));

  optAnd_->hide();
  optOr_->hide();
  optOper_[0]->setChecked(true);
  bool like = false;
  // Like (the seventh button) is offered only for character-like fields and only in modes 1 and 3;
  // in the group modes it stays disabled.
  if (mode == 1) like = composer::IsCharacterLike(query.catalog[panelPosition_].type);
  if (mode == 3) like = composer::IsCharacterLike(query.recordConditions[panelPosition_ - 1].type);
  optOper_[6]->setEnabled(like);
  // The And/Or choice appears only when the condition follows another: when adding to a non-empty
  // list, or when changing any condition but the first.
  const bool connectorShown = IsAddMode(mode) ? c.chosen->count() > 0 : panelPosition_ > 1;
  optAnd_->setVisible(connectorShown);
  optOr_->setVisible(connectorShown);
  // Keeps one connector checked, And by default.
  if (!optAnd_->isChecked() && !optOr_->isChecked()) optAnd_->setChecked(true);
  if (!IsAddMode(mode)) {
    int16_t op = 1, connector = 0, kind = composer::kConstant;
    std::string value;
    if (mode == 3) {
      const composer::RecordCondition& condition = query.recordConditions[panelPosition_ - 1];
      op = condition.op, connector = condition.connector, kind = condition.valueKind;
      value = condition.value.trimmed();
    } else {
      const composer::GroupCondition& condition = query.groupConditions[panelPosition_ - 1];
      op = condition.op, connector = condition.connector, kind = condition.valueKind;
      value = condition.value.trimmed();
    }
    // A negated operator is stored with a negative sign: op -3 checks the third button and Not.
    const int code = op < 0 ? -op : op;
    if (code >= 1 && code <= 7) optOper_[static_cast<std::size_t>(code - 1)]->setChecked(true);
    chkNot_->setChecked(op < 0);
    (kind == composer::kParameter ? optParam_ : optConst_)->setChecked(true);
    if (panelPosition_ > 1) (connector == composer::kAnd ? optAnd_ : optOr_)->setChecked(true);
    tbValue_->setText(Shown(value));
  }

  Child10_->setGeometry(
      TwipsRect(kPanelLeft, IsAddMode(mode) ? kPanelTopAdding : kPanelTopChanging, kPanelWidth, kPanelHeight));
  Child10_->raise();
  Child10_->show();
  tbValue_->setFocus();
}

void RequestWindow::panelAdd() {
  std::string value = CutAndTrim(platform::Utf8ToAnsi(tbValue_->text().toStdString()));
  if (value.empty()) return messages_.warning(kNoValue);
  std::string stored = platform::Utf8ToAnsi(tbValue_->text().toStdString());
  // Emptiness is tested on the trimmed value, but the untrimmed text is stored unless Like is
  // chosen. Then a trimmed value without a trailing '%' gets one, e.g. ' AB ' becomes 'AB%'.
  if (optOper_[6]->isChecked() && !value.ends_with('%')) stored = value + "%";

  composer::ConditionInput input;
  for (std::size_t i = 0; i < optOper_.size(); ++i) {
    // op becomes the 1-based index of the checked operator button.
    if (optOper_[i]->isChecked()) input.op = static_cast<int16_t>(i + 1);
  }
  input.negate = chkNot_->isChecked();
  input.valueKind = optParam_->isChecked() ? composer::kParameter : composer::kConstant;
  // orConnector is set whenever And is not checked.
  input.orConnector = !optAnd_->isChecked();
  input.value = stored;
  composer::QueryModel& model = session_.model();
  switch (panelMode_) {
    case 1:
      model.addRecordCondition(panelPosition_, input);
      break;
    case 2:
      model.addGroupCondition(panelPosition_, input);
      break;
    case 3:
      model.updateRecordCondition(panelPosition_, input);
      break;
    case 4:
      model.updateGroupCondition(panelPosition_, input);
      break;
    default:
      break;
  }
  // The page comes from the mode, so only the list the panel worked on is refilled.
  const int page = IsRecordMode(panelMode_) ? 5 : 6;
  closePanel();
  refillConditions(page);
}

void RequestWindow::closePanel() {
  Child10_->hide();
  setCommandsEnabled(true);
  // Both condition pages are re-enabled, since openPanel may have disabled either.
  for (int page : {5, 6}) pages_[static_cast<std::size_t>(page - 1)]->setEnabled(true);
}

// ---- Page 7 ---------------------------------------------------------------

void RequestWindow::fillSortPage() {
  ConditionPage& c = listPage(7);
  const composer::QueryData& query = session_.model().data();
  setDescription(c.description, {});
  c.fields->clear();
  for (std::size_t i = 0; i < query.selected.size(); ++i) {
    const composer::SelectedField& field = query.selected[i];
    // Fields with the count function are left out of the sortable list; the others are numbered
    // from 1 by their selected position.
    if (field.function == composer::kCount) continue;
    c.fields->addEntry(
        AvailableFieldEntry(SelectedDisplayName(field, query.files.size()), field.type, field.description, labels_),
        static_cast<int>(i + 1));
  }
  refillSortKeys();
}

void RequestWindow::refillSortKeys() {
  TabStopList* list = listPage(7).chosen;
  list->clear();
  const composer::QueryData& query = session_.model().data();
  // Each sort key is listed under its key value, which describeSortEntry and addSortKey read back.
  for (const composer::SortKey& key : query.sortKeys) list->addEntry(SortKeyEntry(query, key), key.key);
}

void RequestWindow::describeSortEntry(bool fromSortList) {
  ConditionPage& c = listPage(7);
  TabStopList* list = fromSortList ? c.chosen : c.fields;
  const int number = list->entryNumber(list->currentRow());
  const composer::QueryData& query = session_.model().data();
  std::string description;
  // Positive numbers are 1-based selected fields; zero and negative numbers are negated catalog
  // indexes, e.g. -4 describes catalog[4].
  if (number > 0 && static_cast<std::size_t>(number) <= query.selected.size()) {
    description = query.selected[static_cast<std::size_t>(number) - 1].description.str();
  } else if (number <= 0 && static_cast<std::size_t>(-number) < query.catalog.size()) {
    description = query.catalog[static_cast<std::size_t>(-number)].description.str();
  }
  setDescription(c.description, description);
}

void RequestWindow::addSortKey() {
  Hourglass hourglass;
  ConditionPage& c = listPage(7);
  const int row = c.fields->currentRow();
  if (row < 0) return messages_.warning(kNoSortField);
  const int number = c.fields->entryNumber(row);
  // A field already among the sort keys, compared by entry number, is refused with a warning.
  for (const composer::SortKey& key : session_.model().data().sortKeys) {
    if (key.key == number) return messages_.warning(kAlreadySorted);
  }
  session_.model().addSortKey(static_cast<std::size_t>(number));
  refillSortKeys();
}

void RequestWindow::toggleSortKey() {
  TabStopList* list = listPage(7).chosen;
  const int row = list->currentRow();
  if (row < 0) return messages_.warning(kNoSortKeyToToggle);
  session_.model().toggleSortDirection(static_cast<std::size_t>(row) + 1);
  refillSortKeys();
  // Refilling clears the list, so the same row is selected again for repeated toggles.
  list->setCurrentRow(row);
}

void RequestWindow::removeSortKey() {
  Hourglass hourglass;
  ConditionPage& c = listPage(7);
  const int row = c.chosen->currentRow();
  if (row < 0) return messages_.warning(kNoSortKeyToRemove);
  session_.model().removeSortKey(static_cast<std::size_t>(row) + 1);
  refillSortKeys();
  setDescription(c.description, {});
}

}  // namespace nvquery
