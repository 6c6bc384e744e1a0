/*
 * End-to-end tests of Installation::run and RemoveInstallation on a temporary data root. The
 * fixture's SETUP.LST names a program, an uninstaller, a sample query, a shared file and a
 * self-registering module in [FilesDev], the program alone in [FilesRt], and the transfer
 * interface in [XFer3]. One scripted provider answers message boxes, a RecordingView collects
 * status and progress, and results are read from files, registry, settings and the action log. The
 * removal tests check that only what the sealed log shows the installation made is undone.
 */
#include "installer/installation.h"

#include <fstream>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "installer/product.h"
#include "installer/strings.h"
#include "installer/version.h"
#include "platform/data_root.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "settings/settings.h"
#include "testsupport/temp_home.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using platform::HKEY_LOCAL_MACHINE;
using testing::Line;
using testsupport::ReadFile;

constexpr const char* kSharedDlls = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Norvane";
constexpr const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\nvquery";
// Where the test module's registration leaves its Registered value, which removal must take away.
constexpr const char* kSelfRegistered = "SOFTWARE\\Norvane\\SelfRegisterTest";

fs::path SelfRegisterModule() { return testsupport::BinDir().parent_path() / "tests" / "libinstaller_selfreg_module.so"; }

class InstallationTest : public ::testing::Test {
 protected:
  // ui_ is declared before scope_, so the provider exists before ScopedUiProvider puts it in
  // place.
  InstallationTest() : source_(home_.path() / "source"), ui_(ui()) {
    choices_.destination = home_.path() / "Norvane";
    choices_.queryFolder = home_.path() / "queries";
    source_.addFile("nvquery", "#!/bin/sh\nexit 0\n");
    source_.addFile("nvunst", "remover");
    source_.addFile("EXAMPLE.QDX", "query");
    source_.addFile("common.dat", "shared data");
    source_.addCopyOf(testsupport::LibDir() / "libq32tfw.so");
    source_.addCopyOf(SelfRegisterModule());
    fs::create_directories(home_.path() / "router");
    writeList("");
  }
  // One provider shared by all tests, cleared and set to answer IDOK to any box not scripted with
  // answerNext.
  static platform::ScriptedUiProvider& ui() {
    static platform::ScriptedUiProvider provider;
    provider.clear();
    provider.setDefaultAnswer(platform::IDOK);
    return provider;
  }
  // extraLine lands at the end of [FilesDev], so tests can add File6 and File7 there.
  void writeList(const std::string& extraLine) {
    source_.writeList(testing::kSetupKeys,
                      "[FilesDev]\nFile1=" + Line("nvquery", "$(AppPath)\\bin") + "\nFile2=" +
                          Line("nvunst", "$(AppPath)\\bin") + "\nFile3=" + Line("EXAMPLE.QDX", "?") + "\nFile4=" +
                          Line("common.dat", "$(CommonFiles)\\Norvane", ",$(Shared),") + "\nFile5=" +
                          Line("libinstaller_selfreg_module.so", "$(AppPath)\\lib", "$(DLLSelfRegister),,") + "\n" +
                          extraLine + "[FilesRt]\nFile1=" + Line("nvquery", "$(AppPath)\\bin") + "\n[XFer3]\nFile1=" +
                          Line("libq32tfw.so", "$(AppPath)\\lib") + "\n");
  }
  void installRouter() {
    // Without this provider and Q32APPC entry under kRouterKey, the [XFer3] file is skipped and
    // the run is Incomplete.
    ASSERT_TRUE(platform::RegWriteString(HKEY_LOCAL_MACHINE, kRouterKey, "ProductProvider", "Velmora"));
    ASSERT_TRUE(platform::RegWriteString(HKEY_LOCAL_MACHINE, (std::string(kRouterKey) + "\\VL/Router\\Modules").c_str(),
                                         "Q32APPC", (testsupport::LibDir() / "libq32appc.so").string()));
  }
  InstallResult install() {
    // Opened on each call, so a rewritten SETUP.LST is read and each call is a fresh run against
    // the same destination.
    const auto list = SetupList::Open(source_.path());
    EXPECT_TRUE(list);
    Installation installation(*list, view_);
    return installation.run(choices_);
  }
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_.messageBoxes()) texts.push_back(box.text);
    return texts;
  }
  std::optional<uint32_t> sharedCount() const {
    // The count is keyed by the shared file's full path; nullopt when no value exists.
    return platform::RegReadDword(HKEY_LOCAL_MACHINE, kSharedDlls, sharedFile().c_str());
  }
  // With no registry value, $(CommonFiles) lies under the Windows folder.
  fs::path sharedFile() const { return platform::WindowsDirectory() / "Norvane" / "common.dat"; }
  void remove() {
    std::vector<std::string> failures;
    // Removal is driven by the log in the destination; each failure text fails the test.
    ASSERT_TRUE(RemoveInstallation(choices_.destination / kLogName, &failures));
    for (const auto& failure : failures) ADD_FAILURE() << failure;
  }

  testing::InstallerHome home_;
  testing::SourceFolder source_;
  platform::ScriptedUiProvider& ui_;
  platform::ScopedUiProvider scope_{ui_};
  testing::RecordingView view_;
  InstallChoices choices_;
};

