// The catalog calls against the host stand-in, over a socket-linked and an
// APPC-linked system: rows land where the query composer reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/tf_codes.h"
#include "host_fixture.h"

namespace queryif_test {
namespace {

std::string Trimmed(std::string text) {
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The composer's reading of a table entry: name in characters 1 to W,
// description 50 characters from position P.
struct Entry {
  std::string name;
  std::string description;
  bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Entry& e) { return out << e.name << " | " << e.description; }

Entry ReadEntry(const char (&buffer)[100], int nameWidth, int descriptionPosition) {
  return {Trimmed(std::string(buffer, nameWidth)), Trimmed(std::string(buffer + descriptionPosition - 1, 50))};
}

class CatalogTest : public SharedHost<::testing::TestWithParam<const char*>> {
 protected:
  std::string system() const { return SystemClause(GetParam()); }

  std::vector<Entry> List(const char* text, int nameWidth, int descriptionPosition) {
    EXPECT_EQ(nvd().qryTables(nullptr, system().c_str(), text), 0) << text;
    std::vector<Entry> entries;
    char buffer[100];
    std::memset(buffer, 0, sizeof buffer);
    int32_t rc;
    while ((rc = nvd().fetchTables(nullptr, 1, buffer)) == 0) entries.push_back(ReadEntry(buffer, nameWidth, descriptionPosition));
    EXPECT_EQ(rc, static_cast<int32_t>(TF_RC_NO_MORE_DATA));
    return entries;
  }

};

TEST_P(CatalogTest, FilesOfALibraryLandWhereTheComposerReadsThem) {
  // Mode 2: name in characters 1-21, description from 26.
  EXPECT_EQ(List("TESTLIB/", 21, 26),
            (std::vector<Entry>{{"TESTLIB/CUST", "Customers"}, {"TESTLIB/ORDERS", "Orders \"open\""}}));
}

TEST_P(CatalogTest, MembersOfAFileLandWhereTheComposerReadsThem) {
  // Mode 3: name in characters 1-33, description from 34 (the 75 bytes
  // copied hold its first 42 characters).
  EXPECT_EQ(List("TESTLIB/CUST", 33, 34),
            (std::vector<Entry>{{"TESTLIB/CUST(CUST)", ""}, {"TESTLIB/CUST(OLD)", "Old customers"}}));
}

TEST_P(CatalogTest, SpecialLibrariesAndRecordFormatsLandWhereTheComposerReadsThem) {
  // Mode 0 (a special library): as mode 2. The composer drops everything up
  // to the "/", so either qualifier gives the same entry.
  std::vector<Entry> files = List("*USRLIBL/", 21, 26);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name.substr(files[0].name.find('/') + 1), "CUST");
  EXPECT_EQ(files[0].description, "Customers");
  // Mode 4: name in characters 1-44, description from 47 (28 characters of
  // it arrive in the 75 bytes).
  std::vector<Entry> formats = List("TESTLIB/CUST(CUST)", 44, 47);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].name, "TESTLIB/CUST(CUST,CUST)");
}

TEST_P(CatalogTest, FieldRecordsKeepByteFifteenAndPutTheDescriptionAt22) {
  ASSERT_EQ(nvd().qryColumns(nullptr, system().c_str(), "TESTLIB/CUST"), 0);
  char record[272];
  std::memset(record, '#', sizeof record);
  struct Field {
    std::string name, type, description;
    int length;
    bool operator==(const Field&) const = default;
  };
  std::vector<Field> fields;
  int32_t rc;
  while ((rc = nvd().fetchColumns(nullptr, record)) == 0) {
    EXPECT_EQ(record[15], '#');
    EXPECT_EQ(record[72], '#') << "nothing is written past the 72nd byte";
    int16_t length;
    std::memcpy(&length, record + 16, 2);
    fields.push_back({Trimmed(std::string(record, 10)), Trimmed(std::string(record + 10, 5)),
                      Trimmed(std::string(record + 22, 50)), length});
  }
  EXPECT_EQ(rc, static_cast<int32_t>(TF_RC_NO_MORE_DATA));
  const std::vector<Field> expected = {
      {"ID", "ZONED", "Field ID", 5},       {"NAME", "CHAR", "Field NAME", 12}, {"CREDIT", "PACK", "Field CREDIT", 5},
      {"RANK", "BIN", "Field RANK", 2},     {"VISITS", "BIN", "Field VISITS", 4}, {"RATE", "ZONED", "Field RATE", 5},
      {"SINCE", "DATE", "Field SINCE", 10},
  };
  ASSERT_EQ(fields.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fields[i].name, expected[i].name);
    EXPECT_EQ(fields[i].type, expected[i].type);
    EXPECT_EQ(fields[i].description, expected[i].description);
    EXPECT_EQ(fields[i].length, expected[i].length) << fields[i].name;
  }
}

