// CDBSStream over a link that plays back replies: correlation ids, rows
// split across receives, the continuation fetch, field descriptions, the
// record to send, and malformed replies that must end in a clean code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbserver/cdbserver.h"
#include "dbserver/datastream.h"
#include "platform/byte_order.h"
#include "streams/dbs_stream.h"
#include "support/recording_link.h"
#include "testsupport/temp_home.h"

namespace {

using engine::CDBServer;
using engine::CDBSStream;
using enginetest::ParseFrame;
using enginetest::RecordingLink;
using Bytes = std::vector<uint8_t>;

// The router wrappers read the registry: keep it in a data root of the test's own.
const testsupport::TempHome kHome;

// Builds a parameter: a big-endian 4-byte length that counts the 6-byte head, then the code point,
// then the body. An empty body gives length 6.
Bytes Param(uint16_t codePoint, const Bytes& body) {
  Bytes p;
  byteorder::append32be(p, static_cast<uint32_t>(body.size() + 6));
  byteorder::append16be(p, codePoint);
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// A field as the test formats describe it: its SQL type and its length in bytes.
struct Field {
  uint16_t sqlType;
  uint16_t length;
};

// A data format; field names "F1", "F2" ... in host form.
Bytes Format(const std::vector<Field>& fields, uint16_t codePoint = 0x3805) {
  // The body is 4 zero bytes, the field count, the row size, then one 54-byte entry per field. The
  // entry's own 2-byte length counts itself: 2 + 10 + 8 + 4 + 30 = 54.
  Bytes body(4, 0);
  uint16_t size = 0;
  // The row size is the sum of the field lengths: 3 + 4 = 7 for kTwoFields, the rowSize the tests
  // give Data.
  for (const Field& f : fields) size = static_cast<uint16_t>(size + f.length);
  byteorder::append16be(body, static_cast<uint16_t>(fields.size()));
  byteorder::append16be(body, size);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    byteorder::append16be(body, 54);
    for (uint16_t v : {fields[i].sqlType, fields[i].length, uint16_t{0}, uint16_t{0}, uint16_t{37}}) {
      byteorder::append16be(body, v);
    }
    body.resize(body.size() + 8, 0);
    byteorder::append16be(body, 2);
    byteorder::append16be(body, 37);
    Bytes name(30, 0x40);
    name[0] = 0xC6;  // F
    name[1] = static_cast<uint8_t>(0xF1 + i);
    body.insert(body.end(), name.begin(), name.end());
  }
  return Param(codePoint, body);
}

// All indicators come first, then all row data. The tests size the indicators at 2 bytes per
// column per row, matching the 2 written here: 1 row of 2 columns takes 4 bytes.
Bytes Data(uint32_t rows, uint16_t columns, uint16_t rowSize, const Bytes& indicators, const Bytes& data) {
  Bytes body(4, 0);
  byteorder::append32be(body, rows);
  byteorder::append16be(body, columns);
  byteorder::append16be(body, 2);
  byteorder::append16be(body, rowSize);
  body.insert(body.end(), indicators.begin(), indicators.end());
  body.insert(body.end(), data.begin(), data.end());
  return Param(0x3806, body);
}

// Header: total length, server id, correlation, a template length of 20 and the reply id. Then a
// 20-byte template (14 zero bytes, error class, return code) and the parameters, which therefore
// start at offset 40. The length is written last, once the size is known.
Bytes Reply(uint32_t correlation, const std::vector<Bytes>& params, uint16_t errorClass = 0, uint32_t rc = 0,
            uint16_t serverId = 0xE004) {
  Bytes r;
  byteorder::append32be(r, 0);
  byteorder::append16be(r, 0);
  byteorder::append16be(r, serverId);
  byteorder::append32be(r, 0);
  byteorder::append32be(r, correlation);
  byteorder::append16be(r, 20);
  byteorder::append16be(r, 0x2800);
  r.resize(r.size() + 14, 0);
  byteorder::append16be(r, errorClass);
  byteorder::append32be(r, rc);
  for (const Bytes& p : params) r.insert(r.end(), p.begin(), p.end());
  byteorder::write32be(r.data(), static_cast<uint32_t>(r.size()));
  return r;
}

// Code point 0x3801 carries its text without a 2-byte length; the others carry one.
Bytes Message(uint16_t codePoint, const std::string& ascii) {
  Bytes body;
  byteorder::append16be(body, 437);  // taken as it is
  if (codePoint != 0x3801) byteorder::append16be(body, static_cast<uint16_t>(ascii.size()));
  body.insert(body.end(), ascii.begin(), ascii.end());
  return Param(codePoint, body);
}

// A stream over a recording link, called the way the dispatcher calls it.
class Harness {
 public:
  // The server owns the link; link keeps a raw pointer for queueing replies and inspecting frames
  // while the stream lives. Buffers are allocated before any call.
  Harness() {
    auto owned = std::make_unique<RecordingLink>();
    link = owned.get();
    stream = std::make_unique<CDBSStream>(nullptr, true, std::make_unique<CDBServer>(std::move(owned)));
    stream->AllocateBuffers();
  }