TEST_F(InstallationTest, InstallsEverythingAndRemovalLeavesOnlyWhatTheUserMade) {
  installRouter();
  ASSERT_EQ(install(), InstallResult::Completed) << (shownTexts().empty() ? "" : shownTexts().front());
  const fs::path dest = choices_.destination;
  EXPECT_EQ(ReadFile(dest / "bin" / "nvquery"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(ReadFile(choices_.queryFolder / "EXAMPLE.QDX"), "query");
  EXPECT_TRUE(fs::exists(dest / "lib" / "libq32tfw.so"));  // the transfer interface of kind 3
  EXPECT_EQ(fs::status(dest / "bin" / "nvquery").permissions(), fs::status(source_.path() / "nvquery").permissions());
  // The file time comes from the date in the file's SETUP.LST line.
  EXPECT_EQ(fs::last_write_time(dest / "bin" / "nvquery"),
            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(*ParseFileDate("2024-05-01 10:00:00"))));
  // The shared file was absent before, so its count starts at 1.
  EXPECT_EQ(sharedCount(), 1u);
  EXPECT_EQ(platform::RegReadString(HKEY_LOCAL_MACHINE, kSelfRegistered, "Registered"), "yes");
  EXPECT_EQ(platform::RegReadString(HKEY_LOCAL_MACHINE, kAppPaths, "Path"), (dest / "bin").string());
  EXPECT_EQ(platform::RegReadString(HKEY_LOCAL_MACHINE, kUninstall, "UninstallString"),
            "\"" + (dest / "bin" / "nvunst").string() + "\" \"" + (dest / kLogName).string() + "\"");
  EXPECT_EQ(settings::Read(settings::Key::AppPath), (dest / "bin").string());
  EXPECT_EQ(settings::Read(settings::Key::QdxPath), choices_.queryFolder.string());
  // Folder and item names pass through EntryName, hence lower case with '-'.
  const fs::path item = home_.applications() / "norvane" / "norvane-32.desktop";
  EXPECT_NE(ReadFile(item).find("Exec=\"" + (dest / "bin" / "nvquery").string() + "\""), std::string::npos);
  EXPECT_EQ(view_.statuses, (std::vector<std::string>{Fmt(503, "libinstaller_selfreg_module.so"), Str(3203), Str(3204),
                                                      Str(502)}));
  EXPECT_EQ(view_.waited, 3000);
  EXPECT_EQ(shownTexts(), std::vector<std::string>{});
  const std::string log = ReadFile(dest / kLogName);
  EXPECT_NE(log.find(Str(2001)), std::string::npos);

  // A file the user made in the query folder must outlive removal, while the installed sample
  // goes.
  std::ofstream(choices_.queryFolder / "MINE.QDX") << "the user's own query";
  remove();
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(ReadFile(choices_.queryFolder / "MINE.QDX"), "the user's own query");
  EXPECT_FALSE(fs::exists(choices_.queryFolder / "EXAMPLE.QDX"));
  EXPECT_FALSE(fs::exists(sharedFile()));
  // The count of 1 drops to none, so the shared file itself is deleted.
  EXPECT_FALSE(sharedCount());
  EXPECT_FALSE(fs::exists(home_.path() / "NVD.INI"));
  EXPECT_FALSE(fs::exists(home_.applications() / "norvane"));
  EXPECT_FALSE(platform::RegReadString(HKEY_LOCAL_MACHINE, kSelfRegistered, "Registered"));
  EXPECT_FALSE(platform::RegReadString(HKEY_LOCAL_MACHINE, kUninstall, "DisplayName"));
  EXPECT_FALSE(platform::RegReadString(HKEY_LOCAL_MACHINE, kAppPaths, "Path"));
}

TEST_F(InstallationTest, ReinstallKeepsNewerFilesCountsSharesTwiceAndIsRemovedWhole) {
  installRouter();
  ASSERT_EQ(install(), InstallResult::Completed);
  const fs::path engine = choices_.destination / "lib" / "libq32tfw.so";
  // The engine is replaced by a module of higher version, so the second run must keep it rather
  // than install the older copy.
  fs::copy_file(testsupport::LibDir() / "libq32appc.so", engine, fs::copy_options::overwrite_existing);  // newer
  // nvquery gets a current time and new content, so it counts as changed and is kept, while the
  // untouched nvunst is installed again.
  fs::last_write_time(choices_.destination / "bin" / "nvquery", fs::file_time_type::clock::now());
  std::ofstream(choices_.destination / "bin" / "nvquery") << "edited";
  ASSERT_TRUE(settings::Write(settings::Key::ConvOptions, "1,0,0,0,0"));

  ASSERT_EQ(install(), InstallResult::Completed);
  EXPECT_EQ(ReadFileVersion(engine)->text(), "3.0.0.30");
  EXPECT_EQ(ReadFile(choices_.destination / "bin" / "nvquery"), "edited");
  EXPECT_EQ(ReadFile(choices_.destination / "bin" / "nvunst"), "remover");
  // The second run replaces the value written above.
  EXPECT_EQ(settings::Read(settings::Key::ConvOptions), "0,1,1,1,1");
  // Counted once per run; removal still clears it since the one log holds both runs.
  EXPECT_EQ(sharedCount(), 2u);
  const std::string log = ReadFile(choices_.destination / kLogName);
  // The kept engine's action carries note 2000 directly after it.
  EXPECT_NE(log.find("ACTION|File|" + engine.string() + "\nNOTE|" + Str(2000)), std::string::npos) << log;

  remove();
  EXPECT_FALSE(fs::exists(choices_.destination));
  EXPECT_FALSE(fs::exists(sharedFile()));
  EXPECT_FALSE(sharedCount());
}

TEST_F(InstallationTest, ASharedFileAlreadyThereStartsAtTwoAndOutlivesTheRemoval) {
  installRouter();
  fs::create_directories(sharedFile().parent_path());
  // A copy already present makes the first count 2, so removal only lowers it to 1 and keeps the
  // file.
  std::ofstream(sharedFile()) << "someone else's copy";
  ASSERT_EQ(install(), InstallResult::Completed);
  EXPECT_EQ(sharedCount(), 2u);
  remove();
  EXPECT_EQ(sharedCount(), 1u);
  EXPECT_TRUE(fs::exists(sharedFile()));
}

TEST_F(InstallationTest, CopyErrorsOfferRetryIgnoreAndAbort) {
  installRouter();
  fs::remove(source_.path() / "nvunst");
  const std::string missing = Fmt(403, (choices_.destination / "bin" / "nvunst").string());
  // Retry, then Ignore (refused at the question), then Ignore confirmed.
  for (int answer : {platform::IDRETRY, platform::IDIGNORE, platform::IDNO, platform::IDIGNORE, platform::IDYES})
    ui_.answerNext(answer);
  ASSERT_EQ(install(), InstallResult::Completed);
  const auto boxes = ui_.messageBoxes();
  ASSERT_GE(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].text, missing);
  EXPECT_EQ(boxes[0].buttons(), platform::MB_ABORTRETRYIGNORE);
  EXPECT_EQ(boxes[0].caption, "Norvane Setup");
  // boxes[1] repeats the error after Retry; boxes[2] follows Ignore and is answered No, so the
  // error returns before Ignore and Yes end it.
  EXPECT_EQ(boxes[2].text, Str(446));
  EXPECT_EQ(boxes[2].buttons(), platform::MB_YESNO);
  EXPECT_FALSE(fs::exists(choices_.destination / "bin" / "nvunst"));
  EXPECT_TRUE(fs::exists(choices_.destination / "bin" / "nvquery"));

  ui_.clear();
  // The same missing file on a second run; Abort at the first box ends it.
  ui_.answerNext(platform::IDABORT);
  EXPECT_EQ(install(), InstallResult::Aborted);
  const std::string log = ReadFile(choices_.destination / kLogName);
  EXPECT_NE(log.find(Fmt(2011, Str(2100))), std::string::npos);
  EXPECT_NE(log.find(Str(2013)), std::string::npos);
  // The log of the aborted run still removes what was done.
  remove();
  EXPECT_FALSE(fs::exists(choices_.destination));
}

