/*
 * A raised frame over the condition pages where one record or group condition is added or changed.
 * open stores mode_ and position_, fills the operator, Not, type, connector and value controls
 * from the model, and shows the frame. add reads the controls back into a ConditionInput, passes
 * it to the model call chosen by mode_, then hides the frame. Signals report opened, every
 * closing, the changed page (5 or 6) and help requests.
 */
#include "condition_panel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "catalog_rules.h"
#include "help_contexts.h"

namespace nvquery {

namespace {

constexpr uint32_t kNoValue = 1516;
constexpr uint32_t kPanelTitleAdd = 1703;
constexpr uint32_t kPanelTitleChange = 1704;
constexpr uint32_t kPanelButtonAdd = 1705;
constexpr uint32_t kPanelButtonChange = 1706;
constexpr int kPanelLeft = 255, kPanelTopAdding = 2460, kPanelTopChanging = 675;
constexpr int kPanelWidth = 5205, kPanelHeight = 2160;

// Modes 1 and 3 are the record-condition modes, and 1 and 2 the adding modes; add's switch maps
// each mode to a model call.
bool IsRecordMode(int mode) { return mode == 1 || mode == 3; }
bool IsAddMode(int mode) { return mode == 1 || mode == 2; }

// The operator buttons stand in the order of the condition operators' numbers.
composer::ConditionOperator OperatorAt(std::size_t button) {
  return static_cast<composer::ConditionOperator>(button + 1);
}
// Inverse of OperatorAt: operator 1 is button 0.
std::size_t ButtonOf(composer::ConditionOperator op) { return static_cast<std::size_t>(op) - 1; }

}  // namespace

ConditionPanel::ConditionPanel(PageContext& context, QWidget* window) : QFrame(window), context_(context) {
  setObjectName(QStringLiteral("Child10"));
  PlaceInTwips(this, kPanelLeft, kPanelTopAdding, kPanelWidth, kPanelHeight);
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  // Starts hidden; open places and shows it.
  hide();

  pnlCondTitle_ = Make<QLabel>(this, "pnlCondTitle", 30, 30, 5145, 300);
  pnlCondTitle_->setAutoFillBackground(true);
  pnlCondTitle_->setBackgroundRole(QPalette::Highlight);
  pnlCondTitle_->setForegroundRole(QPalette::HighlightedText);
  QFont bold = font();
  bold.setBold(true);
  pnlCondTitle_->setFont(bold);
  pnlCondTitle_->setIndent(6);

  txtFldName_ = DescriptionLine(this, "txtFldName", 120, 420, 2100);
  auto* valueLabel = Caption(this, 907, "&Value", 2340, 450, 600);
  valueLabel->setObjectName(QStringLiteral("lblValue"));
  tbValue_ = Make<QLineEdit>(this, "tbValue", 2940, 405, 2145, 330);
  valueLabel->setBuddy(tbValue_);
  Refuse(tbValue_, QStringLiteral("\"[]"));
  // The filter trims the value on focus changes and turns Escape into Cancel.
  tbValue_->installEventFilter(this);

  auto* operators = Make<QGroupBox>(this, "fraOper", 120, 840, 3300, 840);
  operators->setProperty("tag", 905);
  operators->setTitle(QStringLiteral("O&perator"));
  const char* words[] = {"=", ">", ">=", "<", "<=", "<>", " Like"};
  for (std::size_t i = 0; i < 7; ++i) {
    // Four buttons per row: button 5 lands in column 1 of row 1, at 900, 525. chkNot takes the
    // free eighth place, column 3 of row 1.
    const int column = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
    optOper_[i] = Make<QRadioButton>(operators, ("optOper_" + std::to_string(i)).c_str(), 120 + column * 780,
                                     255 + row * 270, 750, 270);
    optOper_[i]->setText(QString::fromLatin1(words[i]));
  }
  optOper_[ButtonOf(composer::ConditionOperator::Like)]->setProperty("tag", 906);
  // NOT belongs to the operator: it closes the operator rows.
  chkNot_ = Make<QCheckBox>(operators, "chkNot", 120 + 3 * 780, 525, 750, 270);
  chkNot_->setProperty("tag", 904);
  chkNot_->setText(QStringLiteral(" &Not"));

  auto* kind = Make<QGroupBox>(this, "fraType", 3540, 840, 1545, 840);
  kind->setProperty("tag", 901);
  kind->setTitle(QStringLiteral("&Type :"));
  optConst_ = Make<QRadioButton>(kind, "optConst", 120, 255, 1380, 270);
  optConst_->setProperty("tag", 902);
  optParam_ = Make<QRadioButton>(kind, "optParam", 120, 525, 1380, 270);
  optParam_->setProperty("tag", 903);
  optConst_->setChecked(true);

  auto* connector = Make<QWidget>(this, "fraConnector", 120, 1785, 2400, 285);
  optAnd_ = Make<QRadioButton>(connector, "optAnd", 0, 0, 1080, 285);
  optAnd_->setProperty("tag", 909);
  optOr_ = Make<QRadioButton>(connector, "optOr", 1200, 0, 1080, 285);
  optOr_->setProperty("tag", 908);

  // Switching back to constant restores 32767, QLineEdit's default maximum length.
  connect(optParam_, &QRadioButton::toggled, this, [this](bool parameter) {
    // A parameter name holds 18 characters at most; the box cuts the text.
    tbValue_->setMaxLength(parameter ? static_cast<int>(composer::kParameterNameWidth) : 32767);
  });

  btnAdd_ = Button(this, "btnAdd", 911, "&Add", 2640, 1770, 780, 300);
  btnCancel_ = Button(this, "btnCancel", 912, "&Cancel", 3480, 1770, 780, 300);
  btnCondHelp_ = Button(this, "btnCondHelp", 910, "&Help", 4320, 1770, 765, 300);
  // Enter is the panel's Add and Escape its Cancel, wherever its focus is.
  btnAdd_->setDefault(true);
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    // The shortcuts fire only while focus is inside the panel, so Enter elsewhere in the window
    // does not add.
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, &ConditionPanel::add);
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &ConditionPanel::dismiss);
  connect(btnAdd_, &QPushButton::clicked, this, &ConditionPanel::add);
  connect(btnCancel_, &QPushButton::clicked, this, &ConditionPanel::dismiss);
  // Help goes to the record or group condition context, by the mode of the last open.
  connect(btnCondHelp_, &QPushButton::clicked, this, [this] {
    emit helpRequested(IsRecordMode(mode_) ? help::kRecordCondition : help::kGroupCondition);
  });
}

