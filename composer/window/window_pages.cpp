// The pages' controls: places in twips, design names, caption numbers, and
// the signals that lead to the pages' handlers.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTimer>

#include "catalog_rules.h"
#include "platform/codepage.h"
#include "request_window.h"
#include "tab_stop_list.h"
#include "twips.h"

namespace nvquery {

namespace {

// Creates a Widget owned by parent, named after its design name so that findChild can find it, and
// placed in twips relative to the parent.
template <typename Widget>
Widget* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  PlaceInTwips(widget, left, top, width, height);
  return widget;
}

// Captions get a tag and a fixed height of 240 twips but no object name; the label is returned so
// that a caller can align it, rename it or make it a buddy's label.
QLabel* Caption(QWidget* parent, uint32_t tag, const char* designed, int left, int top, int width) {
  auto* label = new QLabel(QString::fromUtf8(designed), parent);
  label->setProperty("tag", tag);
  PlaceInTwips(label, left, top, width, 240);
  return label;
}

// A tag of zero sets no tag property at all, as for the move arrows, which carry tooltips instead.
QPushButton* Button(QWidget* parent, const char* name, uint32_t tag, const char* designed, int left, int top,
                    int width, int height = 300) {
  auto* button = Make<QPushButton>(parent, name, left, top, width, height);
  button->setText(QString::fromUtf8(designed));
  if (tag != 0) button->setProperty("tag", tag);
  return button;
}

QLabel* DescriptionLine(QWidget* parent, const char* name, int left, int top, int width) {
  auto* line = Make<QLabel>(parent, name, left, top, width, 285);
  line->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  line->setTextFormat(Qt::PlainText);
  return line;
}

// A multi list lets Shift and Ctrl extend the highlight; otherwise one row at a time. The stops
// are dialog units: with an average character width of 6 pixels, DialogUnitsToPixels turns 84 into
// (84 * 6 + 2) / 4 = 126 pixels.
TabStopList* List(QWidget* parent, const char* name, int left, int top, int width, int height, bool multi,
                  std::vector<int> stops) {
  auto* list = new TabStopList(name, parent);
  PlaceInTwips(list, left, top, width, height);
  list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  list->setTabStops(std::move(stops));
  return list;
}

// Every typed letter upper case, as the host's names are.
void UpperCaseAsTyped(QLineEdit* edit) {
  // textEdited fires only for the user's own edits, not for setText, so the rewrite below does not
  // feed back into this handler; text already in upper case is left alone, so its cursor and undo
  // history stay put.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& typed) {
    const QString upper = typed.toUpper();
    if (upper == typed) return;
    // setText puts the cursor at the end, so its place is taken before and given back after.
    const int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(cursor);
  });
}

// The validator accepts only text holding none of the given characters; escaping makes each one
// literal inside the class, so a bracket or quote in the set cannot end or break the pattern. The
// edit owns the validator.
void Refuse(QLineEdit* edit, const QString& characters) {
  edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression("[^" + QRegularExpression::escape(characters) + "]*"), edit));
}

}  // namespace

