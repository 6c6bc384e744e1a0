/*
 * Tests the module layer that loads Linux shared objects under Windows DLL names. It covers name
 * mapping, search order, reference-counted loading and freeing with DllMain attach and detach
 * calls, export lookup limited to the module itself, and error reporting. The test modules emit
 * debug lines that DebugCapture collects, so tests check the exact order of attach and detach
 * calls. Tests that change the library path or the working folder restore them with ScopedEnv or a
 * local guard. Each test frees the handles it loads, so the next one starts with nothing loaded.
 */
#include "platform/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "test_env.h"
#include "testsupport/temp_home.h"

namespace {

using platform::FindModule;
using platform::FreeLibrary;
using platform::GetModuleHandle;
using platform::GetProcAddress;
using platform::LoadLibrary;
using platform::ModuleFileName;
using platformtest::DebugCapture;
using platformtest::ScopedEnv;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(ModuleFileName, MapsWindowsNamesToSharedObjects) {
  struct Case {
    const char* windowsName;
    const char* file;
  };
  // The folder is dropped, whether written Windows or Linux style, and the name is lower-cased. A
  // trailing .DLL in any case becomes .so, or .so is added when there is no extension, and "lib"
  // is put in front. Inner dots stay, so VL.PATH.DLL becomes libvl.path.so. A name already in
  // shared-object form is unchanged. An empty stem, such as ".DLL" or a path ending in a
  // backslash, maps to an empty string.
  const Case cases[] = {
      {"Q32DTW.DLL", "libq32dtw.so"},
      {"q32dtw.dll", "libq32dtw.so"},
      {"Q32DTW", "libq32dtw.so"},
      {"C:\\Velmora\\Ostra\\Comm\\RLSOCK.DLL", "librlsock.so"},
      {"/opt/velmora/XlRes32.Dll", "libxlres32.so"},
      {"VL.PATH.DLL", "libvl.path.so"},
      {"libq32dtw.so", "libq32dtw.so"},
      {"", ""},
      {".DLL", ""},
      {"C:\\Velmora\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleFileName(c.windowsName), c.file) << c.windowsName;
}

// The test program's own folder (build/tests), where the test modules are
// built, and the build's module folder as the loader sees it: ../lib.
std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }
std::filesystem::path BuildLibFolder() { return ProgramFolder().parent_path() / "lib"; }

TEST(FindModule, SearchesBesideTheProgramThenLibThenLibPathThenTheSystemFolderThenTheSystem) {
  testsupport::TempHome home;
  // These plain-text files share names with real modules, so a wrong search order would find them
  // first and fail the comparisons below.
  home.write("first/libnvtestmodule.so", "not a module");
  home.write("first/libnvplatform.so", "not a module");
  home.write("first/libonlyinpath.so", "not a module");
  home.write("second/libonlyinpath.so", "not a module");
  std::string libPath = (home.path() / "first").string() + ":" + (home.path() / "second").string();
  ScopedEnv env("NORVANE_LIB_PATH", libPath.c_str());

  // Tests run from build/tests, beside the test modules; ../lib (the
  // build's modules) comes next, before anything on NORVANE_LIB_PATH.
  EXPECT_EQ(FindModule("NVTESTMODULE.DLL"), ProgramFolder() / "libnvtestmodule.so");
  // This module exists only in ../lib, which still comes before the first entry of the library
  // path.
  EXPECT_EQ(FindModule("NVPLATFORM.DLL"), BuildLibFolder() / "libnvplatform.so");
  // Entries of the colon-separated list are searched in order, so the first folder wins over the
  // second.
  EXPECT_EQ(FindModule("ONLYINPATH.DLL"), home.path() / "first" / "libonlyinpath.so");
  // When nothing is found, only the mapped bare name is returned, with the Windows folder dropped,
  // and the system's own search is left to find it.
  EXPECT_EQ(FindModule("C:\\Windows\\System\\NOWHERE.DLL"), std::filesystem::path("libnowhere.so"));
  // The data root's system folder comes after NORVANE_LIB_PATH.
  home.write("windows/system/libonlyinsystem.so", "not a module");
  home.write("windows/system/libonlyinpath.so", "not a module");
  EXPECT_EQ(FindModule("ONLYINSYSTEM.DLL"), home.path() / "windows" / "system" / "libonlyinsystem.so");
  // The library path still comes before the system folder, even though both now hold
  // libonlyinpath.so.
  EXPECT_EQ(FindModule("ONLYINPATH.DLL"), home.path() / "first" / "libonlyinpath.so");
  // An existing Linux path is taken as it is.
  std::filesystem::path direct = home.path() / "second" / "libonlyinpath.so";
  EXPECT_EQ(FindModule(direct.string()), direct);
  // An empty name finds nothing.
  EXPECT_EQ(FindModule(""), std::nullopt);
}

TEST(LoadLibrary, CallsDllMainOnceEachWayAndCountsReferences) {
  DebugCapture debug;
  platform::ModuleHandle first = LoadLibrary("NVTESTMODULE.DLL");
  ASSERT_NE(first, nullptr) << platform::LastLoadError();
  platform::ModuleHandle second = LoadLibrary("C:\\Velmora\\Ostra\\nvtestmodule.dll");
  // Two spellings that map to the same file give the same handle and one attach.
  EXPECT_EQ(second, first);
  EXPECT_THAT(debug.lines(), ElementsAre("attach libnvtestmodule.so"));
  // The handle reports the resolved path it was loaded from.
  EXPECT_EQ(platform::GetModuleFileName(first), ProgramFolder() / "libnvtestmodule.so");

  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandle("NVTESTMODULE.DLL"), first) << "one reference is left";
  EXPECT_THAT(debug.lines(), ElementsAre("attach libnvtestmodule.so"));

  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_THAT(debug.lines(), ElementsAre("attach libnvtestmodule.so", "detach libnvtestmodule.so"));
  EXPECT_EQ(GetModuleHandle("NVTESTMODULE.DLL"), nullptr);
  // Once the count reaches zero and detach has run, the handle is invalid, so a third free fails.
  EXPECT_FALSE(FreeLibrary(first)) << "a freed handle is no longer valid";
}

// A folder reached through a symbolic link (an installed copy whose lib/ is
// a link, a checkout under a linked home) names the same file twice: it is
// one module, attached and detached once, whichever name came first.
TEST(LoadLibrary, AModuleReachedUnderTwoPathNamesIsOneModule) {
  testsupport::TempHome home;
  const std::filesystem::path linked = home.path() / "other name";
  std::filesystem::create_directory_symlink(ProgramFolder(), linked);
  DebugCapture debug;
  // The file is loaded first by its path through the link, then by its DLL name, which resolves to
  // the real folder. The two must share one handle and one attach and detach pair.
  platform::ModuleHandle throughLink = LoadLibrary((linked / "libnvtestmodule.so").string());
  ASSERT_NE(throughLink, nullptr) << platform::LastLoadError();
  platform::ModuleHandle byName = LoadLibrary("NVTESTMODULE.DLL");
  EXPECT_EQ(byName, throughLink);
  EXPECT_EQ(GetModuleHandle("NVTESTMODULE.DLL"), throughLink);
  auto add = platform::GetProc<int (*)(int, int)>(byName, "TestAdd");
  ASSERT_NE(add, nullptr) << "the module's own export, whichever name it was found by";
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_TRUE(FreeLibrary(byName));
  EXPECT_TRUE(FreeLibrary(throughLink));
  EXPECT_THAT(debug.lines(), ElementsAre("attach libnvtestmodule.so", "detach libnvtestmodule.so"));
  EXPECT_EQ(GetModuleHandle("NVTESTMODULE.DLL"), nullptr);
}

TEST(LoadLibrary, ResolvesOnlyTheModulesOwnExports) {
  platform::ModuleHandle module = LoadLibrary("NVTESTMODULE.DLL");
  ASSERT_NE(module, nullptr) << platform::LastLoadError();
  auto add = platform::GetProc<int (*)(int, int)>(module, "TestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // A name the module does not export returns null just as an unknown name does. The error code is
  // checked after the unknown name.
  EXPECT_EQ(GetProcAddress(module, "TestHidden"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_PROC_NOT_FOUND);
  // A null name or a null handle returns null.
  EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "TestAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));

  // The dependent module is linked against one with a DllMain that refuses:
  // that DllMain is not the dependent's, so the load succeeds, and the
  // dependency's exports are not the dependent's either.
  DebugCapture debug;
  platform::ModuleHandle dependent = LoadLibrary("NVTESTDEPENDENT.DLL");
  ASSERT_NE(dependent, nullptr) << platform::LastLoadError();
  EXPECT_NE(GetProcAddress(dependent, "DependentExport"), nullptr);
  EXPECT_EQ(GetProcAddress(dependent, "RefusingExport"), nullptr);
  EXPECT_EQ(GetProcAddress(dependent, "DllMain"), nullptr);
  EXPECT_THAT(debug.lines(), IsEmpty());
  EXPECT_TRUE(FreeLibrary(dependent));
}

TEST(LoadLibrary, RefusedAttachFailsTheLoadAfterADetach) {
  DebugCapture debug;
  EXPECT_EQ(LoadLibrary("NVTESTREFUSE.DLL"), nullptr);
  // A refused attach is still followed by a detach. After that the load fails, with "refused" in
  // the message and ERROR_DLL_INIT_FAILED as the error code, and no module stays loaded.
  EXPECT_THAT(debug.lines(), ElementsAre("attach refused", "detach refused"));
  EXPECT_THAT(platform::LastLoadError(), testing::HasSubstr("refused"));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(GetModuleHandle("NVTESTREFUSE.DLL"), nullptr);
}

TEST(LoadLibrary, ARelativePathKeepsWorkingAfterTheFolderChanges) {
  testsupport::TempHome home;
  struct BackToStart {
    std::filesystem::path start = std::filesystem::current_path();
    // The guard restores the working folder even when an ASSERT returns early.
    ~BackToStart() { std::filesystem::current_path(start); }
  } backToStart;
  std::filesystem::current_path(ProgramFolder());
  platform::ModuleHandle module = LoadLibrary("./libnvtestmodule.so");
  // The folder changes before any check runs, so the handle must not depend on the relative path
  // it was loaded by. The checks below confirm the stored file name is absolute.
  std::filesystem::current_path(home.path());
  ASSERT_NE(module, nullptr) << platform::LastLoadError();
  EXPECT_NE(GetProcAddress(module, "TestAdd"), nullptr);
  EXPECT_TRUE(platform::GetModuleFileName(module).is_absolute());
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(LoadLibrary, MissingOrBrokenModulesFailWithAReason) {
  testsupport::TempHome home;
  home.write("lib/libbroken.so", "this is not an ELF file");
  ScopedEnv env("NORVANE_LIB_PATH", (home.path() / "lib").c_str());
  EXPECT_EQ(LoadLibrary("NOSUCHMODULE.DLL"), nullptr);
  // A missing module reports the mapped file name and ERROR_MOD_NOT_FOUND. A file that is found
  // but is not a valid shared object fails with a message that is not empty.
  EXPECT_THAT(platform::LastLoadError(), testing::HasSubstr("libnosuchmodule.so"));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibrary("BROKEN.DLL"), nullptr);
  EXPECT_FALSE(platform::LastLoadError().empty());
  EXPECT_EQ(LoadLibrary(""), nullptr);
}

TEST(LoadLibrary, DllMainMayLoadAndFreeOtherModules) {
  DebugCapture debug;
  platform::ModuleHandle outer = LoadLibrary("NVTESTOUTER.DLL");
  ASSERT_NE(outer, nullptr) << platform::LastLoadError();
  EXPECT_NE(GetModuleHandle("NVTESTMODULE.DLL"), nullptr);
  EXPECT_TRUE(FreeLibrary(outer));
  EXPECT_EQ(GetModuleHandle("NVTESTMODULE.DLL"), nullptr);
  // The outer module's DllMain loads the inner module before its own attach line and frees it
  // before its own detach line. So the nested load and free each finish inside the outer call, and
  // afterwards nothing is left loaded.
  EXPECT_THAT(debug.lines(), ElementsAre("attach libnvtestmodule.so", "outer attach", "detach libnvtestmodule.so",
                                         "outer detach"));
}

}  // namespace
