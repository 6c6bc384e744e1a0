// The editing operations and the cross-references they keep: after each
// operation every record still names the record it named before (or is
// gone with it).
#include <gtest/gtest.h>

#include "fixtures.h"

namespace composer {
namespace {

using namespace composer::testing;

// Three files A (0), B (1), C (2), two catalog fields each:
// 0 A.K 1 A.V 2 B.K 3 B.V 4 C.K 5 C.V (K: ZONE, V: CHAR).
QueryModel ThreeFiles() {
  QueryModel m;
  m.takeOverFiles({{"L/A", "a"}, {"L/B", "b"}, {"L/C", "c"}});
  // Catalog index is 2*file for K and 2*file+1 for V, so C.V is 5.
  for (int16_t f = 0; f < 3; ++f) {
    m.appendCatalogField(Field(f, "K", "ZONE"));
    m.appendCatalogField(Field(f, "V", "CHAR"));
  }
  return m;
}

// Each selected field as "name/file index".
std::vector<std::string> SelectedFields(const QueryModel& m) {
  std::vector<std::string> names;
  for (const SelectedField& f : m.data().selected) {
    // Names are stored padded, so they are trimmed for comparison.
    names.push_back(std::string(f.name.trimmed()) + "/" + std::to_string(f.fileIndex));
  }
  return names;
}

TEST(RemoveFile, DropsTheFileAndRenumbersEverythingAfterIt) {
  QueryModel m = ThreeFiles();
  m.addCountColumn();           // 1: COUNT(*), file 0
  m.addSelectedField(1);        // 2: A.V
  m.addSelectedField(3);        // 3: B.V
  m.addSelectedField(5);        // 4: C.V
  m.setFunction({4}, kMax);
  m.addJoin({"K", 0, "K", 1, JoinOperator::Equal});
  m.addJoin({"K", 2, "K", 1, JoinOperator::Equal});  // B on the right side
  m.addJoin({"V", 0, "V", 2, JoinOperator::NotEqual});
  m.addRecordCondition(2, Constant(Cond::Equal, "1"));  // on B: goes
  m.addRecordCondition(4, Constant(Cond::Equal, "2"));  // on C: stays, catalog 4 -> 2
  m.addRecordCondition(1, Constant(Cond::Equal, "3", false, true));  // on A
  m.addGroupCondition(1, Constant(Cond::Greater, "5"));   // on the count column
  m.addGroupCondition(4, Constant(Cond::Greater, "6", false, true));  // on MAX(C.V)
  m.addSortKey(3);                            // B.V: goes
  m.addSortKey(4);                            // C.V: 4 -> 3
  // Pushed directly: a negative key is the negated catalog index, and the third member is the file
  // index.
  m.replaceableData().sortKeys.push_back({-5, kAscending, 2});  // catalog C.V: -5 -> -3
  m.replaceableData().sortKeys.push_back({-3, kAscending, 1});  // catalog B.V: goes
  // Cleared so the test shows that removeFile itself sets the flag.
  m.markUnchanged();

  // Removing B drops catalog 2 and 3, moves C's fields from 4 and 5 to 2 and 3, and renumbers file
  // 2 to 1 in every record.
  ASSERT_TRUE(m.removeFile(1));
  const QueryData& d = m.data();
  EXPECT_TRUE(m.changed());
  ASSERT_EQ(d.files.size(), 2u);
  EXPECT_EQ(d.files[1].text.trimmed(), "L/C");
  ASSERT_EQ(d.catalog.size(), 4u);
  EXPECT_EQ(d.catalog[2].fileIndex, 1);
  EXPECT_EQ(SelectedFields(m), (std::vector<std::string>{"COUNT(*)/0", "V/0", "V/1"}));

  ASSERT_EQ(d.joins.size(), 1u);  // both joins naming B went, either side
  EXPECT_EQ(d.joins[0], (Join{"V", 0, "V", 1, JoinOperator::NotEqual}));

  // The condition on C is now first, so its connector is cleared. The condition on A keeps catalog
  // 1.
  ASSERT_EQ(d.recordConditions.size(), 2u);
  EXPECT_EQ(d.recordConditions[0].fileIndex, 1);
  EXPECT_EQ(d.recordConditions[0].catalogIndex, 2);
  EXPECT_EQ(d.recordConditions[0].connector, kNoConnector);  // became first
  EXPECT_EQ(d.recordConditions[1].catalogIndex, 1);

  ASSERT_EQ(d.groupConditions.size(), 2u);
  // MAX(C.V) moves from field 4 to 3, since B.V before it is gone.
  EXPECT_EQ(d.groupConditions[1].fieldNumber, 3);
  EXPECT_EQ(d.groupConditions[1].fileIndex, 1);  // still names T2 in HAVING

  // A key's file index is only a record of when it was made: it stays.
  EXPECT_EQ(d.sortKeys, (std::vector<SortKey>{{3, kAscending, 2}, {-3, kAscending, 2}}));

  // C is now T2 in the statement. The surviving join comes first in WHERE, ahead of the
  // parenthesized record conditions, and the group conditions keep their OR.
  EXPECT_EQ(m.composeStatement().text(),
            "SELECT COUNT(*), T1.V, MAX(T2.V) FROM L/A, L/C *INNER WHERE T1.V <> T2.V  AND (T2.K = 2 OR T1.V = "
            "'3') GROUP BY  T1.V HAVING COUNT(*) > 5 OR MAX(T2.V) > '6' ORDER BY  MAX(T2.V) ASC, T2.V ASC");
}

TEST(RemoveFile, FirstFileTakesTheCountColumnAndItsConditions) {
  QueryModel m = ThreeFiles();
  m.addSelectedField(2);  // B.K
  m.addCountColumn();
  m.addGroupCondition(2, Constant(Cond::Greater, "1"));
  m.addSortKey(2);
  // The count column belongs to file 0, so it goes, taking with it the group condition and sort
  // key on field 2. B.K then becomes a field of file 0.
  ASSERT_TRUE(m.removeFile(0));
  EXPECT_FALSE(m.hasCountColumn());
  EXPECT_TRUE(m.data().groupConditions.empty());
  EXPECT_TRUE(m.data().sortKeys.empty());
  EXPECT_EQ(m.data().selected[0].fileIndex, 0);
  // Only files 0 and 1 remain.
  EXPECT_FALSE(m.removeFile(2));
}

// A query file may pair a group condition with a file index other than its
// field's. Removing that file must not leave the condition naming it.
TEST(RemoveFile, GroupConditionsNamingTheFileGoEvenOnAFieldOfAnotherFile) {
  QueryModel m = ThreeFiles();
  m.addSelectedField(0);  // A.K
  m.addSelectedField(2);  // B.K
  m.setFunction({1, 2}, kSum);
  m.addGroupCondition(1, Constant(Cond::Greater, "1"));
  m.addGroupCondition(2, Constant(Cond::Greater, "2", false, true));
  // Set directly because addGroupCondition copies the file index from the field.
  m.replaceableData().groupConditions[0].fileIndex = 2;  // names C, field is on A

  // C has no selected field, yet the condition naming it goes. The other condition becomes first
  // and loses its connector.
  ASSERT_TRUE(m.removeFile(2));
  ASSERT_EQ(m.data().groupConditions.size(), 1u);
  EXPECT_EQ(m.data().groupConditions[0].fieldNumber, 2);
  EXPECT_EQ(m.data().groupConditions[0].connector, kNoConnector);
  EXPECT_EQ(m.data().selected.size(), 2u);
}

TEST(RemoveSelectedField, RemovesItsSortKeyAndGroupConditions) {
  QueryModel m = ThreeFiles();
  // Selected fields are 1 A.K, 2 A.V and 3 B.K, with SUM on 1 and 3.
  for (std::size_t c : {0, 1, 2}) m.addSelectedField(c);
  m.setFunction({1, 3}, kSum);
  m.addGroupCondition(1, Constant(Cond::Greater, "1"));
  m.addGroupCondition(3, Constant(Cond::Greater, "2"));
  m.addSortKey(3);
  m.addSortKey(1);
  m.addSortKey(2);

  // Field 1 takes its group condition and sort key with it. Higher numbers drop by one: keys 3 and
  // 2 become 2 and 1, and condition 3 becomes 2.
  ASSERT_TRUE(m.removeSelectedField(1));
  const QueryData& d = m.data();
  ASSERT_EQ(d.groupConditions.size(), 1u);
  EXPECT_EQ(d.groupConditions[0].fieldNumber, 2);
  EXPECT_EQ(d.groupConditions[0].connector, kNoConnector);
  EXPECT_EQ(d.sortKeys, (std::vector<SortKey>{{2, kAscending, 1}, {1, kAscending, 0}}));
  // Field numbers are 1-based, and only two fields remain.
  EXPECT_FALSE(m.removeSelectedField(0));
  EXPECT_FALSE(m.removeSelectedField(3));
}

TEST(MoveSelectedField, KeysAndGroupConditionsFollowTheirFields) {
  QueryModel m = ThreeFiles();
  // Selected K/0, V/0, K/1, with AVG on the first two, keys on 2 and 3, and group conditions on 1
  // and 2.
  for (std::size_t c : {0, 1, 2}) m.addSelectedField(c);
  m.setFunction({1, 2}, kAvg);
  m.addSortKey(2);
  m.addSortKey(3);
  m.addGroupCondition(1, Constant(Cond::Equal, "1"));
  m.addGroupCondition(2, Constant(Cond::Equal, "2"));

  // Moving 2 up swaps it with 1. Key 2 becomes 1 and the two group conditions exchange field
  // numbers, while key 3 stays.
  ASSERT_TRUE(m.moveSelectedField(2, QueryModel::Move::Up));
  EXPECT_EQ(SelectedFields(m), (std::vector<std::string>{"V/0", "K/0", "K/1"}));
  EXPECT_EQ(m.data().sortKeys[0].key, 1);
  EXPECT_EQ(m.data().sortKeys[1].key, 3);
  EXPECT_EQ(m.data().groupConditions[0].fieldNumber, 2);
  EXPECT_EQ(m.data().groupConditions[1].fieldNumber, 1);

  // Moving 2 down swaps it with 3, turning key 3 into 2.
  ASSERT_TRUE(m.moveSelectedField(2, QueryModel::Move::Down));
  EXPECT_EQ(m.data().sortKeys[1].key, 2);
  // The first cannot rise, the last cannot sink, and field 4 does not exist.
  EXPECT_FALSE(m.moveSelectedField(1, QueryModel::Move::Up));
  EXPECT_FALSE(m.moveSelectedField(3, QueryModel::Move::Down));
  EXPECT_FALSE(m.moveSelectedField(4, QueryModel::Move::Up));
}

TEST(Functions, CountColumnKeepsItsCodeAndExistsOnce) {
  QueryModel m = ThreeFiles();
  m.addSelectedField(0);
  ASSERT_TRUE(m.addCountColumn());
  EXPECT_FALSE(m.addCountColumn());
  const SelectedField& count = m.data().selected[1];
  // The count column sits on file 0 with kCount and two empty texts.
  EXPECT_EQ(count, (SelectedField{"COUNT(*)", 0, kCount, "", ""}));

  // Of 1, 2 and 9, only field 1 takes the function: 2 is the count column and 9 is out of range.
  // The return value is how many fields changed.
  EXPECT_EQ(m.setFunction({1, 2, 9}, kAvg), 1u);
  EXPECT_EQ(m.data().selected[0].function, kAvg);
  EXPECT_EQ(m.data().selected[1].function, kCount);
  EXPECT_EQ(m.setFunction({2}, kSum), 0u);  // only the count column: nothing may take it
  EXPECT_EQ(m.clearFunction({2}), 0u);
  EXPECT_EQ(m.clearFunction({1, 2}), 1u);
  EXPECT_EQ(m.data().selected[0].function, kNoFunction);
  // kCount cannot be given to an ordinary field.
  EXPECT_EQ(m.setFunction({1}, kCount), 0u);

  QueryModel empty;
  EXPECT_FALSE(empty.addCountColumn());  // it needs a first file to belong to
}

TEST(Joins, EqualInEitherDirectionIsRefusedWhateverTheOperator) {
  QueryModel m = ThreeFiles();
  ASSERT_TRUE(m.addJoin({"K", 0, "K", 1, JoinOperator::Equal}));
  EXPECT_FALSE(m.addJoin({"K", 0, "K", 1, JoinOperator::LessOrEqual}));
  EXPECT_FALSE(m.addJoin({"K", 1, "K", 0, JoinOperator::Equal}));
  // A different field or a different file makes a new pair.
  EXPECT_TRUE(m.addJoin({"K", 0, "V", 1, JoinOperator::Equal}));
  EXPECT_TRUE(m.addJoin({"K", 0, "K", 2, JoinOperator::Equal}));
  EXPECT_FALSE(m.addJoin({"K", 0, "K", 0, JoinOperator::Equal}));  // one file with itself
  EXPECT_FALSE(m.addJoin({"K", 0, "K", 3, JoinOperator::Equal}));  // no such file
  EXPECT_FALSE(m.addJoin({"K", 1, "K", 2, static_cast<JoinOperator>(7)}));  // no such operator
  // Join numbers are 1-based. Removing the first frees the reversed pair, and with three joins
  // left, 4 is out of range.
  EXPECT_TRUE(m.removeJoin(1));
  EXPECT_TRUE(m.addJoin({"K", 1, "K", 0, JoinOperator::Equal}));
  EXPECT_FALSE(m.removeJoin(4));
}

TEST(Conditions, ConnectorsValuesAndUpdates) {
  QueryModel m = ThreeFiles();
  // Catalog 1 is A.V, 0 is A.K and 2 is B.K.
  ASSERT_TRUE(m.addRecordCondition(1, Constant(Cond::Like, "A%", true, true)));
  ASSERT_TRUE(m.addRecordCondition(0, Constant(Cond::Equal, std::string(250, '7'), false, true)));
  ASSERT_TRUE(m.addRecordCondition(2, Parameter(Cond::GreaterOrEqual, "Limit")));
  const auto& c = m.data().recordConditions;
  EXPECT_EQ(c[0].connector, kNoConnector);  // first links to nothing, even with Or chosen
  EXPECT_EQ(c[0].op, Cond::Like);
  EXPECT_TRUE(c[0].negated);
  EXPECT_EQ(c[0].function, kNoFunction);
  EXPECT_EQ(c[0].spare, ConditionText());
  EXPECT_EQ(c[1].connector, kOr);
  // Values are cut to 200 characters.
  EXPECT_EQ(c[1].value.str(), std::string(200, '7'));
  EXPECT_EQ(c[2].connector, kAnd);
  // Catalog index and type come from the chosen field.
  EXPECT_EQ(c[2].catalogIndex, 2);
  EXPECT_EQ(c[2].type, FieldType("ZONE"));

  // Update numbers are 1-based. The first condition stays unlinked even when OR is asked for, and
  // its field is kept.
  ASSERT_TRUE(m.updateRecordCondition(1, Constant(Cond::Greater, "9", false, true)));
  EXPECT_EQ(c[0].connector, kNoConnector);
  EXPECT_EQ(c[0].op, Cond::Greater);
  EXPECT_FALSE(c[0].negated);
  EXPECT_EQ(c[0].name, Name("V"));  // the field stays
  ASSERT_TRUE(m.updateRecordCondition(3, Constant(Cond::Less, "1", true, true)));
  EXPECT_EQ(c[2].connector, kOr);
  EXPECT_EQ(c[2].op, Cond::Less);
  EXPECT_TRUE(c[2].negated);
  EXPECT_EQ(c[2].valueKind, kConstant);

  // The former second condition becomes first, and its OR is cleared.
  ASSERT_TRUE(m.removeRecordCondition(1));
  EXPECT_EQ(c[0].connector, kNoConnector);
  // Index 6 is past the six catalog fields, 8 is no operator, and only two conditions remain.
  EXPECT_FALSE(m.addRecordCondition(6, Constant(Cond::Equal, "1")));
  EXPECT_FALSE(m.addRecordCondition(0, Constant(static_cast<Cond>(8), "1")));
  EXPECT_FALSE(m.updateRecordCondition(3, Constant(Cond::Equal, "1")));
}

TEST(Conditions, GroupConditionsNeedAnAggregate) {
  QueryModel m = ThreeFiles();
  m.addSelectedField(2);
  // B.K has no function yet, so it cannot take a group condition.
  EXPECT_FALSE(m.addGroupCondition(1, Constant(Cond::Equal, "1")));
  m.setFunction({1}, kSum);
  ASSERT_TRUE(m.addGroupCondition(1, Constant(Cond::Equal, "1")));
  const GroupCondition& g = m.data().groupConditions[0];
  // The condition copies the field's function and file.
  EXPECT_EQ(g.function, kSum);
  EXPECT_EQ(g.fileIndex, 1);
  EXPECT_EQ(g.fieldNumber, 1);
  EXPECT_TRUE(m.removeGroupCondition(1));
  EXPECT_FALSE(m.removeGroupCondition(1));
}

TEST(SortKeys, OnePerFieldAndDirectionToggles) {
  QueryModel m = ThreeFiles();
  m.addSelectedField(4);
  // The key records the selected field's file, which is 2 for C.K.
  ASSERT_TRUE(m.addSortKey(1));
  EXPECT_FALSE(m.addSortKey(1));
  // Field 2 is past the single selected field.
  EXPECT_FALSE(m.addSortKey(2));
  EXPECT_EQ(m.data().sortKeys[0], (SortKey{1, kAscending, 2}));
  m.toggleSortDirection(1);
  EXPECT_EQ(m.data().sortKeys[0].direction, kDescending);
  m.toggleSortDirection(1);
  EXPECT_EQ(m.data().sortKeys[0].direction, kAscending);
  // A direction value that is neither constant toggles to ascending.
  m.replaceableData().sortKeys[0].direction = 5;
  m.toggleSortDirection(1);
  EXPECT_EQ(m.data().sortKeys[0].direction, kAscending);
  EXPECT_TRUE(m.removeSortKey(1));
  EXPECT_FALSE(m.removeSortKey(1));
}

TEST(ChangedFlag, EditsSetItComposingDoesNot) {
  QueryModel m = ThreeFiles();
  // Composing the statement leaves the flag as it was.
  m.markUnchanged();
  m.composeStatement();
  EXPECT_FALSE(m.changed());
  m.addSelectedField(0);
  EXPECT_TRUE(m.changed());
  m.markUnchanged();
  // Descriptions are cut to kDescriptionWidth. System names lose leading blanks and are cut to 8
  // characters.
  m.setDescription(std::string(60, 'd'));
  EXPECT_TRUE(m.changed());
  EXPECT_EQ(m.data().description.size(), kDescriptionWidth);
  m.setSystemName("  HOSTABCDEFGH");
  EXPECT_EQ(m.data().systemName, "HOSTABCD");
}

TEST(FileListEntries, RoundTripThroughPageTwo) {
  const FileEntry file{"QGPL/CUSTOMER(MBR1)", "Customer master"};
  const std::string entry = SelectedFilesEntry(file);
  // The entry is the name, a tab, and the description padded to 50 (15 + 35).
  EXPECT_EQ(entry, "QGPL/CUSTOMER(MBR1)\tCustomer master" + std::string(35, ' '));
  EXPECT_EQ(FileEntryFromListEntry(entry), file);
  // Without a tab, the trimmed entry is the name and the description is empty.
  EXPECT_EQ(FileEntryFromListEntry("  QGPL/ORDERS  "), (FileEntry{"QGPL/ORDERS", ""}));
  // Leading blanks go, then names longer than 44 are cut to 44.
  EXPECT_EQ(FileEntryFromListEntry(" " + std::string(50, 'L') + "\td").text.str(), std::string(44, 'L'));
}

TEST(Limits, ListsStopAtSixteenBitCounts) {
  QueryModel m = ThreeFiles();
  // Filling selected directly to kMaxEntries makes a full list, after which neither a field nor
  // the count column can be added.
  m.replaceableData().selected.resize(kMaxEntries);
  EXPECT_FALSE(m.addSelectedField(0));
  EXPECT_FALSE(m.addCountColumn());
}

}  // namespace
}  // namespace composer