  // Copies the request into a fixed 4096-byte buffer, so requests must fit it. Then it runs Accept
  // and Process as one call. The conversation id, returned pointer and lengths stay in members
  // between calls.
  uint32_t Call(uint8_t function, const std::string& request = {}, uint8_t conversion = 0) {
    std::memcpy(buffer, request.data(), request.size());
    TfCall call;
    call.lpdwRtrConvId = &conversation;
    call.bFunction = function;
    call.lpachBufferAddress = buffer;
    call.nBufferLength = sizeof buffer;
    call.nRequestLength = static_cast<int32_t>(request.size());
    call.lpachSystemAddress = "SYSTEM(AS1)";
    call.bConversion = conversion;
    call.lplpachReturnAddress = &returned;
    call.lpnReturnLength = &length;
    call.lpnReturnCodeSecond = &second;
    stream->Accept(call);
    stream->Process();
    return stream->ReturnCode();
  }
  Bytes Returned() const { return returned ? Bytes(returned, returned + length) : Bytes(); }
  std::vector<Bytes> AllRecords(uint8_t conversion = 0) {
    std::vector<Bytes> out;
    // Stops at the first code other than OK. The cap of 100 ends the loop if a stream never
    // reports end of data.
    for (int i = 0; i < 100 && Call(TF_GET_RECORD, {}, conversion) == TF_RC_OK; ++i) out.push_back(Returned());
    return out;
  }

