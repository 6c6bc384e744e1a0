// nvsheet with the real add-in under a real X server, used as a person uses
// it: a range selected by mouse, the Norvane menu and the cells' menu opened
// by clicks, the send dialog filled in by keys, the host stand-in answering
// over loopback; a query run into the sheet and Norvane > Refresh clicked
// after the host's rows changed. The menus, the dialog and the help are saved as pictures in
// build/screenshots/ (nvsheet-*.png) to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

#include "platform/dialog_renderer.h"
#include "platform/qt_ui.h"
#include "settings/settings.h"
#include "sheet/sheet_window.h"
#include "storage/database.h"
#include "support/query_files.h"
#include "testsupport/host_suite.h"
#include "testsupport/xvfb_test_main.h"

namespace {

namespace fs = std::filesystem;

void Picture(QWidget* widget, const char* name) {
  const fs::path folder = testsupport::BinDir().parent_path() / "screenshots";
  fs::create_directories(folder);
  EXPECT_TRUE(widget->grab().save(QString::fromStdString((folder / name).string()))) << name;
}

// A click as the window system delivers it, at a point of a widget.
void Click(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* top = widget->window();
  QTest::mouseClick(top->windowHandle(), button, modifiers, widget->mapTo(top, at));
}

void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

QAction* Named(QWidget* widget, const QString& name) {
  for (QAction* action : widget->actions()) {
    if (action->objectName() == name || action->text().remove('&') == name) return action;
  }
  return nullptr;
}

// While a command runs in its own event loop, the person answers whatever
// comes up: each poll hands the popup or modal window in front to `act`.
// `act` runs from a timer of its own, as what it does may open the next
// window in a nested loop, and the poll must go on meanwhile.
class Hands {
 public:
  explicit Hands(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* front = QApplication::activePopupWidget();
      if (!front) front = QApplication::activeModalWidget();
      if (front && front->isVisible() && front != last_) {
        last_ = front;
        QTimer::singleShot(0, front, [this, front] { act_(front); });
      }
    });
    timer_.start();
  }

 private:
  std::function<void(QWidget*)> act_;
  QWidget* last_ = nullptr;
  QTimer timer_;
};

class SheetHands : public testsupport::HostSuite<> {
 protected:
  void SetUp() override {
    settings::Write(settings::Key::HelpPath, (testsupport::BinDir().parent_path() / "help").string());
    window_ = std::make_unique<sheet::SheetWindow>(host_);
    ASSERT_TRUE(window_->openAddIn(testsupport::LibDir() / "libnorvxl97.so", false));
    const fs::path input = home_->path() / "new customers.csv";
    std::ofstream(input, std::ios::binary) << "CUSNUM,NAME,CITY,COUNTRY\r\n"
                                              "5001,Ana L\xC3\xB3pez,M\xC3\xA1laga,ES\r\n"
                                              "5002,J\xC3\xBCrg M\xC3\xBCller,Z\xC3\xBCrich,CH\r\n";
    ASSERT_TRUE(window_->openWorkbook(input));
    window_->resize(820, 420);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    window_->close();
    window_.reset();
  }

