// The sample database that `hostemu --sample` creates.
#include <gtest/gtest.h>

#include <set>

#include "sample/sample.h"
#include "sql/translate.h"
#include "storage/users.h"
#include "testsupport/temp_home.h"

namespace hostemu::sample {
namespace {

using storage::HostType;

class SampleTest : public ::testing::Test {
 protected:
  // Fills one sample database for the whole suite; each test then opens its own connection through
  // the db member, whose initializer runs after this, so home is already set.
  static void SetUpTestSuite() {
    home = new testsupport::TempHome();
    auto db = storage::Database::open(home->path() / "host");
    fillSample(*db);
  }
  // The home is deleted only after every test in the suite has run.
  static void TearDownTestSuite() { delete home; }
  std::unique_ptr<storage::Database> db = storage::Database::open(home->path() / "host");
  static testsupport::TempHome* home;
};
testsupport::TempHome* SampleTest::home = nullptr;

TEST_F(SampleTest, HoldsLibrariesFilesMembersAndEveryFieldType) {
  const auto libraries = db->libraries();
  ASSERT_GE(libraries.size(), 2u);
  EXPECT_EQ(libraries[0].name, "QGPL");
  EXPECT_EQ(db->members("QGPL", "CUSTOMER").size(), 3u);
  EXPECT_GE(db->members("QGPL", "ORDERS").size(), 2u);
  EXPECT_EQ(db->file("NORVDEMO", "QRPGSRC")->kind, storage::FileKind::Source);
  EXPECT_EQ(db->members("NORVDEMO", "QRPGSRC").size(), 2u);

  // Binary fields are told apart by length, 2 or 4, and every other type is keyed by type alone,
  // so the collected set must equal the eight kinds listed.
  std::set<std::pair<HostType, int>> kinds;
  bool nullable = false;
  for (const auto& file : db->files("*LIBL", storage::FileSelection::All))
    for (const auto& f : db->fields(file.library, file.name)) {
      kinds.insert({f.type, f.type == HostType::Binary ? f.length : 0});
      nullable = nullable || f.nullable;
    }
  const std::set<std::pair<HostType, int>> every = {
      {HostType::Char, 0}, {HostType::Zoned, 0}, {HostType::Packed, 0}, {HostType::Binary, 2},
      {HostType::Binary, 4}, {HostType::Date, 0}, {HostType::Time, 0}, {HostType::Timestamp, 0}};
  EXPECT_EQ(kinds, every);
  EXPECT_TRUE(nullable);
}

TEST_F(SampleTest, HasNullsTextsThatNeedEbcdicCareAndTheBigFile) {
  storage::RowCursor nulls = sql::runSelect(*db, "SELECT COUNT(*) FROM QGPL/CUSTOMER WHERE PHONE IS NULL");
  storage::Row row;
  ASSERT_TRUE(nulls.next(row));
  EXPECT_GT(row[0].integer, 0);
  // Each LIKE pattern picks out names with characters that need EBCDIC care, and exactly three
  // rows must match.
  storage::RowCursor texts = sql::runSelect(*db, "SELECT NAME FROM QGPL/CUSTOMER WHERE NAME LIKE '%£%' OR NAME LIKE '%|%' OR NAME LIKE 'Mü%'");
  int count = 0;
  while (texts.next(row)) ++count;
  EXPECT_EQ(count, 3);
  storage::RowCursor big = sql::runSelect(*db, "SELECT COUNT(*), MIN(ID), MAX(ID) FROM NORVDEMO/BIGFILE");
  ASSERT_TRUE(big.next(row));
  EXPECT_EQ(row[0].integer, kBigFileRows);
  // The highest ID must equal kBigFileRows, the same value as the row count.
  EXPECT_EQ(row[2].integer, kBigFileRows);
}

TEST_F(SampleTest, HasTheDemoUserAndIsNotFilledTwice) {
  const auto user = storage::lookupUser(*db, "DEMO");
  ASSERT_TRUE(user);
  // The demo user's password is DEMO: keys derived from it with the stored salt and iterations
  // must match the stored key.
  EXPECT_EQ(storage::deriveScramKeys("DEMO", user->salt, user->iterations).storedKey, user->storedKey);
  // A second fill over the filled database must throw HostError CPF9898; if it returns normally,
  // that is reported as a failure.
  try {
    fillSample(*db);
    ADD_FAILURE() << "filled twice";
  } catch (const storage::HostError& e) {
    EXPECT_EQ(e.message().id, "CPF9898");
  }
}

}  // namespace
}  // namespace hostemu::sample
