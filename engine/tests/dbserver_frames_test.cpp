// Request frames of CDBServer, byte by byte against the request tables of
// the three families: header, template (bitmap, handles), parameter order,
// code points, kinds and lengths; correlation ids; sessions and sign-on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbserver/cdbserver.h"
#include "platform/codepage.h"
#include "links/router_appc.h"
#include "support/recording_link.h"
#include "testsupport/temp_home.h"

namespace {

using engine::CDBServer;
using enginetest::ParsedFrame;
using enginetest::ParseFrame;
using enginetest::RecordingLink;

// The router wrappers read the registry: keep it in a data root of the test's own.
const testsupport::TempHome kHome;

// Fixture giving each test a fresh CDBServer that owns a RecordingLink and is already connected to
// "AS1"; `link` lets the test inspect the frames that server sends, and `corr` receives each
// request's correlation id.
class FramesTest : public ::testing::Test {
 protected:
  // The server takes ownership of the link, so `link` is a non-owning pointer that stays valid
  // only while `server` lives; the connect must return 0 before any request, since requests go out
  // on the session it leaves behind.
  void SetUp() override {
    auto owned = std::make_unique<RecordingLink>();
    link = owned.get();
    server = std::make_unique<CDBServer>(std::move(owned));
    char system[] = "AS1";
    uint32_t connId = 0;
    ASSERT_EQ(server->m_Connect(nullptr, &connId, system), 0u);
  }
  // Parses the most recent frame sent; a test may call it only after at least one frame went out,
  // because back() on an empty vector is undefined.
  ParsedFrame Last() const { return ParseFrame(link->sent.back().frame); }