TEST_F(InstallationTest, ABadLineStopsWithItsSectionAndLine) {
  // A bad File6 in [FilesDev] makes the whole list refused before anything is copied.
  writeList("File6=1,,a,b,$(WinSysPathSysFile),,$(Shared),1/1/2000,1\n");
  EXPECT_EQ(install(), InstallResult::Failed);
  ASSERT_EQ(ui_.messageBoxes().size(), 1u);
  EXPECT_EQ(ui_.messageBoxes()[0].text,
            "Section:  FilesDev\nInvalid line in setup information file!\nFile6=1,,a,b,$(WinSysPathSysFile),,$(Shared),1/1/2000,1");
  EXPECT_FALSE(fs::exists(choices_.destination));
}

TEST_F(InstallationTest, WithoutARouterTheTransferInterfaceIsLeftAloneAndTheSetupIsIncomplete) {
  // Without installRouter the [XFer3] file is skipped, with message 3210 as the only box.
  ASSERT_EQ(install(), InstallResult::Incomplete);
  EXPECT_EQ(shownTexts(), std::vector<std::string>{Str(3210)});
  EXPECT_FALSE(fs::exists(choices_.destination / "lib" / "libq32tfw.so"));
}

TEST_F(InstallationTest, BasicUserGetsItsOwnSectionAndSpaceIsCountedPerDrive) {
  installRouter();
  choices_.basicUser = true;
  // nvunst is the only [FilesRt] file, placed in tools so it is told apart from the [FilesDev]
  // program.
  source_.writeList(testing::kSetupKeys, "[FilesDev]\nFile1=" + Line("nvquery", "$(AppPath)\\bin") + "\n[FilesRt]\nFile1=" +
                                             Line("nvunst", "$(AppPath)\\tools") + "\n[XFer3]\nFile1=" +
                                             Line("libq32tfw.so", "$(AppPath)\\lib") + "\n");
  ASSERT_EQ(install(), InstallResult::Completed);
  // The composer's folder is named although a basic user does not get it.
  EXPECT_EQ(settings::Read(settings::Key::AppPath), (choices_.destination / "bin").string());
  EXPECT_TRUE(fs::exists(choices_.destination / "tools" / "nvunst"));
  EXPECT_FALSE(fs::exists(choices_.destination / "bin" / "nvquery"));

  // With basicUser false, [FilesDev] and so the huge File6 are counted.
  writeList("File6=1,,huge,huge,$(AppPath),,,1/1/2000,999999999999999999\n");
  choices_.basicUser = false;
  const auto list = SetupList::Open(source_.path());
  Installation installation(*list, view_);
  const auto shortDrives = installation.diskSpace(choices_);
  ASSERT_EQ(shortDrives.size(), 1u);
  // That is, needed() plus available exceeds the huge file's size, so that size is in the drive's
  // total.
  EXPECT_GT(shortDrives[0].needed(), 999999999999999999ull - shortDrives[0].available);
}

