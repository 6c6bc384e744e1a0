// frmRequest's own rules: page skips, the exit checks, the preview, Load
// on pages that then have nothing to show, the condition panel's four
// modes, help, closing, and the fixed size.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>

#include "composer/query_file.h"
#include "fixtures.h"
#include "twips.h"
#include <QComboBox>

#include "window_fixture.h"

namespace nvquery::testing {
namespace {

// Writes a query the core built into the query folder.
std::filesystem::path WriteQuery(const std::filesystem::path& folder, const std::string& name,
                                 composer::QueryModel model) {
  // The statement is composed before formatting so the written file carries the statement text
  // derived from the model, and the stream is binary so its line ends reach the disk unchanged.
  model.composeStatement();
  const std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary) << composer::FormatQueryFile(model.data());
  return path;
}

// Loads composed queries through the window's own Load button, so a test can start from a finished
// model instead of entering every page by hand.
class LoadedWindowTest : public WindowTest {
 protected:
  void load(composer::QueryModel model) {
    // The dialog answer has to be queued before the click, because the click is what opens the
    // dialog; every load rewrites the same LOADED.QDX.
    answerFileDialog(WriteQuery(queryDir_, "LOADED.QDX", std::move(model)));
    click("btnIMPORT");
  }
  // Walks with Next from page 1 to the page, checking the way it takes.
  void walkTo(int page) {
    while (window_->currentPage() < page) next();
    // The loop stops at the first page at or past the target, so if Next skips the target page
    // this assertion fails instead of the walk silently landing elsewhere.
    ASSERT_EQ(window_->currentPage(), page);
  }
  bool enabled(const char* name) { return find<QWidget>(name)->isEnabled(); }
};

TEST_F(LoadedWindowTest, SkipsTheJoinPageForOneFileAndTheGroupPageWithoutAggregates) {
  openWindow(LinkedCatalog());
  // On page 1 there is nowhere to go back to, so Previous starts disabled.
  EXPECT_FALSE(enabled("btnPRECEDENT"));
  load(composer::testing::CustomerQuery());  // one file, no aggregate
  struct Step {
    bool forward;
    int expected;
  };
  // With one file page 4 is skipped and with no aggregate page 6 is skipped: forward 1→2→3→5→7,
  // back 7→5→3, then forward again through 5 and 7 to 8.
  for (const Step& step : {Step{true, 2}, Step{true, 3}, Step{true, 5}, Step{true, 7}, Step{false, 5},
                           Step{false, 3}, Step{true, 5}, Step{true, 7}, Step{true, 8}}) {
    step.forward ? next() : previous();
    EXPECT_EQ(window_->currentPage(), step.expected);
  }
  // Page 8 is the last page and already shows the statement, so both Next and the preview button
  // are off there.
  EXPECT_FALSE(enabled("btnSUIVANT"));
  EXPECT_FALSE(enabled("btnSQL"));

  // The load happens on page 8 and the window stays there, which is why one Previous lands on 7.
  load(composer::testing::OrdersQuery());  // two files, SUM(AMOUNT)
  previous();
  EXPECT_EQ(window_->currentPage(), 7);
  // With two files and SUM(AMOUNT) neither page is skipped any more, so the way back visits 6 and
  // 4: 7→6→5→4→3, then 3→4.
  for (const Step& step : {Step{false, 6}, Step{false, 5}, Step{false, 4}, Step{false, 3}, Step{true, 4}}) {
    step.forward ? next() : previous();
    EXPECT_EQ(window_->currentPage(), step.expected);
  }
}

TEST_F(WindowTest, LeavingPagesOneAndTwoEmptyWarns) {
  openWindow(LinkedCatalog());
  // The router's default system comes chosen; the person empties the box.
  EXPECT_EQ(find<QComboBox>("cb1Systems")->currentText(), "SOCKHOST");
  // An empty system keeps Next from leaving page 1 and shows message 1519.
  chooseSystem("");
  next();
  EXPECT_EQ(window_->currentPage(), 1);
  EXPECT_EQ(lastMessage(), text(1519));
  // With a system chosen, the first Next reaches page 2; the second is refused there because no
  // file is chosen yet, giving message 1515.
  chooseSystem("HOSTA");
  next();
  next();
  EXPECT_EQ(window_->currentPage(), 2);
  EXPECT_EQ(lastMessage(), text(1515));
  EXPECT_EQ(find<QLabel>("pnlSysname")->text(), "HOSTA");
}

TEST_F(LoadedWindowTest, PreviewShowsTheStatementAndGivesBackThePage) {
  openWindow(LinkedCatalog());
  load(composer::testing::OrdersQuery());
  // The enabled state of these four buttons differs from page to page, so it is recorded first and
  // compared after the preview closes.
  const char* commands[] = {"btnIMPORT", "btnPRECEDENT", "btnSUIVANT", "btnSAVE"};
  // Pages 2, 5 and 7 can all be reached with the two-file query, and each one has its own panel
  // and title.
  for (int page : {2, 5, 7}) {
    walkTo(page);
    std::vector<bool> before;
    for (const char* command : commands) before.push_back(enabled(command));
    const QString title = find<QLabel>("pnlTitle")->text();

    // The first click swaps the page's panel for child8 and its title, and turns off every
    // command, Quit included, until the preview is closed.
    click("btnSQL");
    EXPECT_TRUE(window_->previewOn());
    EXPECT_TRUE(find<QWidget>("child8")->isVisible());
    EXPECT_FALSE(find<QWidget>(("child" + std::to_string(page)).c_str())->isVisible());
    EXPECT_EQ(find<QLabel>("pnlTitle")->text().toStdString(), text(1008));
    for (const char* command : commands) EXPECT_FALSE(enabled(command)) << command;
    EXPECT_FALSE(enabled("btnQUIT"));
    // With two files the statement qualifies columns with table aliases, so it begins with T1.
    EXPECT_TRUE(find<QPlainTextEdit>("tb8Stmt")->toPlainText().startsWith("SELECT T1.CUSNUM"));

    // The second click brings back the same page, panel, title and button states.
    click("btnSQL");
    EXPECT_FALSE(window_->previewOn());
    EXPECT_EQ(window_->currentPage(), page);
    EXPECT_TRUE(find<QWidget>(("child" + std::to_string(page)).c_str())->isVisible());
    EXPECT_FALSE(find<QWidget>("child8")->isVisible());
    EXPECT_EQ(find<QLabel>("pnlTitle")->text(), title);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(enabled(commands[i]), before[i]) << commands[i];
    EXPECT_TRUE(enabled("btnQUIT"));
  }
}

TEST_F(LoadedWindowTest, LoadingAQueryThatLeavesThePageEmptyReturnsToPageOne) {
  openWindow(LinkedCatalog());
  // Pages 4 and 6 exist only for the two-file, aggregated query; loading the customer query
  // removes both.
  for (int page : {4, 6}) {
    load(composer::testing::OrdersQuery());
    walkTo(page);
    load(composer::testing::CustomerQuery());  // no joins, no group conditions
    EXPECT_EQ(window_->currentPage(), 1) << "from page " << page;
    EXPECT_TRUE(find<QWidget>("child1")->isVisible());
    // Back on page 1 the loaded query's own size option and description are shown.
    EXPECT_TRUE(find<QCheckBox>("chk1Size")->isChecked());
    EXPECT_EQ(find<QLineEdit>("tb1Descrip")->text(), "Customers starting with A");
  }
}

TEST_F(LoadedWindowTest, ConditionPanelAddsAndChangesInItsFourModes) {
  openWindow(LinkedCatalog());
  load(composer::testing::OrdersQuery());
  walkTo(5);
  // The panel's object name starts with a capital C, unlike the page panels.
  auto* panel = find<QWidget>("Child10");
  // The radio button is looked up again on each call, so every check reads the control as it is at
  // that moment.
  const auto like = [this] { return find<QRadioButton>("optOper_6"); };

  // Mode 1 on a packed field: no Like; a second condition offers And and Or.
  clickEntry("lb5Fields", "T2.Amount");
  click("btn5Ajouter");
  // While the panel is open the page and all seven commands are disabled, so nothing else can
  // change the query in the meantime.
  EXPECT_EQ(window_->panelMode(), 1);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(like()->isEnabled());
  EXPECT_TRUE(find<QWidget>("optAnd")->isVisible());
  EXPECT_FALSE(find<QWidget>("child5")->isEnabled());
  for (const char* command : {"btnHELP", "btnSQL", "btnPRECEDENT", "btnSUIVANT", "btnIMPORT", "btnSAVE", "btnQUIT"}) {
    EXPECT_FALSE(find<QWidget>(command)->isEnabled()) << command;
  }
  // An empty value is refused with message 1516, and the panel stays open so the value can still
  // be typed.
  click("btnAdd");  // empty value
  EXPECT_EQ(lastMessage(), text(1516));
  EXPECT_TRUE(panel->isVisible());
  QTest::keyClick(find<QWidget>("tbValue"), Qt::Key_Escape);  // Escape is the panel's Cancel
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(find<QWidget>("btnQUIT")->isEnabled());
  EXPECT_TRUE(find<QWidget>("child5")->isEnabled());

  // Mode 1 on a character field: Like appends the percent sign; Or chosen.
  clickEntry("lb5Fields", "T1.Name");
  click("btn5Ajouter");
  EXPECT_TRUE(like()->isEnabled());
  click("optOper_6");
  click("optOr");
  click("chkNot");
  typeInto("tbValue", "Mü");
  click("btnAdd");
  // This is a reference into the live model, so the later checks on conditions[0] see the edit
  // made in mode 3.
  const auto& conditions = window_->session().model().data().recordConditions;
  ASSERT_EQ(conditions.size(), 2u);
  // Like appended the percent sign; the value is stored in Latin-1 (ü as byte 0xFC) and compared
  // trimmed.
  EXPECT_EQ(conditions[1].value.trimmed(), "M\xFC%");
  EXPECT_EQ(conditions[1].op, composer::ConditionOperator::Like);
  EXPECT_TRUE(conditions[1].negated);
  EXPECT_EQ(conditions[1].connector, composer::kOr);
  // The list columns are connector, NOT, field, operator and value, separated by TABs; the first
  // condition leaves its first two columns empty and shows its parameter in brackets.
  EXPECT_EQ(list("lb5Sel")->item(1)->text(), "OR\tNOT\tT1.Name\tLike\tMü%");
  EXPECT_EQ(list("lb5Sel")->item(0)->text(), "\t\tT2.Orddat\t>=\t[From date]");

  // Mode 3 takes the condition's values; a parameter keeps 18 characters.
  doubleClickRow("lb5Sel", 0);
  EXPECT_EQ(window_->panelMode(), 3);
  // The first condition has no connector, so And and Or are hidden, and the controls come preset
  // from the condition's own values.
  EXPECT_FALSE(find<QWidget>("optAnd")->isVisible());  // the first condition has no connector
  EXPECT_TRUE(find<QRadioButton>("optOper_2")->isChecked());
  EXPECT_TRUE(find<QRadioButton>("optParam")->isChecked());
  EXPECT_EQ(find<QLineEdit>("tbValue")->text(), "From date");
  EXPECT_EQ(find<QPushButton>("btnAdd")->text().toStdString(), text(1706));
  click("optConst");
  // Switching from Const to Param cuts the 24 typed characters down to 18, leaving "A parameter
  // name o".
  typeInto("tbValue", "A parameter name of 25 c");
  click("optParam");
  EXPECT_EQ(find<QLineEdit>("tbValue")->text(), "A parameter name o");
  click("btnAdd");
  EXPECT_EQ(conditions[0].value.trimmed(), "A parameter name o");
  // Editing keeps the condition's field and replaces only its value.
  EXPECT_EQ(conditions[0].name.trimmed(), "ORDDAT");

  // Modes 2 and 4 on page 6.
  next();
  ASSERT_EQ(window_->currentPage(), 6);
  clickEntry("lb6Fields", "SUM(T2.Amount)");
  click("btn6Ajouter");
  EXPECT_EQ(window_->panelMode(), 2);
  // Page 6 conditions are on aggregates, so Like is unavailable here too.
  EXPECT_FALSE(like()->isEnabled());
  click("btnCancel");
  doubleClickRow("lb6Sel", 0);
  EXPECT_EQ(window_->panelMode(), 4);
  // Mode 4 is filled from the loaded group condition's value, 1000; the edit changes it to < 2000.
  EXPECT_EQ(find<QLineEdit>("tbValue")->text(), "1000");
  typeInto("tbValue", "2000");
  click("optOper_3");
  click("btnAdd");
  EXPECT_EQ(list("lb6Sel")->item(0)->text(), "\t\tSUM(T2.Amount)\t<\t2000");

  // Without a current field the panel stays closed.
  list("lb6Fields")->setCurrentItem(nullptr);
  click("btn6Ajouter");
  EXPECT_EQ(lastMessage(), text(1505));
  EXPECT_FALSE(panel->isVisible());
}

TEST_F(WindowTest, HelpOpensThePageContext) {
  openWindow(LinkedCatalog());
  click("btnHELP");
  // Both the Help button and F1 in the description box open NVQUERY.HLP at page 1's context 6, and
  // the focus check expects btnHELP to hold the focus afterwards.
  find<QWidget>("tb1Descrip")->setFocus();
  QTest::keyClick(find<QWidget>("tb1Descrip"), Qt::Key_F1);
  const auto helps = ui_.helps();
  ASSERT_EQ(helps.size(), 2u);
  for (const auto& shown : helps) {
    EXPECT_EQ(shown.file, "NVQUERY.HLP");
    EXPECT_EQ(shown.context, 6u);
  }
  EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("btnHELP"));
}