  RecordingLink* link = nullptr;
  std::unique_ptr<CDBServer> server;
  // Written by every request call; the table test checks that the frame's correlation field
  // carries this same value.
  uint32_t corr = 0;
};

// One row of a request table: the family's server id (0xE004, 0xE005 or 0xE006 in the cases below,
// for the SQL_, NDB_ and ROI_ operations), the request id, the reply bitmap and the five template
// handles.
struct Expected {
  uint16_t serverId;
  uint16_t requestId;
  uint32_t bitmap;
  std::vector<uint16_t> handles;
  // code point and LL of each parameter, in frame order
  std::vector<std::pair<uint16_t, uint32_t>> params;
};

// The name feeds SCOPED_TRACE, so a failure names the operation; `call` issues the request with
// the shared arguments and stores the correlation id through its pointer.
struct OperationCase {
  const char* name;
  std::function<uint32_t(CDBServer&, uint32_t*)> call;
  Expected expected;
};

// Arguments every case can point at.
const uint8_t kByte = 0x5A;
// A 2-byte value parameter has LL 8: 4 bytes of LL, 2 of code point, then the value; a 1-byte
// value such as kByte gives LL 7.
const uint16_t kU16 = 0x1234;
// Serves both as a 4-byte bitmap parameter (LL 10) and as StreamFetch's start value, which lands
// in the frame's bitmap field instead of becoming a parameter.
const uint32_t kU32 = 0x0FB00000;
// 14 = 4 LL + 2 code point + 2 CCSID + 2 length + 4 characters.
const char* kName = "NAME";  // a 4-character string: LL 14
// The server attribute slots 2 and 3 each read a fixed prefix of these bytes, 4 and 10 of them
// respectively.
const uint8_t kTen[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// LLs in the table follow from the argument kinds: string 14, byte 7, 2-byte 8, 4-byte 10, and the
// four-character native texts "*USE" and "*ALL" 12 (no CCSID). A null pointer leaves its parameter
// out entirely.
std::vector<OperationCase> AllImplementedOperations() {
  const uint8_t* b = &kByte;
  const uint16_t* w = &kU16;
  const uint32_t* d = &kU32;
  const char* s = kName;
  // Expected template handles: most requests carry all zeros, DescribeParameterMarker carries h1
  // and PrepareAndDescribe carries h2.
  const std::vector<uint16_t> h0{0, 0, 0, 0, 0};
  const std::vector<uint16_t> h1{1, 1, 0, 1, 0};
  const std::vector<uint16_t> h2{2, 2, 0, 2, 0};
  // The lambdas capture the pointers by value, and those pointers refer to file-scope constants,
  // so they stay valid after this function returns. Frame order need not follow argument order:
  // SQL_Prepare's third argument is the 2-byte `w`, yet its third parameter in the frame is a
  // 14-byte string and 0x3812 (LL 8) comes fourth.
  return {
      {"SQL_Prepare", [=](CDBServer& x, uint32_t* c) { return x.m_SQL_Prepare(s, s, w, s, b, s, s, b, c); },
       {0xE004, 0x1800, 0xF0000000, h0,
        {{0x3806, 14}, {0x380B, 14}, {0x3807, 14}, {0x3812, 8}, {0x3808, 7}, {0x3804, 14}, {0x3801, 14},
         {0x3805, 7}}}},
      {"SQL_Describe", [=](CDBServer& x, uint32_t* c) { return x.m_SQL_Describe(s, s, b, s, s, b, c); },
       {0xE004, 0x1801, 0xF8000000, h0,
        {{0x3806, 14}, {0x380B, 14}, {0x380A, 7}, {0x3804, 14}, {0x3801, 14}, {0x3805, 7}}}},
      {"SQL_DescribeParameterMarker",
       [=](CDBServer& x, uint32_t* c) { return x.m_SQL_DescribeParameterMarker(s, s, s, b, c); },
       {0xE004, 0x1802, 0xF0800000, h1, {{0x3806, 14}, {0x3804, 14}, {0x3801, 14}, {0x3805, 7}}}},
      {"SQL_PrepareAndDescribe",
       [=](CDBServer& x, uint32_t* c) { return x.m_SQL_PrepareAndDescribe(s, s, w, s, b, b, s, s, b, c); },
       {0xE004, 0x1803, 0xF0800000, h2,
        {{0x3806, 14}, {0x3807, 14}, {0x3812, 8}, {0x3808, 7}, {0x380A, 7}, {0x3804, 14}, {0x3801, 14},
         {0x3805, 7}}}},
      {"SQL_Close", [=](CDBServer& x, uint32_t* c) { return x.m_SQL_Close(s, b, b, c); },
       {0xE004, 0x180A, 0x81000000, h0, {{0x380B, 14}, {0x3810, 7}, {0x3805, 7}}}},
      {"SQL_StreamFetch without text",
       [=](CDBServer& x, uint32_t* c) { return x.m_SQL_StreamFetch(d, nullptr, w, s, s, s, b, c); },
       {0xE004, 0x180C, kU32, h0, {{0x3812, 8}, {0x3806, 14}, {0x3804, 14}, {0x3801, 14}, {0x3805, 7}}}},
      {"SQL_DeleteRPB", [=](CDBServer& x, uint32_t* c) { return x.m_SQL_DeleteRPB(b, c); },
       {0xE004, 0x1D02, 0x81000000, h0, {{0x3805, 7}}}},
      {"SQL_EndCommunication", [=](CDBServer& x, uint32_t* c) { return x.m_SQL_EndCommunication(c); },
       {0xE004, 0x1FFF, 0x81000000, h0, {}}},
      {"SQL_Commit", [=](CDBServer& x, uint32_t* c) { return x.m_SQL_Commit(c); },
       {0xE004, 0x1807, 0xF0000000, h0, {}}},
      {"SQL_Rollback", [=](CDBServer& x, uint32_t* c) { return x.m_SQL_Rollback(c); },
       {0xE004, 0x1808, 0xF0000000, h0, {}}},
      {"NDB_CreateSourcePF",
       [=](CDBServer& x, uint32_t* c) { return x.m_NDB_CreateSourcePF(s, s, s, b, w, w, "*USE", s, s, c); },
       {0xE005, 0x1800, 0xF0000000, h0,
        {{0x3801, 14}, {0x3802, 14}, {0x3803, 14}, {0x3805, 7}, {0x3808, 12}, {0x3806, 8}, {0x3807, 8},
         {0x3809, 14}, {0x380A, 14}}}},
      {"NDB_CreateDBFile",
       [=](CDBServer& x, uint32_t* c) { return x.m_NDB_CreateDBFile(s, s, b, s, s, "*ALL", s, s, s, b, c); },
       {0xE005, 0x1801, 0xF0000000, h0,
        {{0x3801, 14}, {0x3802, 14}, {0x3805, 7}, {0x3803, 14}, {0x380A, 14}, {0x3808, 12}, {0x3809, 14},
         {0x380B, 14}, {0x380C, 14}, {0x3811, 7}}}},
      {"NDB_AddDBFileMember",
       [=](CDBServer& x, uint32_t* c) { return x.m_NDB_AddDBFileMember(s, s, s, b, s, c); },
       {0xE005, 0x1802, 0xF0000000, h0, {{0x3801, 14}, {0x3802, 14}, {0x3803, 14}, {0x3805, 7}, {0x380A, 14}}}},
      {"NDB_ClearDBFileMember",
       [=](CDBServer& x, uint32_t* c) { return x.m_NDB_ClearDBFileMember(s, s, s, b, c); },
       {0xE005, 0x1803, 0xF0000000, h0, {{0x3801, 14}, {0x3802, 14}, {0x3803, 14}, {0x3805, 7}}}},
      {"NDB_DeleteDBFileMember",
       [=](CDBServer& x, uint32_t* c) { return x.m_NDB_DeleteDBFileMember(s, s, s, b, c); },
       {0xE005, 0x1804, 0xF0000000, h0, {{0x3801, 14}, {0x3802, 14}, {0x3803, 14}, {0x3805, 7}}}},
      {"NDB_OverrideDBFile",
       [=](CDBServer& x, uint32_t* c) { return x.m_NDB_OverrideDBFile(s, s, s, s, s, s, b, c); },
       {0xE005, 0x1805, 0xF0000000, h0,
        {{0x3801, 14}, {0x3802, 14}, {0x3803, 14}, {0x3805, 7}, {0x380D, 14}, {0x380E, 14}, {0x380F, 14}}}},
      {"NDB_DeleteOverrideDBFile",
       [=](CDBServer& x, uint32_t* c) { return x.m_NDB_DeleteOverrideDBFile(s, b, c); },
       {0xE005, 0x1806, 0xF0000000, h0, {{0x3802, 14}, {0x3805, 7}}}},
      {"NDB_DeleteRPB", [=](CDBServer& x, uint32_t* c) { return x.m_NDB_DeleteRPB(b, c); },
       {0xE005, 0x1D02, 0x81000000, h0, {{0x3805, 7}}}},
      {"ROI_RetrieveLibraryList",
       [=](CDBServer& x, uint32_t* c) { return x.m_ROI_RetrieveLibraryList(s, b, d, b, c); },
       {0xE006, 0x1800, 0x8C000000, h0, {{0x3801, 14}, {0x3816, 7}, {0x381D, 10}, {0x3805, 7}}}},
      {"ROI_RetrieveFileInformation",
       [=](CDBServer& x, uint32_t* c) { return x.m_ROI_RetrieveFileInformation(s, s, b, w, w, b, b, d, w, b, c); },
       {0xE006, 0x1804, 0x8C000000, h0,
        {{0x3801, 14}, {0x3802, 14}, {0x382A, 7}, {0x3809, 8}, {0x380A, 8}, {0x3816, 7}, {0x3817, 7},
         {0x3821, 10}, {0x382D, 8}, {0x3805, 7}}}},
      {"ROI_RetrieveFileMemberInformation",
       [=](CDBServer& x, uint32_t* c) {
         // In this case the arguments map one to one, in order, onto the expected parameters; the
         // 4-byte `d` becomes 0x3822 with LL 10.
         return x.m_ROI_RetrieveFileMemberInformation(s, s, b, s, b, b, b, d, b, c);
       },
       {0xE006, 0x1805, 0x8C000000, h0,
        {{0x3801, 14}, {0x3802, 14}, {0x382A, 7}, {0x3803, 14}, {0x3816, 7}, {0x3817, 7}, {0x3819, 7},
         {0x3822, 10}, {0x3805, 7}}}},
      {"ROI_RetrieveRecordFormatInformation",
       [=](CDBServer& x, uint32_t* c) {
         return x.m_ROI_RetrieveRecordFormatInformation(s, s, b, s, b, b, b, d, b, c);
       },
       {0xE006, 0x1806, 0x8C000000, h0,
        {{0x3801, 14}, {0x3802, 14}, {0x382A, 7}, {0x380B, 14}, {0x3816, 7}, {0x3817, 7}, {0x381A, 7},
         {0x3823, 10}, {0x3805, 7}}}},
      {"ROI_RetrieveFieldInformation",
       [=](CDBServer& x, uint32_t* c) {
         return x.m_ROI_RetrieveFieldInformation(s, s, b, s, b, b, b, d, w, b, c);
       },
       {0xE006, 0x1807, 0x8C000000, h0,
        {{0x3801, 14}, {0x3802, 14}, {0x382A, 7}, {0x380C, 14}, {0x381B, 7}, {0x3816, 7}, {0x3817, 7},
         {0x3824, 10}, {0x382E, 8}, {0x3805, 7}}}},
      {"ROI_DeleteRPB", [=](CDBServer& x, uint32_t* c) { return x.m_ROI_DeleteRPB(b, c); },
       {0xE006, 0x1D02, 0x81000000, h0, {{0x3805, 7}}}},
  };
}

// For each case, checks that exactly one frame is sent and that its header, template and parameter
// list match the table.
TEST_F(FramesTest, EveryImplementedOperationMatchesItsTable) {
  for (const OperationCase& op : AllImplementedOperations()) {
    SCOPED_TRACE(op.name);
    // Taking the count before the call proves that the call adds exactly one frame, not zero and
    // not several.
    const std::size_t before = link->sent.size();
    ASSERT_EQ(op.call(*server, &corr), 0u);
    ASSERT_EQ(link->sent.size(), before + 1);
    const ParsedFrame f = Last();
    const Expected& e = op.expected;
    EXPECT_EQ(f.serverId, e.serverId);
    EXPECT_EQ(f.requestId, e.requestId);
    EXPECT_EQ(f.bitmap, e.bitmap);
    EXPECT_EQ(f.correlation, corr);
    EXPECT_EQ(std::vector<uint16_t>(f.handles, f.handles + 5), e.handles);
    ASSERT_EQ(f.params.size(), e.params.size());
    // The template's own parameter count must agree with the number of parameters the parser
    // actually found.
    EXPECT_EQ(f.parameterCount, e.params.size());
    // 40 is the length of the header and template alone (see
    // RequestWithoutParametersIsHeaderAndTemplateOnly). For SQL_Close the total is 40 + 14 + 7 + 7
    // = 68, and the prefix is 70.
    uint32_t total = 40;
    for (std::size_t i = 0; i < e.params.size(); ++i) {
      EXPECT_EQ(f.params[i].codePoint, e.params[i].first) << "parameter " << i;
      EXPECT_EQ(f.params[i].bytes.size(), e.params[i].second) << "parameter " << i;
      total += e.params[i].second;
    }
    EXPECT_EQ(f.ll, total);
    // The record prefix counts its own 2 bytes on top of the LL.
    EXPECT_EQ(f.prefix, total + 2);
  }
}

// Callers hand over ANSI texts; they leave in the OEM code page, tagged with
// its CCSID, whichever pair the workstation is set to.
TEST_F(FramesTest, StringsGoInTheOemCodePageTaggedWithItsCcsid) {
  // Each row gives a workstation code page pair, the CCSID tag bytes expected for it (0x0352 =
  // 850, 0x0354 = 852), one ANSI character and the OEM byte it must become. Both rows expect the
  // same OEM byte from different ANSI bytes, so the result depends on the pair that is set.
  const struct {
    int oem, ansi;
    uint8_t tag0, tag1;
    const char* ansiText;
    uint8_t oemLetter;
  } cases[] = {
      {850, 1252, 0x03, 0x52, "\xD8", 0x9D},  // O stroke
      {852, 1250, 0x03, 0x54, "\xA3", 0x9D},  // L stroke
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::SetWorkstationCodePages(c.oem, c.ansi));
    // Only the first two arguments are non-null, so only two parameters are sent; the first of
    // them (0x3806) carries the converted character.
    ASSERT_EQ(server->m_SQL_Prepare(c.ansiText, "X", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &corr), 0u);
    const ParsedFrame f = Last();
    ASSERT_EQ(f.params.size(), 2u);
    // LL 11 = 10 bytes of string overhead + 1 converted byte.
    EXPECT_EQ(f.params[0].bytes, (std::vector<uint8_t>{0, 0, 0, 11, 0x38, 0x06, c.tag0, c.tag1, 0, 1, c.oemLetter}));
  }
  // Puts the default pair back so that later tests see CCSID 850 again.
  platform::SetWorkstationCodePages(platform::kDefaultOemCodePage, platform::kDefaultAnsiCodePage);
}

TEST_F(FramesTest, ParameterKindsCarryTheirBodies) {
  // String: the client CCSID (the OEM code page's: 850 by default), length, text.
  ASSERT_EQ(server->m_SQL_Prepare("S1", "SELECT", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &corr), 0u);
  ParsedFrame f = Last();
  ASSERT_EQ(f.params.size(), 2u);  // statement name first, then the text
  EXPECT_EQ(f.params[0].codePoint, 0x3806);
  // Statement name "S1": LL 12 = 10 + 2; bytes 0x03 0x52 are the default CCSID 850, followed by a
  // 2-byte length of 2.
  EXPECT_EQ(f.params[0].bytes, (std::vector<uint8_t>{0, 0, 0, 12, 0x38, 0x06, 0x03, 0x52, 0, 2, 'S', '1'}));
  EXPECT_EQ(f.params[1].codePoint, 0x3807);
  // "SELECT" gives LL 16 = 10 + 6 characters.
  EXPECT_EQ(f.params[1].bytes.size(), 16u);

  // Native EBCDIC text: length, host characters.
  ASSERT_EQ(server->m_NDB_CreateSourcePF("L", "F", nullptr, nullptr, nullptr, nullptr, "*ALL", nullptr, nullptr,
                                         &corr),
            0u);
  // L and F come first; the public authority "*ALL" is sent third as native text.
  f = Last();
  ASSERT_EQ(f.params.size(), 3u);
  // Native text has no CCSID: LL 12 = 4 LL + 2 code point + 2 length + 4 host bytes of the text
  // passed.
  EXPECT_EQ(f.params[2].bytes, (std::vector<uint8_t>{0, 0, 0, 12, 0x38, 0x08, 0, 4, 0x5C, 0xC1, 0xD3, 0xD3}));

  // 4-byte information bitmap, most significant byte first.
  const uint32_t libraries = 0xC0000000;
  // The bitmap travels as parameter 0x381D, and the null pointers drop the other three parameters.
  ASSERT_EQ(server->m_ROI_RetrieveLibraryList(nullptr, nullptr, &libraries, nullptr, &corr), 0u);
  f = Last();
  ASSERT_EQ(f.params.size(), 1u);
  EXPECT_EQ(f.params[0].bytes, (std::vector<uint8_t>{0, 0, 0, 10, 0x38, 0x1D, 0xC0, 0, 0, 0}));
}

// StreamFetch copies its start value into the frame bitmap (0 when it is null); when it has a
// statement text, it drops the library and collection arguments.
TEST_F(FramesTest, StreamFetchBitmapAndLibraryRules) {
  const uint32_t start = 0x8C000000;
  ASSERT_EQ(server->m_SQL_StreamFetch(&start, "SELECT", nullptr, nullptr, "LIB", "COLL", nullptr, &corr), 0u);
  ParsedFrame f = Last();
  EXPECT_EQ(f.bitmap, 0x8C000000u);
  ASSERT_EQ(f.params.size(), 1u);  // with a statement text, no library and no collection
  EXPECT_EQ(f.params[0].codePoint, 0x3807);

  // With no text, the library goes out as 0x3804, and the collection, which is null here, is not
  // sent.
  ASSERT_EQ(server->m_SQL_StreamFetch(nullptr, nullptr, nullptr, nullptr, "LIB", nullptr, nullptr, &corr), 0u);
  f = Last();
  EXPECT_EQ(f.bitmap, 0u);
  ASSERT_EQ(f.params.size(), 1u);
  EXPECT_EQ(f.params[0].codePoint, 0x3804);
}

TEST_F(FramesTest, BlocksOfOptionalSlots) {
  // SQL RPB: the scroll option 7 adds a relative distance of 0.
  for (uint16_t scroll : {uint16_t{7}, uint16_t{1}}) {
    // Value-initialized, so every slot starts null and only the slots set below produce
    // parameters. Slots are numbered from one, so slot n is index n - 1.
    CDBServer::SqlRpbBlock rpb{};
    // Slot 4 is sent as the string parameter 0x3806.
    rpb[3] = "CWBTFINSRT";
    // Slot 12 becomes 0x380E: scroll 7 appends a 4-byte relative distance of 0 (LL 12), and any
    // other value gives just the 2-byte option (LL 8).
    rpb[11] = &scroll;
    ASSERT_EQ(server->m_SQL_CreateNewRPB(&rpb, &corr), 0u);
    const ParsedFrame f = Last();
    EXPECT_EQ(f.requestId, 0x1D00);
    ASSERT_EQ(f.params.size(), 2u);
    EXPECT_EQ(f.params[0].codePoint, 0x3806);
    EXPECT_EQ(f.params[1].codePoint, 0x380E);
    if (scroll == 7) {
      EXPECT_EQ(f.params[1].bytes, (std::vector<uint8_t>{0, 0, 0, 12, 0x38, 0x0E, 0, 7, 0, 0, 0, 0}));
    } else {
      EXPECT_EQ(f.params[1].bytes, (std::vector<uint8_t>{0, 0, 0, 8, 0x38, 0x0E, 0, 1}));
    }
  }

  // ROI RPB: slot 27 is code point 0x381E, a 4-byte value; slot 8 is unused.
  CDBServer::RoiRpbBlock roi{};
  const uint32_t value = 0x01020304;
  roi[26] = &value;
  // Slot 8 is set as well, but only one parameter comes out, so that slot is skipped even when it
  // is filled.
  roi[7] = &value;
  ASSERT_EQ(server->m_ROI_CreateNewRPB(&roi, &corr), 0u);
  ParsedFrame f = Last();
  EXPECT_EQ(f.serverId, 0xE006);
  ASSERT_EQ(f.params.size(), 1u);
  // LL 10 = 6 + 4 value bytes, sent most significant byte first.
  EXPECT_EQ(f.params[0].bytes, (std::vector<uint8_t>{0, 0, 0, 10, 0x38, 0x1E, 1, 2, 3, 4}));

  // NDB RPB: 16 slots, the public authority in host form.
  CDBServer::NdbRpbBlock ndb{};
  ndb[0] = "L";
  ndb[6] = "*USE";
  ndb[15] = &kByte;
  ASSERT_EQ(server->m_NDB_CreateNewRPB(&ndb, &corr), 0u);
  f = Last();
  // NDB CreateNewRPB carries the same handles as h1 in the table.
  EXPECT_EQ(std::vector<uint16_t>(f.handles, f.handles + 5), (std::vector<uint16_t>{1, 1, 0, 1, 0}));
  ASSERT_EQ(f.params.size(), 3u);
  // Slot 7, the authority, goes out as 0x3808 native text, the same code point CreateSourcePF uses
  // for "*USE".
  EXPECT_EQ(f.params[1].codePoint, 0x3808);
  // Slot 16 becomes 0x3811, a byte value.
  EXPECT_EQ(f.params[2].codePoint, 0x3811);

  // Server attributes: slot 1 sends the client CCSID whatever it points to;
  // slots 2 and 3 add 4 and 10 bytes; slot 15 is a plain text.
  CDBServer::ServerAttributes attributes{};
  // 0xFFFF is never sent: the frame carries the client CCSID 0x0352 in its place.
  const uint16_t ignored = 0xFFFF;
  attributes[0] = &ignored;
  ASSERT_EQ(server->m_SQL_SetServerAttributes(&attributes, &corr), 0u);
  f = Last();
  EXPECT_EQ(f.requestId, 0x1F80);
  ASSERT_EQ(f.params.size(), 1u);
  EXPECT_EQ(f.params[0].bytes, (std::vector<uint8_t>{0, 0, 0, 8, 0x38, 0x01, 0x03, 0x52}));

  // Reset so that slot 1 is null and the next frame carries only slots 2, 3 and 15.
  attributes = {};
  // Slot 2 (0x3802) carries a CCSID and then the first 4 bytes of kTen: LL 12.
  attributes[1] = kTen;
  // Slot 3 gives LL 18: 6 bytes of LL and code point + 12 bytes of body, 10 of them from kTen.
  attributes[2] = kTen;
  // Slot 15 (0x380F) is raw text with no CCSID and no length: "AB" gives LL 8.
  attributes[14] = "AB";
  ASSERT_EQ(server->m_SQL_SetServerAttributes(&attributes, &corr), 0u);
  f = Last();
  ASSERT_EQ(f.params.size(), 3u);
  EXPECT_EQ(f.params[0].bytes, (std::vector<uint8_t>{0, 0, 0, 12, 0x38, 0x02, 0x03, 0x52, 1, 2, 3, 4}));
  EXPECT_EQ(f.params[1].bytes.size(), 18u);
  EXPECT_EQ(f.params[2].bytes, (std::vector<uint8_t>{0, 0, 0, 8, 0x38, 0x0F, 'A', 'B'}));
}

TEST_F(FramesTest, ParameterDataBlockAndDescriptorAreCopiedWhole) {
  // 1 row, 3 columns, 2-byte indicators, 20-byte rows: 14 + 6 + 20 = 40 bytes.
  std::vector<uint8_t> block(40, 0xAA);
  // Bytes 7, 9, 11 and 13 hold the row count 1, the column count 3, the indicator size 2 and the
  // row length 20; the size sent is derived from them: 14 + 1*3*2 + 1*20 = 40.
  const uint8_t head[14] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 2, 0, 20};
  std::memcpy(block.data(), head, sizeof head);
  // Execute sends the block with handles 2, 2, 0, 2, 1.
  ASSERT_EQ(server->m_SQL_Execute(nullptr, block.data(), nullptr, nullptr, nullptr, nullptr, &corr), 0u);
  ParsedFrame f = Last();
  EXPECT_EQ(std::vector<uint16_t>(f.handles, f.handles + 5), (std::vector<uint16_t>{2, 2, 0, 2, 1}));
  ASSERT_EQ(f.params.size(), 1u);
  EXPECT_EQ(f.params[0].codePoint, 0x3811);
  // 46 = 6 + 40: the whole block follows the code point with no CCSID or length of its own, and
  // the 0xAA filler shows nothing is trimmed.
  ASSERT_EQ(f.params[0].bytes.size(), 46u);
  EXPECT_EQ(std::vector<uint8_t>(f.params[0].bytes.begin() + 6, f.params[0].bytes.end()), block);

