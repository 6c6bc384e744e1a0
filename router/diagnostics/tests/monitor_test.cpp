// The monitor's parts that read what other processes send: registration
// records and files, diagnostics records, and the trace server's methods.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine_registry.h"
#include "record_log.h"
#include "testsupport/temp_home.h"
#include "trace_server.h"

namespace vldiag {
namespace {

using platform::Variant;

// Builds a record the way ParseRegistration reads it. The thread id goes little-endian into bytes
// 0..3, so 4711 = 0x1267 gives 0x67, 0x12, 0, 0. The event name starts at byte 5, cut to 50 bytes.
// The key and UI texts get their terminating NUL from the zero-filled vector.
std::vector<uint8_t> Registration(const std::string& event, uint32_t thread = 4711) {
  std::vector<uint8_t> record(kRegistrationSize, 0);
  for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(thread >> (8 * i));
  record[4] = kEngineComponent;
  std::memcpy(record.data() + 5, event.data(), std::min<std::size_t>(event.size(), 50));
  std::memcpy(record.data() + 55, "SOFTWARE\\X", 10);
  std::memcpy(record.data() + 315, "vldiagmon", 9);
  return record;
}

TEST(Registration, RecordsAreReadOnlyWhenTheirTextsAreTerminatedAndSafe) {
  const auto good = ParseRegistration(Registration("Q32TF-0000ABCD").data());
  ASSERT_TRUE(good);
  EXPECT_EQ(good->threadId, 4711u);
  EXPECT_EQ(good->eventName, "Q32TF-0000ABCD");
  EXPECT_EQ(good->installationKey, "SOFTWARE\\X");
  EXPECT_EQ(good->diagUi, "vldiagmon");

  EXPECT_FALSE(ParseRegistration(nullptr));
  // Fifty characters fill the event field and leave no NUL inside it.
  EXPECT_FALSE(ParseRegistration(Registration(std::string(50, 'A')).data()));  // no terminator
  EXPECT_FALSE(ParseRegistration(Registration("../../etc").data()));          // not a file name
  EXPECT_FALSE(ParseRegistration(Registration("").data()));
  auto unterminatedUi = Registration("Q32TF-1");
  // 261 bytes from offset 315 cover the whole 260-byte UI field and one byte beyond, so the field
  // holds no NUL.
  std::memset(unterminatedUi.data() + 315, 'x', 261);
  EXPECT_FALSE(ParseRegistration(unterminatedUi.data()));
}

TEST(Registration, FilesRoundTripAndMalformedOnesAreRefused) {
  EngineRegistration engine;
  engine.eventName = "Q32TF-00000001";
  engine.processId = 99;
  engine.threadId = 100;
  engine.component = 6;
  engine.installationKey = "KEY";
  engine.diagUi = "UI";
  const auto back = ReadRegistrationText(FormatRegistration(engine));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->eventName, engine.eventName);
  EXPECT_EQ(back->processId, 99);
  EXPECT_EQ(back->threadId, 100u);

  // Each text lacks a safe event name or a valid thread id, the two fields a file must give.
  const char* malformed[] = {
      "",
      "event=Q32TF-1\n",                         // no thread
      "thread=5\n",                              // no event
      "event=../x\nthread=5\n",                  // unsafe name
      "event=Q32TF-1\nthread=-5\n",              // negative
      "event=Q32TF-1\nthread=99999999999\n",     // too large
      "event=Q32TF-1\nthread=12abc\n",           // not a number
      "event=Q32TF-1\nthread=\n",
  };
  for (const char* text : malformed) EXPECT_FALSE(ReadRegistrationText(text)) << text;
}

TEST(Registration, StoreListsOnlyEnginesWhoseProcessRuns) {
  testsupport::TempHome home;
  EngineRegistration alive;
  alive.eventName = "Q32TF-ALIVE";
  alive.processId = getpid();
  alive.threadId = 1;
  EngineRegistration gone = alive;
  gone.eventName = "Q32TF-GONE";
  // This process id is expected not to be running, so its saved file is filtered out of the list.
  gone.processId = 0x7FFFFFF0;
  ASSERT_TRUE(SaveRegistration(alive));
  ASSERT_TRUE(SaveRegistration(gone));
  // 5000 bytes exceed the 4096-byte limit, so this file is skipped before parsing.
  home.write("diag/engines/junk.reg", std::string(5000, 'x'));
  const auto listed = ListRegistrations();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].eventName, "Q32TF-ALIVE");
  RemoveRegistration("Q32TF-ALIVE");
  // The gone engine's file is still on disk but stays unlisted because its process does not run.
  EXPECT_TRUE(ListRegistrations().empty());
}