// Page 1: the system with a Browse button, three option boxes with the join choice, and the query
// description; every option and join click goes to page1Changed.
void RequestWindow::buildPage1(QFrame* page) {
  auto* system = Make<QGroupBox>(page, "fra1System", 120, 60, 5268, 900);
  system->setProperty("tag", 101);
  system->setTitle(QStringLiteral("S&ystem"));
  // Editable for typing a system name; NoInsert keeps typed names out of the list and, with no
  // completer, nothing fills them in.
  cb1Systems_ = Make<QComboBox>(system, "cb1Systems", 180, 360, 3300, 330);
  cb1Systems_->setEditable(true);
  cb1Systems_->setInsertPolicy(QComboBox::NoInsert);
  cb1Systems_->setCompleter(nullptr);
  // Spaces are refused, letters become upper case, and the window's filter trims the name and
  // selects all of it on focus.
  Refuse(cb1Systems_->lineEdit(), QStringLiteral(" "));
  UpperCaseAsTyped(cb1Systems_->lineEdit());
  cb1Systems_->lineEdit()->installEventFilter(this);
  btn1Chercher_ = Button(system, "btn1Chercher", 102, "&Browse", 3720, 345, 1200, 360);
  connect(btn1Chercher_, &QPushButton::clicked, this, &RequestWindow::browseSystems);

  auto* options = Make<QGroupBox>(page, "fra1Options", 120, 1080, 5268, 1860);
  options->setProperty("tag", 103);
  options->setTitle(QStringLiteral("&Options"));
  chk1Header_ = Make<QCheckBox>(options, "chk1Header", 240, 300, 4860, 285);
  chk1Header_->setProperty("tag", 104);
  chk1Size_ = Make<QCheckBox>(options, "chk1Size", 240, 630, 4860, 285);
  chk1Size_->setProperty("tag", 105);
  chk1Prefix_ = Make<QCheckBox>(options, "chk1Prefix", 240, 960, 4860, 285);
  chk1Prefix_->setProperty("tag", 106);
  // The first two join choices share the row at top 1380, at left 240 and 2760; the third sits
  // alone below at 1620 and is hidden, leaving two visible. Tags run 107 to 109.
  const char* joinNames[] = {"opt1Join_0", "opt1Join_1", "opt1Join_2"};
  const int joinLefts[] = {240, 2760, 240};
  for (std::size_t i = 0; i < 3; ++i) {
    opt1Join_[i] = Make<QRadioButton>(options, joinNames[i], joinLefts[i], i == 2 ? 1620 : 1380, 2400, 285);
    opt1Join_[i]->setProperty("tag", static_cast<uint32_t>(107 + i));
    connect(opt1Join_[i], &QRadioButton::clicked, this, &RequestWindow::page1Changed);
  }
  opt1Join_[2]->hide();
  // The first join choice is the default; with the third hidden, the user picks only between the
  // first two.
  opt1Join_[0]->setChecked(true);
  for (QCheckBox* box : {chk1Header_, chk1Size_, chk1Prefix_}) {
    connect(box, &QCheckBox::clicked, this, &RequestWindow::page1Changed);
  }

  auto* description = Make<QGroupBox>(page, "fra1Descrip", 120, 3060, 5268, 960);
  description->setProperty("tag", 110);
  description->setTitle(QStringLiteral("&Query Description"));
  tb1Descrip_ = Make<QLineEdit>(description, "tb1Descrip", 180, 420, 4900, 330);
  // The description is cut at composer::kDescriptionWidth characters and may not contain a double
  // quote.
  tb1Descrip_->setMaxLength(static_cast<int>(composer::kDescriptionWidth));
  Refuse(tb1Descrip_, QStringLiteral("\""));
  // Each user edit stores the whole description in the model, converted from UTF-8 to the ANSI
  // code page; setText calls from code emit no textEdited and so store nothing.
  connect(tb1Descrip_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    session_.model().setDescription(platform::Utf8ToAnsi(typed.toStdString()));
  });
}

