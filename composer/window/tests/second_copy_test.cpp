// One composer per data root, with two real processes: the second copy
// warns, brings the first one's window forward and ends.
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include "composer/resources.h"
#include "platform/window.h"
#include "testsupport/temp_home.h"

namespace nvquery::testing {
namespace {

// Both copies get the same temporary home, and so the same data root and lock file. The dialogs
// are headless and the display offscreen. The caller owns the returned process.
QProcess* StartComposer(const testsupport::TempHome& home) {
  auto* process = new QProcess;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("NORVANE_HOME", QString::fromStdString(home.path().string()));
  environment.insert("NORVANE_DIALOGS", "headless");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  process->setProcessEnvironment(environment);
  process->start(QString::fromStdString((testsupport::BinDir() / "nvquery").string()), {});
  return process;
}

template <typename Condition>
bool Eventually(Condition condition) {
  // Tries up to 600 times at 50 ms, about 30 seconds, then checks once more.
  for (int i = 0; i < 600; ++i) {
    if (condition()) return true;
    QThread::msleep(50);
  }
  return condition();
}

TEST(SecondCopy, WarnsBringsTheFirstWindowForwardAndEnds) {
  testsupport::TempHome home;
  composer::StringTable strings;
  ASSERT_TRUE(strings.load());
  std::unique_ptr<QProcess> first(StartComposer(home));
  ASSERT_TRUE(first->waitForStarted());
  platform::HWND window = nullptr;
  // The first copy counts as ready once its window can be found by title.
  ASSERT_TRUE(Eventually([&] { return (window = platform::FindWindow(nullptr, "Norvane")) != nullptr; }))
      << first->readAllStandardError().toStdString();

  // Another window is in front when the second copy starts.
  platform::HWND other = platform::CreateWindow("TestWindow", "In front", nullptr);
  ASSERT_NE(other, nullptr);
  // A different window in front makes the second copy's bringing forward observable.
  platform::SetForegroundWindow(other);
  ASSERT_EQ(platform::GetForegroundWindow(), other);

  std::unique_ptr<QProcess> second(StartComposer(home));
  // The second copy must end on its own within 60 seconds, cleanly and with code 0.
  ASSERT_TRUE(second->waitForFinished(60000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  // The warning text is expected on the second copy's standard error.
  EXPECT_NE(second->readAllStandardError().toStdString().find(strings.loadString(1502)), std::string::npos);
  EXPECT_TRUE(Eventually([&] { return platform::GetForegroundWindow() == window; }));
  EXPECT_EQ(first->state(), QProcess::Running);

  platform::DestroyWindow(other);
  // The first copy does not end by itself, so it is killed.
  first->kill();
  first->waitForFinished();
}

}  // namespace
}  // namespace nvquery::testing
