// Load and Save as the window runs them: messages by string number through
// the platform's UI provider, the settings file, the caption, the working
// directory, and a save that never loses the old file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "composer/query_file.h"
#include "composer/session.h"
#include "fixtures.h"
#include "settings/settings.h"
#include "testsupport/temp_home.h"

namespace composer {
namespace {

namespace fs = std::filesystem;
using namespace composer::testing;
using platform::ScriptedUiProvider;

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Sorted so directory iteration order does not matter.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    // The body runs after every member is built, so the folders are created after the session has
    // taken their paths.
    fs::create_directories(queries_);
    fs::create_directories(help_);
    EXPECT_TRUE(strings_.load()) << platform::LastLoadError();
  }
  // Sessions move the process working directory, so restoring it keeps later tests apart.
  ~SessionTest() override { fs::current_path(startDirectory_); }

  // The message boxes shown, each as "text|title|style".
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& box : ui_.messageBoxes()) {
      out.push_back(box.text + "|" + box.caption + "|" + std::to_string(box.style));
    }
    return out;
  }
  // Expected boxes are built from the same string table, so tests never copy message texts.
  std::string box(uint32_t text, uint32_t title, uint32_t style) const {
    return strings_.loadString(text) + "|" + strings_.loadString(title) + "|" + std::to_string(style);
  }
  std::string warningBox(uint32_t text) const {
    return box(text, strings::kTitle, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  std::string failureBox(uint32_t text) const {
    return box(text, strings::kTitle, platform::MB_OK | platform::MB_ICONSTOP);
  }
  std::string informationBox(uint32_t text) const {
    return box(text, strings::kInformationTitle, platform::MB_OK | platform::MB_ICONINFORMATION);
  }

  // Members are built in declaration order. The start directory is saved first, the paths need
  // home_, the scope sends message boxes to ui_, and messages_ and session_ come after what they
  // take.
  fs::path startDirectory_ = fs::current_path();
  testsupport::TempHome home_;
  fs::path queries_ = home_.path() / "queries";
  fs::path help_ = home_.path() / "help";
  ScriptedUiProvider ui_;
  platform::ScopedUiProvider scope_{ui_};
  StringTable strings_;
  Messages messages_{strings_};
  ComposerSession session_{messages_, {help_.string(), queries_.string()}};
};

TEST_F(SessionTest, SaveWritesTheFileUnderItsUpperCaseNameAndRemembersIt) {
  session_.model() = CustomerQuery();
  WriteFile(queries_ / "sales.qdx", "old query");
  session_.toQueryDirectory();
  EXPECT_EQ(fs::current_path(), queries_);
  ASSERT_TRUE(session_.checkBeforeSave());

  // Text after the NUL is ignored. The name is written upper-case, and the old lower-case file
  // does not remain.
  ASSERT_TRUE(session_.writeQueryFile((queries_ / "sales.qdx").string() + std::string(1, '\0') + "junk"));
  EXPECT_EQ(FilesIn(queries_), std::vector<std::string>{"SALES.QDX"});
  EXPECT_EQ(testsupport::ReadFile(queries_ / "SALES.QDX"), FormatQueryFile(session_.model().data()));
  EXPECT_FALSE(session_.model().changed());
  EXPECT_EQ(session_.rememberedPath(), (queries_ / "SALES.QDX").string());
  // Save stores the base name in settings and in the caption, then returns to the help directory.
  EXPECT_EQ(settings::Read(settings::Key::QdxName), "SALES");
  EXPECT_EQ(session_.caption(), "Norvane - SALES");
  EXPECT_EQ(fs::current_path(), help_);
  EXPECT_TRUE(shown().empty());
}

TEST_F(SessionTest, FailedSaveKeepsTheOldFileAndWarns) {
  session_.model() = CustomerQuery();
  WriteFile(queries_ / "SALES.QDX", "old query");

  // A file size limit below the query's size makes the write itself fail.
  struct rlimit old {};
  // Lowers the soft file-size limit to 1000 bytes, well below the 4096-character statement line.
  // SIGXFSZ is ignored so the oversized write fails with an error instead of ending the process.
  // Both are restored right after.
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = session_.writeQueryFile((queries_ / "SALES.QDX").string());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(FilesIn(queries_), std::vector<std::string>{"SALES.QDX"});  // no temporary left behind
  EXPECT_EQ(testsupport::ReadFile(queries_ / "SALES.QDX"), "old query");
  EXPECT_EQ(shown(), std::vector<std::string>{warningBox(strings::kCannotWrite)});
  // The warning beeps once.
  EXPECT_EQ(ui_.beeps().size(), 1u);
  EXPECT_EQ(session_.caption(), "Norvane");
  EXPECT_TRUE(session_.rememberedPath().empty());
  EXPECT_EQ(fs::current_path(), help_);
}

TEST_F(SessionTest, SaveRefusals) {
  session_.model() = CustomerQuery();
  // A missing folder fails at the write. A name of only blanks before its NUL is refused as no
  // name.
  EXPECT_FALSE(session_.writeQueryFile((queries_ / "missing" / "A.QDX").string()));
  EXPECT_FALSE(session_.writeQueryFile(std::string("  ") + '\0' + "/tmp/x.qdx"));
  EXPECT_EQ(shown(), (std::vector<std::string>{warningBox(strings::kCannotWrite), warningBox(strings::kNoFileName)}));
  ui_.clear();

  QueryModel empty;
  // A file but no selected field, which the save check reports in an information box.
  empty.takeOverFiles({{"QGPL/CUSTOMER", ""}});
  session_.model() = empty;
  EXPECT_FALSE(session_.checkBeforeSave());
  EXPECT_EQ(shown(), std::vector<std::string>{informationBox(strings::kNoSelectedField)});
  EXPECT_EQ(ui_.beeps().size(), 1u);
  ui_.clear();

  session_.model() = CustomerQuery();
  session_.model().addRecordCondition(0, Constant(Cond::Equal, std::string(200, '1')));
  while (session_.model().composeStatement().length <= 4096) session_.model().addSelectedField(2);
  EXPECT_FALSE(session_.checkBeforeSave());
  EXPECT_FALSE(session_.writeQueryFile((queries_ / "LONG.QDX").string()));
  EXPECT_EQ(shown(), (std::vector<std::string>{warningBox(strings::kStatementTooLong),
                                               warningBox(strings::kStatementTooLong)}));
  EXPECT_TRUE(FilesIn(queries_).empty());
}

TEST_F(SessionTest, FilesLeftOutOfEveryJoinAreReportedAfterTheWrite) {
  QueryModel joined = OrdersQuery();
  session_.model() = joined;
  ASSERT_TRUE(session_.writeQueryFile((queries_ / "A.QDX").string()));
  EXPECT_TRUE(shown().empty());

  QueryModel unjoined = OrdersQuery();
  // Without its only join, ORDERS is unjoined. The file is still written, then an information box
  // follows.
  unjoined.removeJoin(1);
  session_.model() = unjoined;
  ASSERT_TRUE(session_.writeQueryFile((queries_ / "B.QDX").string()));
  EXPECT_TRUE(fs::exists(queries_ / "B.QDX"));
  EXPECT_EQ(shown(), std::vector<std::string>{informationBox(strings::kFilesNotJoined)});
  EXPECT_EQ(ui_.beeps().size(), 1u);
}

TEST_F(SessionTest, LoadReplacesTheQueryAndSetsNameCaptionAndDirectory) {
  QueryModel saved = OrdersQuery();
  saved.composeStatement();
  WriteFile(queries_ / "ORDERS.QDX", FormatQueryFile(saved.data()));

  // Marked changed to show that a load clears the flag.
  session_.model().markChanged();
  ASSERT_TRUE(session_.readQueryFile((queries_ / "ORDERS.QDX").string()));
  EXPECT_EQ(session_.model().data(), saved.data());
  EXPECT_FALSE(session_.model().changed());
  EXPECT_EQ(session_.caption(), "Norvane - ORDERS");
  EXPECT_EQ(settings::Read(settings::Key::QdxName), "ORDERS");
  EXPECT_EQ(session_.rememberedPath(), (queries_ / "ORDERS.QDX").string());
  EXPECT_EQ(fs::current_path(), help_);
  EXPECT_TRUE(shown().empty());
}

TEST_F(SessionTest, LoadFailures) {
  session_.model() = CustomerQuery();
  session_.model().markChanged();
  // A missing file keeps the previous query but still clears the changed flag.
  EXPECT_FALSE(session_.readQueryFile((queries_ / "NONE.QDX").string()));
  EXPECT_FALSE(session_.model().changed());
  EXPECT_EQ(session_.model().data().files.size(), 1u);

  // Version 130 is newer than the reader takes. The description is read before the refusal, while
  // the selected fields stay from before.
  WriteFile(queries_ / "NEW.QDX", "\"From the future\"\r\n0,2,0,130\r\n\"\"\r\n");
  EXPECT_FALSE(session_.readQueryFile((queries_ / "NEW.QDX").string()));
  EXPECT_EQ(session_.model().data().description, "From the future");
  EXPECT_EQ(session_.model().data().selected.size(), 2u);

  // Read failures use the stop icon and do not beep, and no caption name or settings entry is set.
  EXPECT_EQ(shown(), (std::vector<std::string>{failureBox(strings::kCannotRead), failureBox(strings::kNewerVersion)}));
  EXPECT_TRUE(ui_.beeps().empty());
  EXPECT_EQ(session_.caption(), "Norvane");
  EXPECT_FALSE(settings::ReadIfPresent(settings::Key::QdxName).has_value());
  EXPECT_EQ(fs::current_path(), help_);
}

TEST_F(SessionTest, WorkingDirectories) {
  // Cancelling a load returns to the help directory.
  session_.loadCancelled();
  EXPECT_EQ(fs::current_path(), help_);
  EXPECT_FALSE(session_.model().changed());

  // With an empty help path and a missing query folder, the query move warns. The help move leaves
  // the current directory where it was.
  ComposerSession nowhere(messages_, {"", (home_.path() / "gone").string()});
  nowhere.toQueryDirectory();
  nowhere.toHelpDirectory();
  EXPECT_EQ(fs::current_path(), help_);
  EXPECT_EQ(shown(), std::vector<std::string>{warningBox(strings::kQueryDirectoryUnreachable)});

  // Paths from settings lose surrounding blanks and a trailing separator of either kind.
  settings::Write(settings::Key::HelpPath, "C:\\HELP\\");
  settings::Write(settings::Key::QdxPath, std::string(" ") + queries_.string() + "/ ");
  const Directories fromSettings = Directories::FromSettings();
  EXPECT_EQ(fromSettings.help, "C:\\HELP");
  EXPECT_EQ(fromSettings.query, queries_.string());
}

TEST_F(SessionTest, MessageKinds) {
  // The scripted UI answers the next question, and only IDYES counts as yes.
  ui_.answerNext(platform::IDNO);
  EXPECT_FALSE(messages_.question(strings::kQuitWithoutSaving));
  ui_.answerNext(platform::IDYES);
  EXPECT_TRUE(messages_.question(strings::kQuitWithoutSaving));
  // The list-full box's caption is the literal window title.
  messages_.listFull();
  // The unsupported-types text is two table strings around the file name.
  messages_.unsupportedTypes("QGPL/ODD");
  const std::string question = box(strings::kQuitWithoutSaving, strings::kTitle,
                                   platform::MB_YESNO | platform::MB_ICONSTOP);
  EXPECT_EQ(shown(), (std::vector<std::string>{
                         question, question,
                         strings_.loadString(strings::kListFull) + "|Norvane|" +
                             std::to_string(platform::MB_OK | platform::MB_ICONEXCLAMATION),
                         strings_.loadString(1717) + "QGPL/ODD" + strings_.loadString(1718) + "|" +
                             strings_.loadString(strings::kTitle) + "|" +
                             std::to_string(platform::MB_OK | platform::MB_ICONEXCLAMATION)}));
  EXPECT_EQ(ui_.beeps().size(), 1u);  // only the unsupported-types warning beeps
}

TEST(StringTable, WithoutTheLibraryEveryTextIsEmpty) {
  StringTable strings;
  // A missing library fails to load and leaves every lookup empty. Once loaded, a number with no
  // entry still gives an empty string.
  EXPECT_FALSE(strings.load("NoSuchRes.dll"));
  EXPECT_EQ(strings.loadString(1501), "");
  ASSERT_TRUE(strings.load());
  EXPECT_FALSE(strings.loadString(1501).empty());
  EXPECT_EQ(strings.loadString(1514), "");
}

TEST(BaseName, IsTheFileNameUpToItsFirstDot) {
  // The base name is the last path part up to its first dot, with either separator. An empty name
  // gives the bare caption.
  EXPECT_EQ(BaseName("C:\\QUERIES\\SALES.QDX"), "SALES");
  EXPECT_EQ(BaseName("/data/v1.2/SALES.Q.QDX"), "SALES");
  EXPECT_EQ(BaseName("SALES"), "SALES");
  EXPECT_EQ(WindowCaption(""), "Norvane");
}

}  // namespace
}  // namespace composer