  // Descriptor of two 12-byte entries: 8 + 24 bytes; no reply is asked for.
  std::vector<uint8_t> descriptor(32, 0);
  // Byte 5 is the entry count 2; bytes 9 and 21 give each entry a length of 12, so the size is 8 +
  // 2*12 = 32 and the parameter is 38 = 6 + 32.
  descriptor[5] = 2;
  descriptor[9] = 12;
  descriptor[21] = 12;
  ASSERT_EQ(server->m_SQL_ChangeDescriptor(descriptor.data(), nullptr, &corr), 0u);
  f = Last();
  EXPECT_EQ(f.requestId, 0x1E00);
  // A bitmap of 0 here matches the test's statement that no reply is asked for.
  EXPECT_EQ(f.bitmap, 0u);
  // Unlike Execute, the fourth handle is 0.
  EXPECT_EQ(std::vector<uint16_t>(f.handles, f.handles + 5), (std::vector<uint16_t>{2, 2, 0, 0, 1}));
  ASSERT_EQ(f.params.size(), 1u);
  EXPECT_EQ(f.params[0].bytes.size(), 38u);
}

TEST_F(FramesTest, RequestWithoutParametersIsHeaderAndTemplateOnly) {
  ASSERT_EQ(server->m_ROI_RetrieveLibraryList(nullptr, nullptr, nullptr, nullptr, &corr), 0u);
  const ParsedFrame f = Last();
  EXPECT_EQ(f.ll, 40u);
  EXPECT_EQ(f.prefix, 42u);
  EXPECT_EQ(f.parameterCount, 0u);
  // The whole frame is the 2-byte prefix plus 40 bytes and nothing more.
  EXPECT_EQ(link->sent.back().frame.size(), 42u);
}