// Page 2: a library box, the tables found in it and the tables chosen, with one description line
// shared by both lists.
void RequestWindow::buildPage2(QFrame* page) {
  Caption(page, 201, "Library", 120, 90, 2400);
  tb2Biblio_ = Make<ListPickBox>(page, "tb2Biblio", 120, 330, 3060, 330);
  tb2Biblio_->setEditable(true);
  tb2Biblio_->setInsertPolicy(QComboBox::NoInsert);
  tb2Biblio_->setCompleter(nullptr);
  tb2Biblio_->setMaxVisibleItems(10);
  UpperCaseAsTyped(tb2Biblio_->lineEdit());
  tb2Biblio_->lineEdit()->installEventFilter(this);
  // Any typed change to the library name empties the available tables, so a listing is not left
  // showing under a name typed after it.
  connect(tb2Biblio_->lineEdit(), &QLineEdit::textEdited, this, [this] { lb2Find_->clear(); });
  // Enter is taken by the window's filter on the box and its edit field:
  // the edit field ignores Enter after reporting it, so it travels on to the
  // box, which hands it to the edit field once more, and a connection to
  // returnPressed would start the listing twice.
  tb2Biblio_->installEventFilter(this);
  // Picking an entry lists it once its list has closed; merely leaving the
  // box (a click into the lists, Tab, Next) lists nothing.
  connect(tb2Biblio_, &ListPickBox::picked, this, [this] { QTimer::singleShot(0, this, &RequestWindow::listLibrary); });

  // The lists span the page, so that names and descriptions both show.
  Caption(page, 203, "Available Tables", 120, 720, 5280);
  // Available tables allow several highlights for adding at once; the selected list takes one row
  // at a time for removal.
  lb2Find_ = List(page, "lb2Find", 120, 960, 5280, 1200, true, {84});
  btn2Ajouter_ = Button(page, "btn2Ajouter", 206, "&Add", 120, 2220, 1080);
  btn2Retirer_ = Button(page, "btn2Retirer", 207, "&Remove", 1320, 2220, 1080);
  Caption(page, 204, "Selected Tables", 120, 2580, 5280);
  lb2Sel_ = List(page, "lb2Sel", 120, 2820, 5280, 900, false, {200});
  Caption(page, 205, "Description :", 120, 3810, 1140);
  txt2Descrip_ = DescriptionLine(page, "txt2Descrip", 1260, 3780, 4140);

  // Returns the entry's text after its first tab, the description column; an entry without a tab
  // gives an empty string. For a name, a tab and "Open orders" it gives "Open orders".
  const auto afterTab = [](const std::string& entry) {
    const auto tab = entry.find('\t');
    return tab == std::string::npos ? std::string() : entry.substr(tab + 1);
  };
  // A click in either list shows the clicked row's description on the same line.
  connect(lb2Find_, &QListWidget::itemClicked, this,
          [this, afterTab] { setDescription(txt2Descrip_, afterTab(lb2Find_->entryText(lb2Find_->currentRow()))); });
  connect(lb2Sel_, &QListWidget::itemClicked, this,
          [this, afterTab] { setDescription(txt2Descrip_, afterTab(lb2Sel_->entryText(lb2Sel_->currentRow()))); });
  // Double-clicking an available table adds the highlighted tables, as Add does; double-clicking a
  // selected one removes it, as Remove does.
  connect(lb2Find_, &QListWidget::itemDoubleClicked, this, &RequestWindow::addFiles);
  connect(lb2Sel_, &QListWidget::itemDoubleClicked, this, &RequestWindow::removeSelectedFile);
  connect(btn2Ajouter_, &QPushButton::clicked, this, &RequestWindow::addFiles);
  connect(btn2Retirer_, &QPushButton::clicked, this, &RequestWindow::removeSelectedFile);
  lb2Find_->installEventFilter(this);
  lb2Sel_->installEventFilter(this);
}

