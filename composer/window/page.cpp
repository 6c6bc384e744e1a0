/*
 * Implements what the composer's pages share. PageContext turns string-table ids and the model's
 * ANSI text into widget text, and it switches the wait cursor and the status bar's busy mark. Page
 * sets up the hidden, raised frame that each page is. The free makers build captions, buttons,
 * description lines and tab-stop lists, placed in twips. The line-edit helpers add behaviour to a
 * box: upper case as the user types, a validator that refuses given characters, and trimming on
 * focus changes for each event the caller passes in.
 */
#include "page.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "catalog_rules.h"
#include "platform/codepage.h"
#include "tab_stop_list.h"

namespace nvquery {

namespace {

constexpr uint32_t kEmptyDescription = 1707;

}  // namespace

// The loaded ANSI text goes through Shown, so captions from the string table get the same
// code-page conversion as the model's text.
QString PageContext::text(uint32_t id) const { return Shown(strings.loadString(id)); }

void PageContext::setDescription(QLabel* line, const std::string& ansiText) const {
  const std::string shown = CutAndTrim(ansiText);
  // CutAndTrim runs first, so a text of only blanks counts as empty and shows the string table's
  // placeholder between angle brackets.
  line->setText(shown.empty() ? "< " + text(kEmptyDescription) + " >" : Shown(shown));
}

void PageContext::setBusy(bool busy) const {
  if (busy) {
    // Qt stacks override cursors, so every setBusy(true) needs a matching setBusy(false), or the
    // wait cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // busyIndicator is used without a null check, so calls must come after the window has built
    // its status bar and set the pointer.
    busyIndicator->setText(QStringLiteral("X"));
  } else {
    QApplication::restoreOverrideCursor();
    busyIndicator->setText(QStringLiteral(" "));
  }
  // repaint() paints at once instead of scheduling an update, so the mark appears even if the
  // event loop does not run before the work that follows.
  busyIndicator->repaint();
}

Page::Page(PageContext& context, int number, QWidget* window) : QFrame(window), context_(context) {
  // The number only forms the name, so number 3 gives child3. Every page takes the same rectangle,
  // and the window decides which one is visible.
  setObjectName(QStringLiteral("child%1").arg(number));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  PlaceInTwips(this, 105, 520, 5508, 4212);
  hide();
}

std::string SystemClause(const composer::QueryData& query) {
  // TrimBlanks removes the padding, so a system name "SYS1  " gives SYSTEM(SYS1).
  return "SYSTEM(" + std::string(composer::TrimBlanks(query.systemName)) + ")";
}

QString Shown(const std::string& ansi) { return QString::fromStdString(platform::AnsiToUtf8(ansi)); }

std::string AnsiText(const QString& text) { return platform::Utf8ToAnsi(text.toStdString()); }

QLabel* Caption(QWidget* parent, uint32_t tag, const char* designed, int left, int top, int width) {
  auto* label = new QLabel(QString::fromUtf8(designed), parent);
  // The tag is the string-table id that the window's applyCaptions uses to replace the designed
  // text.
  label->setProperty("tag", tag);
  PlaceInTwips(label, left, top, width, 240);
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, uint32_t tag, const char* designed, int left, int top,
                    int width, int height) {
  auto* button = Make<QPushButton>(parent, name, left, top, width, height);
  button->setText(QString::fromUtf8(designed));
  // A zero tag sets no property, so the button keeps its designed text when captions are applied.
  if (tag != 0) button->setProperty("tag", tag);
  return button;
}

QLabel* DescriptionLine(QWidget* parent, const char* name, int left, int top, int width) {
  auto* line = Make<QLabel>(parent, name, left, top, width, 285);
  line->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Plain text keeps markup-like characters in descriptions from being rendered as rich text.
  line->setTextFormat(Qt::PlainText);
  return line;
}

TabStopList* List(QWidget* parent, const char* name, int left, int top, int width, int height, bool multi,
                  std::vector<int> stops) {
  auto* list = new TabStopList(name, parent);
  PlaceInTwips(list, left, top, width, height);
  list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  list->setTabStops(std::move(stops));
  return list;
}

void UpperCaseAsTyped(QLineEdit* edit) {
  // textEdited fires only on user edits and not on setText, so the setText below does not run this
  // handler again.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& typed) {
    const QString upper = typed.toUpper();
    // Returning early skips a needless setText and cursor move when the typed text is already
    // upper case, as with digits.
    if (upper == typed) return;
    // setText moves the cursor to the end, so the saved position is restored to keep typing in the
    // middle of the box in place.
    const int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(cursor);
  });
}

void Refuse(QLineEdit* edit, const QString& characters) {
  // The pattern is the escaped characters in a negated class, repeated. For example, "()" gives
  // [^\(\)]*. An edit that adds one of them makes the text invalid, so the box refuses it. The box
  // owns the validator.
  edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression("[^" + QRegularExpression::escape(characters) + "]*"), edit));
}

void TrimOnFocusChange(QLineEdit* edit, const QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::FocusIn && type != QEvent::FocusOut) return;
  const std::string trimmed = CutAndTrim(edit->text().toStdString());
  // Comparing first avoids a setText, which would move the cursor and clear the undo history, when
  // the text is already trimmed.
  if (QString::fromStdString(trimmed) != edit->text()) edit->setText(QString::fromStdString(trimmed));
  // A zero-delay timer runs selectAll after the focus event has been handled, so the mouse press
  // that brought the focus does not replace the selection with a cursor position.
  if (type == QEvent::FocusIn) QTimer::singleShot(0, edit, &QLineEdit::selectAll);
}

}  // namespace nvquery