  QPoint cell(int row, int column) const {
    QTableView* grid = window_->grid();
    return grid->visualRect(grid->model()->index(row, column)).center();
  }
  // A1:D3 as a person selects it: a click on the first cell, Shift and a
  // click on the last.
  void selectRangeByMouse() {
    QWidget* viewport = window_->grid()->viewport();
    Click(viewport, cell(0, 0));
    Click(viewport, cell(2, 3), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(window_->grid()->selectionModel()->selectedIndexes().size(), 12);
  }
  // Opens the Norvane menu by a click on its title.
  QMenu* openNorvaneMenu() {
    QMenuBar* bar = window_->menuBar();
    QAction* title = Named(bar, "Norvane");
    if (!title) return nullptr;
    Click(bar, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    return QTest::qWaitFor([menu] { return menu->isVisible(); }) ? menu : nullptr;
  }
  // The send dialog, filled in by keys from its first box: the system and
  // names typed in lower case (the boxes take them in upper case), Space on
  // "Create the member", Enter for OK.
  void fillSendDialog(QWidget* dialog, const char* member, const char* picture) {
    // Keys go where the focus is once the window system has made the
    // dialog active; a dialog that never gets it is cancelled, so that the
    // command ends.
    const bool focused = QTest::qWaitFor([dialog] {
      QWidget* focus = QApplication::focusWidget();
      return dialog->isActiveWindow() && focus && focus->window() == dialog;
    });
    if (!focused) {
      ADD_FAILURE() << "the send dialog did not get the focus";
      dialog->close();
      return;
    }
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "control1009");
    for (const char* text : {"sockhost", "qgpl", "customer"}) {
      Type(text);
      Press(Qt::Key_Tab);
    }
    Type(member);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Space);
    Press(Qt::Key_Tab);
    Type("Sent from the sheet");
    Picture(dialog, picture);
    Press(Qt::Key_Return);
  }
  // What else came up (a message box) is noted and answered with Enter.
  void answerMessage(QWidget* front) {
    if (auto* box = qobject_cast<QMessageBox*>(front)) {
      messages_.push_back(box->text().toStdString());
      QTest::keyClick(box, Qt::Key_Return);
    }
  }
  std::vector<std::string> memberNames(const std::string& member) {
    auto db = hostemu::storage::Database::open(environment_->host().dataDir());
    auto cursor = db->readMember({"QGPL", "CUSTOMER", member});
    std::vector<std::string> names;
    hostemu::storage::Row row;
    while (cursor.next(row)) names.push_back(row[1].text);
    return names;
  }
  const std::vector<std::string> sent_ = {"Ana L\xC3\xB3pez", "J\xC3\xBCrg M\xC3\xBCller"};

  sheet::SheetHost host_;
  std::unique_ptr<sheet::SheetWindow> window_;
  std::vector<std::string> messages_;
};

TEST_F(SheetHands, SendsTheSelectedRangeFromTheNorvaneMenu) {
  selectRangeByMouse();
  QMenu* menu = openNorvaneMenu();
  ASSERT_NE(menu, nullptr);
  Picture(menu, "nvsheet-norvane-menu.png");
  QAction* send = Named(menu, "sendRange");
  ASSERT_NE(send, nullptr);
  EXPECT_TRUE(send->isEnabled());
  // Beside running a query, where a person looks for it.
  const QList<QAction*> entries = menu->actions();
  ASSERT_GT(entries.indexOf(send), 0);
  EXPECT_EQ(entries[entries.indexOf(send) - 1]->text().remove('&'), "Run Query...");
  Hands hands([this](QWidget* front) {
    if (front->objectName() == "ExportDlg") fillSendDialog(front, "winmenu", "nvsheet-send-dialog.png");
    else answerMessage(front);
  });
  Click(menu, menu->actionGeometry(send).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !memberNames("WINMENU").empty(); }, 10000))
      << ::testing::PrintToString(messages_);
  EXPECT_EQ(memberNames("WINMENU"), sent_);
}

TEST_F(SheetHands, SendsTheSelectedRangeFromTheCellsMenu) {
  selectRangeByMouse();
  bool menuShown = false;
  Hands hands([&](QWidget* front) {
    if (front->objectName() == "cellMenu") {
      menuShown = true;
      auto* menu = static_cast<QMenu*>(front);
      Picture(menu, "nvsheet-cell-menu.png");
      QAction* send = Named(menu, "sendRange");
      ASSERT_NE(send, nullptr);
      Click(menu, menu->actionGeometry(send).center());
    } else if (front->objectName() == "ExportDlg") {
      fillSendDialog(front, "wincell", "nvsheet-send-dialog-cells.png");
    } else {
      answerMessage(front);
    }
  });
  // A right click inside the selection keeps it and opens the cells' menu.
  Click(window_->grid()->viewport(), cell(1, 2), Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !memberNames("WINCELL").empty(); }, 10000))
      << "menu shown: " << menuShown << ::testing::PrintToString(messages_);
  EXPECT_EQ(memberNames("WINCELL"), sent_);
}

TEST_F(SheetHands, HelpOpensItsTopic) {
  QMenu* menu = openNorvaneMenu();
  ASSERT_NE(menu, nullptr);
  QAction* help = Named(menu, "Help");
  ASSERT_NE(help, nullptr);
  Click(menu, menu->actionGeometry(help).center());
  QWidget* helpWindow = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == "helpWindow" && top->isVisible()) helpWindow = top;
    }
    return helpWindow != nullptr;
  }));
  auto* text = helpWindow->findChild<QTextBrowser*>("helpText");
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->toPlainText().trimmed().isEmpty());
  Picture(helpWindow, "nvsheet-help.png");
  helpWindow->close();
}