  RecordingLink* link = nullptr;
  std::unique_ptr<CDBSStream> stream;
  uint8_t buffer[4096] = {};
  uint32_t conversation = 0;
  uint8_t* returned = nullptr;
  int32_t length = 0;
  int32_t second = 0;
};

class StreamTest : public ::testing::Test, public Harness {};

const std::vector<Field> kTwoFields = {{452, 3}, {497, 4}};  // CHAR(3), nullable INTEGER

// The reply with correlation 77 answers no request of this stream. Only the second reply's row may
// come out. Error class 2 with code 704 marks the reply that ends the rows throughout these tests.
TEST_F(StreamTest, RepliesOfOtherRequestsAreSkipped) {
  link->QueueReply(Reply(77, {Data(1, 2, 7, Bytes(4, 0), Bytes(7, 'X'))}));
  link->QueueReply(Reply(1, {Format(kTwoFields), Data(1, 2, 7, Bytes(4, 0), Bytes{'A', 'B', 'C', 0, 0, 0, 9})}, 2,
                         704));
  ASSERT_EQ(Call(TF_START_REQUEST, "SELECT * FROM L/F"), TF_RC_OK);
  // length is the field count after a start.
  EXPECT_EQ(length, 2);
  const std::vector<Bytes> records = AllRecords();
  ASSERT_EQ(records.size(), 1u);
  // Under conversion 0 the 7 bytes come back unchanged.
  EXPECT_EQ(records[0], (Bytes{'A', 'B', 'C', 0, 0, 0, 9}));
}

TEST_F(StreamTest, RowsSplitAcrossReceivesAndNullIndicators) {
  const Bytes rows{'A', 'B', 'C', 0, 0, 0, 1, 'D', 'E', 'F', 0, 0, 0, 0};
  const Bytes indicators{0, 0, 0, 0, 0, 0, 0xFF, 0xFF};  // the second row's number is null
  link->QueueReply(Reply(1, {Format(kTwoFields), Data(2, 2, 7, indicators, rows)}, 2, 704));
  // The link hands over 5 bytes per receive, so headers, parameters and rows are split across
  // receives.
  link->pieceSize = 5;
  ASSERT_EQ(Call(TF_START_REQUEST, "SELECT * FROM L/F"), TF_RC_OK);
  const std::vector<Bytes> records = AllRecords(0x80);
  ASSERT_EQ(records.size(), 2u);
  // Under 0x80: length 9 (7 + 2) in little-endian order, the row, then one indicator per field.
  // The second row's null number gives F1, while its data bytes pass through as received.
  EXPECT_EQ(records[0], (Bytes{9, 0, 'A', 'B', 'C', 0, 0, 0, 1, 0xF0, 0xF0}));
  EXPECT_EQ(records[1], (Bytes{9, 0, 'D', 'E', 'F', 0, 0, 0, 0, 0xF0, 0xF1}));
  EXPECT_GT(link->receives.size(), 10u);
}

TEST_F(StreamTest, ContinuationFetchAfterTwoReplies) {
  const auto row = [](char c) { return Bytes{static_cast<uint8_t>(c), 'x', 'x', 0, 0, 0, 1}; };
  // The first two replies do not end the result, so after their rows the stream must send a
  // continuation fetch, answered by correlation 2.
  link->QueueReply(Reply(1, {Format(kTwoFields), Data(1, 2, 7, Bytes(4, 0), row('A'))}));
  link->QueueReply(Reply(1, {Data(1, 2, 7, Bytes(4, 0), row('B'))}));
  link->QueueReply(Reply(2, {Data(1, 2, 7, Bytes(4, 0), row('C'))}, 2, 704));
  ASSERT_EQ(Call(TF_START_REQUEST, "SELECT * FROM L/F"), TF_RC_OK);
  const std::vector<Bytes> records = AllRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2][0], 'C');
  EXPECT_EQ(Call(TF_GET_RECORD), TF_RC_NO_MORE_DATA);
  // Exactly two frames go out: the request and one continuation fetch. The continuation has its
  // own bitmap and request id and carries no parameters.
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(ParseFrame(link->sent[0].frame).bitmap, 0x8C000000u);
  const auto continuation = ParseFrame(link->sent[1].frame);
  EXPECT_EQ(continuation.bitmap, 0x84000000u);
  EXPECT_EQ(continuation.requestId, 0x180C);
  EXPECT_TRUE(continuation.params.empty());
}

TEST_F(StreamTest, FieldDescriptionsWrapAroundAfterTheLast) {
  link->QueueReply(Reply(1, {Format({{452, 3}, {485, 5}})}, 2, 704));
  ASSERT_EQ(Call(TF_START_REQUEST, "SELECT * FROM L/F"), TF_RC_OK);
  ASSERT_EQ(Call(TF_GET_FIELD), TF_RC_OK);
  Bytes d = Returned();
  // A description is 40 bytes: the type code at 0 and the name from 3.
  ASSERT_EQ(d.size(), 40u);
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(std::string(d.begin() + 3, d.begin() + 6), "F1 ");
  ASSERT_EQ(Call(TF_GET_FIELD), TF_RC_OK);
  d = Returned();
  EXPECT_EQ(d[0], 4);
  EXPECT_EQ(d[34], 0x80);  // odd SQL type: null-capable
  EXPECT_EQ(Call(TF_GET_FIELD), TF_RC_NO_MORE_DATA);
  // After the last field gives end of data, the next call starts again at the first.
  ASSERT_EQ(Call(TF_GET_FIELD), TF_RC_OK);
  EXPECT_EQ(Returned()[0], 2);
  EXPECT_EQ(Call(TF_GET_RECORD), TF_RC_NO_MORE_DATA);  // no rows
}

