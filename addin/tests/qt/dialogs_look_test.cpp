// The add-in's five dialogs as a person sees them: each command runs with
// the Qt renderer under the offscreen platform, the dialog is grabbed into a
// PNG (build/screenshots/addin-<template>.png) and closed as a user closes
// it. The pictures are for looking at; the test checks that every dialog
// showed, and that its controls lie inside it and do not overlap.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <map>
#include <string>

#include "platform/qt_ui.h"
#include "settings/settings.h"
#include "support/query_files.h"
#include "support/sheet_session.h"

namespace {

std::filesystem::path ScreenshotFolder() {
  auto folder = testsupport::BinDir().parent_path() / "screenshots";
  std::filesystem::create_directories(folder);
  return folder;
}

// Grabs the modal dialog that the command shows, then closes it.
class Grabber {
 public:
  explicit Grabber(std::string name) : name_(std::move(name)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  bool grabbed() const { return grabbed_; }
  std::string overlaps;

 private:
  void poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return;
    timer_.stop();
    const auto path = ScreenshotFolder() / ("addin-" + name_ + ".png");
    grabbed_ = dialog->grab().save(QString::fromStdString(path.string()));
    checkLayout(dialog);
    dialog->close();
  }
  // Visible controls must stay inside the dialog and apart from each
  // other (a group box holds its buttons, so it is left out).
  void checkLayout(QWidget* dialog) {
    std::map<QString, QRect> rects;
    for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible() || child->objectName().isEmpty() || child->inherits("QGroupBox")) continue;
      const QRect r = child->geometry();
      if (!dialog->rect().contains(r)) overlaps += child->objectName().toStdString() + " outside; ";
      for (const auto& [name, other] : rects) {
        if (r.intersects(other)) overlaps += child->objectName().toStdString() + " over " + name.toStdString() + "; ";
      }
      rects[child->objectName()] = r;
    }
  }

  std::string name_;
  QTimer timer_;
  bool grabbed_ = false;
};

class DialogsLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "addin_dialogs_look_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    platform::InstallQtUi();
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static QApplication* app_;
};
QApplication* DialogsLook::app_ = nullptr;

TEST_F(DialogsLook, EachDialogShowsWithItsControlsInPlace) {
  testsupport::TempHome home;
  std::filesystem::create_directories(home.path() / "queries" / "Archive");
  for (const auto& [file, description] : std::map<std::string, std::string>{
           {"SALES.QDX", "Sales of the month by country"}, {"CUST.QDX", "Customers with their credit limit"}}) {
    addintest::WriteStatement(home.path() / "queries" / file, description, 0x40, 1, "SOCKHOST", "SELECT 1 FROM X");
  }
  settings::Write(settings::Key::QdxPath, (home.path() / "queries").string());
  settings::Write(settings::Key::ConvOptions, "0,1,1,1,1");

  addintest::SheetSession session;
  ASSERT_TRUE(session.open());
  session.active().set(0, 0, sheet::Cell::Text("ORDNUM"));
  session.active().select({0, 1, 0, 0});
  session.registerCommand("fExportData");
  const auto prompt = platform::GetProc<int32_t (*)(char*)>(
      platform::GetModuleHandle(addintest::AddinPath().string()), "fShowTwoParam");

  struct Case {
    std::string templateName;
    std::function<void()> show;
  };
  const std::vector<Case> cases = {
      {"SelectDlg", [&] { session.host().runCommand("fExecQuery"); }},
      {"OptionsDlg", [&] { session.host().runCommand("OptionsDlg"); }},
      {"ExportDlg", [&] { session.host().runCommand("fExportData"); }},
      {"PARAMTWODLG",
       [&] {
         char statement[4096] = "SELECT * FROM L/F WHERE A=[Customer number] AND B='[Country code]' AND C=[From date] "
                                "AND D=[To date] AND E=[Minimum amount] AND F=[Maximum amount] AND G=[Status]";
         prompt(statement);
       }},
      {"AboutDlg", [&] { session.host().runCommand("fShowDialog"); }},
  };
  for (const Case& c : cases) {
    Grabber grabber(c.templateName);
    c.show();
    EXPECT_TRUE(grabber.grabbed()) << c.templateName;
    EXPECT_EQ(grabber.overlaps, "") << c.templateName;
  }
}

}  // namespace
