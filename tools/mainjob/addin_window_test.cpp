// nvsheet with the real add-in, under the offscreen platform: its menu and
// its three tools appear once, also after opening it twice, and go when it
// is closed. The window is saved as build/screenshots/nvsheet-norvxl97.png.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QToolBar>

#include "sheet/sheet_window.h"
#include "testsupport/temp_home.h"

namespace {

// The library comes from the build's lib folder, or from NORVANE_LIB_PATH when that is set and
// non-empty.
std::filesystem::path AddIn() { return testsupport::LibDir() / "libnorvxl97.so"; }

QStringList MenuTitles(QMainWindow& window) {
  QStringList titles;
  // Ampersands are removed so that a title such as "&File" compares as "File".
  for (QAction* a : window.menuBar()->actions()) titles << a->text().remove('&');
  return titles;
}

TEST(SheetWithAddIn, MenuAndThreeToolsAppearOnce) {
  // Declared first so that it is destroyed last: NORVANE_HOME points at the fresh folder before
  // the host and window are built and until both are gone.
  testsupport::TempHome home;
  sheet::SheetHost host;
  sheet::SheetWindow window(host);
  window.show();
  // The second round reopens the add-in after it has been closed, so its menu and tools must come
  // back as well as go away.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(window.openAddIn(AddIn(), false));
    // Opening the same library a second time must still succeed and add nothing, which the checks
    // below confirm: 4 menu titles, 1 toolbar and 3 tools.
    ASSERT_TRUE(window.openAddIn(AddIn(), false));
    QStringList titles = MenuTitles(window);
    ASSERT_EQ(titles.size(), 4) << titles.join(",").toStdString();
    auto toolbars = window.findChildren<QToolBar*>();
    ASSERT_EQ(toolbars.size(), 1);
    int tools = 0;
    // Separators are skipped, so only the tool actions are counted, and each must have a picture
    // and a tooltip.
    for (QAction* a : toolbars[0]->actions())
      if (!a->isSeparator()) {
        ++tools;
        EXPECT_FALSE(a->icon().isNull());
        EXPECT_FALSE(a->toolTip().isEmpty());
      }
    EXPECT_EQ(tools, 3);
    if (round == 0) {
      // The screenshot is taken only in the first round; processEvents lets the resize take effect
      // before grab.
      window.resize(820, 420);
      QApplication::processEvents();
      auto folder = testsupport::BinDir().parent_path() / "screenshots";
      std::filesystem::create_directories(folder);
      EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / "nvsheet-norvxl97.png").string())));
    }
    // Closing removes the add-in's menu, which leaves 3 titles, and its toolbar is no longer a
    // child of the window.
    ASSERT_TRUE(window.closeAddIn(AddIn()));
    EXPECT_EQ(MenuTitles(window).size(), 3);
    EXPECT_TRUE(window.findChildren<QToolBar*>().isEmpty());
  }
}

}  // namespace

// Unlike RunTestsUnderXvfb, this main starts no X server, so the QApplication uses whatever Qt
// platform the environment selects.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
