/*
 * Runs page 1. It has an editable system box filled from the router's system list, check boxes and
 * join options copied into the query's options, and a description box written straight into the
 * model. readSystemList is the only path to the router. It clears the box, keeps the typed or
 * stored name and asks for the list; on failure it either warns once or retries once after a table
 * listing. context_.catalogBusy stops it from running twice at the same time. Only Browse resets
 * systemListRetried_, so each Browse allows one more warning or retry.
 */
#include "system_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "catalog_rules.h"

namespace nvquery {

namespace {

// Message numbers handed to context_.messages.warning.
constexpr uint32_t kRouterUnreachable = 1513;
constexpr uint32_t kNoSystem = 1519;

// The router's default system as the box shows it, when it is one of the
// listed names; otherwise nothing is preselected.
QString DefaultSystemOf(HostCatalog& catalog, const char* names, uint32_t count) {
  // The list is fixed 10-character slots, slot k starting at names + 10 * k; with count 3 the
  // slots start at 0, 10 and 20. An empty default system skips the loop and preselects nothing.
  const std::string wanted = CutAndTrim(catalog.defaultSystem());
  for (uint32_t k = 0; !wanted.empty() && k < count; ++k) {
    // The match is made on trimmed texts, and the trimmed name is returned, not the padded slot.
    if (CutAndTrim(std::string(names + 10 * k, 10)) == wanted) return Shown(wanted);
  }
  return {};
}

}  // namespace

SystemPage::SystemPage(PageContext& context, QWidget* window) : Page(context, 1, window) {
  auto* system = Make<QGroupBox>(this, "fra1System", 120, 60, 5268, 900);
  system->setProperty("tag", 101);
  system->setTitle(QStringLiteral("S&ystem"));
  cb1Systems_ = Make<QComboBox>(system, "cb1Systems", 180, 360, 3300, 330);
  cb1Systems_->setEditable(true);
  cb1Systems_->setInsertPolicy(QComboBox::NoInsert);
  cb1Systems_->setCompleter(nullptr);
  Refuse(cb1Systems_->lineEdit(), QStringLiteral(" "));
  UpperCaseAsTyped(cb1Systems_->lineEdit());
  // Lets eventFilter trim the typed system when the focus moves in or out.
  cb1Systems_->lineEdit()->installEventFilter(this);
  btn1Chercher_ = Button(system, "btn1Chercher", 102, "&Browse", 3720, 345, 1200, 360);
  connect(btn1Chercher_, &QPushButton::clicked, this, &SystemPage::browseSystems);

  auto* options = Make<QGroupBox>(this, "fra1Options", 120, 1080, 5268, 1860);
  options->setProperty("tag", 103);
  options->setTitle(QStringLiteral("&Options"));
  chk1Header_ = Make<QCheckBox>(options, "chk1Header", 240, 300, 4860, 285);
  chk1Header_->setProperty("tag", 104);
  chk1Size_ = Make<QCheckBox>(options, "chk1Size", 240, 630, 4860, 285);
  chk1Size_->setProperty("tag", 105);
  chk1Prefix_ = Make<QCheckBox>(options, "chk1Prefix", 240, 960, 4860, 285);
  chk1Prefix_->setProperty("tag", 106);
  const char* joinNames[] = {"opt1Join_0", "opt1Join_1", "opt1Join_2"};
  const int joinLefts[] = {240, 2760, 240};
  for (std::size_t i = 0; i < 3; ++i) {
    // The third option sits one row lower (1620 instead of 1380) and is hidden below; it gets tags
    // 107 to 109 like the others.
    opt1Join_[i] = Make<QRadioButton>(options, joinNames[i], joinLefts[i], i == 2 ? 1620 : 1380, 2400, 285);
    opt1Join_[i]->setProperty("tag", static_cast<uint32_t>(107 + i));
    connect(opt1Join_[i], &QRadioButton::clicked, this, &SystemPage::optionsChanged);
  }
  // optionsChanged reads only option 1, so option 0 being checked means a strict join.
  opt1Join_[2]->hide();
  opt1Join_[0]->setChecked(true);
  for (QCheckBox* box : {chk1Header_, chk1Size_, chk1Prefix_}) {
    connect(box, &QCheckBox::clicked, this, &SystemPage::optionsChanged);
  }

  auto* description = Make<QGroupBox>(this, "fra1Descrip", 120, 3060, 5268, 960);
  description->setProperty("tag", 110);
  description->setTitle(QStringLiteral("&Query Description"));
  tb1Descrip_ = Make<QLineEdit>(description, "tb1Descrip", 180, 420, 4900, 330);
  tb1Descrip_->setMaxLength(static_cast<int>(composer::kDescriptionWidth));
  Refuse(tb1Descrip_, QStringLiteral("\""));
  // textEdited fires only on user typing, so showDescription's setText does not write the text
  // back into the model.
  connect(tb1Descrip_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { context_.model().setDescription(AnsiText(typed)); });
}

bool SystemPage::eventFilter(QObject* watched, QEvent* event) {
  // Only the system box's edit is trimmed; every event still goes on to Page's filter.
  if (watched == cb1Systems_->lineEdit()) TrimOnFocusChange(cb1Systems_->lineEdit(), event);
  return Page::eventFilter(watched, event);
}

void SystemPage::enter() {
  readSystemList();
  cb1Systems_->setFocus();
}

std::string SystemPage::typedSystem() const { return CutAndTrim(AnsiText(cb1Systems_->currentText())); }

// A missing system leaves systemListRetried_ as it is, so the reread list does not warn about the
// router a second time.
bool SystemPage::validateForNext() {
  if (!typedSystem().empty()) return true;
  context_.messages.warning(kNoSystem);
  readSystemList();
  return false;
}

std::string SystemPage::takeOverSystem() {
  // The name is cut to the model's width, and the model is called only when the name differs from
  // the stored one.
  const std::string name = typedSystem().substr(0, composer::kSystemNameWidth);
  if (name != context_.model().data().systemName) context_.model().setSystemName(name);
  return name;
}

void SystemPage::optionsChanged() {
  // All four controls are read each time, so any click sends the full set of options.
  composer::QueryOptions options;
  options.columnHeaders = chk1Header_->isChecked();
  options.autoCellWidth = chk1Size_->isChecked();
  options.noPrefix = chk1Prefix_->isChecked();
  options.noStrictJoin = opt1Join_[1]->isChecked();
  context_.model().setOptions(options);
}

void SystemPage::restoreFromModel() {
  const composer::QueryData& query = context_.model().data();
  chk1Header_->setChecked(query.options.columnHeaders);
  chk1Size_->setChecked(query.options.autoCellWidth);
  chk1Prefix_->setChecked(query.options.noPrefix);
  // Checking one of the options clears the other, since they share a parent.
  opt1Join_[query.options.noStrictJoin ? 1 : 0]->setChecked(true);
  showDescription();
  cb1Systems_->setEditText(Shown(query.systemName));
}

void SystemPage::showDescription() { tb1Descrip_->setText(Shown(context_.model().data().description)); }

void SystemPage::browseSystems() {
  systemListRetried_ = false;
  readSystemList();
}

void SystemPage::readSystemList() {
  // Returns at once while another catalog call is under way.
  if (context_.catalogBusy) return;
  context_.catalogBusy = true;
  context_.setBusy(true);
  const QString typed = cb1Systems_->currentText();
  cb1Systems_->clear();
  const std::string& system = context_.model().data().systemName;
  // A system name already in the query wins over what is typed; the typed text is kept only when
  // the query has none.
  cb1Systems_->setEditText(system.empty() ? typed : Shown(system));

  HostCatalog& catalog = context_.catalog;
  uint32_t count = 0;
  std::array<char, kSystemListSize> names{};
  int32_t result = catalog.systemList(context_.handle, count, names.data());
  // First unreachable router: a warning, the busy state released, and the flag set. A later
  // kNotAvailable falls through with no retry and no list.
  if (result == kNotAvailable && !systemListRetried_) {
    context_.setBusy(false);
    context_.catalogBusy = false;
    context_.messages.warning(kRouterUnreachable);
    systemListRetried_ = true;
    return;
  }
  if ((result != 0 || count == 0) && !systemListRetried_) {
    // The router may still be waking up: one listing on the default system
    // and the list is asked once more.
    systemListRetried_ = true;
    // The result of the table listing is not checked; only the second system list counts.
    catalog.queryTables(context_.handle, "SYSTEM()", "TOF");
    count = 0;
    result = catalog.systemList(context_.handle, count, names.data());
  }
  if (result == 0) {
    const QString kept = cb1Systems_->currentText();
    // Caps the slots at what the buffer holds, so a count larger than the buffer never reads past
    // it.
    const uint32_t shown = std::min<uint32_t>(count, kSystemListSize / 10);
    // Items keep their 10-character padding.
    for (uint32_t k = 0; k < shown; ++k) cb1Systems_->addItem(Shown(std::string(names.data() + 10 * k, 10)));
    cb1Systems_->setCurrentIndex(-1);
    // No item stays picked; the text typed or restored above is kept, and only an empty box falls
    // back to the router's default system.
    cb1Systems_->setEditText(kept.isEmpty() ? DefaultSystemOf(catalog, names.data(), shown) : kept);
  }
  // Busy state is released here on every path but the early return, which releases it itself.
  context_.setBusy(false);
  context_.catalogBusy = false;
  cb1Systems_->setFocus();
}

}  // namespace nvquery
