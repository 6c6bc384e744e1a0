// The composer under a real X server, used as a person uses it: clicks at
// the places of list entries and buttons, typed keys, Alt shortcuts and
// Tab, with the host stand-in answering over loopback.
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "admin/member_load.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "testsupport/xvfb_test_main.h"
#include "window_fixture.h"

namespace nvquery::testing {
namespace {

// The linked library, counting the file listings the window starts.
class CountingCatalog final : public HostCatalog {
 public:
  int32_t systemList(void* window, uint32_t& count, char* names) override {
    return LinkedCatalog().systemList(window, count, names);
  }
  int32_t queryTables(void* window, const char* systemClause, const char* objectText) override {
    ++listings;
    return LinkedCatalog().queryTables(window, systemClause, objectText);
  }
  int32_t fetchTable(void* window, char* entry) override { return LinkedCatalog().fetchTable(window, entry); }
  int32_t queryColumns(void* window, const char* systemClause, const char* fileText) override {
    return LinkedCatalog().queryColumns(window, systemClause, fileText);
  }
  int32_t fetchColumn(void* window, char* record) override { return LinkedCatalog().fetchColumn(window, record); }
  void reset() override { LinkedCatalog().reset(); }
  std::string defaultSystem() override { return LinkedCatalog().defaultSystem(); }

  int listings = 0;
};

class HandsTest : public WindowTest {
 protected:
  void open() {
    openWindow(catalog_);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  // A key as the person presses it, wherever the focus is.
  static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
  }
  QLineEdit* libraryBox() const { return find<QComboBox>("tb2Biblio")->lineEdit(); }
  QStringList entries(const char* name) const {
    QStringList texts;
    for (int row = 0; row < list(name)->count(); ++row) texts << list(name)->item(row)->text();
    return texts;
  }
  void picture(const char* name) const {
    if (const char* folder = std::getenv("NORVANE_PICTURE_DIR")) {
      window_->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }
  }

  CountingCatalog catalog_;
};

TEST_F(HandsTest, FilesAreChosenByClicksAndKeysAndTheirFieldsAreListed) {
  open();
  // The router's default system is chosen already; Alt+N is Next.
  EXPECT_EQ(find<QComboBox>("cb1Systems")->currentText(), "SOCKHOST");
  // A button's shortcut clicks it as the mouse would, a moment later.
  press(Qt::Key_N, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->currentPage() == 2; }));
  EXPECT_TRUE(libraryBox()->hasFocus());

  // One Enter, one listing; the letters come out upper case.
  for (const char c : std::string("qgpl")) press(Qt::Key_A + (c - 'a'));
  press(Qt::Key_Return);
  EXPECT_EQ(libraryBox()->text(), "QGPL");
  EXPECT_EQ(catalog_.listings, 1);
  ASSERT_GE(list("lb2Find")->count(), 2);

  // Clicks into the list leave the box without listing again, keep the
  // highlighted entry and show its description; Alt+A adds it.
  clickEntry("lb2Find", "ORDERS");
  EXPECT_EQ(catalog_.listings, 1);
  ASSERT_NE(list("lb2Find")->currentItem(), nullptr);
  EXPECT_EQ(list("lb2Find")->currentItem()->text().section('\t', 0, 0), "ORDERS");
  EXPECT_FALSE(find<QLabel>("txt2Descrip")->text().isEmpty());
  press(Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return list("lb2Sel")->count() == 1; }));
  // A double-click adds as well.
  doubleClickRow("lb2Find", rowOf("lb2Find", "CUSTOMER"));
  QStringList chosen;
  for (const QString& entry : entries("lb2Sel")) chosen << entry.section('\t', 0, 0);
  EXPECT_EQ(chosen, (QStringList{"QGPL/ORDERS", "QGPL/CUSTOMER"}));
  EXPECT_EQ(catalog_.listings, 1);
  EXPECT_TRUE(messageTexts().empty()) << lastMessage();

  // Back into the box by a click, then Tab leaves it for the next control.
  QTest::mouseClick(libraryBox(), Qt::LeftButton, Qt::NoModifier, libraryBox()->rect().center());
  ASSERT_TRUE(libraryBox()->hasFocus());
  press(Qt::Key_Tab);
  EXPECT_FALSE(libraryBox()->hasFocus());
  EXPECT_EQ(catalog_.listings, 1);
  picture("hands-page2");

  // Next by a click: both files keep their real fields.
  next();
  ASSERT_EQ(window_->currentPage(), 3);
  EXPECT_TRUE(messageTexts().empty()) << lastMessage();
  EXPECT_EQ(catalog_.listings, 1);
  const QStringList fields = entries("lb3Fields");
  ASSERT_FALSE(fields.isEmpty());
  EXPECT_TRUE(fields.front().startsWith("QGPL/ORDERS")) << fields.front().toStdString();
  EXPECT_GT(fields.filter(QRegularExpression("^QGPL/CUSTOMER ")).size(), 0);
  for (const QString& entry : fields) EXPECT_FALSE(entry.startsWith("Qgpl/")) << entry.toStdString();
  doubleClickRow("lb3Fields", 1);
  EXPECT_EQ(list("lb3Sel")->count(), 1);
  picture("hands-page3");
}

