/*
 * Composes joins: a left file, a right file from the others, a field from each file's list and an
 * operator go into a composer::Join, which is given to the model. The joins list is rebuilt from
 * the model after each change. File boxes keep file indexes as item data and field items keep
 * catalog indexes under Qt::UserRole, so the model is reached by index, not by display text.
 * Clicking a join loads it back into the boxes and lists.
 */
#include "joins_page.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "hourglass.h"
#include "tab_stop_list.h"

namespace nvquery {

namespace {

// Message numbers for context_.messages.warning, one for each reason addJoin or removeJoin
// refuses.
constexpr uint32_t kNoLeftField = 1506;
constexpr uint32_t kNoRightField = 1507;
constexpr uint32_t kNoOperator = 1508;
constexpr uint32_t kUnknownOperator = 1509;
constexpr uint32_t kJoinPresent = 1510;
constexpr uint32_t kNoJoin = 1528;

// The operator box lists the join operators in the order of their numbers.
composer::JoinOperator JoinOperatorAt(int row) { return static_cast<composer::JoinOperator>(row + 1); }
// This is the inverse of JoinOperatorAt: operator 1 is row 0, the = entry.
int RowOf(composer::JoinOperator op) { return static_cast<int>(op) - 1; }

}  // namespace

JoinsPage::JoinsPage(PageContext& context, QWidget* window) : Page(context, 4, window) {
  cb4FileL_ = Make<QComboBox>(this, "cb4FileL", 120, 120, 2040, 330);
  cb4Oper_ = Make<QComboBox>(this, "cb4Oper", 2280, 120, 960, 330);
  cb4FileR_ = Make<QComboBox>(this, "cb4FileR", 3360, 120, 2040, 330);
  lb4FieldL_ = Make<QListWidget>(this, "lb4FieldL", 120, 540, 2040, 1500);
  lb4FieldR_ = Make<QListWidget>(this, "lb4FieldR", 3360, 540, 2040, 1500);
  btn4Ajouter_ = Button(this, "btn4Ajouter", 401, "&Add", 2280, 840, 960);
  btn4Retirer_ = Button(this, "btn4Retirer", 402, "&Remove", 2280, 1260, 960);
  Caption(this, 403, "Joins :", 120, 2160, 2400);
  lb4Join_ = List(this, "lb4Join", 120, 2400, 5280, 1020, false, {112, 120});
  Caption(this, 404, "Left Description :", 120, 3540, 1620);
  txt4LeftDescrip_ = DescriptionLine(this, "txt4LeftDescrip", 1740, 3510, 3660);
  Caption(this, 405, "Right Description :", 120, 3870, 1620);
  txt4RightDescrip_ = DescriptionLine(this, "txt4RightDescrip", 1740, 3840, 3660);
  // These are operator rows 0 to 5, which JoinOperatorAt turns into composer operators 1 to 6.
  for (const char* op : {"=", "<", "<=", ">", ">=", "<>"}) cb4Oper_->addItem(op);

  // activated fires only for a user's choice, not for setCurrentIndex, so code that sets a box
  // must call the handler itself, as showJoin does.
  connect(cb4FileL_, qOverload<int>(&QComboBox::activated), this, &JoinsPage::leftFileChosen);
  connect(cb4FileR_, qOverload<int>(&QComboBox::activated), this, &JoinsPage::rightFileChosen);
  // A field item's Qt::UserRole holds its catalog index. No current item, or an index out of
  // range, empties the description line.
  const auto describe = [this](QListWidget* list, QLabel* line) {
    const QListWidgetItem* item = list->currentItem();
    const auto& catalog = context_.model().data().catalog;
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    context_.setDescription(line, index >= 0 && static_cast<std::size_t>(index) < catalog.size()
                                      ? catalog[static_cast<std::size_t>(index)].description.str()
                                      : std::string());
  };
  connect(lb4FieldL_, &QListWidget::itemClicked, this, [this, describe] { describe(lb4FieldL_, txt4LeftDescrip_); });
  connect(lb4FieldR_, &QListWidget::itemClicked, this, [this, describe] { describe(lb4FieldR_, txt4RightDescrip_); });
  connect(btn4Ajouter_, &QPushButton::clicked, this, &JoinsPage::addJoin);
  connect(btn4Retirer_, &QPushButton::clicked, this, &JoinsPage::removeJoin);
  connect(lb4Join_, &QListWidget::itemClicked, this, [this] { showJoin(lb4Join_->currentRow()); });
}

void JoinsPage::enter() {
  context_.setDescription(txt4LeftDescrip_, {});
  context_.setDescription(txt4RightDescrip_, {});
  const auto& files = context_.model().data().files;
  // Both boxes list every file with its index as data and start with nothing chosen, so the field
  // lists start empty.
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

void JoinsPage::fillFieldList(QListWidget* list, int fileIndex) {
  list->clear();
  const auto& catalog = context_.model().data().catalog;
  for (std::size_t c = 0; c < catalog.size(); ++c) {
    if (catalog[c].fileIndex != fileIndex) continue;
    auto* item = new QListWidgetItem(Shown(std::string(catalog[c].name.trimmed())), list);
    item->setData(Qt::UserRole, static_cast<int>(c));
  }
}

void JoinsPage::leftFileChosen() {
  const int left = cb4FileL_->currentData().toInt();
  const auto& files = context_.model().data().files;
  cb4FileR_->clear();
  // The right box offers only files other than the left one, and its item data stays the file
  // index: with files 0, 1 and 2 and file 1 on the left, its rows hold 0 and 2. The right field
  // list stays empty until a right file is chosen.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (static_cast<int>(i) != left) cb4FileR_->addItem(Shown(FileBoxText(files[i])), static_cast<int>(i));
  }
  cb4FileR_->setCurrentIndex(-1);
  fillFieldList(lb4FieldL_, left);
  lb4FieldR_->clear();
}

void JoinsPage::rightFileChosen() { fillFieldList(lb4FieldR_, cb4FileR_->currentData().toInt()); }

void JoinsPage::refillJoins() {
  lb4Join_->clear();
  const composer::QueryData& query = context_.model().data();
  for (const composer::Join& join : query.joins) lb4Join_->addEntry(JoinEntry(query, join));
}

void JoinsPage::addJoin() {
  Hourglass hourglass;
  composer::Messages& messages = context_.messages;
  const QListWidgetItem* left = lb4FieldL_->currentItem();
  const QListWidgetItem* right = lb4FieldR_->currentItem();
  // Each missing piece returns with its own warning; the void warning call serves as the return
  // value.
  if (left == nullptr) return messages.warning(kNoLeftField);
  if (right == nullptr) return messages.warning(kNoRightField);
  if (cb4Oper_->currentIndex() < 0) return messages.warning(kNoOperator);
  const int op = cb4Oper_->findText(cb4Oper_->currentText());
  if (op < 0) return messages.warning(kUnknownOperator);
  const auto& catalog = context_.model().data().catalog;
  composer::Join join;
  // Field names come from the catalog through each item's stored index, and files come from the
  // boxes' item data, not from their rows.
  join.leftName = catalog[static_cast<std::size_t>(left->data(Qt::UserRole).toInt())].name;
  join.leftFile = static_cast<int16_t>(cb4FileL_->currentData().toInt());
  join.rightName = catalog[static_cast<std::size_t>(right->data(Qt::UserRole).toInt())].name;
  join.rightFile = static_cast<int16_t>(cb4FileR_->currentData().toInt());
  join.op = JoinOperatorAt(op);
  // If the model refuses the join, the kJoinPresent warning shows; the list is rebuilt either way.
  if (!context_.model().addJoin(join)) messages.warning(kJoinPresent);
  refillJoins();
}

void JoinsPage::removeJoin() {
  Hourglass hourglass;
  const int row = lb4Join_->currentRow();
  if (row < 0) return context_.messages.warning(kNoJoin);
  // The model counts joins from 1, so the row is raised by one. The editing boxes and lists are
  // then cleared.
  context_.model().removeJoin(static_cast<std::size_t>(row) + 1);
  refillJoins();
  lb4FieldL_->clearSelection();
  lb4FieldL_->setCurrentItem(nullptr);
  lb4FieldR_->clearSelection();
  lb4FieldR_->setCurrentItem(nullptr);
  cb4Oper_->setCurrentIndex(0);
  lb4Join_->setCurrentItem(nullptr);
  context_.setDescription(txt4LeftDescrip_, {});
  context_.setDescription(txt4RightDescrip_, {});
}

void JoinsPage::showJoin(int row) {
  const auto& joins = context_.model().data().joins;
  if (row < 0 || static_cast<std::size_t>(row) >= joins.size()) return;
  const composer::Join& join = joins[static_cast<std::size_t>(row)];
  // The left box is set first and its handler called, because that handler refills the right box;
  // only after that can the right file be found in it.
  cb4FileL_->setCurrentIndex(cb4FileL_->findData(static_cast<int>(join.leftFile)));
  leftFileChosen();
  cb4FileR_->setCurrentIndex(cb4FileR_->findData(static_cast<int>(join.rightFile)));
  rightFileChosen();
  // Fields are found by their trimmed name, matched exactly and case-sensitively. A name that is
  // not found leaves that list with no current item.
  const auto highlight = [](QListWidget* list, const composer::Name& name) {
    const QList<QListWidgetItem*> found =
        list->findItems(Shown(std::string(name.trimmed())), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty()) list->setCurrentItem(found.first());
  };
  highlight(lb4FieldL_, join.leftName);
  highlight(lb4FieldR_, join.rightName);
  cb4Oper_->setCurrentIndex(RowOf(join.op));
}

}  // namespace nvquery