TEST_F(WindowTest, ClosingAsksOnlyForAChangedQuery) {
  openWindow(LinkedCatalog());
  click("chk1Prefix");
  // The answer is queued before Quit, which asks with the Yes/No message 1711; after No the window
  // stays open.
  ui_.answerNext(platform::IDNO);
  click("btnQUIT");
  EXPECT_TRUE(window_->isVisible());
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(ui_.messageBoxes()[0].text, text(1711));
  EXPECT_EQ(ui_.messageBoxes()[0].buttons(), platform::MB_YESNO);

  cancelFileDialog();
  // The cancelled Load does not count as a change, so the second Quit closes the window without
  // showing another box.
  click("btnIMPORT");  // a cancelled Load leaves the query unchanged
  click("btnQUIT");
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(ui_.messageBoxes().size(), 1u);
}

TEST_F(WindowTest, KeepsItsSizeInTwips) {
  openWindow(LinkedCatalog());
  const QSize fixed = window_->size();
  // The size is given in twips and converted per axis; doubling it by a resize has no effect, and
  // the Next button's position is checked in twips as well.
  EXPECT_EQ(fixed, QSize(TwipsToPixelsX(7212), TwipsToPixelsY(5094)));
  window_->resize(fixed * 2);
  EXPECT_EQ(window_->size(), fixed);
  EXPECT_EQ(find<QWidget>("btnSUIVANT")->geometry(), TwipsRect(5964, 2784, 1080, 300));
}

}  // namespace
}  // namespace nvquery::testing
