// The request's text tables convert exactly as the router does per call:
// the same bytes, the same first position without a counterpart, for the
// configured host CCSID and others, both ways.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "links/router_appc.h"
#include "routercore/setup.h"
#include "streams/text_tables.h"
#include "testsupport/temp_home.h"

namespace {

using engine::TextDirection;
using engine::TextTables;

class TextTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(routercore::InstallRouter(testsupport::LibDir(), &error)) << error;
    home_.write("router.ini", "[Router]\nHostCCSID=37\n");
    router().Bind();
    ASSERT_TRUE(router().LoadOk());
  }
  void TearDown() override { router().Unbind(); }
  static CQ32APPC& router() { return CQ32APPC::Instance(); }

  // What the router makes of a text in one call, and its result.
  static std::pair<std::vector<uint8_t>, uint32_t> ByRouter(TextDirection direction, uint16_t ccsid,
                                                            std::vector<uint8_t> text) {
    const auto length = static_cast<uint32_t>(text.size());
    const uint32_t result = direction == TextDirection::FromHost
                                ? router().EBCDICToASCII(nullptr, text.data(), text.data(), length, ccsid)
                                : router().ASCIIToEBCDIC(nullptr, text.data(), text.data(), length, ccsid);
    return {text, result};
  }

  testsupport::TempHome home_;
};

TEST_F(TextTablesTest, ConvertAsTheRouterDoesForEveryCcsidAndDirection) {
  // Every byte value on its own, all of them in one text both ways round
  // (so a byte without a counterpart comes after others), and blanks.
  std::vector<std::vector<uint8_t>> texts(256, std::vector<uint8_t>(1));
  for (unsigned b = 0; b < 256; ++b) texts[b][0] = static_cast<uint8_t>(b);
  std::vector<uint8_t> all(256);
  std::iota(all.begin(), all.end(), uint8_t{0});
  texts.push_back(all);
  texts.emplace_back(all.rbegin(), all.rend());
  texts.emplace_back(30, uint8_t{0x40});
  std::size_t substituted = 0;
  for (uint16_t ccsid : {uint16_t{0}, uint16_t{37}, uint16_t{500}, uint16_t{870}, uint16_t{1141}}) {
    for (TextDirection direction : {TextDirection::FromHost, TextDirection::ToHost}) {
      SCOPED_TRACE(testing::Message() << "CCSID " << ccsid << (direction == TextDirection::FromHost ? " from" : " to")
                                      << " host");
      TextTables tables;
      const engine::TextTable* table = tables.Find(direction, ccsid, nullptr);
      ASSERT_NE(table, nullptr);
      for (const std::vector<uint8_t>& text : texts) {
        const auto [expected, result] = ByRouter(direction, ccsid, text);
        std::vector<uint8_t> converted = text;
        EXPECT_EQ(table->Convert(converted), result) << "first byte " << int{text[0]};
        EXPECT_EQ(converted, expected) << "first byte " << int{text[0]};
        substituted += result != 0;
      }
    }
  }
  EXPECT_GT(substituted, 0u) << "no text had a byte without a counterpart";
}

TEST_F(TextTablesTest, NoTableForACcsidTheRouterCannotConvert) {
  TextTables tables;
  // 1200 is UTF-16: no single-byte EBCDIC page; asked again, the answer is kept.
  EXPECT_EQ(tables.Find(TextDirection::FromHost, 1200, nullptr), nullptr);
  EXPECT_EQ(tables.Find(TextDirection::FromHost, 1200, nullptr), nullptr);
  EXPECT_NE(tables.Find(TextDirection::FromHost, 37, nullptr), nullptr);
  router().Unbind();
  TextTables withoutRouter;
  EXPECT_EQ(withoutRouter.Find(TextDirection::ToHost, 0, nullptr), nullptr);
}

}  // namespace