bool ConditionPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tbValue_) {
    TrimOnFocusChange(tbValue_, event);
    // The value box keeps Escape for itself; in the panel it is Cancel.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      dismiss();
      // Returning true consumes the key, so the line edit does not handle it.
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void ConditionPanel::open(int mode, std::size_t position, const std::string& fieldName, bool connectorShown) {
  const composer::QueryData& query = context_.model().data();
  tbValue_->clear();
  position_ = position;
  mode_ = mode;
  txtFldName_->setText(Shown(fieldName));
  // opened is emitted before the controls are reset and filled.
  emit opened();
  pnlCondTitle_->setText(context_.text(IsAddMode(mode) ? kPanelTitleAdd : kPanelTitleChange));
  btnAdd_->setText(context_.text(IsAddMode(mode) ? kPanelButtonAdd : kPanelButtonChange));

  optAnd_->hide();
  optOr_->hide();
  optOper_[ButtonOf(composer::ConditionOperator::Equal)]->setChecked(true);
  bool like = false;
  // In mode 1, position_ is a 0-based catalog index; in modes 3 and 4 it is a 1-based condition
  // place, hence the - 1.
  if (mode == 1) like = composer::IsCharacterLike(query.catalog[position_].type);
  if (mode == 3) like = composer::IsCharacterLike(query.recordConditions[position_ - 1].type);
  // Like is enabled only for character-like types in modes 1 and 3; the group modes leave it
  // disabled.
  optOper_[ButtonOf(composer::ConditionOperator::Like)]->setEnabled(like);
  optAnd_->setVisible(connectorShown);
  optOr_->setVisible(connectorShown);
  // Keeps one connector checked, And when neither is.
  if (!optAnd_->isChecked() && !optOr_->isChecked()) optAnd_->setChecked(true);
  if (!IsAddMode(mode)) {
    composer::ConditionOperator op = composer::ConditionOperator::Equal;
    bool negated = false;
    int16_t connector = 0, kind = composer::kConstant;
    std::string value;
    if (mode == 3) {
      const composer::RecordCondition& condition = query.recordConditions[position_ - 1];
      op = condition.op, negated = condition.negated, connector = condition.connector, kind = condition.valueKind;
      value = condition.value.trimmed();
    } else {
      const composer::GroupCondition& condition = query.groupConditions[position_ - 1];
      op = condition.op, negated = condition.negated, connector = condition.connector, kind = condition.valueKind;
      value = condition.value.trimmed();
    }
    // Negation is stored apart from the operator, so the operator selects its button directly and
    // Not shows the negated flag.
    optOper_[ButtonOf(op)]->setChecked(true);
    chkNot_->setChecked(negated);
    (kind == composer::kParameter ? optParam_ : optConst_)->setChecked(true);
    // Only a condition after the first shows its stored connector; the first keeps whichever
    // connector is already checked.
    if (position_ > 1) (connector == composer::kAnd ? optAnd_ : optOr_)->setChecked(true);
    tbValue_->setText(Shown(value));
  }

  setGeometry(TwipsRect(kPanelLeft, IsAddMode(mode) ? kPanelTopAdding : kPanelTopChanging, kPanelWidth, kPanelHeight));
  raise();
  show();
  tbValue_->setFocus();
}

void ConditionPanel::add() {
  std::string value = CutAndTrim(AnsiText(tbValue_->text()));
  if (value.empty()) return context_.messages.warning(kNoValue);
  std::string stored = AnsiText(tbValue_->text());
  // Emptiness is judged on the trimmed value. The untrimmed text is stored unless Like needs a '%'
  // appended to the trimmed value, e.g. ' AB ' becomes 'AB%'.
  if (optOper_[ButtonOf(composer::ConditionOperator::Like)]->isChecked() && !value.ends_with('%')) {
    stored = value + "%";
  }

  composer::ConditionInput input;
  for (std::size_t i = 0; i < optOper_.size(); ++i) {
    if (optOper_[i]->isChecked()) input.op = OperatorAt(i);
  }
  input.negate = chkNot_->isChecked();
  input.valueKind = optParam_->isChecked() ? composer::kParameter : composer::kConstant;
  // orConnector is true whenever And is not checked.
  input.orConnector = !optAnd_->isChecked();
  input.value = stored;
  composer::QueryModel& model = context_.model();
  switch (mode_) {
    case 1:
      model.addRecordCondition(position_, input);
      break;
    case 2:
      model.addGroupCondition(position_, input);
      break;
    case 3:
      model.updateRecordCondition(position_, input);
      break;
    case 4:
      model.updateGroupCondition(position_, input);
      break;
    default:
      break;
  }
  // Page 5 for the record modes, 6 for the group modes; dismiss emits closed before
  // conditionsChanged reaches the listeners.
  const int page = IsRecordMode(mode_) ? 5 : 6;
  dismiss();
  emit conditionsChanged(page);
}

void ConditionPanel::dismiss() {
  hide();
  emit closed();
}

}  // namespace nvquery
