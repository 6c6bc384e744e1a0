// One host transfer: the exact calls against a recording engine, and the
// real engine against the host stand-in over both streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/conv_options.h"
#include "core/host_transfer.h"
#include "core/query_run.h"
#include "core/resources.h"
#include "support/recording_engine.h"
#include "testsupport/host_suite.h"
#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"

namespace {

using addin::TransferContext;
using addin::TransferEngine;
using addin::TransferMode;

// Passed verbatim as the options request: CallsOfAQueryRun expects it as the first
// TF_START_REQUEST, with its own size as the length.
const std::string kClause = " OPTIONS IGNDECERR(N) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')";

// Builds a 40-byte field description: byte 0 is the type, bytes 1 and 2 are length or decimals,
// and the name fills bytes 3 to 32; the last seven bytes stay zero.
std::string Description(uint8_t type, uint8_t b1, uint8_t b2, const std::string& name) {
  std::string d(40, '\0');
  d[0] = static_cast<char>(type);
  d[1] = static_cast<char>(b1);
  d[2] = static_cast<char>(b2);
  std::string padded = name;
  // Blanks pad a short name and resize cuts a long one, so the memcpy always copies exactly 30
  // bytes and ends at byte 33 of the 40.
  padded.resize(30, ' ');
  std::memcpy(d.data() + 3, padded.data(), 30);
  return d;
}

// Each test scripts answers into state_, runs a TransferContext against the recording engine, then
// checks the calls that state_ recorded and the message boxes that ui_ collected.
class RecordedTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(addin::TheResources().load());
    ASSERT_TRUE(engine_.load());
    // A reference of our own keeps the recorder's state while the engine
    // is released and loaded again.
    pin_ = platform::LoadLibrary(path_.string());
    // The control function is looked up in the engine's module, so engine_.load() must succeed
    // before this line.
    const auto control = platform::GetProc<RecordingEngineControlProc>(engine_.module(), "RecordingEngineControl");
    ASSERT_NE(control, nullptr);
    state_ = control();
    *state_ = {};
  }
  // The engine is unloaded without cleanup, and the pin is released last.
  void TearDown() override {
    engine_.unload(false);
    platform::FreeLibrary(pin_);
  }

  std::filesystem::path path_ = testsupport::BinDir().parent_path() / "tests" / "libaddin_recording_engine.so";
  // Declared after path_, so path_ is already built when the engine takes its string.
  TransferEngine engine_{path_.string()};
  platform::ModuleHandle pin_ = nullptr;
  RecordingEngineState* state_ = nullptr;
  platform::ScriptedUiProvider ui_;
  // Installs ui_ for the fixture's lifetime, so message boxes raised by the code under test land
  // in ui_; it is declared after ui_, so ui_ outlives it.
  platform::ScopedUiProvider scoped_{ui_};
};

TEST_F(RecordedTransfer, CallsOfAQueryRun) {
  // Answers are used in order: the options start, the statement start, two descriptions, then
  // NO_MORE_DATA, which ends the description reads.
  state_->answers = {{0, "", 0}, {0, "", 0}, {0, Description(0x14, 3, 2, "AMOUNT"), 0},
                     {0, Description(2, 0x2C, 1, "NAME"), 0}, {TF_RC_NO_MORE_DATA, "", 0, false}};
  // A made-up handle; the test only compares it with what the recorder saw.
  const auto window = reinterpret_cast<platform::HWND>(0x1234);
  TransferContext context(engine_, TransferMode::Query, [window] { return window; });
  std::vector<std::string> described;
  // The first argument is the count of selected columns: two here, matching the two descriptions.
  ASSERT_EQ(context.start(2, "SOCKHOST", "SELECT * FROM L/F", kClause,
                          [&](std::size_t i, const addin::ColumnEntry& e) { described.push_back(e.name); }),
            0);
  EXPECT_EQ(described, (std::vector<std::string>{"AMOUNT", "NAME"}));
  ASSERT_EQ(context.columns().size(), 2u);
  // Type from the low four bits; numeric length one byte plus decimals,
  // text length two bytes.
  EXPECT_EQ(context.columns()[0].type, 4);
  // Worked example: 0x14 has low four bits 4, so the type is 4; byte 1 gives length 3 and byte 2
  // gives 2 decimals.
  EXPECT_EQ(context.columns()[0].length, 3);
  EXPECT_EQ(context.columns()[0].decimals, 2);
  // A text length is two bytes with the low one first: 0x2C + 1 * 256 = 0x12C, which is 300.
  EXPECT_EQ(context.columns()[1].length, 0x12C);
  context.end();

  const auto& calls = state_->calls;
  // Seven calls: two starts, three field reads (the third gets NO_MORE_DATA), the end of the
  // request and the end of the conversation.
  ASSERT_EQ(calls.size(), 7u);
  struct Expected {
    uint32_t function;
    std::string request;
    int32_t length;
    uint32_t conversion;
    uint32_t conversationIn;
  };
  const std::vector<Expected> expected = {
      {TF_START_REQUEST, kClause, static_cast<int32_t>(kClause.size()), 0, 0},
      {TF_START_REQUEST, "SELECT * FROM L/F", 17, 0, 7},
      {TF_GET_FIELD, "", 0, 1, 7},
      {TF_GET_FIELD, "", 0, 1, 7},
      {TF_GET_FIELD, "", 0, 1, 7},
      {TF_END_REQUEST, "", 0, 0, 7},  // after an accepted statement: length 0
      {TF_END_CONVERSATION, "", 0, 0, 7},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(calls[i].function, expected[i].function) << i;
    EXPECT_EQ(calls[i].request, expected[i].request) << i;
    EXPECT_EQ(calls[i].requestLength, expected[i].length) << i;
    EXPECT_EQ(calls[i].conversion, expected[i].conversion) << i;
    EXPECT_EQ(calls[i].conversationIn, expected[i].conversationIn) << i;
    EXPECT_EQ(calls[i].bufferLength, 4096) << i;
    // The system name goes out wrapped as SYSTEM(name) in every call.
    EXPECT_EQ(calls[i].system, "SYSTEM(SOCKHOST)") << i;
    EXPECT_EQ(calls[i].window, window) << "a query run names the spreadsheet window in every call";
  }
  EXPECT_TRUE(ui_.messageBoxes().empty());
}

