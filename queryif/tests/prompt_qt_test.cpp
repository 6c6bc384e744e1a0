// The parameter prompt shown by the Qt renderer under the offscreen
// platform: filled in, pictured (build/tests/paramtwodlg*.png, for a person
// to look at) and executed as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nvdxl32.h"
#include "platform/module.h"
#include "platform/qt_ui.h"
#include "testsupport/temp_home.h"

namespace {

// Runs `act` on the prompt's dialog once it shows.
void WhenPromptShows(std::function<void(QDialog&)> act) {
  // Checks again every 20 ms until the active modal widget is the dialog named PARAMTWODLG, and
  // re-arms itself while it is not. The timer fires inside the modal event loop of the blocking
  // call below, so act runs while the dialog is open.
  QTimer::singleShot(20, [act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != "PARAMTWODLG") {
      WhenPromptShows(act);
      return;
    }
    act(*dialog);
  });
}

template <typename Widget>
Widget* Control(QDialog& dialog, int id) {
  // Controls are found by the object name "control" followed by their numeric id. A missing
  // control fails the test, and the null is returned to the caller.
  auto* widget = dialog.findChild<Widget*>(QStringLiteral("control%1").arg(id));
  EXPECT_NE(widget, nullptr) << "control " << id;
  return widget;
}

TEST(PromptQtTest, EightParametersFilledScrolledPicturedAndExecuted) {
  // Both variables are cleared so that settings in the test's environment do not steer the dialog
  // layer away from the Qt UI installed below.
  unsetenv("NORVANE_DIALOGS");
  unsetenv("NORVANE_DIALOG_SCRIPT");
  testsupport::TempHome home;
  int argc = 1;
  char name[] = "queryif_prompt_qt_test";
  char* argv[] = {name, nullptr};
  // QApplication must exist before any widget. It keeps references to argc and argv, so both live
  // for the whole test.
  QApplication app(argc, argv);
  platform::InstallQtUi();
  platform::ModuleHandle module = platform::LoadLibrary("NVDXL32.dll");
  ASSERT_NE(module, nullptr) << platform::LastLoadError();
  auto enterParamEx = platform::GetProc<decltype(&NvdEnterParamEx)>(module, "NvdEnterParamEx");
  ASSERT_NE(enterParamEx, nullptr);

  std::string text;
  const char* labels[] = {"Customer number", "Name", "Country", "Credit from", "Credit to", "Since", "City", "Codes"};
  // Builds eight placeholders, one per label: "WHERE F0 = '[Customer number]' AND F1 = '[Name]'"
  // and so on.
  for (int i = 0; i < 8; ++i) text += std::string(i ? " AND " : "WHERE ") + "F" + std::to_string(i) + " = '[" + labels[i] + "]'";
  std::vector<char> buffer(4096, '\0');
  std::memcpy(buffer.data(), text.data(), text.size());

  const std::string pictures = (testsupport::BinDir().parent_path() / "tests").string();
  // The action is registered before the call because enterParamEx does not return until the dialog
  // closes.
  WhenPromptShows([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Sales report");
    EXPECT_EQ(Control<QLabel>(dialog, 1002)->text(), "Customer number");
    QScrollBar* bar = Control<QScrollBar>(dialog, 1050);
    EXPECT_TRUE(bar->isVisible());
    // Eight parameters over six visible rows give a scroll range of 0 to 2.
    EXPECT_EQ(bar->maximum(), 2);
    // A person types into the first row, then scrolls to the end.
    QLineEdit* first = Control<QLineEdit>(dialog, 1008);
    first->setFocus();
    first->insert("1008");
    dialog.grab().save(QString::fromStdString(pictures + "/paramtwodlg.png"));
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    // At the scroll maximum, the last row shows parameter 8: label 1007 reads "Codes", and edit
    // 1013 feeds F7.
    EXPECT_EQ(Control<QLabel>(dialog, 1007)->text(), "Codes");
    Control<QLineEdit>(dialog, 1013)->insert("CH;DE");
    dialog.grab().save(QString::fromStdString(pictures + "/paramtwodlg_scrolled.png"));
    // Button 1 executes the prompt. Inside quotes, the value "CH;DE" is kept as typed because no
    // %VALUES precedes it.
    Control<QPushButton>(dialog, 1)->click();
  });
  const int32_t length = enterParamEx(buffer.data(), "Sales report", nullptr);
  const std::string result = buffer.data();
  // The call returns the length of the resulting text.
  EXPECT_EQ(length, static_cast<int32_t>(result.size()));
  EXPECT_NE(result.find("F0 = '1008'"), std::string::npos) << result;
  EXPECT_NE(result.find("F7 = 'CH;DE'"), std::string::npos) << result;
  platform::FreeLibrary(module);
}

}  // namespace