// A fresh server hands out 1 first; after 0xFFFFFFFE the next id would be all ones, which is
// skipped along with 0, so it wraps to 1.
TEST_F(FramesTest, CorrelationIdsCountFromOneAndSkipZeroAndAllOnes) {
  uint32_t first = 0;
  uint32_t second = 0;
  server->m_SQL_EndCommunication(&first);
  server->m_SQL_EndCommunication(&second);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);

  // The counter holds the next id to hand out, so the following call returns exactly 0xFFFFFFFE.
  server->SetCorrelationCounter(0xFFFFFFFE);
  uint32_t last = 0;
  uint32_t wrapped = 0;
  server->m_SQL_EndCommunication(&last);
  server->m_SQL_EndCommunication(&wrapped);
  EXPECT_EQ(last, 0xFFFFFFFEu);
  EXPECT_EQ(wrapped, 1u);
}

// Unimplemented requests return 0 but send no frame, take no correlation id and leave *c
// untouched.
TEST_F(FramesTest, OperationsNeverImplementedSendNothing) {
  const uint32_t counter = server->CorrelationCounter();
  uint32_t c = 12345;
  const std::vector<std::function<uint32_t()>> calls = {
      [&] { return server->m_SQL_OpenDescribe(&c); },
      [&] { return server->m_SQL_Fetch(&c); },
      [&] { return server->m_SQL_EndStreamFetch(&c); },
      [&] { return server->m_NDB_DeleteFile(&c); },
      [&] { return server->m_NDB_EndCommunication(&c); },
      [&] { return server->m_ROI_RetrieveIndexInformation(&c); },
      [&] { return server->m_ROI_EndCommunication(&c); },
  };
  // Every call must return 0 even though it does nothing.
  for (const auto& call : calls) EXPECT_EQ(call(), 0u);
  EXPECT_TRUE(link->sent.empty());
  EXPECT_EQ(server->CorrelationCounter(), counter);
  EXPECT_EQ(c, 12345u);
}