// Options answered with 1024 still reach the statement. A statement answered with 1024 is refused
// by a query run but accepted by an export, and an export refuses 0x3100.
TEST_F(RecordedTransfer, RefusedStatementEndsWithTheStatement) {
  struct Case {
    TransferMode mode;
    uint32_t statementRc;
    bool accepted;
  };
  // 1024 on the statement lets only an export go on.
  for (const Case& c : {Case{TransferMode::Query, 1024, false}, Case{TransferMode::Export, 1024, true},
                        Case{TransferMode::Export, 0x3100, false}}) {
    *state_ = {};
    ui_.clear();
    // 23 is the length of the message text, "SQL0204 NOPE not found.".
    state_->answers = {{1024, "", 0}, {c.statementRc, "SQL0204 NOPE not found.", 23}, {TF_RC_NO_MORE_DATA, "", 0}};
    TransferContext context(engine_, c.mode);
    const int32_t rc = context.start(1, "  BLANKFIRST", "SELECT X FROM NOPE", kClause, {});
    EXPECT_EQ(rc == 0, c.accepted);
    context.end();
    const auto& calls = state_->calls;
    // A system name starting with blanks goes out as SYSTEM(), and without a window callback every
    // call names no window.
    EXPECT_EQ(calls.front().system, "SYSTEM()");
    EXPECT_EQ(calls.front().window, nullptr);
    if (c.accepted) continue;
    EXPECT_EQ(rc, static_cast<int32_t>(c.statementRc));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].function, TF_END_REQUEST);
    EXPECT_EQ(calls[2].request, "SELECT X FROM NOPE");
    EXPECT_EQ(calls[3].function, TF_END_CONVERSATION);
    // 18 is the length of "SELECT X FROM NOPE": a refused statement travels again with both end
    // calls.
    EXPECT_EQ(calls[3].requestLength, 18);
    ASSERT_EQ(ui_.messageBoxes().size(), 1u);
    EXPECT_EQ(ui_.messageBoxes()[0].text, "SQL0204 NOPE not found.");
    EXPECT_EQ(ui_.messageBoxes()[0].caption, "Norvane");
  }
}

// Every failed start leaves the context inactive and ends the conversation. Whether a message
// shows depends on the mode, and the texts give the code in decimal: 0x2030 is 8240, 0x5054 is
// 20564.
TEST_F(RecordedTransfer, FailuresShownAsTheCommandAsks) {
  struct Case {
    const char* why;
    TransferMode mode;
    std::deque<ScriptedAnswer> answers;
    int32_t rc;
    std::string text, caption;
  };
  // The last case selects one column but gets a second description, and fails with
  // TF_RC_NO_FIELD_INFO and resource text 217.
  const std::vector<Case> cases = {
      {"options refused without text", TransferMode::Query, {{0x2030, "", 0}}, 0x2030,
       "Return code internal error 8240", "Norvane"},
      // The engine's message with the add-in's caption, no debugging text.
      {"descriptions fail in an export", TransferMode::Export, {{0, "", 0}, {0, "", 0}, {0x5054, "", 0}}, 0x5054,
       "Return code internal error 20564", "Norvane"},
      {"a probe shows nothing", TransferMode::Probe, {{0, "", 0}, {0x2030, "", 0}}, 0x2030, "", ""},
      {"descriptions fail in a query run", TransferMode::Query, {{0, "", 0}, {0, "", 0}, {0x5054, "", 0}}, 0x5054,
       "", ""},
      {"more descriptions than selected columns", TransferMode::Export,
       {{0, "", 0}, {0, "", 0}, {0, Description(2, 1, 0, "A"), 0}, {0, Description(2, 1, 0, "B"), 0}},
       static_cast<int32_t>(TF_RC_NO_FIELD_INFO), addin::TheResources().text(217), "Norvane"},
  };
  for (const Case& c : cases) {
    *state_ = {};
    ui_.clear();
    state_->answers = c.answers;
    TransferContext context(engine_, c.mode);
    EXPECT_EQ(context.start(1, "S", "SELECT A FROM L/F", kClause, {}), c.rc) << c.why;
    EXPECT_FALSE(context.active()) << c.why;
    EXPECT_EQ(state_->calls.back().function, TF_END_CONVERSATION) << c.why;
    if (c.text.empty()) {
      EXPECT_TRUE(ui_.messageBoxes().empty()) << c.why;
    } else {
      ASSERT_EQ(ui_.messageBoxes().size(), 1u) << c.why;
      EXPECT_EQ(ui_.messageBoxes()[0].text, c.text) << c.why;
      EXPECT_EQ(ui_.messageBoxes()[0].caption, c.caption) << c.why;
    }
  }
}