TEST_F(StreamTest, RecordToSendStartsAfterTheFramingLength) {
  // REPLACE A, B INTO L/F: rollback (opens the unit of work), override,
  // clear, RPB, prepare and describe.
  for (uint32_t id = 1; id <= 4; ++id) {
    // Replies 1 to 4 carry nothing. Replies 2 and 3 come from the other server id, and reply 5
    // carries the format.
    link->QueueReply(Reply(id, {}, 0, 0, id == 2 || id == 3 ? 0xE005 : 0xE004));
  }
  link->QueueReply(Reply(5, {Format(kTwoFields, 0x3808)}));
  ASSERT_EQ(Call(TF_START_REQUEST, "REPLACE A, B INTO L/F"), TF_RC_OK);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(ParseFrame(link->sent[0].frame).requestId, 0x1808);
  // The fourth frame sent is the prepare. Its statement text starts 10 bytes into the second
  // parameter.
  const auto insert = ParseFrame(link->sent[3].frame);
  EXPECT_EQ(insert.requestId, 0x1D00);
  ASSERT_EQ(insert.params.size(), 4u);
  const Bytes& text = insert.params[1].bytes;
  EXPECT_EQ(std::string(text.begin() + 10, text.end()), "INSERT INTO L/F (A, B) VALUES (?,?)");

  const Bytes record{'a', 'b', 'c', 1, 2, 3, 4};
  uint32_t execute = 7;  // each record: a descriptor (no reply), then the execute
  for (uint8_t conversion : {uint8_t{0x00}, uint8_t{0x80}}) {
    link->QueueReply(Reply(execute, {}));
    // No reply comes for the descriptor, so correlation ids advance by two per record: 7, then 9.
    execute += 2;
    // Under 0x80 the record goes with a leading little-endian length of 9 (7 + 2).
    const std::string request = conversion ? std::string("\x09\x00", 2) + std::string(record.begin(), record.end())
                                           : std::string(record.begin(), record.end());
    ASSERT_EQ(Call(TF_SEND_RECORD, request, conversion), TF_RC_OK);
    const auto sent = ParseFrame(link->sent.back().frame);
    EXPECT_EQ(sent.requestId, 0x1805);
    const Bytes& block = sent.params[0].bytes;
    ASSERT_EQ(block.size(), 6u + 14 + 4 + 7);
    // The block ends with exactly the 7 record bytes in both conversions, so the framing length
    // never reaches the host.
    EXPECT_EQ(Bytes(block.end() - 7, block.end()), record);
    const auto descriptor = ParseFrame(link->sent[link->sent.size() - 2].frame);
    EXPECT_EQ(descriptor.requestId, 0x1E00);
    EXPECT_EQ(descriptor.params[0].bytes.size(), 6u + 8 + 24);
  }
}

// The host refused the INSERT after the field list was resolved: a record
// sent anyway must not go out under a statement the host never accepted.
TEST_F(StreamTest, NoRecordIsSentWhenTheInsertWasRefused) {
  link->QueueReply(Reply(1, {}));                             // rollback: the unit of work opens
  link->QueueReply(Reply(2, {}));                             // prepare SELECT *
  link->QueueReply(Reply(3, {Format(kTwoFields)}));           // its description
  link->QueueReply(Reply(4, {}));                             // the insert's RPB
  link->QueueReply(Reply(5, {Message(0x3801, "CPF2189"), Message(0x3802, "Not authorized."),
                             Message(0x3803, "")},
                         2, 0xFFFFFFFF));                     // prepare and describe refused
  link->QueueReply(Reply(6, {}));                             // the rollback of what was done
  // The start fails with the host's message, and the last frame sent carries the same request id
  // as the rollback that opens a REPLACE in the previous test.
  ASSERT_EQ(Call(TF_START_REQUEST, "REPLACE * INTO L/F CRTFILE(YES)"), TF_RC_HOST_MESSAGE);
  EXPECT_EQ(ParseFrame(link->sent.back().frame).requestId, 0x1808);
  const std::size_t sent = link->sent.size();
  // No statement is prepared, so the send is refused and the frame count stays unchanged.
  EXPECT_EQ(Call(TF_SEND_RECORD, "abc\x01\x02\x03\x04"), TF_RC_NO_REQUEST);
  EXPECT_EQ(link->sent.size(), sent);
}

