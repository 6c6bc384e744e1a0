// EXTRACT, REPLACE and OPTIONS through EHNTF_STF over the classic stream,
// host messages, an older server, the host ending the conversation, and
// re-entry from the progress callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "classic_host.h"
#include "net/server_registry.h"

using namespace classic_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the first `length` bytes as text, clamped to the record's size, so a 12-byte record asked
// for 25 bytes gives all 12 and never reads past its end.
std::string Prefix(const Bytes& record, std::size_t length) {
  return std::string(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(std::min(length, record.size())));
}

// An all-blank string makes find_last_not_of return npos, and npos + 1 wraps to 0, so everything
// is erased and the result is empty.
std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

// Each case gets a fresh conversation on the one host, reads every record under code 0x01, and
// keeps the blank-trimmed leading name. The name width grows with how much the request names: 10
// for a library, 25 for library/file, 33 with the member, and 46 with the format.
TEST(ClassicExtractTest, LibrariesFilesMembersFormatsAndFields) {
  ClassicHost host;
  struct Case {
    std::string request;
    std::size_t nameWidth;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"EXTRACT TABLES", 10, {"TESTLIB"}},
      {"EXTRACT TABLES TESTLIB/", 25, {"TESTLIB/ALLTYPES", "TESTLIB/CUST", "TESTLIB/ORDERS"}},
      {"EXTRACT TABLES(PHY) TESTLIB/C*", 25, {"TESTLIB/CUST"}},
      {"EXTRACT TABLES TESTLIB/CUST", 33, {"TESTLIB/CUST(CUST)"}},
      {"EXTRACT TABLES TESTLIB/CUST(CUST)", 46, {"TESTLIB/CUST(CUST,CUST)"}},
      {"EXTRACT COLUMNS TESTLIB/CUST, TESTLIB/ORDERS", 10, {"ID", "NAME", "CUSID", "AMT"}},
  };
  for (const Case& c : cases) {
    uint32_t conversation = 0;
    const CallResult started = host.start(conversation, c.request);
    ASSERT_EQ(started.rc, TF_RC_OK) << c.request << ": " << started.text();
    std::vector<std::string> names;
    for (const Bytes& record : host.records(conversation, 0x01)) names.push_back(Trimmed(Prefix(record, c.nameWidth)));
    EXPECT_EQ(names, c.names) << c.request;
    host.end(conversation);
  }
  // A field record: name, type word, then three binary numbers and the text.
  uint32_t conversation = 0;
  // ORDERS has two fields, so the second record describes AMT. The checks read every second byte
  // from offset 15, so each of the three numbers takes two bytes.
  ASSERT_EQ(host.start(conversation, "EXTRACT COLUMNS TESTLIB/ORDERS").rc, TF_RC_OK);
  const auto records = host.records(conversation, 0x01);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].size(), 271u);
  // The name is padded to 10 bytes and followed by a 5-byte type word, giving 15 bytes in all.
  EXPECT_EQ(Prefix(records[1], 15), "AMT       PACK ");
  EXPECT_EQ(records[1][15], 3);  // length 3 bytes, low byte first
  EXPECT_EQ(records[1][17], 5);  // digits
  EXPECT_EQ(records[1][19], 2);  // decimal positions
  host.end(conversation);
}