// A log that anything but the installation wrote to is refused whole; a log
// forged and sealed again (its seal lives where its writer could reach it)
// still removes only what the installation itself put there.
TEST_F(InstallationTest, RemovalTouchesNothingTheInstallationDidNotPutThere) {
  installRouter();
  ASSERT_EQ(install(), InstallResult::Completed);
  const fs::path dest = choices_.destination;
  const fs::path log = dest / kLogName;
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "precious") << "not the installation's";
  // A link inside the destination leading out, so paths through it look like the installation's
  // own.
  fs::create_directory_symlink(outside, dest / "escape");  // a folder of the installation leading out
  const fs::path marker = home_.path() / "ran";
  // It leaves a marker if anything runs it.
  std::ofstream(outside / "program") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(outside / "program", fs::perms::owner_all);
  // A NOTE with the current stamp makes a File action look unchanged; the entry through escape
  // uses the stamp of the same outside file.
  const auto stamped = [](const fs::path& file) { return "NOTE|" + FileStamp(file) + "\nCOMMIT\n"; };
  // Appended without resealing, so the log no longer matches its seal.
  std::ofstream(log, std::ios::app)
      << "ACTION|File|" << (outside / "precious").string() << "\n" << stamped(outside / "precious")
      << "ACTION|File|" << (dest / "escape" / "precious").string() << "\n" << stamped(outside / "precious")
      << "ACTION|Folder|" << (outside / "folder").string() << "\nCOMMIT\n"
      << "ACTION|ExeSelfRegister|" << (outside / "program").string() << "\nCOMMIT\n"
      << "ACTION|DllSelfRegister|" << SelfRegisterModule().string() << "\nCOMMIT\n"
      << "ACTION|RegKey|HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvane\\SelfRegisterTest\nCOMMIT\n"
      << "ACTION|Profile|" << (outside / "precious").string() << "|Norvane|QdxPath\nCOMMIT\n";
  const auto removeWith = [&](std::vector<std::string>& failures) { return RemoveInstallation(log, &failures); };

  std::vector<std::string> failures;
  // Unsealed, the log is refused whole: one failure, and the installed program is still there.
  EXPECT_FALSE(removeWith(failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("not the one the installation wrote"), std::string::npos) << failures[0];
  EXPECT_TRUE(fs::exists(dest / "bin" / "nvquery"));

  // Resealed, the log passes the seal check, so each entry must be judged on its own.
  SealLog(log);
  // nvunst now differs from its logged stamp, so it must be kept.
  std::ofstream(dest / "bin" / "nvunst") << "changed by the user";
  failures.clear();
  EXPECT_TRUE(removeWith(failures));
  EXPECT_EQ(ReadFile(outside / "precious"), "not the installation's");
  EXPECT_TRUE(fs::is_directory(outside / "folder"));
  EXPECT_FALSE(fs::exists(marker)) << "a program named only by the log was run";
  EXPECT_EQ(ReadFile(dest / "bin" / "nvunst"), "changed by the user");
  EXPECT_FALSE(fs::exists(dest / "bin" / "nvquery"));  // the installation's own files go
  EXPECT_FALSE(fs::exists(dest / "lib" / "libinstaller_selfreg_module.so"));
  std::string all;
  for (const auto& failure : failures) all += failure + "\n";
  // Each refused entry is reported with its reason: outside the destination (even through the
  // link), not installed, a key or setting never made, or changed.
  for (const std::string& left : std::vector<std::string>{(outside / "precious").string() + ": left, it is outside", (dest / "escape" / "precious").string() + ": left, it is outside",
        (outside / "folder").string() + ": left, it is outside", (outside / "program").string() + ": left, it was not installed",
        std::string("SelfRegisterTest: left, the installation made no such key"), "QdxPath: left, the installation wrote no such setting",
        (dest / "bin" / "nvunst").string() + ": left, it was changed"}) {
    EXPECT_NE(all.find(left), std::string::npos) << left << " in\n" << all;
  }
}