TEST_F(HandsTest, PickingARecentLibraryListsItOnceAndLeavingTheBoxDoesNot) {
  settings::Write(settings::Key::userlib, "QGPL,NORVDEMO");
  open();
  // A button's shortcut clicks it as the mouse would, a moment later.
  press(Qt::Key_N, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->currentPage() == 2; }));
  auto* box = find<QComboBox>("tb2Biblio");
  // Open the box's list and pick NORVDEMO with the keys.
  box->showPopup();
  QWidget* popup = box->view();
  ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }));
  const int row = box->findText("NORVDEMO");
  ASSERT_GE(row, 0);
  QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    box->view()->visualRect(box->model()->index(row, 0)).center());
  ASSERT_TRUE(QTest::qWaitFor([this] { return catalog_.listings == 1; }));
  ASSERT_GT(list("lb2Find")->count(), 0);
  // The box now names a listed library; leaving it (a click on Remove,
  // which warns of no chosen file) starts no listing.
  QTest::mouseClick(libraryBox(), Qt::LeftButton, Qt::NoModifier, libraryBox()->rect().center());
  click("btn2Retirer");
  QApplication::processEvents();
  EXPECT_EQ(catalog_.listings, 1);
  EXPECT_EQ(messageTexts().size(), 1u);
}

// A person's own data, loaded as `hostemu load` loads it, composed into a
// grouped query with a parameter by clicks and keys alone.
TEST_F(HandsTest, ComposesAGroupedQueryWithAParameterOnLoadedData) {
  {
    auto db = hostemu::storage::Database::open(host_->host().dataDir());
    std::istringstream csv(
        "REGION,AMOUNT,SOLDON\nZ\xC3\xBCrich,12.50,2026-01-03\nNord,-3.25,2026-01-04\nZ\xC3\xBCrich,7.00,2026-02-01\n");
    hostemu::admin::LoadCsvIntoMember(*db, hostemu::admin::ParseMemberName("SALES/ORDERS"),
                                      hostemu::admin::ParseFieldList("REGION CHAR(12), AMOUNT PACKED(9,2), SOLDON DATE"),
                                      csv);
  }
  open();
  // Page 1: the description typed, the default system kept.
  QTest::mouseClick(find<QLineEdit>("tb1Descrip"), Qt::LeftButton);
  QTest::keyClicks(QApplication::focusWidget(), "Sales by region");
  press(Qt::Key_N, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->currentPage() == 2; }));

  // Page 2: the library by keys, the file by a double-click.
  for (const char c : std::string("sales")) press(Qt::Key_A + (c - 'a'));
  press(Qt::Key_Return);
  doubleClickRow("lb2Find", rowOf("lb2Find", "ORDERS"));
  ASSERT_EQ(list("lb2Sel")->count(), 1);
  next();
  ASSERT_EQ(window_->currentPage(), 3);
  EXPECT_TRUE(messageTexts().empty()) << lastMessage();

  // Page 3: two fields by double-clicks, SUM on the amount.
  doubleClickRow("lb3Fields", rowOf("lb3Fields", "Region"));
  doubleClickRow("lb3Fields", rowOf("lb3Fields", "Amount"));
  ASSERT_EQ(list("lb3Sel")->count(), 2);
  clickRow("lb3Sel", 1);
  click("btn3Fonction");
  doubleClickRow("lb3Oper", 4);  // SUM
  next();
  ASSERT_EQ(window_->currentPage(), 5);  // one file: no joins

  // Page 5: a condition on the sale date with a parameter, ended by Enter.
  doubleClickRow("lb5Fields", rowOf("lb5Fields", "Soldon"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->panelOpen(); }));
  click("optOper_2");  // >=
  click("optParam");
  QTest::mouseClick(find<QLineEdit>("tbValue"), Qt::LeftButton);
  QTest::keyClicks(QApplication::focusWidget(), "FromDay");
  press(Qt::Key_Return);
  ASSERT_FALSE(window_->panelOpen());
  ASSERT_EQ(list("lb5Sel")->count(), 1);

  next();
  ASSERT_EQ(window_->currentPage(), 6);  // an aggregate: group conditions
  next();
  next();
  ASSERT_EQ(window_->currentPage(), 8);
  const std::string statement = find<QPlainTextEdit>("tb8Stmt")->toPlainText().toStdString();
  for (const char* part : {"SUM(AMOUNT)", "FROM SALES/ORDERS", ">= '[FromDay]'", "GROUP BY  REGION"}) {
    EXPECT_NE(statement.find(part), std::string::npos) << part << " in " << statement;
  }
  picture("hands-page8");
  answerFileDialog(queryDir_ / "bysales.qdx");
  click("btnSAVE");
  EXPECT_TRUE(std::filesystem::exists(queryDir_ / "BYSALES.QDX"));
}

}  // namespace
}  // namespace nvquery::testing

int main(int argc, char** argv) { return testsupport::RunTestsUnderXvfb(argc, argv); }