// A REPLACE into a new member COPY of ALLTYPES, fed the rows read back in framed form. Reading
// COPY back under the same 0x81 code shows the indicator bytes, and so the nulls, come through the
// round trip.
TEST(ClassicReplaceTest, CreatesAMemberAndReadsTheRowsBackEqual) {
  ClassicHost host;
  uint32_t conversation = 0;
  ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/ALLTYPES").rc, TF_RC_OK);
  const auto original = host.records(conversation, 0x81);  // framed: nulls travel as indicators
  ASSERT_EQ(original.size(), 2u);

  const CallResult replace =
      host.start(conversation, "REPLACE * INTO TESTLIB/ALLTYPES(COPY) CRTFILE(NO) CRTMBR(YES) MBRTEXT('Copy')");
  ASSERT_EQ(replace.rc, TF_RC_OK) << std::hex << replace.rc << " " << replace.text();
  // The reply's length, 10, matches the ten field descriptions read next.
  EXPECT_EQ(replace.length, 10);
  EXPECT_EQ(host.fields(conversation).size(), 10u);
  // A REPLACE conversation refuses record reads with TF_RC_NOT_A_RETRIEVE.
  EXPECT_EQ(host.call(conversation, TF_GET_RECORD, 0, 0x81).rc, TF_RC_NOT_A_RETRIEVE);
  // Each record is copied into the host's shared buffer before the send call that names its size.
  for (const Bytes& record : original) {
    std::memcpy(host.buffer(), record.data(), record.size());
    EXPECT_EQ(host.call(conversation, TF_SEND_RECORD, static_cast<int32_t>(record.size()), 0x81).rc, TF_RC_OK);
  }
  EXPECT_EQ(host.call(conversation, TF_END_REQUEST).rc, TF_RC_OK);

  ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/ALLTYPES(COPY)").rc, TF_RC_OK);
  EXPECT_EQ(host.records(conversation, 0x81), original);
  // EXTRACT TABLES on a library/file lists one record per member, so two records means ALLTYPES
  // now holds its original member plus COPY.
  ASSERT_EQ(host.start(conversation, "EXTRACT TABLES TESTLIB/ALLTYPES").rc, TF_RC_OK);
  EXPECT_EQ(host.records(conversation, 0x01).size(), 2u);
  host.end(conversation);
}

TEST(ClassicReplaceTest, UnframedRecordsAndAnExistingMemberWarning) {
  ClassicHost host;
  uint32_t conversation = 0;
  // The member exists: the host warns (0x0400, a text) and takes the records.
  const CallResult warned = host.start(conversation, "REPLACE ID, NAME INTO TESTLIB/CUST(CUST) CRTMBR(YES)");
  // Only the start reply carries this warning, and the records sent afterwards are still taken.
  ASSERT_EQ(warned.rc, 0x0400u) << warned.text();
  EXPECT_GT(warned.length, 0);
  EXPECT_NE(warned.text().find("CUST"), std::string::npos);
  EXPECT_EQ(warned.second, 2);  // the field count
  // The record is 11 bytes: 3 zoned digits for ID and 8 for NAME.
  const std::string record = "042DORA    ";  // zoned 3,0 in workstation form, then NAME
  std::memcpy(host.buffer(), record.data(), record.size());
  EXPECT_EQ(host.call(conversation, TF_SEND_RECORD, static_cast<int32_t>(record.size()), 0x01).rc, TF_RC_OK);
  // No TF_END_REQUEST: the next start request ends the REPLACE.
  ASSERT_EQ(host.start(conversation, "SELECT ID, NAME FROM TESTLIB/CUST").rc, TF_RC_OK);
  const auto rows = host.records(conversation, 0x01);
  // CUST held three rows before (see the host-message test). One row now shows the REPLACE cleared
  // the member rather than appending to it.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::string(rows[0].begin(), rows[0].end()), record);
  host.end(conversation);
}

