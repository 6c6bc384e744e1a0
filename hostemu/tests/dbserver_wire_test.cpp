// Requests of the database server's datastream written byte by byte from
// the protocol's description (request ids, code points, bitmaps as hex, not
// through the shared names), answered by the host's database server, and
// the replies read at the offsets the description gives. The engine's frames
// are checked against the same description in its own tests, so a code
// point that both ends got wrong alike cannot pass both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbserver/database_server.h"
#include "net/recorded_session.h"
#include "platform/byte_order.h"
#include "storage/database.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hostemu::storage::FieldDef;
using hostemu::storage::Value;

void Put16(Bytes& b, uint16_t v) { byteorder::append16be(b, v); }
void Put32(Bytes& b, uint32_t v) { byteorder::append32be(b, v); }
uint32_t Get16(const Bytes& b, std::size_t at) { return byteorder::read16be(b.data() + at); }
uint32_t Get32(const Bytes& b, std::size_t at) { return byteorder::read32be(b.data() + at); }

// A parameter: LL, code point, body.
Bytes Param(uint16_t codePoint, const Bytes& body) {
  Bytes p;
  Put32(p, static_cast<uint32_t>(body.size() + 6));
  Put16(p, codePoint);
  p.insert(p.end(), body.begin(), body.end());
  return p;
}
// A string parameter: CCSID 437 (01 B5), length, text.
Bytes Text(uint16_t codePoint, const std::string& text) {
  Bytes body = {0x01, 0xB5};
  Put16(body, static_cast<uint16_t>(text.size()));
  body.insert(body.end(), text.begin(), text.end());
  return Param(codePoint, body);
}
Bytes Word(uint16_t codePoint, uint16_t value) {
  Bytes body;
  Put16(body, value);
  return Param(codePoint, body);
}
Bytes Long(uint16_t codePoint, uint32_t value) {
  Bytes body;
  Put32(body, value);
  return Param(codePoint, body);
}

// A request as the session hands it over (from LL on): header, template
// with the reply bitmap and zero handles, parameters.
Bytes Request(uint16_t serverId, uint32_t correlation, uint16_t requestId, uint32_t bitmap,
              const std::vector<Bytes>& params) {
  Bytes r;
  Put32(r, 0);  // LL, below
  Put16(r, 0);
  Put16(r, serverId);
  Put32(r, 0);
  Put32(r, correlation);
  Put16(r, 20);
  Put16(r, requestId);
  Put32(r, bitmap);
  r.resize(r.size() + 4 + 10, 0);  // reserved, five handles
  Put16(r, static_cast<uint16_t>(params.size()));
  for (const Bytes& p : params) r.insert(r.end(), p.begin(), p.end());
  byteorder::write32be(r.data(), static_cast<uint32_t>(r.size()));
  return r;
}

// A reply read at the description's offsets: header, template (error class
// at 34, return code at 36), then the code points of its parameters.
struct ReadReply {
  uint32_t serverId = 0, correlation = 0, errorClass = 0, returnCode = 0;
  std::vector<uint32_t> codePoints;
  uint32_t rowCount = 0;  // of the result data (0x3806)
};
ReadReply Read(const Bytes& reply) {
  ReadReply r;
  EXPECT_EQ(Get32(reply, 0), reply.size());
  r.serverId = Get16(reply, 6);
  r.correlation = Get32(reply, 12);
  r.errorClass = Get16(reply, 34);
  r.returnCode = Get32(reply, 36);
  for (std::size_t at = 40; at + 6 <= reply.size(); at += Get32(reply, at)) {
    r.codePoints.push_back(Get16(reply, at + 4));
    if (r.codePoints.back() == 0x3806) r.rowCount = Get32(reply, at + 10);
    if (Get32(reply, at) < 6) break;
  }
  return r;
}

