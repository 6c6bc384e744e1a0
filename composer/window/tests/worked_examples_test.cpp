// The two worked examples of the query file format, composed in the window
// from page 1 to Save against the sample host, saved byte for byte as the
// composer core writes the same model.
#include <QComboBox>
#include <QPlainTextEdit>

#include "composer/query_file.h"
#include "fixtures.h"
#include "window_fixture.h"
#include "testsupport/temp_home.h"

namespace nvquery::testing {
namespace {

using composer::testing::Cond;
using composer::testing::Constant;
using composer::testing::Field;
using composer::testing::Parameter;

// The sample host's fields of QGPL/CUSTOMER and QGPL/ORDERS, as listed.
void AppendCustomerFields(composer::QueryModel& m, int16_t file) {
  // The order of the appended fields sets their catalog indexes: the customer fields take 0–6, so
  // with file 1 appended after them ORDDAT is 7+2=9 and AMOUNT is 7+4=11.
  m.appendCatalogField(Field(file, "CUSNUM", "ZONE", "Customer number"));
  m.appendCatalogField(Field(file, "NAME", "CHAR", "Customer name"));
  m.appendCatalogField(Field(file, "CITY", "CHAR", "City"));
  m.appendCatalogField(Field(file, "COUNTRY", "CHAR", "Country code"));
  m.appendCatalogField(Field(file, "CREDIT", "PACK", "Credit limit"));
  m.appendCatalogField(Field(file, "PHONE", "CHAR", "Telephone number"));
  m.appendCatalogField(Field(file, "SINCE", "DATE", "Customer since"));
}

void AppendOrderFields(composer::QueryModel& m, int16_t file) {
  m.appendCatalogField(Field(file, "ORDNUM", "BIN", "Order number"));
  m.appendCatalogField(Field(file, "CUSNUM", "ZONE", "Customer number"));
  m.appendCatalogField(Field(file, "ORDDAT", "DATE", "Order date"));
  m.appendCatalogField(Field(file, "ORDTIM", "TIME", "Order time"));
  m.appendCatalogField(Field(file, "AMOUNT", "PACK", "Order amount"));
  m.appendCatalogField(Field(file, "QTY", "BIN", "Quantity"));
  m.appendCatalogField(Field(file, "STATUS", "CHAR", "Status O/S/C"));
  m.appendCatalogField(Field(file, "SHIPPED", "TSTM", "Shipped at"));
  m.appendCatalogField(Field(file, "DISCNT", "ZONE", "Discount percent"));
}

// This builds the file the same way WriteQuery does, and the model is taken non-const because
// composing the statement changes it.
std::string CoreFileOf(composer::QueryModel& m) {
  m.composeStatement();
  return composer::FormatQueryFile(m.data());
}

std::string Statement(const RequestWindow& window) {
  return window.findChild<QPlainTextEdit*>("tb8Stmt")->toPlainText().toStdString();
}

TEST_F(WindowTest, ComposesTheOneFileExample) {
  openWindow(LinkedCatalog());
  // The lower-case "hosta" is stored as HOSTA, matching setSystemName below.
  chooseSystem("hosta");  // typed letters become upper case
  click("chk1Header");
  click("chk1Size");
  typeInto("tb1Descrip", "Customers starting with A");
  next();
  ASSERT_EQ(window_->currentPage(), 2);
  addFile("QGPL", "CUSTOMER");
  next();
  ASSERT_EQ(window_->currentPage(), 3);
  addField("Cusnum");
  addField("Name");
  next();
  // One file means no joins, so Next goes from page 3 straight to page 5.
  ASSERT_EQ(window_->currentPage(), 5);  // one file: no joins page
  clickEntry("lb5Fields", "Name");
  click("btn5Ajouter");
  click("optOper_6");
  typeInto("tbValue", "A");
  // Enter takes the panel's Add, so no Add click is needed here.
  QTest::keyClick(find<QWidget>("tbValue"), Qt::Key_Return);  // Enter is the panel's Add
  next();
  ASSERT_EQ(window_->currentPage(), 7);  // no aggregate: no group conditions page
  clickEntry("lb7Fields", "Name");
  click("btn7Ajouter");
  next();
  ASSERT_EQ(window_->currentPage(), 8);
  // The double space after ORDER BY is part of the statement text as the window composes it.
  EXPECT_EQ(Statement(*window_), "SELECT CUSNUM, NAME FROM QGPL/CUSTOMER WHERE NAME LIKE 'A%' ORDER BY  NAME ASC");

  // The lower-case file name is saved as CUSTA.QDX, the title takes the name without its
  // extension, and the changed flag is cleared.
  answerFileDialog(queryDir_ / "custa.qdx");
  click("btnSAVE");
  EXPECT_EQ(window_->windowTitle(), "Norvane - CUSTA");
  EXPECT_FALSE(window_->session().model().changed());

  composer::QueryModel expected;
  expected.setDescription("Customers starting with A");
  expected.setSystemName("HOSTA");
  expected.setOptions({.columnHeaders = true, .noPrefix = false, .autoCellWidth = true, .noStrictJoin = false});
  expected.takeOverFiles({{"QGPL/CUSTOMER", "Customer master"}});
  AppendCustomerFields(expected, 0);
  // Selected fields are given by catalog index: 0 and 1 are CUSNUM and NAME.
  expected.addSelectedField(0);
  expected.addSelectedField(1);
  // The condition is on catalog field 1, NAME, and its value already carries the % that Like
  // appended in the window.
  expected.addRecordCondition(1, Constant(Cond::Like, "A%"));
  // Sort keys and functions use the 1-based position among the selected fields: NAME is the second
  // here, and SUM(AMOUNT) is the third below.
  expected.addSortKey(2);
  EXPECT_EQ(testsupport::ReadFile(queryDir_ / "CUSTA.QDX"), CoreFileOf(expected));
}

TEST_F(WindowTest, ComposesTheJoinExample) {
  openWindow(LinkedCatalog());
  chooseSystem("HOSTA");
  click("chk1Header");
  typeInto("tb1Descrip", "Order totals");
  next();
  listLibrary("QGPL");
  clickEntry("lb2Find", "CUSTOMER");
  // The Ctrl-click extends the selection, so a single Add moves both files.
  clickRow("lb2Find", rowOf("lb2Find", "ORDERS"), Qt::ControlModifier);
  click("btn2Ajouter");
  ASSERT_EQ(list("lb2Sel")->count(), 2);
  next();
  addField("Cusnum");
  addField("Name");
  addField("Amount");
  clickRow("lb3Sel", 2);
  click("btn3Fonction");
  doubleClickRow("lb3Oper", 4);  // SUM
  // AMOUNT belongs to the second file, so it is shown with alias T2.
  EXPECT_EQ(list("lb3Sel")->item(2)->text().section('\t', 0, 0), "SUM(T2.Amount)");

  next();
  ASSERT_EQ(window_->currentPage(), 4);
  auto* left = find<QComboBox>("cb4FileL");
  left->setCurrentIndex(left->findText("CUSTOMER"));
  // setCurrentIndex does not emit activated, so it is emitted by hand to run the window's handler
  // as a user's pick would.
  emit left->activated(left->currentIndex());
  auto* right = find<QComboBox>("cb4FileR");
  EXPECT_EQ(right->findText("CUSTOMER"), -1);  // the left file is not offered on the right
  right->setCurrentIndex(right->findText("ORDERS"));
  emit right->activated(right->currentIndex());
  clickEntry("lb4FieldL", "CUSNUM");
  clickEntry("lb4FieldR", "CUSNUM");
  click("btn4Ajouter");
  EXPECT_EQ(list("lb4Join")->item(0)->text(), "Customer.Cusnum\t=\tOrders.Cusnum");

  next();
  ASSERT_EQ(window_->currentPage(), 5);
  clickEntry("lb5Fields", "T2.Orddat");
  click("btn5Ajouter");
  click("optOper_2");
  click("optParam");
  typeInto("tbValue", "From date");
  click("btnAdd");

  next();
  ASSERT_EQ(window_->currentPage(), 6);
  clickEntry("lb6Fields", "SUM(T2.Amount)");
  click("btn6Ajouter");
  EXPECT_FALSE(find<QWidget>("optOper_6")->isEnabled());  // no Like on a group condition
  click("optOper_1");
  click("optConst");
  typeInto("tbValue", "1000");
  click("btnAdd");

  next();
  clickEntry("lb7Fields", "SUM(T2.Amount)");
  click("btn7Ajouter");
  // A double-click on a sort key switches its direction from ASC to DESC.
  doubleClickRow("lb7Sel", 0);
  EXPECT_EQ(list("lb7Sel")->item(0)->text(), "SUM(T2.Amount)\tDESC");
  next();
  EXPECT_EQ(Statement(*window_),
            "SELECT T1.CUSNUM, T1.NAME, SUM(T2.AMOUNT) FROM QGPL/CUSTOMER, QGPL/ORDERS *INNER WHERE "
            "T1.CUSNUM = T2.CUSNUM  AND (T2.ORDDAT >= '[From date]') GROUP BY  T1.CUSNUM, T1.NAME HAVING "
            "SUM(T2.AMOUNT) > 1000 ORDER BY  SUM(T2.AMOUNT) DESC");

  answerFileDialog(queryDir_ / "ORDERS.QDX");
  click("btnSAVE");

  composer::QueryModel expected;
  expected.setDescription("Order totals");
  expected.setSystemName("HOSTA");
  expected.setOptions({.columnHeaders = true});
  expected.takeOverFiles({{"QGPL/CUSTOMER", "Customer master"}, {"QGPL/ORDERS", "Customer orders"}});
  AppendCustomerFields(expected, 0);
  AppendOrderFields(expected, 1);
  expected.addSelectedField(0);
  expected.addSelectedField(1);
  // Catalog index 11 is ORDERS' AMOUNT (7 customer fields + 4).
  expected.addSelectedField(11);
  expected.setFunction({3}, composer::kSum);
  expected.addJoin({"CUSNUM", 0, "CUSNUM", 1, composer::JoinOperator::Equal});
  expected.addRecordCondition(9, Parameter(Cond::GreaterOrEqual, "From date"));
  expected.addGroupCondition(3, Constant(Cond::Greater, "1000"));
  expected.addSortKey(3);
  // Sort key 1, the only one here, is turned to descending, matching the double-click above.
  expected.toggleSortDirection(1);
  const std::string saved = testsupport::ReadFile(queryDir_ / "ORDERS.QDX");
  EXPECT_EQ(saved, CoreFileOf(expected));
  // The first two CRLF-ended lines are checked exactly: the search for the second line end starts
  // past the first one, and the quoted description comes first.
  EXPECT_EQ(saved.substr(0, saved.find("\r\n", saved.find("\r\n") + 2)), "\"Order totals\"\r\n72,232,3,120");
}

}  // namespace
}  // namespace nvquery::testing
