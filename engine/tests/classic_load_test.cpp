// The engine's load: a missing data transform library, one without its
// conversions, and a router path library without GetInstallation each make
// the load fail with their message box; without the path library the load
// goes on with the router's usual key. Each case loads a copy of the engine
// in a child process whose module folder holds only the files of the case
// (the loader looks beside the program and in ../lib before anywhere else).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/module.h"
#include "platform/ui.h"
#include "testsupport/temp_home.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportVariable = "NV_CLASSIC_LOAD_REPORT";
constexpr char kFieldEnd = '\x1f';

fs::path OwnExecutable() { return fs::read_symlink("/proc/self/exe"); }

// Runs the copied test program's child case; answers what it wrote.
std::string RunChild(const fs::path& program, const fs::path& home) {
  const fs::path report = home / "report.txt";
  fs::remove(report);
  std::vector<std::string> env = {std::string(kReportVariable) + "=" + report.string(),
                                  "NORVANE_HOME=" + home.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("NORVANE_LIB_PATH=") || entry.starts_with("NORVANE_HOME=")) continue;
    env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  std::string filter = "--gtest_filter=EngineLoadChild.*";
  char* argv[] = {path.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return "<no child>";
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The child side: loads Q32TFW.DLL and writes whether it loaded, every
// message box (caption, style, text) and the debug output.
TEST(EngineLoadChild, LoadsTheEngine) {
  const char* reportPath = std::getenv(kReportVariable);
  if (reportPath == nullptr) GTEST_SKIP() << "runs only as the child of EngineLoadTest";
  platform::ScriptedUiProvider ui;
  platform::SetUiProvider(&ui);
  std::string debug;
  platform::SetDebugSink([&debug](std::string_view text) { debug += text; });
  platform::ModuleHandle engine = platform::LoadLibrary("Q32TFW.DLL");
  std::ofstream report(reportPath);
  report << (engine != nullptr ? "loaded" : "failed") << kFieldEnd;
  for (const auto& box : ui.messageBoxes()) {
    report << box.caption << kFieldEnd << box.style << kFieldEnd << box.text << kFieldEnd;
  }
  report << "debug:" << debug;
  if (engine != nullptr) platform::FreeLibrary(engine);
  platform::SetDebugSink({});
}

TEST(EngineLoadTest, LoadFailuresShowTheirMessageBoxes) {
  testsupport::TempHome home;
  const fs::path built = testsupport::LibDir();
  const fs::path root = fs::path(home.path()) / "load";
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lib");
  const fs::path program = root / "bin" / OwnExecutable().filename();
  fs::copy_file(OwnExecutable(), program);
  fs::copy_file(built / "libq32tfw.so", root / "lib" / "libq32tfw.so");

  // Each case names the file copied in as the data transform library and
  // as the router's path library ("" leaves it out).
  struct Case {
    const char* dataTransform;
    const char* pathLibrary;
    std::string expected;
  };
  const std::string box = std::string("Q32TFW.DLL") + kFieldEnd +
                          std::to_string(platform::MB_OK | platform::MB_ICONERROR) + kFieldEnd;
  const Case cases[] = {
      {"", "libvlrgpath.so", "failed" + std::string(1, kFieldEnd) + box +
                                 "Error loading Q32DTW.DLL\nError Code = 0x7E\n" + kFieldEnd + "debug:"},
      {"libvlrgpath.so", "libvlrgpath.so",
       "failed" + std::string(1, kFieldEnd) + box + "Error loading Q32DTW.DLL\n" + kFieldEnd + "debug:"},
      {"libq32dtw.so", "libq32dtw.so", "failed" + std::string(1, kFieldEnd) + box +
                                           "Error loading Q32TFW.DLL\nError Code = 0x7F\n" + kFieldEnd + "debug:"},
      {"libq32dtw.so", "",
       "loaded" + std::string(1, kFieldEnd) + "debug:[Q32TFW] :: WARNING! VLRGPATH.DLL not found!\n"},
  };
  for (const Case& c : cases) {
    fs::remove(root / "lib" / "libq32dtw.so");
    fs::remove(root / "lib" / "libvlrgpath.so");
    if (*c.dataTransform) fs::copy_file(built / c.dataTransform, root / "lib" / "libq32dtw.so");
    if (*c.pathLibrary) fs::copy_file(built / c.pathLibrary, root / "lib" / "libvlrgpath.so");
    EXPECT_EQ(RunChild(program, home.path()), c.expected)
        << "data transform " << c.dataTransform << ", path library " << c.pathLibrary;
  }
}