// Page 3: available fields, the selected fields with their Remove, Move and function buttons, a
// function panel lying over part of the selected list, and a description line.
void RequestWindow::buildPage3(QFrame* page) {
  Caption(page, 301, "Available Fields", 120, 40, 5280);
  // Two stops for the available fields, one for the selected; both lists allow several highlights.
  lb3Fields_ = List(page, "lb3Fields", 120, 280, 5280, 1460, true, {72, 100});
  btn3Ajouter_ = Button(page, "btn3Ajouter", 306, "&Add", 120, 1785, 1080);
  Caption(page, 302, "Selected Fields", 120, 2130, 3900);
  lb3Sel_ = List(page, "lb3Sel", 120, 2370, 3900, 1320, true, {92});
  // The column beside the selected fields: Remove, Move, and Function(x)
  // with Remove f(x) ending on the list's bottom edge.
  btn3Retirer_ = Button(page, "btn3Retirer", 307, "&Remove", 4110, 2370, 1290);
  auto* move = Caption(page, 304, "Move", 4110, 2730, 570);
  move->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The arrows carry no tag and explain themselves by tooltip; each calls moveField, true for up.
  btnMoveUp_ = Button(page, "btnMoveUp", 0, "\u25B2", 4710, 2700, 330);
  btnMoveUp_->setToolTip(tr("Move up"));
  btnMoveDown_ = Button(page, "btnMoveDown", 0, "\u25BC", 5070, 2700, 330);
  btnMoveDown_->setToolTip(tr("Move down"));
  btn3Fonction_ = Button(page, "btn3Fonction", 305, "Function(x)", 4110, 3060, 1290);
  // Remove f(x) shares the Function(x) column one row lower: 3390 + 300 = 3690, which is 2370 +
  // 1320, the selected list's bottom. It starts hidden.
  btnBlank_ = Button(page, "btnBlank", 308, "Remove f(x)", 4110, 3390, 1290);
  btnBlank_->hide();

  // The function panel spans left 2700 to 4020 and top 2370 to 3690, the selected list's top,
  // bottom and right edges, so when shown it covers that list's right part. It starts hidden;
  // Function(x) toggles it.
  pnl3Oper_ = Make<QFrame>(page, "pnl3Oper", 2700, 2370, 1320, 1320);
  pnl3Oper_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnl3Oper_->setAutoFillBackground(true);
  // The function list is inset 45 twips on each side: 45 + 1230 + 45 = 1320, the panel's size.
  lb3Oper_ = Make<QListWidget>(pnl3Oper_, "lb3Oper", 45, 45, 1230, 1230);
  for (const char* function : {"COUNT(*)", "AVG", "MAX", "MIN", "SUM"}) lb3Oper_->addItem(function);
  lb3Oper_->setToolTip(tr("Double-click a function to give it to the highlighted fields"));
  pnl3Oper_->hide();

  Caption(page, 303, "Description :", 120, 3810, 1140);
  txt3Descrip_ = DescriptionLine(page, "txt3Descrip", 1260, 3780, 4140);

  // A click shows the field's catalog description; the row's entry number indexes the catalog, and
  // a negative or out-of-range number, as a header row has, leaves the line as it was.
  connect(lb3Fields_, &QListWidget::itemClicked, this, [this] {
    const int row = lb3Fields_->currentRow();
    const int number = lb3Fields_->entryNumber(row);
    const auto& catalog = session_.model().data().catalog;
    if (number >= 0 && static_cast<std::size_t>(number) < catalog.size()) {
      setDescription(txt3Descrip_, catalog[static_cast<std::size_t>(number)].description.str());
    }
  });
  // A double-click on a header row, one with a negative entry number, hands that row to
  // addFieldsOfHeader; on a field row it adds the highlighted fields, as Add does.
  connect(lb3Fields_, &QListWidget::itemDoubleClicked, this, [this] {
    const int row = lb3Fields_->currentRow();
    if (lb3Fields_->entryNumber(row) < 0) {
      addFieldsOfHeader(row);
    } else {
      addFields();
    }
  });
  // A selected field's click goes to selectedFieldClicked; a double-click removes fields, as
  // Remove does.
  connect(lb3Sel_, &QListWidget::itemClicked, this, &RequestWindow::selectedFieldClicked);
  connect(lb3Sel_, &QListWidget::itemDoubleClicked, this, &RequestWindow::removeFields);
  connect(btn3Ajouter_, &QPushButton::clicked, this, &RequestWindow::addFields);
  connect(btn3Retirer_, &QPushButton::clicked, this, &RequestWindow::removeFields);
  connect(btnMoveUp_, &QPushButton::clicked, this, [this] { moveField(true); });
  connect(btnMoveDown_, &QPushButton::clicked, this, [this] { moveField(false); });
  connect(btn3Fonction_, &QPushButton::clicked, this, &RequestWindow::toggleFunctionPanel);
  connect(lb3Oper_, &QListWidget::itemDoubleClicked, this, &RequestWindow::functionChosen);
  connect(btnBlank_, &QPushButton::clicked, this, &RequestWindow::removeFunction);
  lb3Fields_->installEventFilter(this);
  lb3Sel_->installEventFilter(this);
}