// Only unload(true) runs the engine's cleanup, and it runs it once. The final load is there
// because TearDown unloads engine_ again.
TEST_F(RecordedTransfer, CleanupOnlyWhenAsked) {
  engine_.unload(false);
  EXPECT_EQ(state_->cleanups, 0);
  ASSERT_TRUE(engine_.load());
  engine_.unload(true);
  EXPECT_EQ(state_->cleanups, 1);
  EXPECT_FALSE(engine_.loaded());
  ASSERT_TRUE(engine_.load());
}

TEST(TransferEngineLoad, ALibraryWithoutTheEntryIsLikeAMissingOne) {
  // This library loads but lacks the engine's entry, so load fails and the library is released
  // again, just as if the file were missing.
  TransferEngine withoutEntry("NvdQryRes.DLL");
  EXPECT_FALSE(withoutEntry.load());
  EXPECT_FALSE(withoutEntry.loaded());
  EXPECT_EQ(platform::GetModuleHandle("NvdQryRes.DLL"), nullptr) << "released again";
  TransferEngine missing("NOSUCHENGINE.DLL");
  EXPECT_FALSE(missing.load());
}

// The real engine against the host stand-in.
class HostTransfer : public testsupport::HostSuite<::testing::TestWithParam<const char*>> {
 protected:
};

// Runs the real engine once for each stream, with the parameter as the system name.
TEST_P(HostTransfer, SelectFillsTheColumnTableAndRecordsArrive) {
  platform::ScriptedUiProvider ui;
  platform::ScopedUiProvider scoped(ui);
  TransferEngine engine;
  ASSERT_TRUE(engine.load()) << platform::LastLoadError();
  {
    TransferContext context(engine, TransferMode::Query);
    const std::string clause = addin::ComposeOptionsClause({1, 1, 1, 1, 1});
    ASSERT_EQ(context.start(3, GetParam(), "SELECT TEXT, BIN4, PACKED FROM NORVDEMO/ALLTYPES", clause, {}), 0)
        << (ui.messageBoxes().empty() ? "" : ui.messageBoxes()[0].text);
    ASSERT_EQ(context.columns().size(), 3u);
    EXPECT_EQ(context.columns()[0].name, "TEXT");
    EXPECT_EQ(context.columns()[0].type, 2);
    EXPECT_EQ(context.columns()[0].length, 20);
    EXPECT_EQ(context.columns()[1].type, 1);
    EXPECT_EQ(context.columns()[2].type, 4);
    EXPECT_EQ(context.columns()[2].decimals, 3);
    std::vector<double> bin4;
    uint32_t rc;
    // Records are read until getRecord stops returning OK. Each one is placed from the 4096-byte
    // request buffer, and only column 1 (BIN4) is kept.
    while ((rc = context.getRecord()) == TF_RC_OK) {
      long cut = 0;
      addin::PlaceRecord(
          context.columns(), {context.request(), 4096}, 0,
          [&](int column, const addin::CellValue& v) {
            if (column == 1) bin4.push_back(std::get<double>(v));
          },
          cut);
    }
    EXPECT_EQ(rc, TF_RC_NO_MORE_DATA);
    // The extremes of a signed 32-bit binary field, then zero.
    EXPECT_EQ(bin4, (std::vector<double>{2147483647.0, -2147483648.0, 0.0}));
  }
  // Called after the block closes, so the context is destroyed before the engine unloads with
  // cleanup.
  engine.unload(true);
  EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST_P(HostTransfer, RefusedStatementShowsTheHostMessage) {
  platform::ScriptedUiProvider ui;
  platform::ScopedUiProvider scoped(ui);
  TransferEngine engine;
  ASSERT_TRUE(engine.load());
  {
    TransferContext context(engine, TransferMode::Query);
    // The host refuses the unknown column, and the single message box carries its message, which
    // names NOSUCH.
    EXPECT_NE(context.start(1, GetParam(), "SELECT NOSUCH FROM NORVDEMO/ALLTYPES", kClause, {}), 0);
    EXPECT_FALSE(context.active());
  }
  engine.unload(true);
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_NE(ui.messageBoxes()[0].text.find("NOSUCH"), std::string::npos) << ui.messageBoxes()[0].text;
}

// Each HostTransfer test runs once with the socket system name and once with the APPC one.
INSTANTIATE_TEST_SUITE_P(BothStreams, HostTransfer, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
