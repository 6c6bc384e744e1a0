// The parameter prompt driven headless through the module's exports, and a
// saved query read, prompted for and run against the host stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "platform/dialog_renderer.h"
#include "query_files.h"
#include "settings/settings.h"

namespace queryif_test {
namespace {

// Parses a dialog script. A parse error fails the test and yields an empty script.
platform::DialogScript Script(const std::string& text) {
  std::string error;
  auto script = platform::ParseDialogScript(text, &error);
  EXPECT_TRUE(script) << error;
  return script ? *script : platform::DialogScript{};
}

class PromptTest : public SharedHost<> {
 protected:
  // Prompts for text with the script's answers; the text afterwards in `text`.
  int32_t Prompt(std::string& text, const std::string& script, const char* title = nullptr,
                 const char* delimiters = nullptr) {
    // The headless renderer plays the script's answers and records a transcript of what it shows.
    // The scoped object installs it for the length of this call only.
    platform::HeadlessDialogRenderer renderer(Script(script));
    platform::ScopedDialogRenderer scoped(renderer);
    // The caller's buffer: 4096 bytes, or the text and its NUL when longer.
    std::vector<char> buffer(std::max<size_t>(4096, text.size() + 1), '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    // The extended export is used only when a title or delimiters are given, so the tests cover
    // both exports.
    int32_t result = title || delimiters ? nvd().enterParamEx(buffer.data(), title, delimiters)
                                         : nvd().enterParam(buffer.data());
    // The text is read back up to the first NUL the call left in the buffer.
    text = buffer.data();
    transcript_ = renderer.transcript();
    return result;
  }

  std::string transcript_;
};

TEST_F(PromptTest, OneParameterShowsOneRowAndPutsTheValueIn) {
  std::string text = "SELECT * FROM LIB/F WHERE A = '[Code]'";
  // 35 is the length of the result "SELECT * FROM LIB/F WHERE A = 'ABC'".
  EXPECT_EQ(Prompt(text, "dialog PARAMTWODLG\nset 1008 ABC\nclick 1\n"), 35);
  EXPECT_EQ(text, "SELECT * FROM LIB/F WHERE A = 'ABC'");
  // The default title is "Parameter Entry". With one parameter, the second row (label 1003, edit
  // 1009) and the scroll bar are hidden. "end 1" records that button 1 closed the dialog.
  for (const char* line : {"dialog PARAMTWODLG \"Parameter Entry\"", "static 1002 \"Code\"", "static 1003 hidden",
                           "edit 1009 hidden", "vscroll 1050 hidden", "end 1"}) {
    EXPECT_NE(transcript_.find(line), std::string::npos) << line << "\n" << transcript_;
  }
}

TEST_F(PromptTest, ValuesGoInByTheListRule) {
  std::string text = "WHERE A IN %VALUES ('[Codes]') AND B = '[Name]'";
  // "enter" executes the prompt as button 1 does. Only the value inside %VALUES is split into
  // items.
  EXPECT_GT(Prompt(text, "dialog PARAMTWODLG\nset 1008 X;Y\nset 1009 a;b\nenter\n"), 0);
  EXPECT_EQ(text, "WHERE A IN %VALUES ('X'' ''Y') AND B = 'a;b'");
}

TEST_F(PromptTest, CancelAndClosingLeaveTheTextAlone) {
  // Button 2, Escape and closing the window each return 0 and leave the text as it was.
  for (const char* answer : {"click 2", "escape", "close"}) {
    std::string text = "A = '[Code]'";
    EXPECT_EQ(Prompt(text, std::string("dialog PARAMTWODLG\nset 1008 ZZZ\n") + answer + "\n"), 0) << answer;
    EXPECT_EQ(text, "A = '[Code]'") << answer;
  }
}

TEST_F(PromptTest, EightParametersScrollOverRangeZeroToTwo) {
  std::string text;
  // The text is "P1 = '[L1]' P2 = '[L2]' …" up to P8, each followed by a blank.
  for (int i = 1; i <= 8; ++i) text += "P" + std::to_string(i) + " = '[L" + std::to_string(i) + "]' ";
  // Values typed at the top, then two rows down (parameters 3 to 8 show),
  // a third step that does not move, and a value typed in the last row.
  const std::string script =
      "dialog PARAMTWODLG\nset 1008 one\nset 1009 two\n"
      "scroll 1050 linedown\nscroll 1050 linedown\nscroll 1050 pagedown\n"
      "set 1013 eight\nset 1008 three\nscroll 1050 top\nset 1009 TWO\nscroll 1050 bottom\nset 1012 seven\n"
      "click 1\n";
  EXPECT_GT(Prompt(text, script), 0);
  EXPECT_EQ(text, "P1 = 'one' P2 = 'TWO' P3 = 'three' P4 = '' P5 = '' P6 = '' P7 = 'seven' P8 = 'eight' ");
  // Trace: one and two go into P1 and P2. Two line-downs put P3 in the top row, and pagedown stays
  // at 2. Then 1013, the sixth row, takes P8, and 1008 takes P3. After top, 1009 overwrites P2.
  // After bottom, 1012, the fifth row, takes P7.
  EXPECT_NE(transcript_.find("vscroll 1050 0..2 at 0"), std::string::npos) << transcript_;
  EXPECT_NE(transcript_.find("\"L8\""), std::string::npos) << "the last row shows parameter 8\n" << transcript_;
}

TEST_F(PromptTest, SixParametersNeedNoScrollBar) {
  std::string text = "[a][b][c][d][e][f]";
  // Edit 1013 is the sixth row, parameter f. The placeholders have no apostrophes, so the five
  // empty values leave nothing and the result "6" has length 1.
  EXPECT_EQ(Prompt(text, "dialog PARAMTWODLG\nset 1013 6\nclick 1\n"), 1);
  EXPECT_EQ(text, "6");
  EXPECT_NE(transcript_.find("vscroll 1050 hidden"), std::string::npos) << transcript_;
  EXPECT_NE(transcript_.find("static 1007 \"f\""), std::string::npos) << transcript_;
}

TEST_F(PromptTest, TitleAndDelimitersOfTheExtendedCall) {
  std::string text = "A = '<Code>' AND B = '[kept]'";
  EXPECT_GT(Prompt(text, "dialog PARAMTWODLG\nset 1008 7\nclick 1\n", "Sales by code", "<>"), 0);
  EXPECT_EQ(text, "A = '7' AND B = '[kept]'");
  EXPECT_NE(transcript_.find("\"Sales by code\""), std::string::npos) << transcript_;
}

TEST_F(PromptTest, TextsWithoutParametersComeBackWithoutADialog) {
  std::string text = "SELECT * FROM LIB/F";
  // With no placeholders, the call returns the text length 19 and shows no dialog, so the
  // transcript stays empty.
  EXPECT_EQ(Prompt(text, ""), 19);
  EXPECT_EQ(text, "SELECT * FROM LIB/F");
  EXPECT_EQ(transcript_, "");
}

TEST_F(PromptTest, ADialogThatCannotBeShownGivesMinusOne) {
  std::string text = "A = '[Code]'";
  // The script is empty, so no dialog can be shown. The call gives -1 and leaves the text
  // unchanged.
  EXPECT_EQ(Prompt(text, ""), -1);
  EXPECT_EQ(text, "A = '[Code]'");
}

TEST_F(PromptTest, AResultThatWouldNotFitIsRefusedAndTheDialogStaysOpen) {
  std::string text;
  // There are 17 placeholders. Values 0 to 5 fill rows 1008 to 1013. From value 5 on, a line-down
  // after each value moves the next parameter into row 1013, 11 steps in all. The total is 17 ×
  // (254 + 3) = 4369 characters, more than 4095.
  for (int i = 0; i < 17; ++i) text += "'[P" + std::to_string(i) + "]' ";
  const std::string original = text;
  // 17 values of 254 characters: more than 4095 in all. Execute refuses and
  // the dialog stays; the user then cancels.
  std::string script = "dialog PARAMTWODLG\n";
  for (int i = 0; i < 17; ++i) {
    script += "set " + std::to_string(1008 + std::min(i, 5)) + " " + std::string(254, 'v') + "\n";
    if (i >= 5 && i < 16) script += "scroll 1050 linedown\n";
  }
  // Execute is refused with one message box and the dialog stays open. Button 2 then cancels, so
  // the call returns 0.
  script += "click 1\nclick 2\n";
  EXPECT_EQ(Prompt(text, script), 0);
  EXPECT_EQ(text, original);
  const auto shown = host_->ui().messageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Norvane");
  EXPECT_NE(shown[0].text.find("4095"), std::string::npos) << shown[0].text;
}

TEST_F(PromptTest, ATextLongerThanTheWorkTextIsRefused) {
  // 5 + 4095 = 4100 characters is more than the 4095 the work text holds. The text is refused
  // before any value is put in, and one message box is shown.
  std::string text = "'[P]'" + std::string(4095, ' ');
  EXPECT_EQ(Prompt(text, "dialog PARAMTWODLG\nclick 1\n"), 0);
  EXPECT_EQ(host_->ui().messageBoxes().size(), 1u);
}

// A query saved by the composer core: read, prompted for, run on both links.
TEST_F(PromptTest, ASavedQueryIsReadPromptedForAndRun) {
  for (const char* system : {kSocketSystem, kAppcSystem}) {
    // The QdxPath setting points the library at the queries folder. The lowercase name "byname"
    // still finds BYNAME.QDX, because the path is matched ignoring case.
    WriteFile(host_->home().path() / "queries" / "BYNAME.QDX", CustomerByNameFile(system));
    ASSERT_TRUE(settings::Write(settings::Key::QdxPath, (host_->home().path() / "queries").string()));
    char statement[4096] = {};
    char systemName[11] = {};
    int32_t count = 0;
    ASSERT_GT(nvd().getQryStmt("byname", statement, systemName, &count), 0);
    EXPECT_STREQ(systemName, system);
    EXPECT_EQ(count, 2);

    // The reader puts one blank before the statement, so the text starts one byte in.
    std::string text = statement + 1;  // the statement follows one blank
    ASSERT_GT(Prompt(text, "dialog PARAMTWODLG\nset 1008 ANN\nclick 1\n"), 0);
    NvdSelectHandle handle{};
    ASSERT_EQ(nvd().selectApi(&handle, systemName, text.c_str()), 0) << text;
    std::vector<std::string> rows;
    while (nvd().fetchApi(&handle) == 0) {
      char id[64], name[64];
      // Each call copies the next field of the current row and returns its length. The ID (zoned,
      // 5 digits) arrives right-aligned; the NAME is padded to 12.
      int32_t idLength = nvd().fieldApi(&handle, id);
      int32_t nameLength = nvd().fieldApi(&handle, name);
      rows.push_back(std::string(id, idLength) + "|" + std::string(name, nameLength));
    }
    nvd().closeApi(&handle);
    // Only ANN's row comes back, which shows that the prompted value reached the WHERE clause on
    // both links.
    EXPECT_EQ(rows, std::vector<std::string>{"    1|ANN         "}) << system;
  }
}

}  // namespace
}  // namespace queryif_test