// The SQL, NDB and ROI requests all use the session the connect left, 5 here, with no sign-on of
// their own.
TEST_F(FramesTest, AllFamiliesShareTheSessionOfTheConnect) {
  server->m_SQL_EndCommunication(&corr);
  server->m_NDB_DeleteRPB(&kByte, &corr);
  server->m_ROI_DeleteRPB(&kByte, &corr);
  ASSERT_EQ(link->sent.size(), 3u);
  for (const auto& s : link->sent) EXPECT_EQ(s.session, 5u);
  EXPECT_TRUE(link->signOns.empty());
}

// A frame may be at most 32767 bytes; a larger request returns kFailed and sends nothing.
TEST_F(FramesTest, OversizedRequestIsRefusedAndNothingIsSent) {
  const std::string text(40000, 'A');
  EXPECT_EQ(server->m_SQL_Prepare("S", text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &corr),
            CDBServer::kFailed);
  // Just fits: 32767 - 42 - 10 bytes of text.
  const std::string fits(32767 - 42 - 10, 'A');
  EXPECT_EQ(server->m_SQL_Prepare(nullptr, fits.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &corr),
            0u);
  // Only the request that fits was sent, which proves the oversized one sent nothing.
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0].frame.size(), 32767u);
}

TEST_F(FramesTest, FailedSendGivesMinusOne) {
  // When the link's send fails, the request returns kFailed.
  link->failSend = true;
  EXPECT_EQ(server->m_SQL_EndCommunication(&corr), CDBServer::kFailed);
}

