// Whether a REPLACE over the classic stream was stored: records the host
// refuses, or rows it cannot store, come back as the host's code and text
// (never as success), the member keeps its old rows, and a good REPLACE
// over many data messages stores every row.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "classic_host.h"

using namespace classic_test;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFramed = 0x81;  // nulls travel as indicator bytes
constexpr uint32_t kHostDataError = 0x6302;
constexpr std::size_t kAllTypesFields = 10;

std::vector<Bytes> SelectFramed(ClassicHost& host, uint32_t& conversation, const std::string& request) {
  const CallResult started = host.start(conversation, request);
  EXPECT_EQ(started.rc, TF_RC_OK) << std::hex << started.rc << " " << started.text();
  return host.records(conversation, kFramed);
}

// Sends the records until one is refused; that call's outputs, or rc 0.
CallResult SendAll(ClassicHost& host, uint32_t conversation, const std::vector<Bytes>& records) {
  for (const Bytes& record : records) {
    std::memcpy(host.buffer(), record.data(), record.size());
    const CallResult r = host.call(conversation, TF_SEND_RECORD, static_cast<int32_t>(record.size()), kFramed);
    if (r.rc != TF_RC_OK) return r;
  }
  return {};
}

// `count` copies of the two fixture rows, in turn.
std::vector<Bytes> Repeated(const std::vector<Bytes>& rows, std::size_t count) {
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(rows[i % rows.size()]);
  return out;
}

void ExpectHostMessage(const CallResult& r, uint32_t code, const std::string& messageId) {
  EXPECT_EQ(r.rc, code) << std::hex << r.rc << " " << r.text();
  EXPECT_NE(r.text().find(messageId), std::string::npos) << r.text();
  EXPECT_EQ(r.length, static_cast<int32_t>(r.text().size()));
}

}  // namespace

TEST(ClassicReplaceOutcomeTest, ARefusedRecordComesBackAsTheHostsMessageAndTheOldRowsStay) {
  struct Case {
    const char* name;
    std::size_t records;
    std::size_t badAt;
    bool endByNextStart;  // no TF_END_REQUEST: the next start request ends the REPLACE
  };
  // The first data message, with enough records after it that the router
  // sends some before the request ends; and the final partial message.
  const Case cases[] = {
      {"first message", 400, 0, false},
      {"final partial message", 60, 59, false},
      {"final partial message, ended by the next start", 60, 59, true},
  };
  ClassicHost host;
  uint32_t conversation = 0;
  const std::vector<Bytes> original = SelectFramed(host, conversation, "SELECT * FROM TESTLIB/ALLTYPES");
  ASSERT_EQ(original.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> records = Repeated(original, c.records);
    // TEXT takes no nulls: its indicator says null.
    records[c.badAt][records[c.badAt].size() - kAllTypesFields] = TF_INDICATOR_NULL;
    ASSERT_EQ(host.start(conversation, "REPLACE * INTO TESTLIB/ALLTYPES").rc, TF_RC_OK);
    ASSERT_EQ(host.fields(conversation).size(), kAllTypesFields);

    const CallResult sent = SendAll(host, conversation, records);
    if (c.badAt != 0) {
      EXPECT_EQ(sent.rc, TF_RC_OK) << "the refused record is still in the engine";
    }
    const CallResult ended = c.endByNextStart ? host.start(conversation, "SELECT * FROM TESTLIB/ALLTYPES")
                                              : host.call(conversation, TF_END_REQUEST);
    // Reported once: by the send that met the host's error, else at the end.
    ExpectHostMessage(sent.rc != TF_RC_OK ? sent : ended, kHostDataError, "SQL0407");
    if (sent.rc != TF_RC_OK) {
      EXPECT_EQ(ended.rc, TF_RC_OK);
    }

    EXPECT_EQ(SelectFramed(host, conversation, "SELECT * FROM TESTLIB/ALLTYPES"), original);
  }
  host.end(conversation);
}

TEST(ClassicReplaceOutcomeTest, AGoodReplaceOverManyMessagesStoresEveryRow) {
  ClassicHost host;
  uint32_t conversation = 0;
  const std::vector<Bytes> original = SelectFramed(host, conversation, "SELECT * FROM TESTLIB/ALLTYPES");
  ASSERT_EQ(original.size(), 2u);
  const std::vector<Bytes> records = Repeated(original, 400);
  ASSERT_EQ(host.start(conversation, "REPLACE * INTO TESTLIB/ALLTYPES").rc, TF_RC_OK);
  EXPECT_EQ(SendAll(host, conversation, records).rc, TF_RC_OK);
  const CallResult ended = host.call(conversation, TF_END_REQUEST);
  EXPECT_EQ(ended.rc, TF_RC_OK) << std::hex << ended.rc << " " << ended.text();
  EXPECT_EQ(SelectFramed(host, conversation, "SELECT * FROM TESTLIB/ALLTYPES"), records);
  host.end(conversation);
}

TEST(ClassicReplaceOutcomeTest, RowsThatFailToStoreAreReportedAndTheOldRowsStay) {
  ClassicHost host;
  uint32_t conversation = 0;
  const std::vector<Bytes> before = SelectFramed(host, conversation, "SELECT * FROM TESTLIB/CUST");
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(host.start(conversation, "REPLACE * INTO TESTLIB/CUST").rc, TF_RC_OK);
  const std::string record = "042DORA    ";  // zoned 3,0 in workstation form, then NAME
  std::memcpy(host.buffer(), record.data(), record.size());
  ASSERT_EQ(host.call(conversation, TF_SEND_RECORD, static_cast<int32_t>(record.size()), 0x01).rc, TF_RC_OK);
  {
    // The store fails after the member was cleared: a row the table refuses.
    auto db = hostemu::storage::Database::open(host.host().dataDir());
    const std::string table = db->memberTable({"TESTLIB", "CUST", "CUST"});
    ASSERT_EQ(sqlite3_exec(db->handle(),
                           ("CREATE TRIGGER refuse BEFORE INSERT ON " + table +
                            " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  const CallResult ended = host.call(conversation, TF_END_REQUEST);
  EXPECT_NE(ended.rc, TF_RC_OK);
  EXPECT_GE(ended.rc, 0x2000u) << "an error, not a warning";
  EXPECT_GT(ended.length, 0) << "the host's text";
  EXPECT_EQ(SelectFramed(host, conversation, "SELECT * FROM TESTLIB/CUST"), before);
  host.end(conversation);
}