TEST(ClassicReplaceTest, SendingRejectsBadDecimalsAndWrongRequests) {
  ClassicHost host;
  uint32_t conversation = 0;
  ASSERT_EQ(host.start(conversation, "REPLACE * INTO TESTLIB/ORDERS").rc, TF_RC_OK);
  // The record is 6 bytes: the 3 zoned bytes of CUSID, then the 3 packed bytes of AMT copied in at
  // offset 3.
  const std::string bad = "0X1";  // an invalid digit in the zoned CUSID
  std::memcpy(host.buffer(), bad.data(), bad.size());
  std::memcpy(host.buffer() + 3, "\x00\x01\x03", 3);
  const CallResult r = host.call(conversation, TF_SEND_RECORD, 6, 0x01);
  EXPECT_EQ(r.rc, TF_RC_DECIMAL_DATA_ERROR);
  // CUSID starts at byte 0 and the bad 'X' is its second byte, so 0 + 2 = 2.
  EXPECT_EQ(r.second, 2);  // byte offset of the field plus the 1-based position
  host.end(conversation);

  // A SELECT conversation refuses sends. Once TF_END_REQUEST has ended its request, both reads
  // answer TF_RC_NO_REQUEST, and the conversation can still be ended normally.
  conversation = 0;
  ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/ORDERS").rc, TF_RC_OK);
  EXPECT_EQ(host.call(conversation, TF_SEND_RECORD, 6, 0x01).rc, TF_RC_NOT_A_SEND);
  EXPECT_EQ(host.call(conversation, TF_END_REQUEST).rc, TF_RC_OK);
  EXPECT_EQ(host.call(conversation, TF_GET_RECORD, 0, 0x01).rc, TF_RC_NO_REQUEST);
  EXPECT_EQ(host.call(conversation, TF_GET_FIELD).rc, TF_RC_NO_REQUEST);
  EXPECT_EQ(host.call(conversation, TF_END_CONVERSATION).rc, TF_RC_OK);
}

TEST(ClassicOptionsTest, ShapeHowDatesAndTimesComeBack) {
  ClassicHost host;
  uint32_t conversation = 0;
  // The leading blank is part of the request as sent. An OPTIONS start sets up the conversation
  // (its id is non-zero) and replies with no text.
  const CallResult options =
      host.start(conversation, " OPTIONS IGNDECERR(Y) TIMFMT(HMS) TIMSEP(':') DATFMT(DMY) DATSEP('/')");
  ASSERT_EQ(options.rc, TF_RC_OK) << options.text();
  EXPECT_EQ(options.length, 0);
  ASSERT_NE(conversation, 0u);
  // B2 = 258 picks the ALLTYPES row whose date is 2024-02-29 and time 13.45.30. Under the options
  // set above, these come back as the 8-byte date followed directly by the 8-byte time.
  ASSERT_EQ(host.start(conversation, "SELECT DAT, TIM FROM TESTLIB/ALLTYPES WHERE B2 = 258").rc, TF_RC_OK);
  const auto fields = host.fields(conversation);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0][1], 8);  // DMY: dd/mm/yy
  const auto rows = host.records(conversation, 0x01);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::string(rows[0].begin(), rows[0].end()), "29/02/2413:45:30");
  host.end(conversation);
}

// One conversation is reused across every failing start. Each failure carries the host's code in
// rc and its message text in the engine's buffer, with second 0. The conversation stays set up, as
// the SELECT after the loop shows.
TEST(ClassicHostMessageTest, ErrorsComeBackWithTheHostCodeAndText) {
  ClassicHost host;
  uint32_t conversation = 0;
  struct Case {
    std::string request;
    uint32_t code;
    std::string id;
  };
  const Case cases[] = {
      {"SELECT * FROM TESTLIB/NOSUCH", 0x6204, "SQL0204"},
      {"SELECT FROM WHERE", 0x6104, "SQL0104"},
      {"REPLACE * INTO TESTLIB/NOFILE", 0x6204, "CPF9812"},
      {"EXTRACT TABLES NOLIB/", 0x6204, "CPF9810"},
  };
  for (const Case& c : cases) {
    const CallResult r = host.start(conversation, c.request);
    EXPECT_EQ(r.rc, c.code) << c.request;
    EXPECT_EQ(r.address, host.buffer());
    EXPECT_NE(r.text().find(c.id), std::string::npos) << r.text();
    EXPECT_EQ(r.second, 0);
    ASSERT_NE(conversation, 0u);
  }
  // The conversation goes on after a host message.
  ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/CUST").rc, TF_RC_OK);
  EXPECT_EQ(host.records(conversation, 0x01).size(), 3u);
  host.end(conversation);
}