// Sessions opened family by family when the connect left the slots empty.
TEST(FramesSignOn, EachFamilySignsOnOnceAndReadsFromItsSession) {
  auto owned = std::make_unique<RecordingLink>();
  RecordingLink* link = owned.get();
  // A connect session of 0 leaves every family's slot empty, so each family signs on at its first
  // request.
  link->connectSession = 0;
  CDBServer server(std::move(owned));
  char system[] = "AS1";
  uint32_t connId = 0;
  ASSERT_EQ(server.m_Connect(nullptr, &connId, system), 0u);
  uint32_t corr = 0;
  server.m_SQL_EndCommunication(&corr);
  // Fetch sends nothing and does not sign on a second time for SQL.
  server.m_SQL_Fetch(&corr);  // not implemented, but the session is already there
  server.m_ROI_DeleteRPB(&kByte, &corr);
  server.m_NDB_DeleteRPB(&kByte, &corr);
  // Sign-ons happen in order of first use, SQL then ROI then NDB, each on its own session: 50, 60
  // and 70.
  EXPECT_EQ(link->signOns, (std::vector<uint8_t>{5, 6, 7}));
  ASSERT_EQ(link->sent.size(), 3u);
  EXPECT_EQ(link->sent[0].session, 50u);
  EXPECT_EQ(link->sent[1].session, 60u);
  EXPECT_EQ(link->sent[2].session, 70u);

  uint8_t buffer[16];
  uint8_t what = 0;
  // Server type 9 reads from session 70, the same session as type 7.
  for (auto [type, session] : {std::pair{5, 50u}, {6, 60u}, {7, 70u}, {9, 70u}}) {
    // Reset on every pass, because the call takes the buffer size through this in/out pointer.
    uint32_t length = sizeof buffer;
    server.m_ReturnRequestedData(static_cast<uint8_t>(type), buffer, &length, nullptr, &what);
    EXPECT_EQ(link->receives.back().session, session) << "server type " << type;
  }
}