// Bytes 4..7 are 00 02 00 80, which read little-endian as the kind 0x80000200. Each block gets the
// function at +28, request length 5 at +40, a system text at +48 and "HELLO" at +96. Without
// withEntry the entry block stays all zero.
std::vector<uint8_t> Record(uint8_t function, bool withEntry) {
  std::vector<uint8_t> record(kRecordSize, 0);
  record[0] = 1;
  record[4] = 0x00;
  record[5] = 0x02;
  record[6] = 0x00;
  record[7] = 0x80;
  for (std::size_t block : {std::size_t{264}, std::size_t{4456}}) {
    if (block == 264 && !withEntry) continue;
    record[block + 28] = function;
    record[block + 40] = 5;                           // request length
    std::memcpy(record.data() + block + 48, "SYSTEM(AS400)", 13);
    std::memcpy(record.data() + block + 96, "HELLO", 5);
  }
  // A non-zero returned address makes DescribeExit dump its data area. Length 3 then shows the
  // first three bytes of the same "HELLO": 48 45 4c.
  record[4456 + 72] = 0x10;  // a returned address
  record[4456 + 80] = 3;     // returned length
  record[4456 + 92] = 0x03;  // result 0x1F03
  record[4456 + 93] = 0x1F;
  return record;
}

TEST(RecordLog, ACallBlockShowsFunctionArgumentsResultAndData) {
  const auto text = DescribeRecord(Record(1, true).data(), kRecordSize, 7);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("=== call 7: TF_START_REQUEST (1)\n"), std::string::npos) << *text;
  // The system address at +44 is left zero, so it prints as 00000000 before the quoted text.
  EXPECT_NE(text->find("request length 5 system 00000000 \"SYSTEM(AS400)\""), std::string::npos) << *text;
  EXPECT_NE(text->find("request data (5 bytes)\n  0000  48 45 4c 4c 4f"), std::string::npos) << *text;
  EXPECT_NE(text->find("result     00001F03"), std::string::npos);
  EXPECT_NE(text->find("returned data (3 bytes)\n  0000  48 45 4c"), std::string::npos) << *text;
  // Record never touches bytes 8..263, so the table reads as not given.
  EXPECT_NE(text->find("record table not given"), std::string::npos);

  const auto started = DescribeRecord(Record(3, false).data(), kRecordSize, 1);
  ASSERT_TRUE(started);
  // With no entry block, the entry conversation reads zero, and the exit block's conversation was
  // never set either.
  EXPECT_NE(started->find("TF_GET_RECORD (3)\n  conversation 00000000 -> 00000000\n  entry not captured"),
            std::string::npos);
}

TEST(RecordLog, RecordsOfTheWrongSizeOrHeaderAreRefused) {
  auto record = Record(1, true);
  EXPECT_FALSE(DescribeRecord(record.data(), kRecordSize - 1, 1));
  EXPECT_FALSE(DescribeRecord(nullptr, kRecordSize, 1));
  record[0] = 2;
  // Only byte 0 changes, to version 2, so the size is right but the header check fails.
  EXPECT_FALSE(DescribeRecord(record.data(), kRecordSize, 1));
  EXPECT_EQ(FunctionName(0), "function 0");
  EXPECT_EQ(FunctionName(7), "TF_END_CONVERSATION");
}