TEST_F(SheetHands, RefreshFromTheNorvaneMenuBringsARunUpToDate) {
  auto db = hostemu::storage::Database::open(environment_->host().dataDir());
  using hostemu::storage::Value;
  auto customer = [](long long number, const char* name) {
    return hostemu::storage::Row{Value::ofInteger(number), Value::ofString(name),  Value::ofString("Oslo"),
                                 Value::ofString("XW"),    Value::ofDecimal("0.00"), Value::null(),
                                 Value::ofDate("2020-01-01")};
  };
  db->insertRows({"QGPL", "CUSTOMER", "CUSTOMER"}, {customer(9301, "Fjord AS"), customer(9302, "Bryggen AS")});
  const fs::path folder = home_->path() / "my queries.d";
  addintest::QuerySpec spec;
  spec.description = "Customers of a country";
  spec.system = nvclient::kSocketSystem;
  spec.file = "QGPL/CUSTOMER";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"COUNTRY", "CHAR"}};
  spec.conditions = {{2, {composer::ConditionOperator::Equal, false, composer::kParameter, false, "Country"}}};
  spec.options.columnHeaders = true;
  fs::create_directories(folder);
  addintest::WriteQuery(folder / "BYCOUNTRY.QDX", spec);
  settings::Write(settings::Key::QdxPath, folder.string());

  // The first run, its dialogs answered by script, into F1.
  sheet::Sheet& sheet = *host_.workbook().activeSheet();
  sheet.select({0, 0, 5, 5});
  {
    std::string error;
    auto script = platform::ParseDialogScript(
        "dialog SelectDlg\nselect-text 1006 Customers of a country\nclick 1\ndialog PARAMTWODLG\nset 1008 XW\nclick 1\n",
        &error);
    ASSERT_TRUE(script) << error;
    platform::HeadlessDialogRenderer renderer(*script);
    platform::ScopedDialogRenderer scoped(renderer);
    ASSERT_TRUE(host_.runCommand("fExecQuery").ran);
    ASSERT_EQ(renderer.unusedAnswers(), 0u) << renderer.transcript();
  }
  ASSERT_EQ(sheet.cell(2, 5), sheet::Cell::Number(9302));
  ASSERT_EQ(host_.workbook().queries().size(), 1u);

  // The host's rows change; Refresh is clicked in the Norvane menu.
  const std::string table = db->memberTable({"QGPL", "CUSTOMER", "CUSTOMER"});
  for (const std::string& sql : {"UPDATE " + table + " SET \"NAME\" = 'Fjord og Fjell AS' WHERE \"CUSNUM\" = 9301",
                                "DELETE FROM " + table + " WHERE \"CUSNUM\" = 9302"})
    ASSERT_EQ(sqlite3_exec(db->handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  QMenu* menu = openNorvaneMenu();
  ASSERT_NE(menu, nullptr);
  QAction* refresh = Named(menu, "Refresh");
  ASSERT_NE(refresh, nullptr);
  EXPECT_TRUE(refresh->isEnabled());
  // Each entry answers its own key: a second entry on one letter would
  // only move the highlight when that key is pressed.
  std::set<QChar> keys;
  for (QAction* action : menu->actions()) {
    const qsizetype marker = action->text().indexOf('&');
    if (marker >= 0 && marker + 1 < action->text().size()) {
      EXPECT_TRUE(keys.insert(action->text().at(marker + 1).toLower()).second) << action->text().toStdString();
    }
  }
  menu->setActiveAction(refresh);
  Picture(menu, "nvsheet-norvane-refresh-menu.png");
  Hands hands([this](QWidget* front) { answerMessage(front); });
  Click(menu, menu->actionGeometry(refresh).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.cell(2, 5).empty(); }, 10000)) << ::testing::PrintToString(messages_);
  EXPECT_EQ(sheet.cell(1, 6).text.substr(0, 17), "Fjord og Fjell AS");
  EXPECT_TRUE(sheet.cell(2, 6).empty());
  EXPECT_EQ(sheet::DisplayText(sheet.cell(1, 0)), "5001") << "the cells beside the range stay";
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
  EXPECT_EQ(sheet::AreaName(host_.workbook().queries()[0].range), "F1:H2");
  QApplication::processEvents();
  Picture(window_.get(), "nvsheet-refreshed.png");
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunTestsUnderXvfb(argc, argv, platform::InstallQtUi); }