TEST(ClassicServerLevelTest, BelowIndicatorLevelRefusesOptionsAndFramedCodes) {
  // Server level 0x1300 with 8192 as the message size; the split-message test passes 24 bytes in
  // the same place.
  ClassicHost host({0x1300, 8192});
  uint32_t conversation = 0;
  EXPECT_EQ(host.start(conversation, " OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')").rc,
            TF_RC_OPTIONS_NOT_SUPPORTED);
  ASSERT_NE(conversation, 0u);  // the conversation was set up before the refusal
  ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/ALLTYPES").rc, TF_RC_OK);
  // Each listed code is refused with a protocol error at this level, while 0x01 below still works.
  for (uint8_t code : {0x80, 0x81, 0x91, 0x05, 0x03}) {
    EXPECT_EQ(host.call(conversation, TF_GET_RECORD, 0, code).rc, TF_RC_PROTOCOL_ERROR) << int(code);
  }
  // Records without indicator bytes still come through.
  const auto rows = host.records(conversation, 0x01);
  ASSERT_EQ(rows.size(), 2u);
  // The sum is the ten field lengths of ALLTYPES, 77 bytes. There is no length prefix and there
  // are no indicator bytes.
  EXPECT_EQ(rows[0].size(), 10u + 5 + 4 + 2 + 4 + 10 + 8 + 26 + 5 + 3);
  host.end(conversation);
}

TEST(ClassicConversationTest, TheHostEndingTheConversationDestroysTheStream) {
  ClassicHost host;
  uint32_t conversation = 0;
  ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/CUST").rc, TF_RC_OK);
  // After the host stops, the next start reports TF_RC_CONVERSATION_ENDED. From then on the id is
  // unknown to every call, including TF_END_CONVERSATION.
  host.host().stop();
  EXPECT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/CUST").rc, TF_RC_CONVERSATION_ENDED);
  EXPECT_EQ(host.call(conversation, TF_GET_FIELD).rc, TF_RC_UNKNOWN_CONVERSATION);
  EXPECT_EQ(host.call(conversation, TF_END_CONVERSATION).rc, TF_RC_UNKNOWN_CONVERSATION);
}

TEST(ClassicConversationTest, EndConversationAnswersZeroWhenTheHostIsGone) {
  ClassicHost host;
  uint32_t conversation = 0;
  ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/CUST").rc, TF_RC_OK);
  host.host().stop();
  // Unlike the test above, the first call after the stop is TF_END_CONVERSATION, and it answers OK
  // before the id is forgotten.
  EXPECT_EQ(host.call(conversation, TF_END_CONVERSATION).rc, TF_RC_OK);
  EXPECT_EQ(host.call(conversation, TF_GET_FIELD).rc, TF_RC_UNKNOWN_CONVERSATION);
}