class TraceServerTest : public ::testing::Test {
 protected:
  // Five arguments in the order the open method takes them, the first a by-reference integer for
  // the cookie.
  std::vector<Variant> OpenArguments(const std::string& traceName, int32_t* cookie) {
    return {Variant::ByRefI4(cookie), Variant::Bstr(u"Q32TF-1"), Variant::Bool(1),
            Variant::Bstr(std::u16string(traceName.begin(), traceName.end())), Variant::I4(2)};
  }
  int32_t Open(const std::string& traceName) {
    int32_t cookie = 0;
    auto arguments = OpenArguments(traceName, &cookie);
    EXPECT_EQ(server_.Invoke(kDispOpenTrace, arguments), platform::S_OK);
    return arguments[0].lVal;  // the server side keeps the value here
  }
  std::string Read(const std::string& name) {
    std::ifstream in(home_.path() / "logs" / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testsupport::TempHome home_;
  TraceServer server_{home_.path() / "logs"};
};

// The expected mapping keeps only the last name component and turns characters such as space and
// '*' into '_'. It falls back to trace.log when no usable name is left.
TEST_F(TraceServerTest, TraceNamesStayInsideTheLogFolder) {
  const std::filesystem::path folder = home_.path() / "logs";
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"Q32TF-1.log", "Q32TF-1.log"},           {"/etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},          {"..", "trace.log"},
      {"a b*c.log", "a_b_c.log"},                {"dir/", "trace.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(server_.LogPath(c.name), folder / c.file) << c.name;
}

TEST_F(TraceServerTest, OpenWriteCloseLogsEachCall) {
  const int32_t cookie = Open("Q32TF-1.log");
  // The first trace opened on a fresh server is expected to get cookie 1.
  EXPECT_EQ(cookie, 1);
  const auto record = Record(2, true);
  // The write arguments are the record length, the record bytes, 0 and the cookie from Open.
  std::vector<Variant> write{Variant::I4(static_cast<int32_t>(kRecordSize)), Variant::ByteArray(record),
                             Variant::I4(0), Variant::I4(cookie)};
  EXPECT_EQ(server_.Invoke(kDispWriteRecord, write), platform::S_OK);
  std::vector<Variant> close{Variant::I4(cookie)};
  EXPECT_EQ(server_.Invoke(kDispCloseTrace, close), platform::S_OK);
  EXPECT_EQ(server_.OpenTraces(), 0u);
  const std::string log = Read("Q32TF-1.log");
  EXPECT_NE(log.find("### trace opened for Q32TF-1"), std::string::npos);
  EXPECT_NE(log.find("=== call 1: TF_GET_FIELD (2)"), std::string::npos);
  // The decoded call is expected between an open line naming the event and a close line counting
  // the calls.
  EXPECT_NE(log.find("### trace closed after 1 calls"), std::string::npos);
}

TEST_F(TraceServerTest, BadCallsAreRefusedWithoutEffect) {
  const int32_t cookie = Open("Q32TF-1.log");
  const auto record = Record(2, true);
  struct Case {
    const char* name;
    int32_t dispId;
    std::vector<Variant> arguments;
    platform::HRESULT expected;
  } cases[] = {
      {"unknown method", 9, {}, platform::DISP_E_MEMBERNOTFOUND},
      {"open without arguments", kDispOpenTrace, {}, platform::DISP_E_BADPARAMCOUNT},
      {"open with a number for the name", kDispOpenTrace,
       {Variant::I4(0), Variant::Bstr(u"e"), Variant::Bool(1), Variant::I4(5), Variant::I4(2)},
       platform::DISP_E_TYPEMISMATCH},
      {"write to an unknown cookie", kDispWriteRecord,
       {Variant::I4(static_cast<int32_t>(kRecordSize)), Variant::ByteArray(record), Variant::I4(0), Variant::I4(42)},
       platform::E_INVALIDARG},
      {"write with a length that is not the record's", kDispWriteRecord,
       {Variant::I4(10), Variant::ByteArray(record), Variant::I4(0), Variant::I4(cookie)}, platform::E_INVALIDARG},
      {"write a short record", kDispWriteRecord,
       {Variant::I4(10), Variant::ByteArray(std::vector<uint8_t>(10)), Variant::I4(0), Variant::I4(cookie)},
       platform::E_INVALIDARG},
      {"write with a string for the record", kDispWriteRecord,
       {Variant::I4(1), Variant::Bstr(u"x"), Variant::I4(0), Variant::I4(cookie)}, platform::DISP_E_TYPEMISMATCH},
      {"close an unknown cookie", kDispCloseTrace, {Variant::I4(42)}, platform::E_INVALIDARG},
      {"close with two arguments", kDispCloseTrace, {Variant::I4(cookie), Variant::I4(cookie)},
       platform::DISP_E_BADPARAMCOUNT},
  };
  // Each bad call must fail with its own HRESULT.
  for (Case& c : cases) EXPECT_EQ(server_.Invoke(c.dispId, c.arguments), c.expected) << c.name;
  // After every refusal, the single trace from Open is still open and its log holds no decoded
  // call. So no refused write or close took effect.
  EXPECT_EQ(server_.OpenTraces(), 1u);
  EXPECT_EQ(Read("Q32TF-1.log").find("=== call"), std::string::npos);
}

}  // namespace
}  // namespace vldiag
