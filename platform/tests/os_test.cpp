// The operating system's services of os.h: the clock (and a fixed one for
// tests), a file under an exclusive lock, programs run and started, and the
// failure hook that makes each service fail as the system would.
#include "platform/os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as text so tests can compare it with what was written.
std::string Contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OsClock, LocalTimeAndAFixedClock) {
  // TZ is saved and forced to UTC so the broken-down fields don't depend on the machine's zone. It
  // is restored, or unset if it was absent, before the clock part.
  const char* zone = std::getenv("TZ");
  const std::string saved = zone ? zone : "";
  setenv("TZ", "UTC", 1);
  const platform::LocalTime epoch = platform::LocalTimeOf(0);
  EXPECT_EQ(epoch.year, 1970);
  EXPECT_EQ(epoch.month, 1);
  EXPECT_EQ(epoch.day, 1);
  EXPECT_EQ(epoch.weekday, 4);  // a Thursday
  // 951782400 is midnight UTC starting 2000-02-29, and 3h 4m 5s are added to it. The packed check
  // then reads 3*10000 + 4*100 + 5 = 30405.
  const platform::LocalTime leap = platform::LocalTimeOf(951782400 + 3 * 3600 + 4 * 60 + 5);  // 2000-02-29
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.hour * 10000 + leap.minute * 100 + leap.second, 30405);
  zone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");

  // Now returns this fixed value until nullopt is passed. After the reset, the real clock must be
  // past 1234567890 seconds. The third field is not checked here.
  platform::SetClockForTests(platform::WallTime{1234567890, 250, -60, true});
  const platform::WallTime fixed = platform::Now();
  EXPECT_EQ(fixed.seconds, 1234567890);
  EXPECT_EQ(fixed.millis, 250);
  EXPECT_TRUE(fixed.daylight);
  platform::SetClockForTests(std::nullopt);
  EXPECT_GT(platform::Now().seconds, 1234567890);
}

TEST(OsLockedFile, OneHolderAtATimeAndAppendsKeepEarlierContent) {
  const testsupport::TempHome home;
  // The folder name has spaces and dots, and the file starts with content that the later append
  // must keep.
  const fs::path path = home.write("trace folder. with dots/trace.txt", "earlier\n");
  platform::LockedFile::Outcome outcome;
  auto first = platform::LockedFile::Open(path, &outcome);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(outcome, platform::LockedFile::Outcome::Locked);
  // A second Open while the first holder lives fails with HeldElsewhere, not NotOpened.
  EXPECT_EQ(platform::LockedFile::Open(path, &outcome), nullptr);
  EXPECT_EQ(outcome, platform::LockedFile::Outcome::HeldElsewhere);
  EXPECT_TRUE(first->append("later\n"));
  // Dropping the holder releases the lock. The file then shows the append after the earlier line.
  first.reset();
  EXPECT_EQ(Contents(path), "earlier\nlater\n");
  const fs::path created = home.path() / "new trace.txt";  // made by the open: its owner's alone
  EXPECT_NE(platform::LockedFile::Open(created), nullptr);
  // A file the open creates gets no group or others permissions.
  EXPECT_EQ((fs::status(created).permissions() & (fs::perms::group_all | fs::perms::others_all)), fs::perms::none);
  EXPECT_NE(platform::LockedFile::Open(path), nullptr);  // free again
  // A missing parent folder is not created, and the open reports NotOpened.
  EXPECT_EQ(platform::LockedFile::Open(home.path() / "missing folder" / "f", &outcome), nullptr);
  EXPECT_EQ(outcome, platform::LockedFile::Outcome::NotOpened);
}

TEST(OsPrograms, RunWaitsForTheExitCodeAndStartRefusesWhatCannotRun) {
  // RunProgram returns the child's exit status, or nullopt when nothing could be run. StartProgram
  // only reports whether it started.
  EXPECT_EQ(platform::RunProgram("/bin/sh", {"-c", "exit 7"}), 7);
  EXPECT_EQ(platform::RunProgram("/nonexistent/program"), std::nullopt);
  EXPECT_FALSE(platform::StartProgram("/nonexistent/program"));
  EXPECT_TRUE(platform::StartProgram("/bin/true"));
  // An argument is the program's, never shell text.
  const testsupport::TempHome home;
  // The marker's name holds a shell separator. If arguments were joined into shell text, a file
  // named injected would appear.
  const fs::path marker = home.path() / "started; touch injected";
  // "sh" fills $0, so "$1" inside the script is the marker path.
  EXPECT_EQ(platform::RunProgram("/bin/sh", {"-c", "printf x > \"$1\"", "sh", marker.string()}), 0);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(home.path() / "injected"));
}

TEST(OsPrograms, FoundOnThePathAsAShellFindsThem) {
  const testsupport::TempHome home;
  const fs::path first = home.path() / "first folder.d";
  const fs::path second = home.path() / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  // This tool has no execute permission, so the search skips it and returns the one in the second
  // folder.
  std::ofstream(first / "tool") << "not runnable\n";  // no execute right: passed over
  std::ofstream(second / "tool") << "#!/bin/sh\n";
  fs::permissions(second / "tool", fs::perms::owner_all);
  fs::create_directories(second / "folder");
  const char* saved = std::getenv("PATH");
  const std::string before = saved ? saved : "";
  setenv("PATH", (first.string() + ":" + second.string()).c_str(), 1);
  EXPECT_EQ(platform::FindProgram("tool"), second / "tool");
  EXPECT_EQ(platform::FindProgram("missing"), std::nullopt);
  // A directory on PATH with the name asked for is not a program.
  EXPECT_EQ(platform::FindProgram("folder"), std::nullopt);
  // A name containing a slash is not looked up on PATH at all.
  EXPECT_EQ(platform::FindProgram("second/tool"), std::nullopt);  // a name, not a path
  setenv("PATH", before.c_str(), 1);
}

TEST(OsPrograms, AProcessRunsUntilItEnds) {
  // The current process and pid 1 count as running, while 0 and negative ids are never treated as
  // a process.
  EXPECT_TRUE(platform::ProcessRuns(platform::ProcessId()));
  EXPECT_TRUE(platform::ProcessRuns(1));  // init, whoever owns it
  EXPECT_FALSE(platform::ProcessRuns(0));
  EXPECT_FALSE(platform::ProcessRuns(-5));
}

TEST(OsFaults, EachServiceFailsOnDemand) {
  const testsupport::TempHome home;
  // A lock fault makes Open report HeldElsewhere. A start fault makes both StartProgram and
  // RunProgram fail. Setting None restores normal behaviour.
  platform::SetOsFault(platform::OsFault::LockFile);
  platform::LockedFile::Outcome outcome;
  EXPECT_EQ(platform::LockedFile::Open(home.path() / "lock", &outcome), nullptr);
  EXPECT_EQ(outcome, platform::LockedFile::Outcome::HeldElsewhere);
  platform::SetOsFault(platform::OsFault::StartProgram);
  EXPECT_FALSE(platform::StartProgram("/bin/true"));
  EXPECT_EQ(platform::RunProgram("/bin/true"), std::nullopt);
  platform::SetOsFault(platform::OsFault::None);
  EXPECT_NE(platform::LockedFile::Open(home.path() / "lock"), nullptr);
  EXPECT_EQ(platform::RunProgram("/bin/true"), 0);
}

}  // namespace
