/*
 * Drives the composer window for tests. SetUp builds a demo host under a temporary home and
 * records it as system HOSTA at its database port. It also points the query and help folders into
 * that home and creates the strings, messages and session; openWindow then builds the
 * RequestWindow on a given catalog. The helpers find widgets by object name and act on them with
 * real mouse and key events, so the window's own handlers run. TearDown releases everything in
 * reverse order.
 */
#include "window_fixture.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "routercore/config.h"
#include "settings/settings.h"

namespace nvquery::testing {

void WindowTest::SetUp() {
  host_ = std::make_unique<nvclient::DemoEnvironment>(home_.path() / "host");
  ASSERT_TRUE(routercore::WriteSystem(
      {"HOSTA", "127.0.0.1:" + std::to_string(host_->host().databasePort()), routercore::kSocketLinkType}, false));
  queryDir_ = home_.path() / "queries";
  helpDir_ = home_.path() / "help";
  std::filesystem::create_directories(queryDir_);
  std::filesystem::create_directories(helpDir_);
  settings::Write(settings::Key::QdxPath, queryDir_.string() + "/");
  settings::Write(settings::Key::HelpPath, helpDir_.string());
  // Message boxes go to ui_ while this scope lives; messageTexts and lastMessage read them back
  // from there.
  uiScope_ = std::make_unique<platform::ScopedUiProvider>(ui_);
  ASSERT_TRUE(strings_.load());
  messages_ = std::make_unique<composer::Messages>(strings_);
  session_ = std::make_unique<composer::ComposerSession>(*messages_, composer::Directories::FromSettings());
}

void WindowTest::TearDown() {
  if (window_) {
    // The query is marked unchanged before the window is closed.
    window_->session().model().markUnchanged();
    window_->close();
    window_.reset();
  }
  session_.reset();
  messages_.reset();
  uiScope_.reset();
  host_.reset();
  std::filesystem::current_path(home_.path());
}

void WindowTest::openWindow(HostCatalog& catalog) {
  window_ = std::make_unique<RequestWindow>(strings_, *messages_, *session_, catalog);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // The window counts as open once page 1's container is visible.
  ASSERT_TRUE(QTest::qWaitFor([this] { return find<QWidget>("child1")->isVisible(); }));
}

void WindowTest::click(const char* name) {
  auto* button = find<QAbstractButton>(name);
  // A click on a disabled button would silently do nothing, so the test fails instead.
  ASSERT_TRUE(button->isEnabled()) << name << " is disabled";
  // A check box or option reacts on its mark and caption, not on the empty
  // rest of its place: click on the mark.
  const bool mark = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
  // The mark is hit 6 pixels in from the left, at half the height.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                    mark ? QPoint(6, button->height() / 2) : button->rect().center());
}

int WindowTest::rowOf(const char* listName, const QString& firstColumn) const {
  QListWidget* l = list(listName);
  for (int row = 0; row < l->count(); ++row) {
    // Entries match on their first TAB column, trimmed; no match records a failure and gives -1.
    if (l->item(row)->text().section('\t', 0, 0).trimmed() == firstColumn) return row;
  }
  ADD_FAILURE() << "no entry " << firstColumn.toStdString() << " in " << listName;
  return -1;
}

void WindowTest::clickRow(const char* listName, int row, Qt::KeyboardModifiers modifiers) {
  QListWidget* l = list(listName);
  // A failed assertion leaves only this helper, not the test.
  ASSERT_GE(row, 0);
  // Scrolling first puts the row's rectangle inside the viewport, where the click lands.
  l->scrollToItem(l->item(row));
  QTest::mouseClick(l->viewport(), Qt::LeftButton, modifiers, l->visualItemRect(l->item(row)).center());
}

void WindowTest::doubleClickRow(const char* listName, int row) {
  QListWidget* l = list(listName);
  ASSERT_GE(row, 0);
  l->scrollToItem(l->item(row));
  const QPoint at = l->visualItemRect(l->item(row)).center();
  // A single click comes before the double click, so the row is current when the double click
  // arrives. The pending events are then processed so its handler has run.
  QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
}

void WindowTest::typeInto(const char* name, const QString& text) {
  QWidget* widget = find<QWidget>(name);
  auto* edit = qobject_cast<QLineEdit*>(widget);
  // For a combo box the edit is a child widget.
  if (edit == nullptr) edit = widget->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->selectAll();
  // Old text is cleared with a key press, so the edit's own signals fire.
  QTest::keyClick(edit, Qt::Key_Delete);
  // The test library types ASCII keys only; other characters are inserted.
  bool ascii = true;
  for (QChar c : text) ascii = ascii && c.unicode() < 128;
  if (ascii) {
    QTest::keyClicks(edit, text);
  } else {
    edit->insert(text);
  }
}

void WindowTest::chooseSystem(const QString& system) { typeInto("cb1Systems", system); }

void WindowTest::listLibrary(const QString& library) {
  typeInto("tb2Biblio", library);
  // Return in the library box starts the listing.
  QTest::keyClick(find<QWidget>("tb2Biblio")->findChild<QLineEdit*>(), Qt::Key_Return);
}

void WindowTest::addFile(const QString& library, const QString& file) {
  listLibrary(library);
  clickEntry("lb2Find", file);
  click("btn2Ajouter");
}

void WindowTest::addField(const QString& name, int occurrence) {
  QListWidget* l = list("lb3Fields");
  for (int row = 0; row < l->count(); ++row) {
    // occurrence drops only on rows whose name matches: addField("NAME", 1) skips the first NAME
    // row and clicks the second.
    if (l->item(row)->text().section('\t', 0, 0) == name && occurrence-- == 0) {
      clickRow("lb3Fields", row);
      click("btn3Ajouter");
      return;
    }
  }
  ADD_FAILURE() << "no field " << name.toStdString();
}

void WindowTest::answerFileDialog(const std::filesystem::path& path) {
  // The single-shot timer queues the answer; it runs inside the modal dialog's loop once the
  // dialog has opened.
  QTimer::singleShot(0, [path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(path.string()));
    static_cast<QDialog*>(dialog)->accept();
  });
}

void WindowTest::cancelFileDialog() {
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
  });
}

std::vector<std::string> WindowTest::messageTexts() const {
  std::vector<std::string> texts;
  for (const auto& shown : ui_.messageBoxes()) texts.push_back(shown.text);
  return texts;
}

std::string WindowTest::lastMessage() const {
  const auto shown = ui_.messageBoxes();
  // Empty when no message box was shown.
  return shown.empty() ? std::string() : shown.back().text;
}

}  // namespace nvquery::testing