// Page 4: joins between two files. A left and a right file box, each over its own field list, an
// operator box between them, and the joins made listed below with a description line for each
// side.
void RequestWindow::buildPage4(QFrame* page) {
  cb4FileL_ = Make<QComboBox>(page, "cb4FileL", 120, 120, 2040, 330);
  cb4Oper_ = Make<QComboBox>(page, "cb4Oper", 2280, 120, 960, 330);
  cb4FileR_ = Make<QComboBox>(page, "cb4FileR", 3360, 120, 2040, 330);
  lb4FieldL_ = Make<QListWidget>(page, "lb4FieldL", 120, 540, 2040, 1500);
  lb4FieldR_ = Make<QListWidget>(page, "lb4FieldR", 3360, 540, 2040, 1500);
  btn4Ajouter_ = Button(page, "btn4Ajouter", 401, "&Add", 2280, 840, 960);
  btn4Retirer_ = Button(page, "btn4Retirer", 402, "&Remove", 2280, 1260, 960);
  Caption(page, 403, "Joins :", 120, 2160, 2400);
  // One join at a time; a click shows it through showJoin with its row.
  lb4Join_ = List(page, "lb4Join", 120, 2400, 5280, 1020, false, {112, 120});
  Caption(page, 404, "Left Description :", 120, 3540, 1620);
  txt4LeftDescrip_ = DescriptionLine(page, "txt4LeftDescrip", 1740, 3510, 3660);
  Caption(page, 405, "Right Description :", 120, 3870, 1620);
  txt4RightDescrip_ = DescriptionLine(page, "txt4RightDescrip", 1740, 3840, 3660);
  // The six comparison operators; = comes first, so it is the initial choice.
  for (const char* op : {"=", "<", "<=", ">", ">=", "<>"}) cb4Oper_->addItem(op);

  // activated fires only when the user chooses an entry, not when code sets the index; qOverload
  // picks its int form.
  connect(cb4FileL_, qOverload<int>(&QComboBox::activated), this, &RequestWindow::leftFileChosen);
  connect(cb4FileR_, qOverload<int>(&QComboBox::activated), this, &RequestWindow::rightFileChosen);
  // Each field item keeps its catalog index under Qt::UserRole; no current item or an index
  // outside the catalog clears the line, unlike page 3, which leaves it.
  const auto describe = [this](QListWidget* list, QLabel* line) {
    const QListWidgetItem* item = list->currentItem();
    const auto& catalog = session_.model().data().catalog;
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    setDescription(line, index >= 0 && static_cast<std::size_t>(index) < catalog.size()
                             ? catalog[static_cast<std::size_t>(index)].description.str()
                             : std::string());
  };
  connect(lb4FieldL_, &QListWidget::itemClicked, this, [this, describe] { describe(lb4FieldL_, txt4LeftDescrip_); });
  connect(lb4FieldR_, &QListWidget::itemClicked, this, [this, describe] { describe(lb4FieldR_, txt4RightDescrip_); });
  connect(btn4Ajouter_, &QPushButton::clicked, this, &RequestWindow::addJoin);
  connect(btn4Retirer_, &QPushButton::clicked, this, &RequestWindow::removeJoin);
  connect(lb4Join_, &QListWidget::itemClicked, this, [this] { showJoin(lb4Join_->currentRow()); });
}