TEST_F(StreamTest, HostErrorGivesMessageIdAndTexts) {
  link->QueueReply(Reply(1, {Message(0x3801, "SQL0204"), Message(0x3802, "F in L type *FILE not found."),
                             Message(0x3803, "Check the name.")},
                         2, 0xFFFFFF34));
  EXPECT_EQ(Call(TF_START_REQUEST, "SELECT * FROM L/F"), TF_RC_HOST_MESSAGE);
  const Bytes text = Returned();
  // The message id, ": ", the first text, CR LF, then the second text.
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "SQL0204: F in L type *FILE not found.\r\nCheck the name.");
}

// Replies a broken or hostile server might send: each ends in a code, never
// in a read past the bytes received.
TEST_F(StreamTest, MalformedRepliesEndInACleanCode) {
  const Bytes good = Reply(1, {Format(kTwoFields), Data(1, 2, 7, Bytes(4, 0), Bytes(7, 'A'))}, 2, 704);
  // Copies the good reply and overwrites bytes at the given offset, leaving its length as it is.
  const auto patched = [&](std::size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
  };
  struct Case {
    const char* name;
    Bytes reply;
    uint32_t code;
  };
  Bytes shortLL = good;
  // 12 is less than the 20-byte header.
  byteorder::write32be(shortLL.data(), 12);
  Bytes hugeLL = good;
  byteorder::write32be(hugeLL.data(), 0x7FFFFFFF);
  Bytes truncated = good;
  // The last 3 bytes are dropped and the length is corrected, so only the final parameter is cut.
  truncated.resize(good.size() - 3);
  byteorder::write32be(truncated.data(), static_cast<uint32_t>(truncated.size()));
  const std::size_t firstParam = 40;
  // The format parameter for two fields is 6 + 8 + 2 × 54 = 122 bytes, so the data parameter
  // starts at 40 + 122 = 162.
  const std::size_t dataParam = firstParam + 6 + 8 + 2 * 54;
  // Offsets inside a parameter follow its 6-byte head. +10 reaches the field count of the format
  // or the row count of the data, and +18 the data's row size: 4 zero bytes, 4 for rows, 2 for
  // columns, 2 for the indicator size.
  const std::vector<Case> cases = {
      {"LL shorter than header and template", shortLL, TF_RC_PROTOCOL_ERROR},
      {"LL beyond any reply", hugeLL, TF_RC_PROTOCOL_ERROR},
      {"unknown server id", patched(6, {0xE0, 0x09}), TF_RC_PROTOCOL_ERROR},
      {"template longer than the reply", patched(16, {0x7F, 0xFF}), TF_RC_PROTOCOL_ERROR},
      {"parameter LL past the end", patched(firstParam, {0, 1, 0, 0}), TF_RC_PROTOCOL_ERROR},
      {"parameter LL below its head", patched(firstParam, {0, 0, 0, 3}), TF_RC_PROTOCOL_ERROR},
      {"unknown code point", patched(firstParam + 4, {0x38, 0x99}), TF_RC_PROTOCOL_ERROR},
      {"more fields than entries", patched(firstParam + 10, {0x00, 0x09}), TF_RC_PROTOCOL_ERROR},
      {"more rows than bytes", patched(dataParam + 10, {0x00, 0x00, 0x10, 0x00}), TF_RC_PROTOCOL_ERROR},
      {"huge row size", patched(dataParam + 18, {0xFF, 0xFF}), TF_RC_PROTOCOL_ERROR},
      {"last parameter cut", truncated, TF_RC_PROTOCOL_ERROR},
      {"error without a message", Reply(1, {}, 2, 1), TF_RC_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a new harness, so no state from an earlier case carries over.
    Harness fresh;
    fresh.link->QueueReply(c.reply);
    EXPECT_EQ(fresh.Call(TF_START_REQUEST, "SELECT * FROM L/F"), c.code);
  }
  Harness silent;  // the host went away
  // With no reply queued, the start ends in a communication error.
  EXPECT_EQ(silent.Call(TF_START_REQUEST, "SELECT * FROM L/F"), TF_RC_COMM_ERROR);
}

}  // namespace