TEST_P(CatalogTest, ANewListingReplacesTheOneBeingReadAndTheEndIsReportedOnce) {
  char buffer[100];
  ASSERT_EQ(nvd().qryTables(nullptr, system().c_str(), "TESTLIB/"), 0);
  ASSERT_EQ(nvd().fetchTables(nullptr, 0, buffer), 0);
  // A second listing before the first is read starts on a new conversation.
  EXPECT_EQ(List("TESTLIB/CUST", 33, 34).size(), 2u);
  // After the end the conversation is gone: the next fetch has none to read.
  EXPECT_EQ(nvd().fetchTables(nullptr, 0, buffer), static_cast<int32_t>(TF_RC_UNKNOWN_CONVERSATION));
  EXPECT_TRUE(host_->ui().messageBoxes().empty());
}

TEST_P(CatalogTest, AFailedColumnListingShowsTheHostsTextAndNegatesTheCode) {
  int32_t rc = nvd().qryColumns(nullptr, system().c_str(), "TESTLIB/NOFILE");
  EXPECT_LT(rc, 0);
  const auto shown = host_->ui().messageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Norvane");
  EXPECT_EQ(shown[0].style, 0u) << "OK button, no icon";
  EXPECT_NE(shown[0].text.find("CPF9812"), std::string::npos) << shown[0].text;
}

TEST_P(CatalogTest, SystemListNamesBothSystems) {
  uint32_t count = 0;
  char names[320];
  std::memset(names, 0, sizeof names);
  ASSERT_EQ(nvd().sysList(nullptr, &count, names), 0);
  ASSERT_EQ(count, 2u);
  std::vector<std::string> listed = {std::string(names, 10), std::string(names + 10, 10)};
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"APPCHOST  ", "SOCKHOST  "}));
}

INSTANTIATE_TEST_SUITE_P(BothLinks, CatalogTest, ::testing::Values(kSocketSystem, kAppcSystem));

// Start failures differ by link: the database server reports a missing
// library as a host message (0x3100), which NvdQryTables returns as it is
// and without showing it; the transfer server gives its own code and text,
// which are shown.
TEST(CatalogFailureTest, TablesShowEveryHostTextButTheDatabaseServersMessage) {
  HostStandIn host;
  EXPECT_EQ(host.nvd().qryTables(nullptr, SystemClause(kSocketSystem).c_str(), "NOLIB/"),
            static_cast<int32_t>(TF_RC_HOST_MESSAGE));
  EXPECT_TRUE(host.ui().messageBoxes().empty());
  EXPECT_EQ(host.nvd().qryTables(nullptr, SystemClause(kAppcSystem).c_str(), "NOLIB/"), -0x6204);
  const auto shown = host.ui().messageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "CPF9810: Library NOLIB not found.");
  // The engine is there again after a reset.
  host.nvd().resetApi();
  EXPECT_EQ(host.nvd().qryTables(nullptr, SystemClause(kAppcSystem).c_str(), "TESTLIB/"), 0);
  host.nvd().resetApi();
}

}  // namespace
}  // namespace queryif_test