// One layout for the list pages: number 7 makes a sort-order page, any other a condition page.
// Tags are the number times 100 plus 1 to 5, so page 6's Add gets 602, and names take the number
// in place of %1, as lb6Fields.
void RequestWindow::buildListPage(QFrame* page, int number, ConditionPage& controls) {
  const uint32_t base = static_cast<uint32_t>(number) * 100;
  const std::string n = std::to_string(number);
  const auto name = [&n](const char* pattern) { return QString::fromLatin1(pattern).arg(QString::fromStdString(n)); };
  const bool conditions = number != 7;
  // The chosen list's stops depend on the page: four for page 5, four wider ones for page 6, one
  // for any other.
  const std::vector<int> chosenStops =
      number == 5 ? std::vector<int>{20, 40, 116, 132} : number == 6 ? std::vector<int>{20, 40, 140, 156}
                                                                      : std::vector<int>{120};
  Caption(page, base + 1, "Available Fields", 120, 60, 5280);
  // toLatin1() makes a byte array that lasts to the end of the statement, which covers the call
  // that reads constData().
  controls.fields = List(page, name("lb%1Fields").toLatin1().constData(), 120, 300, 5280, 1620, false, {88, 116});
  controls.add = Button(page, name("btn%1Ajouter").toLatin1().constData(), base + 2, "&Add", 120, 2010, 1080);
  controls.remove = Button(page, name("btn%1Retirer").toLatin1().constData(), base + 3, "&Remove", 1320, 2010, 1080);
  Caption(page, base + 4, conditions ? "Selected Conditions" : "Sort Order", 120, 2430, 5280);
  controls.chosen = List(page, name("lb%1Sel").toLatin1().constData(), 120, 2670, 5280, 900, false, chosenStops);
  Caption(page, base + 5, "Description :", 120, 3720, 1140);
  controls.description = DescriptionLine(page, name("txt%1Descrip").toLatin1().constData(), 1260, 3690, 4140);

  ConditionPage* c = &controls;
  if (conditions) {
    // On a condition page a click describes the row through describeAvailable or
    // describeCondition, each told the page number.
    connect(c->fields, &QListWidget::itemClicked, this, [this, number] { describeAvailable(number); });
    connect(c->chosen, &QListWidget::itemClicked, this, [this, number] { describeCondition(number); });
    // A double-click is handled after the click it follows.
    connect(c->fields, &QListWidget::itemDoubleClicked, this,
            [this, number] { QTimer::singleShot(0, this, [this, number] { openPanel(number == 5 ? 1 : 2); }); });
    // Panel mode 1 or 2 comes from page 5's or page 6's available fields, 3 or 4 from their chosen
    // conditions; the panel's Help gives record-condition help for 1 and 3, so page 5 holds record
    // conditions and page 6 group conditions.
    connect(c->chosen, &QListWidget::itemDoubleClicked, this,
            [this, number] { QTimer::singleShot(0, this, [this, number] { openPanel(number == 5 ? 3 : 4); }); });
    // Add opens the panel in the same mode as a double-click on a field, but at once rather than
    // after pending events, with the wait cursor up for as long as openPanel runs; each set is
    // matched by one restore.
    connect(c->add, &QPushButton::clicked, this, [this, number] {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      openPanel(number == 5 ? 1 : 2);
      QApplication::restoreOverrideCursor();
    });
    connect(c->remove, &QPushButton::clicked, this, [this, number] { conditionRemove(number); });
  } else {
    // On the sort page a click describes the entry, true for the chosen list; a double-click on an
    // available field adds it as a sort key, one on a chosen key toggles it.
    connect(c->fields, &QListWidget::itemClicked, this, [this] { describeSortEntry(false); });
    connect(c->chosen, &QListWidget::itemClicked, this, [this] { describeSortEntry(true); });
    connect(c->fields, &QListWidget::itemDoubleClicked, this, &RequestWindow::addSortKey);
    connect(c->chosen, &QListWidget::itemDoubleClicked, this, &RequestWindow::toggleSortKey);
    connect(c->add, &QPushButton::clicked, this, &RequestWindow::addSortKey);
    connect(c->remove, &QPushButton::clicked, this, &RequestWindow::removeSortKey);
  }
}

