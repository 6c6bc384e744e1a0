// The host's window under the offscreen platform: the add-in's menu and
// tools appear once, the grid shows the cells, the picture is saved for a
// person to look at (build/screenshots/nvsheet.png).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTableView>
#include <QToolBar>

#include "cell_printer.h"
#include "sheet/sheet_window.h"
#include "testsupport/temp_home.h"

namespace sheet {
namespace {

std::filesystem::path TestAddIn() { return testsupport::LibDir().parent_path() / "tests" / "libsheet_test_addin.so"; }

void App() { ASSERT_NE(QApplication::instance(), nullptr); }

QStringList MenuTitles(QMainWindow& window) {
  QStringList titles;
  for (QAction* a : window.menuBar()->actions()) titles << a->text();
  return titles;
}

TEST(SheetWindow, ShowsTheAddInsMenuAndToolsOnceAndTheCellsItWrites) {
  App();
  testsupport::TempHome home;
  SheetHost host;
  SheetWindow window(host);
  window.show();
  ASSERT_TRUE(window.openAddIn(TestAddIn(), true));
  ASSERT_TRUE(window.openAddIn(TestAddIn(), false));  // opened again: still one menu, one toolbar
  EXPECT_EQ(MenuTitles(window), (QStringList{"&File", "&Tools", "&Help", "&Testing"}));
  auto toolbars = window.findChildren<QToolBar*>();
  ASSERT_EQ(toolbars.size(), 1);
  auto tools = toolbars[0]->actions();
  ASSERT_EQ(tools.size(), 2);
  EXPECT_FALSE(tools[0]->icon().isNull());
  EXPECT_EQ(tools[0]->toolTip(), "Fill the selection");

  host.workbook().sheet(0).select(Area{1, 1, 1, 1});
  window.grid()->setCurrentIndex(window.grid()->model()->index(1, 1));
  tools[0]->trigger();  // runs TestFill through the toolbar
  EXPECT_EQ(host.workbook().sheet(0).cell(2, 1), Cell::Integer(1));
  EXPECT_EQ(window.grid()->model()->data(window.grid()->model()->index(26, 3)).toString(), "00123");
  EXPECT_EQ(window.findChild<QLabel*>("statusText")->text(), "Ready");
  EXPECT_GT(window.grid()->columnWidth(3), window.grid()->fontMetrics().horizontalAdvance("00123"));

  // The program's own send command, in the add-in's menu and the cells'
  // menu, runs on the selection.
  auto* send = window.findChild<QAction*>("sendRange");
  ASSERT_NE(send, nullptr);
  host.workbook().sheet(0).select(Area{3, 4, 0, 1});
  window.grid()->selectionModel()->select(
      QItemSelection(window.grid()->model()->index(3, 0), window.grid()->model()->index(4, 1)),
      QItemSelectionModel::ClearAndSelect);
  send->trigger();
  EXPECT_EQ(host.workbook().sheet(0).cell(3, 0), Cell::Text("sent 3,0-4,1"));

  // Remembered for the next start.
  auto remembered = SheetWindow::RememberedAddIns();
  ASSERT_EQ(remembered.size(), 1u);
  EXPECT_EQ(remembered[0].filename(), TestAddIn().filename());

  window.resize(820, 480);
  QApplication::processEvents();
  auto folder = testsupport::BinDir().parent_path() / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / "nvsheet.png").string())));

  ASSERT_TRUE(window.closeAddIn(TestAddIn()));
  EXPECT_EQ(MenuTitles(window), (QStringList{"&File", "&Tools", "&Help"}));
  EXPECT_TRUE(window.findChildren<QToolBar*>().isEmpty());
  EXPECT_TRUE(SheetWindow::RememberedAddIns().empty());
}

TEST(SheetWindow, IsTheTopLevelWindowAddInsFindByClass) {
  App();
  testsupport::TempHome home;
  SheetHost host;
  SheetWindow window(host);
  ASSERT_NE(window.handle(), nullptr);
  EXPECT_EQ(platform::GetClassName(window.handle()), "XLMAIN");
  EXPECT_EQ(platform::FindWindow("XLMAIN", nullptr), window.handle());
  EXPECT_EQ(host.mainWindow(), reinterpret_cast<uintptr_t>(window.handle()));
}

}  // namespace
}  // namespace sheet

// The application lives on main's stack, so Qt is torn down before the process exits.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