namespace {

// The state the progress callback works with (a callback has no arguments).
struct Reentry {
  // The engine's entry point, used to make the nested calls.
  EHNTF_STF_PROC stf = nullptr;
  // Points at the test's own id variable, so the callback sees the id once the start has assigned
  // it.
  uint32_t* conversation = nullptr;
  // Atomic because the server-side thread in HeldBackConversation::sendData polls it while the
  // engine's thread sets it.
  std::atomic<bool> called{false};
  std::vector<uint32_t> nestedCodes;
};
// Global because the progress callback takes no arguments. The test clears `conversation` at its
// end, since the variable it points to goes out of scope.
Reentry reentry;

void CallBackIntoTheEngine() {
  reentry.called = true;
  // Each run that passes this check adds two codes. The first run brings the count to 2 and the
  // second to 4, and every later run stops here, so at most four codes are kept.
  if (*reentry.conversation == 0 || reentry.nestedCodes.size() >= 3) return;
  uint8_t buffer[4096];
  uint8_t* address = nullptr;
  int32_t length = 0;
  int32_t second = 0;
  // A copy, so the nested call cannot change the id the outer start is working with.
  uint32_t conversation = *reentry.conversation;
  reentry.nestedCodes.push_back(reentry.stf(nullptr, nullptr, &conversation, TF_GET_FIELD, buffer, 4096, 0, kSystem,
                                            0, &address, &length, &second));
  // Id 0 names no conversation. Its TF_RC_UNKNOWN_CONVERSATION shows that only the busy
  // conversation is refused, not every call.
  uint32_t none = 0;
  reentry.nestedCodes.push_back(
      reentry.stf(nullptr, nullptr, &none, TF_GET_FIELD, buffer, 4096, 0, kSystem, 0, &address, &length, &second));
}

// Holds the start-up reply back until the engine has waited (and so called
// the progress callback) at least once.
class HeldBackConversation : public hostemu::net::AppcConversation {
 public:
  explicit HeldBackConversation(AppcConversation& inner) : inner_(inner) {}
  const std::string& user() const override { return inner_.user(); }
  const std::string& programName() const override { return inner_.programName(); }
  hostemu::net::AppcReceipt receive() override { return inner_.receive(); }
  // Waits, polling every millisecond for up to 20 seconds, until the callback has run. The
  // start-up reply then goes out even if it never ran, and the test's size check fails instead of
  // hanging.
  hostemu::net::AppcResult sendData(std::span<const uint8_t> bytes) override {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reentry.called && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return inner_.sendData(bytes);
  }
  hostemu::net::AppcResult flush() override { return inner_.flush(); }
  hostemu::net::AppcResult prepareToReceive() override { return inner_.prepareToReceive(); }
  bool requestToSendReceived() override { return inner_.requestToSendReceived(); }
  hostemu::net::AppcResult sendError() override { return inner_.sendError(); }
  void deallocate(bool abend) override { inner_.deallocate(abend); }
  bool partnerEnded() const override { return inner_.partnerEnded(); }

 private:
  // A reference only. The wrapped conversation is the one passed to the registered handler, and it
  // outlives `held` for as long as the server runs.
  AppcConversation& inner_;
};

}  // namespace

TEST(ClassicConversationTest, ACallFromTheProgressCallbackForTheSameConversationIsBusy) {
  ClassicHost host;
  const auto dataDir = host.host().dataDir();
  // Replaces the transfer program with one that runs the same server over a HeldBackConversation,
  // opening its own database on the host's data directory. `dataDir` is captured by value for use
  // on the server's side.
  host.host().servers().registerProgram(hostemu::net::kTransferProgram, [dataDir](hostemu::net::AppcConversation& c) {
    HeldBackConversation held(c);
    auto db = hostemu::storage::Database::open(dataDir);
    hostemu::transfer::RunTransferServer(held, *db, {});
  });
  uint32_t conversation = 0;
  reentry.stf = host.stf();
  reentry.conversation = &conversation;
  // Because the server holds back its reply, the engine must wait and so call the callback. The
  // assertion below needs the id to be set before that happens.
  const CallResult started = host.start(conversation, "SELECT * FROM TESTLIB/CUST", CallBackIntoTheEngine);
  ASSERT_EQ(started.rc, TF_RC_OK);
  ASSERT_GE(reentry.nestedCodes.size(), 2u);
  EXPECT_EQ(reentry.nestedCodes[0], TF_RC_BUSY);
  EXPECT_EQ(reentry.nestedCodes[1], TF_RC_UNKNOWN_CONVERSATION);  // other calls go on
  // The BUSY refusal left the conversation usable: CUST's two field descriptions still come back.
  EXPECT_EQ(host.fields(conversation).size(), 2u);
  host.end(conversation);
  reentry.conversation = nullptr;
}