// Page 8 shows the statement, read-only and wrapped at the box's width. The style hint lets Qt
// fall back to another monospaced font when the named family is missing.
void RequestWindow::buildPage8(QFrame* page) {
  tb8Stmt_ = Make<QPlainTextEdit>(page, "tb8Stmt", 120, 120, 5268, 3960);
  tb8Stmt_->setReadOnly(true);
  tb8Stmt_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSizeF(8.25);
  tb8Stmt_->setFont(mono);
}

// The condition panel is a child of the window, not of a page, placed at left 255 and top 2460 so
// that it lies over the lower part of the pages; it starts hidden.
void RequestWindow::buildConditionPanel() {
  Child10_ = Make<QFrame>(this, "Child10", 255, 2460, 5205, 2160);
  Child10_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Child10_->setLineWidth(2);
  Child10_->setAutoFillBackground(true);
  Child10_->setBackgroundRole(QPalette::Button);
  Child10_->hide();

  // A title bar across the top in the highlight colours, bold in the window's own font.
  pnlCondTitle_ = Make<QLabel>(Child10_, "pnlCondTitle", 30, 30, 5145, 300);
  pnlCondTitle_->setAutoFillBackground(true);
  pnlCondTitle_->setBackgroundRole(QPalette::Highlight);
  pnlCondTitle_->setForegroundRole(QPalette::HighlightedText);
  QFont bold = font();
  bold.setBold(true);
  pnlCondTitle_->setFont(bold);
  pnlCondTitle_->setIndent(6);

  // txtFldName is a read-only line for the field; the Value caption is the value box's buddy, so
  // Alt+V moves the focus there.
  txtFldName_ = DescriptionLine(Child10_, "txtFldName", 120, 420, 2100);
  auto* valueLabel = Caption(Child10_, 907, "&Value", 2340, 450, 600);
  valueLabel->setObjectName(QStringLiteral("lblValue"));
  tbValue_ = Make<QLineEdit>(Child10_, "tbValue", 2940, 405, 2145, 330);
  valueLabel->setBuddy(tbValue_);
  // Values may not contain a double quote or either square bracket; the filter trims the value on
  // focus and routes Escape to closePanel.
  Refuse(tbValue_, QStringLiteral("\"[]"));
  tbValue_->installEventFilter(this);

  auto* operators = Make<QGroupBox>(Child10_, "fraOper", 120, 840, 3300, 840);
  operators->setProperty("tag", 905);
  operators->setTitle(QStringLiteral("O&perator"));
  // Seven operators on a grid four columns wide, 780 twips apart and 270 high: i = 5 gives column
  // 1, row 1, so left 900 and top 525; i = 6, Like, lands at left 1680, leaving row 1's fourth
  // column for Not.
  const char* words[] = {"=", ">", ">=", "<", "<=", "<>", " Like"};
  for (std::size_t i = 0; i < 7; ++i) {
    const int column = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
    optOper_[i] = Make<QRadioButton>(operators, ("optOper_" + std::to_string(i)).c_str(), 120 + column * 780,
                                     255 + row * 270, 750, 270);
    optOper_[i]->setText(QString::fromLatin1(words[i]));
  }
  // Of the operators only Like gets a tag.
  optOper_[6]->setProperty("tag", 906);
  // NOT belongs to the operator: it closes the operator rows.
  chkNot_ = Make<QCheckBox>(operators, "chkNot", 120 + 3 * 780, 525, 750, 270);
  chkNot_->setProperty("tag", 904);
  chkNot_->setText(QStringLiteral(" &Not"));

  // The value is a constant or a parameter; constant is the initial choice.
  auto* kind = Make<QGroupBox>(Child10_, "fraType", 3540, 840, 1545, 840);
  kind->setProperty("tag", 901);
  kind->setTitle(QStringLiteral("&Type :"));
  optConst_ = Make<QRadioButton>(kind, "optConst", 120, 255, 1380, 270);
  optConst_->setProperty("tag", 902);
  optParam_ = Make<QRadioButton>(kind, "optParam", 120, 525, 1380, 270);
  optParam_->setProperty("tag", 903);
  optConst_->setChecked(true);

  // And and Or sit in a plain widget of their own, since radio buttons exclude each other only
  // among siblings; this keeps them apart from the operator and type choices. Neither is checked
  // at first.
  auto* connector = Make<QWidget>(Child10_, "fraConnector", 120, 1785, 2400, 285);
  optAnd_ = Make<QRadioButton>(connector, "optAnd", 0, 0, 1080, 285);
  optAnd_->setProperty("tag", 909);
  optOr_ = Make<QRadioButton>(connector, "optOr", 1200, 0, 1080, 285);
  optOr_->setProperty("tag", 908);

  // toggled fires on both changes, so leaving Parameter gives back 32767, QLineEdit's default
  // length limit.
  connect(optParam_, &QRadioButton::toggled, this, [this](bool parameter) {
    // A parameter name holds 18 characters at most; the box cuts the text.
    tbValue_->setMaxLength(parameter ? static_cast<int>(composer::kParameterNameWidth) : 32767);
  });

  btnAdd_ = Button(Child10_, "btnAdd", 911, "&Add", 2640, 1770, 780, 300);
  btnCancel_ = Button(Child10_, "btnCancel", 912, "&Cancel", 3480, 1770, 780, 300);
  btnCondHelp_ = Button(Child10_, "btnCondHelp", 910, "&Help", 4320, 1770, 765, 300);
  // Enter is the panel's Add and Escape its Cancel, wherever its focus is.
  btnAdd_->setDefault(true);
  // These shortcuts work only while the focus is inside the panel; Key_Enter is the keypad's
  // Enter, Key_Return the main one.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), Child10_);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, &RequestWindow::panelAdd);
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), Child10_);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &RequestWindow::closePanel);
  connect(btnAdd_, &QPushButton::clicked, this, &RequestWindow::panelAdd);
  connect(btnCancel_, &QPushButton::clicked, this, &RequestWindow::closePanel);
  // Help depends on the panel's mode: 1 and 3 show record-condition help, any other mode
  // group-condition help.
  connect(btnCondHelp_, &QPushButton::clicked, this, [this] {
    showHelp(panelMode_ == 1 || panelMode_ == 3 ? help::kRecordCondition : help::kGroupCondition);
  });
}