// When sign-on is refused, each request fails before any frame is built, for every family that
// tries.
TEST(FramesSignOn, RefusedSignOnFailsTheRequestWithoutSending) {
  auto owned = std::make_unique<RecordingLink>();
  RecordingLink* link = owned.get();
  link->connectSession = 0;
  link->refuseSignOn = true;
  CDBServer server(std::move(owned));
  char system[] = "AS1";
  uint32_t connId = 0;
  ASSERT_EQ(server.m_Connect(nullptr, &connId, system), 0u);
  uint32_t corr = 0;
  EXPECT_EQ(server.m_ROI_DeleteRPB(&kByte, &corr), CDBServer::kFailed);
  EXPECT_EQ(server.m_SQL_Rollback(&corr), CDBServer::kFailed);
  EXPECT_TRUE(link->sent.empty());
  // Still 1, so the refused requests took no correlation ids.
  EXPECT_EQ(server.CorrelationCounter(), 1u);
}

TEST(FramesSignOn, AppcLinkNeverSignsOn) {
  auto owned = std::make_unique<RecordingLink>();
  RecordingLink* link = owned.get();
  // Link type 1 is APPC: m_Connect takes the conversation id as connId, and no request signs on.
  link->linkType = 1;
  CDBServer server(std::move(owned));
  char system[] = "AS1";
  uint32_t connId = 0;
  ASSERT_EQ(server.m_Connect(nullptr, &connId, system), 0u);
  EXPECT_EQ(connId, 77u);  // the conversation id
  uint32_t corr = 0;
  // The request succeeds without any sign-on.
  EXPECT_EQ(server.m_ROI_DeleteRPB(&kByte, &corr), 0u);
  EXPECT_TRUE(link->signOns.empty());
}

}  // namespace

namespace {

// The router's APPC library missing when the engine was loaded is looked for
// again when a conversation connects.
TEST(FramesConnect, ConnectBindsTheAppcInterfaceAgain) {
  // Unbinding the shared APPC interface stands for the library having been missing when the engine
  // was loaded.
  CQ32APPC& appc = CQ32APPC::Instance();
  appc.Unbind();
  ASSERT_FALSE(appc.LoadOk());
  // Building the server does not bind the interface; only m_Connect does, as the check after the
  // connect shows.
  CDBServer server(std::make_unique<RecordingLink>());
  char system[] = "AS1";
  uint32_t connId = 0;
  ASSERT_EQ(server.m_Connect(nullptr, &connId, system), 0u);
  EXPECT_TRUE(appc.LoadOk());
}

}  // namespace