TEST(DatabaseServerWire, AnswersRequestsWrittenFromTheDescription) {
  auto db = hostemu::storage::Database::openInMemory();
  db->createLibrary("WIRELIB", "Wire test");
  hostemu::storage::FileSpec file;
  file.library = "WIRELIB";
  file.name = "ITEMS";
  file.fields = {FieldDef::zoned("ID", 3, 0), FieldDef::character("NAME", 8)};
  db->createFile(file);
  db->insertRows({"WIRELIB", "ITEMS", ""}, {{Value::ofDecimal("1"), Value::ofString("ONE")},
                                            {Value::ofDecimal("2"), Value::ofString("TWO")}});

  const uint16_t kSql = 0xE004, kNdb = 0xE005, kRoi = 0xE006;
  const std::string select = "SELECT ID, NAME FROM WIRELIB/ITEMS";
  hostemu::net::RecordedSession session({
      // Object information: the library list (information bitmap 0x381D),
      // physical files of a library (0x3801 library, 0x3809 selection 2,
      // 0x3821 bitmap), fields of a file (0x3801, 0x3802, 0x3824).
      Request(kRoi, 1, 0x1800, 0x8C000000, {Long(0x381D, 0xC0000000)}),
      Request(kRoi, 2, 0x1804, 0x8C000000, {Text(0x3801, "WIRELIB"), Word(0x3809, 2), Long(0x3821, 0x34000000)}),
      Request(kRoi, 3, 0x1807, 0x8C000000, {Text(0x3801, "WIRELIB"), Text(0x3802, "ITEMS"), Long(0x3824, 0x0FB00000)}),
      // SQL: server attributes (0x3807 date format), a stream fetch of a
      // statement (0x3807 text, 0x3812 type 2), a commit.
      Request(kSql, 4, 0x1F80, 0x81000000, {Word(0x3807, 5)}),
      Request(kSql, 5, 0x180C, 0x8C000000, {Text(0x3807, select), Word(0x3812, 2)}),
      Request(kSql, 6, 0x1807, 0xF0000000, {}),
      // Native database: clear the member (0x3801 library, 0x3802 file,
      // 0x3803 member); the fetch that follows finds no rows.
      Request(kNdb, 7, 0x1803, 0xF0000000, {Text(0x3801, "WIRELIB"), Text(0x3802, "ITEMS"), Text(0x3803, "ITEMS")}),
      Request(kSql, 8, 0x180C, 0x8C000000, {Text(0x3807, select), Word(0x3812, 2)}),
      // A change of descriptor asks for no reply (bitmap 0).
      Request(kSql, 9, 0x1E00, 0x00000000, {}),
  }, 0);
  hostemu::dbserver::Serve(session, *db);

  struct Expected {
    uint32_t serverId, correlation, errorClass, returnCode;
    std::vector<uint32_t> codePoints;
    uint32_t rowCount;
  };
  const Expected expected[] = {
      {kRoi, 1, 0, 0, {0x3805, 0x3806}, 1},
      {kRoi, 2, 0, 0, {0x3805, 0x3806}, 1},
      {kRoi, 3, 0, 0, {0x3805, 0x3806}, 2},
      {kSql, 4, 0, 0, {}, 0},
      {kSql, 5, 2, 704, {0x3805, 0x3806}, 2},  // the last rows carry the end of data
      {kSql, 6, 0, 0, {}, 0},
      {kNdb, 7, 0, 0, {}, 0},
      {kSql, 8, 2, 704, {0x3805, 0x3806}, 0},
  };
  ASSERT_EQ(session.replies.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("reply " + std::to_string(i + 1));
    const ReadReply r = Read(session.replies[i]);
    const Expected& e = expected[i];
    EXPECT_EQ(r.serverId, e.serverId);
    EXPECT_EQ(r.correlation, e.correlation);
    EXPECT_EQ(r.errorClass, e.errorClass);
    EXPECT_EQ(r.returnCode, e.returnCode);
    EXPECT_EQ(r.codePoints, e.codePoints);
    EXPECT_EQ(r.rowCount, e.rowCount);
  }
}

}  // namespace
