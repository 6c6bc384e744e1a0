// The installer's windows under the offscreen platform: their names, their
// behaviour, and a picture of each (saved under screenshots/installer/ in
// the test's working folder) to look at.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "installer/strings.h"
#include "platform/ui.h"
#include "setup_windows.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

// Sizes the window to its contents so that the picture shows every control. It then saves the
// picture as name.png under screenshots/installer in the working folder, creating that folder
// first.
void Save(QWidget& window, const char* name) {
  window.adjustSize();
  const fs::path folder = fs::current_path() / "screenshots" / "installer";
  fs::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / (std::string(name) + ".png")).string())));
}

// Looks up a child by object name. A missing child is recorded as a test failure naming it, and
// null is returned.
template <typename T>
T* Find(QWidget& window, const char* name) {
  auto* child = window.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Each test gets a fresh installer home and a scripted UI provider, which records every message
// box and answers with the queued reply.
class WindowsTest : public ::testing::Test {
 protected:
  // The QApplication is made in main, and no widget can be built without it.
  void SetUp() override { ASSERT_NE(QApplication::instance(), nullptr); }
  testing::InstallerHome home_;
  platform::ScriptedUiProvider ui_;
  // Declared after ui_, it is built after ui_ and torn down before it; while the test runs, it
  // routes message boxes to ui_.
  platform::ScopedUiProvider scope_{ui_};
};

TEST_F(WindowsTest, BackgroundPaintsTheGradientAndTitle) {
  SetupBackground background("Norvane v2.1 Excel 97");
  EXPECT_EQ(background.objectName(), "frmSetup1");
  background.resize(800, 600);
  const QImage image = background.grab().toImage();
  // Saved directly rather than through Save, because Save's adjustSize would undo the 800 by 600
  // size.
  image.save(QString::fromStdString((fs::current_path() / "screenshots" / "installer").string()) + "/frmSetup1.png");
  // The top row is pure blue.
  EXPECT_EQ(image.pixelColor(400, 0), QColor(0, 0, 255));
  // The gradient steps in bands two rows high, so rows 598 and 599 match.
  EXPECT_EQ(image.pixelColor(400, 599).blue(), image.pixelColor(400, 598).blue());  // bands of two rows
  // Near the bottom, the blue has faded below 5.
  EXPECT_LT(image.pixelColor(400, 598).blue(), 5);
  EXPECT_EQ(image.pixelColor(400, 300).red(), 0);
}

TEST_F(WindowsTest, WelcomeAndExitConfirmation) {
  WelcomeDialog welcome("Norvane", nullptr);
  EXPECT_EQ(welcome.objectName(), "frmWelcome");
  EXPECT_EQ(Find<QLabel>(welcome, "lblWelcome")->text().toStdString(), Fmt(200, "Norvane"));
  EXPECT_EQ(Find<QLabel>(welcome, "lblRunning")->text().toStdString(), Str(718));
  Save(welcome, "frmWelcome");

  // The close box asks; No keeps the window, Yes ends with messages 412 and 413.
  welcome.show();
  ui_.answerNext(platform::IDNO);
  welcome.close();
  // Answering No ignores the close, so the window stays up and has not exited.
  EXPECT_TRUE(welcome.isVisible());
  EXPECT_FALSE(welcome.exited());
  ui_.answerNext(platform::IDYES);
  Find<QPushButton>(welcome, "cmdExit")->click();
  EXPECT_TRUE(welcome.exited());
  const auto boxes = ui_.messageBoxes();
  // There are three boxes: the close box's question, the Exit button's question, and the closing
  // message.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Are you sure you want to Exit?");
  EXPECT_EQ(boxes[2].text, Fmt(412, "Norvane") + "\n\n" + Fmt(413, "Norvane"));
}

TEST_F(WindowsTest, BeginOffersFoldersAndTheTwoOptions) {
  SetupInfo info;
  info.title = "Norvane";
  // In aggregate order: the destination, the query folder, and basicUser set to false.
  InstallChoices choices{home_.path() / "Norvane", home_.path() / "Norvane" / "Queries", false};
  BeginDialog begin(info, choices, nullptr);
  EXPECT_EQ(Find<QGroupBox>(begin, "fraOpt")->title().toStdString(), "Installation options:");
  EXPECT_EQ(Find<QGroupBox>(begin, "fraDir")->title().toStdString(), "Norvane Directory:");
  EXPECT_EQ(Find<QGroupBox>(begin, "fraQdxDir")->title().toStdString(), "Query files directory:");
  EXPECT_EQ(Find<QPushButton>(begin, "cmdQdxDir")->text().toStdString(), "&Change Directory");
  // The full installation is preselected because basicUser is false.
  EXPECT_TRUE(Find<QRadioButton>(begin, "optDev")->isChecked());
  EXPECT_EQ(Find<QRadioButton>(begin, "optRT")->text().toStdString(), "Basic user");
  EXPECT_EQ(Find<QLabel>(begin, "lblQdxDir")->text().toStdString(), choices.queryFolder.string());
  EXPECT_TRUE(Find<QPushButton>(begin, "cmdChDir")->isEnabled());
  Save(begin, "frmBegin");
  Find<QRadioButton>(begin, "optRT")->setChecked(true);
  Find<QPushButton>(begin, "cmdInstall")->click();
  EXPECT_EQ(begin.result(), QDialog::Accepted);
  // Choosing Basic user before Install is what sets basicUser in the returned choices.
  EXPECT_TRUE(begin.choices().basicUser);

  info.forceUseDefDir = true;
  BeginDialog forced(info, choices, nullptr);
  // With ForceUseDefDir set, the destination button is disabled.
  EXPECT_FALSE(Find<QPushButton>(forced, "cmdChDir")->isEnabled());
}

TEST_F(WindowsTest, FolderChooserValidatesCreatesAndTestsWriting) {
  fs::create_directories(home_.path() / "existing");
  PathDialog dialog("frmPathQdx", "Norvane", home_.path(), nullptr);
  auto* path = Find<QLineEdit>(dialog, "txtPath");
  EXPECT_EQ(path->maxLength(), 240);
  Save(dialog, "frmPathQdx");
  auto* folders = Find<QListWidget>(dialog, "dirList");
  ASSERT_FALSE(folders->findItems("existing", Qt::MatchExactly).isEmpty());
  // Activating a listed folder writes its full path into the text box.
  emit folders->itemActivated(folders->findItems("existing", Qt::MatchExactly).front());
  EXPECT_EQ(path->text().toStdString(), (home_.path() / "existing").string());

  // A relative path is refused with a message that starts with string 428, and the dialog stays
  // unaccepted.
  path->setText("not/absolute");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(ui_.messageBoxes()[0].text.rfind(Str(428), 0), 0u);

  const fs::path fresh = home_.path() / "new" / "queries";
  path->setText(QString::fromStdString(fresh.string()));
  // For a missing folder the dialog asks first. No leaves the folder uncreated and the dialog
  // unaccepted; Yes creates every missing level and accepts.
  ui_.answerNext(platform::IDNO);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(ui_.messageBoxes()[1].text, "The destination directory:\n" + fresh.string() +
                                            "\ndoes not exist.  Do you want the directory to be created?");
  EXPECT_FALSE(fs::exists(fresh));
  ui_.answerNext(platform::IDYES);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(fs::is_directory(fresh));
}

TEST_F(WindowsTest, DiskSpaceCopyAndMessageWindows) {
  // Drive / needs 5 MiB and has 1 MiB available.
  DriveSpace drive{"/", 5u * 1024 * 1024, 1024 * 1024};
  DiskSpaceDialog space("Norvane", {drive}, nullptr);
  auto* grid = Find<QTableWidget>(space, "grdSpace");
  // The required 5 MiB shows as 5120 K, and the needed space is 5120 - 1024 = 4096 K. Each figure
  // is right-aligned to seven columns before " K".
  EXPECT_EQ(grid->item(0, 1)->text(), "   5120 K");
  EXPECT_EQ(grid->item(0, 3)->text(), "   4096 K");
  EXPECT_EQ(DiskSpaceDialog::Kilobytes(1), "      1 K");
  Save(space, "frmDskSpace");
  Find<QPushButton>(space, "cmdChangeDrive")->click();
  EXPECT_EQ(space.choice(), DiskSpaceChoice::ChangeDrive);

  CopyWindow copy("Norvane");
  // show sets the file line and puts the percentage on the progress bar.
  copy.show("/opt/norvane/lib/libq32tfw.so", 40);
  EXPECT_EQ(Find<QProgressBar>(copy, "picStatus")->value(), 40);
  Save(copy, "frmCopy");
  MessageWindow message("Norvane");
  message.show(Str(3204));
  EXPECT_EQ(Find<QLabel>(message, "lblMsg")->text().toStdString(), "Updating transfer interface. Please wait.");
  Save(message, "frmMessage");
}

}  // namespace
}  // namespace installer

// The application lives on main's stack, so Qt is torn down before the process exits.
int main(int argc, char** argv) {
  // It is made before InitGoogleTest and the tests, so every fixture's SetUp finds it.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