// Links in the source or the destination never carry a copy out of its folder.
TEST_F(InstallationTest, LinksLeadingOutOfTheSourceOrTheDestinationAreRefused) {
  installRouter();
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret") << "secret";
  // A source file that is a link to a file outside the source folder.
  fs::create_symlink(outside / "secret", source_.path() / "linked.dat");
  fs::create_directories(choices_.destination);
  // A destination subfolder that is a link leading out.
  fs::create_directory_symlink(outside, choices_.destination / "data");
  source_.addFile("data.dat", "data");
  writeList("File6=" + Line("linked.dat", "$(AppPath)\\share") + "\nFile7=" + Line("data.dat", "$(AppPath)\\data") + "\n");
  // Each refusal is answered Ignore, then Yes to the confirming question, so the run completes.
  for (int i = 0; i < 2; ++i) ui_.answerNext(platform::IDIGNORE), ui_.answerNext(platform::IDYES);
  ASSERT_EQ(install(), InstallResult::Completed);
  const auto texts = shownTexts();
  ASSERT_GE(texts.size(), 4u);
  // texts[1] and texts[3] are the confirming questions; 406 reports the source link, 407 the
  // destination link.
  EXPECT_EQ(texts[0], Fmt(406, (source_.path() / "linked.dat").string()));
  EXPECT_EQ(texts[2], Fmt(407, (choices_.destination / "data" / "data.dat").string()));
  EXPECT_FALSE(fs::exists(choices_.destination / "share" / "linked.dat"));
  EXPECT_FALSE(fs::exists(outside / "data.dat"));
}

}  // namespace
}  // namespace installer