// Runs for every object this window filters: the system, library and value edits, the library box,
// and the lists of pages 2 and 3.
bool RequestWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Boxes that take names and values show them trimmed and wholly selected.
  const auto edit = qobject_cast<QLineEdit*>(watched);
  // Trimming runs on entering and on leaving; the text is rewritten only when trimming changed it,
  // since setText also drops the selection and the undo history.
  if (edit && (edit == cb1Systems_->lineEdit() || edit == tb2Biblio_->lineEdit() || edit == tbValue_)) {
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
      const std::string trimmed = CutAndTrim(edit->text().toStdString());
      if (QString::fromStdString(trimmed) != edit->text()) edit->setText(QString::fromStdString(trimmed));
      // Selecting waits for the event loop, so it runs after the edit's own focus and mouse
      // handling, which would otherwise place the cursor over it.
      if (type == QEvent::FocusIn) QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
  } else if (type == QEvent::FocusIn) {
    // Each list of a pair, on getting the focus, clears the other's highlights.
    if (watched == lb2Find_) lb2Sel_->clearHighlights();
    if (watched == lb2Sel_) lb2Find_->clearHighlights();
    if (watched == lb3Fields_) lb3Sel_->clearHighlights();
    if (watched == lb3Sel_) lb3Fields_->clearHighlights();
  }
  // Enter in the library box or in its edit lists the library once and is consumed here.
  if ((watched == tb2Biblio_ || watched == tb2Biblio_->lineEdit()) && type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      listLibrary();
      return true;
    }
  }
  // The value box keeps Escape for itself; in the panel it is Cancel.
  if (edit == tbValue_ && type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    closePanel();
    return true;
  }
  // Anything not consumed above goes on to its target; QWidget's filter passes it through.
  return QWidget::eventFilter(watched, event);
}

}  // namespace nvquery
