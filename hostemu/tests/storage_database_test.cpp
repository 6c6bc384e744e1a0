// The host's catalog, members and rows in SQLite, and its user profiles.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

#include "storage/database.h"
#include "storage/users.h"
#include "testsupport/temp_home.h"

namespace hostemu::storage {
namespace {

// Runs the action and returns the message id of the HostError it throws, or "no error" when it
// finishes normally; any other exception passes through to the test.
std::string errorId(const std::function<void()>& action) {
  try {
    action();
  } catch (const HostError& e) {
    return e.message().id;
  }
  return "no error";
}

FileSpec dataFile(std::string library, std::string name, std::vector<FieldDef> fields) {
  FileSpec spec;
  spec.library = std::move(library);
  spec.name = std::move(name);
  spec.fields = std::move(fields);
  return spec;
}

// Drains a fresh cursor over the member and copies each row into the result; the one Row buffer is
// reused by every next() call.
std::vector<Row> readAll(Database& db, const MemberRef& member) {
  RowCursor cursor = db.readMember(member);
  std::vector<Row> rows;
  Row row;
  while (cursor.next(row)) rows.push_back(row);
  return rows;
}

// The db member is initialized at construction, before SetUp runs, so each test gets its own
// in-memory database holding libraries LIB and OTHER and the file ITEMS, whose only nullable field
// is DAY.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db->createLibrary("LIB", "Test library");
    db->createLibrary("OTHER", "");
    FileSpec spec;
    spec.library = "LIB";
    spec.name = "ITEMS";
    spec.text = "Items";
    spec.fields = {FieldDef::character("CODE", 5, "Code"), FieldDef::packed("PRICE", 7, 2),
                   FieldDef::binary("QTY", 2), FieldDef::date("DAY").orNull()};
    db->createFile(spec);
  }
  std::unique_ptr<Database> db = Database::openInMemory();
};

TEST_F(DatabaseTest, CatalogDescribesFilesFieldsAndFormats) {
  const auto file = db->file("LIB", "ITEMS");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, FileKind::Physical);
  EXPECT_EQ(file->text, "Items");
  EXPECT_EQ(file->recordFormat, "ITEMS");
  // The expected record length adds up the field widths: 5 for CODE, 4 for seven packed digits, 2
  // for the binary QTY and 10 for the date, 21 bytes in all.
  EXPECT_EQ(file->recordLength, 5 + 4 + 2 + 10);
  EXPECT_EQ(file->memberCount, 1);
  const auto fields = db->fields("LIB", "ITEMS");
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1], FieldDef::packed("PRICE", 7, 2));
  EXPECT_TRUE(fields[3].nullable);
  const auto formats = db->recordFormats("LIB", "ITEMS");
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].fieldCount, 4);
  EXPECT_EQ(db->members("LIB", "ITEMS")[0].name, "ITEMS");  // the host's default member
}

TEST_F(DatabaseTest, ListsFilesBySelectionPatternAndLibraryList) {
  db->createSourceFile("LIB", "QSRC", 92, "Sources", "*USE", "ONE", "");
  db->createFile(dataFile("OTHER", "ITEMS2", {FieldDef::character("A", 1)}));
  const auto names = [](const std::vector<FileInfo>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.library + "/" + f.name);
    return out;
  };
  using V = std::vector<std::string>;
  // The expected lists are in library order, then name order; PhysicalOnly drops the source file
  // QSRC, and the pattern ITEM* over *LIBL reaches files in both LIB and OTHER.
  EXPECT_EQ(names(db->files("LIB", FileSelection::All)), (V{"LIB/ITEMS", "LIB/QSRC"}));
  EXPECT_EQ(names(db->files("LIB", FileSelection::PhysicalOnly)), (V{"LIB/ITEMS"}));
  EXPECT_EQ(names(db->files("*LIBL", FileSelection::All, "ITEM*")), (V{"LIB/ITEMS", "OTHER/ITEMS2"}));
  EXPECT_EQ(names(db->files("*USRLIBL", FileSelection::All, "QSRC")), (V{"LIB/QSRC"}));
  // ITEMS2 exists only in OTHER, so the library list finds it there; an unknown name gives an
  // empty result rather than an error.
  EXPECT_EQ(db->findInLibraryList("ITEMS2")->library, "OTHER");
  EXPECT_FALSE(db->findInLibraryList("NONE"));
  // A library that does not exist is an error with id CPF9810, not an empty list.
  EXPECT_EQ(errorId([&] { db->files("NOLIB", FileSelection::All); }), "CPF9810");

  // For a source file with a record length of 92, the test pins the first of its three fields as
  // zoned 6,2 and the last as 80 characters.
  const auto source = db->fields("LIB", "QSRC");
  ASSERT_EQ(source.size(), 3u);
  EXPECT_EQ(source[0], FieldDef::zoned("SRCSEQ", 6, 2));
  EXPECT_EQ(source[2], FieldDef::character("SRCDTA", 80));
  EXPECT_EQ(db->file("LIB", "QSRC")->kind, FileKind::Source);
}

TEST_F(DatabaseTest, MembersKeepTheirRowsApart) {
  // Both references name the same file, so rows inserted through one member must not show up when
  // the other is read.
  const MemberRef first{"LIB", "ITEMS", "ITEMS"}, second{"LIB", "ITEMS", "SECOND"};
  db->addMember(second, "Second member");
  db->insertRows(first, {{Value::ofString("A"), Value::ofDecimal("1.50"), Value::ofInteger(1), Value::null()}});
  db->insertRows(second, {{Value::ofString("B"), Value::ofDecimal("2"), Value::ofInteger(2), Value::ofDate("2024-01-31")},
                          {Value::ofString("C"), Value::ofDecimal("-3.999"), Value::ofInteger(-3), Value::null()}});
  EXPECT_EQ(readAll(*db, first),
            (std::vector<Row>{{Value::ofString("A"), Value::ofDecimal("1.50"), Value::ofInteger(1), Value::null()}}));
  const auto rows = readAll(*db, second);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][3], Value::ofDate("2024-01-31"));
  // At scale 2, -3.999 becomes -3.99, so the cut goes toward zero; rounding would have given
  // -4.00.
  EXPECT_EQ(rows[1][1], Value::ofDecimal("-3.99"));  // extra decimals truncated
  // An empty member name means the first member.
  EXPECT_EQ(db->resolveMember({"LIB", "ITEMS", ""}).member, "ITEMS");
  const auto members = db->members("LIB", "ITEMS");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].text, "Second member");
  // rowCount counts only this member's two rows, not the row stored in the first member.
  EXPECT_EQ(members[1].rowCount, 2);

  // Clearing empties the second member and leaves the first member's row in place; after removal,
  // reading the member fails with CPF9815 instead of yielding no rows.
  db->clearMember(second);
  EXPECT_TRUE(readAll(*db, second).empty());
  EXPECT_EQ(readAll(*db, first).size(), 1u);
  db->removeMember(second);
  EXPECT_EQ(db->members("LIB", "ITEMS").size(), 1u);
  EXPECT_EQ(errorId([&] { readAll(*db, second); }), "CPF9815");
}

// SQLite starts a finished statement over when it is stepped again; a
// cursor must keep answering "no more rows" instead.
TEST_F(DatabaseTest, CursorStaysAtItsEndWhenAskedAgain) {
  // An empty member name selects the first member, as resolveMember showed in an earlier test.
  const MemberRef items{"LIB", "ITEMS", ""};
  db->insertRows(items, {{Value::ofString("A"), Value::ofDecimal("1"), Value::ofInteger(1), Value::null()},
                         {Value::ofString("B"), Value::ofDecimal("2"), Value::ofInteger(2), Value::null()}});
  db->createFile(dataFile("OTHER", "EMPTY", {FieldDef::character("A", 1)}));
  // The same check runs on a member with two rows and on an empty one, so a cursor that never
  // returned a row must also stay finished.
  for (const auto& [member, rowCount] : {std::pair{items, 2}, std::pair{MemberRef{"OTHER", "EMPTY", ""}, 0}}) {
    RowCursor cursor = db->readMember(member);
    Row row;
    int read = 0;
    while (cursor.next(row)) ++read;
    EXPECT_EQ(read, rowCount) << member.file;
    // Each of three further calls must return false; a cursor that stepped its finished statement
    // again would start over and hand back the first row.
    for (int again = 0; again < 3; ++again) EXPECT_FALSE(cursor.next(row)) << member.file << " call " << again;
  }
}

TEST_F(DatabaseTest, InsertsNamedFieldsAndDefaultsTheRest) {
  // Values pair with the listed names by position, not by the file's field order: 7 goes to QTY
  // and X goes to CODE.
  db->insertRows({"LIB", "ITEMS", ""}, {{Value::ofInteger(7), Value::ofString("X")}}, {"QTY", "CODE"});
  const auto rows = readAll(*db, {"LIB", "ITEMS", ""});
  ASSERT_EQ(rows.size(), 1u);
  // Unnamed fields get defaults: PRICE becomes 0.00 at its scale of 2, and DAY, the one nullable
  // field, becomes null.
  EXPECT_EQ(rows[0], (Row{Value::ofString("X"), Value::ofDecimal("0.00"), Value::ofInteger(7), Value::null()}));
}

TEST_F(DatabaseTest, RefusesWhatTheHostRefuses) {
  const MemberRef items{"LIB", "ITEMS", ""};
  const Row good{Value::ofString("A"), Value::ofDecimal("1"), Value::ofInteger(1), Value::null()};
  // Each case pairs a label, an action that must fail and the message id it must fail with.
  const struct {
    const char* what;
    std::function<void()> action;
    const char* id;
  } cases[] = {
      {"library twice", [&] { db->createLibrary("LIB", ""); }, "CPF2111"},
      {"bad library name", [&] { db->createLibrary("1ABC", ""); }, "CPD0078"},
      {"name too long", [&] { db->createLibrary("ABCDEFGHIJK", ""); }, "CPD0078"},
      {"file twice", [&] { db->createFile(dataFile("LIB", "ITEMS", {FieldDef::character("A", 1)})); }, "CPF5813"},
      {"file in missing library", [&] { db->createFile(dataFile("NOLIB", "F", {FieldDef::character("A", 1)})); }, "CPF9810"},
      {"file without fields", [&] { db->createFile(dataFile("LIB", "F", {})); }, "CPF7302"},
      {"duplicate field", [&] { db->createFile(dataFile("LIB", "F", {FieldDef::character("A", 1), FieldDef::character("A", 2)})); }, "CPF7302"},
      {"field name with quote", [&] { db->createFile(dataFile("LIB", "F", {FieldDef::character("A\"B", 1)})); }, "CPD0078"},
      {"packed of 32 digits", [&] { db->createFile(dataFile("LIB", "F", {FieldDef::packed("A", 32, 0)})); }, "CPF7302"},
      {"binary of 3 bytes", [&] { db->createFile(dataFile("LIB", "F", {FieldDef::binary("A", 3)})); }, "CPF7302"},
      {"source file too short", [&] { db->createSourceFile("LIB", "S", 12, "", "", "", ""); }, "CPF7302"},
      {"member twice", [&] { db->addMember({"LIB", "ITEMS", "ITEMS"}, ""); }, "CPF5812"},
      {"member of missing file", [&] { db->addMember({"LIB", "NONE", "M"}, ""); }, "CPF9812"},
      {"clear missing member", [&] { db->clearMember({"LIB", "ITEMS", "NONE"}); }, "CPF9815"},
      {"too few values", [&] { db->insertRows(items, {{Value::ofString("A")}}); }, "SQL0117"},
      {"unknown field", [&] { db->insertRows(items, {{Value::ofString("A")}}, {"NOPE"}); }, "SQL0205"},
      {"value too long", [&] { db->insertRows(items, {{Value::ofString("ABCDEF"), Value::ofDecimal("1"), Value::ofInteger(1), Value::null()}}); }, "SQL0404"},
      {"null into not-null", [&] { db->insertRows(items, {{Value::null(), Value::ofDecimal("1"), Value::ofInteger(1), Value::null()}}); }, "SQL0407"},
  };
  // Cases run in table order against one database; several of them create a file named F, so each
  // must fail without creating it, or the later ones would be refused as a duplicate file instead.
  for (const auto& c : cases) EXPECT_EQ(errorId(c.action), c.id) << c.what;
  // A failed batch leaves nothing behind.
  EXPECT_EQ(errorId([&] { db->insertRows(items, {good, {Value::ofString("TOOLONG"), Value::ofDecimal("1"), Value::ofInteger(1), Value::null()}}); }),
            "SQL0404");
  // The member was empty before this batch, since every case above failed, so an empty read shows
  // that the good first row was undone as well.
  EXPECT_TRUE(readAll(*db, items).empty());
}

TEST(DatabaseFile, KeepsItsContentAcrossOpensAndConnections) {
  testsupport::TempHome home;
  const auto dir = home.path() / "host";
  {
    // The inner scope closes this connection, so the library and file that the reader sees next
    // must come from the database on disk.
    auto db = Database::open(dir);
    EXPECT_TRUE(db->isEmpty());
    db->createLibrary("LIB", "");
    db->createFile(dataFile("LIB", "F", {FieldDef::zoned("N", 5, 0)}));
  }
  auto reader = Database::open(dir);
  EXPECT_FALSE(reader->isEmpty());
  // Another connection writes while this one reads.
  std::thread writer([&] {
    // The writer thread opens its own connection and inserts 50 one-row batches; join() makes all
    // of them finish before the reader counts the rows.
    auto db = Database::open(dir);
    for (int i = 0; i < 50; ++i) db->insertRows({"LIB", "F", ""}, {{Value::ofInteger(i)}});
  });
  writer.join();
  EXPECT_EQ(readAll(*reader, {"LIB", "F", ""}).size(), 50u);
}

// Writers of one database wait their turn instead of failing for the lock,
// and take it in the order they came: while one session holds a unit of
// work, two writers queue behind it and store their rows in arrival order
// once it commits.
TEST(DatabaseFile, WritersWaitTheirTurnInTheOrderTheyCame) {
  testsupport::TempHome home;
  const auto dir = home.path() / "host";
  const MemberRef member{"LIB", "F", ""};
  auto holder = Database::open(dir);
  holder->createLibrary("LIB", "");
  holder->createFile(dataFile("LIB", "F", {FieldDef::character("WHO", 6)}));
  // The queue is looked up by the database file's path, host.sqlite inside the host directory, so
  // the test can count the writers waiting on it.
  const auto queue = WriterQueue::ForFile(dir / "host.sqlite");
  // The unit of work's first write, clearing the member, happens before either writer starts.
  holder->beginUnitOfWork();
  holder->clearMember(member);

  std::vector<std::thread> writers;
  // After starting each writer, the loop spins until that many writers wait in the queue, so
  // writer 1 is queued before writer 2 even starts; this fixes the arrival order the test checks.
  for (int writer = 1; writer <= 2; ++writer) {
    writers.emplace_back([&, writer] {
      auto db = Database::open(dir);
      RowInserter inserter = db->inserter(member);
      inserter.insert({Value::ofString("W" + std::to_string(writer))});
      inserter.commit();
    });
    while (queue->waiting() < static_cast<std::size_t>(writer)) std::this_thread::yield();
  }
  // The holder's own row W0 goes in before it commits, and committing with true lets the queued
  // writers go on.
  holder->insertRows(member, {{Value::ofString("W0")}});
  holder->endUnitOfWork(true);
  for (std::thread& writer : writers) writer.join();

  const auto rows = readAll(*holder, member);
  ASSERT_EQ(rows.size(), 3u);
  // Rows must read W0, W1, W2 in that order; only the first two characters are compared because
  // the field is six characters long.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0].text.substr(0, 2), "W" + std::to_string(i));
}

TEST(Users, KeepOnlyScramKeysThatCheckTheRightPassword) {
  auto db = Database::openInMemory();
  // The user is created as demo and found under the upper-case name DEMO, with a 16-byte salt and
  // the 4096 iterations passed in.
  createUser(*db, "demo", "Secret1", 4096);
  const auto user = lookupUser(*db, "DEMO");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, "DEMO");
  EXPECT_EQ(user->salt.size(), 16u);
  EXPECT_EQ(user->iterations, 4096);
  // Deriving again from the same password, salt and iterations must reproduce both stored keys; a
  // password that differs only in case must not.
  const ScramKeys right = deriveScramKeys("Secret1", user->salt, user->iterations);
  EXPECT_EQ(right.storedKey, user->storedKey);
  EXPECT_EQ(right.serverKey, user->serverKey);
  EXPECT_NE(deriveScramKeys("secret1", user->salt, user->iterations).storedKey, user->storedKey);
  EXPECT_FALSE(lookupUser(*db, "NOBODY"));
  // A second user with the same password gets another salt and other keys.
  createUser(*db, "OTHER", "Secret1", 4096);
  EXPECT_NE(lookupUser(*db, "OTHER")->storedKey, user->storedKey);
  // The password is nowhere in the database.
  Row row;
  // The query joins every stored column into one 200-character text, so a single search per row
  // covers all of them.
  RowCursor all = db->query("SELECT name || salt || stored_key || server_key FROM users", {},
                            {FieldDef::character("X", 200)});
  while (all.next(row)) EXPECT_EQ(row[0].text.find("Secret1"), std::string::npos);
  // With two arguments, createUser uses its default iteration count; a name containing a blank is
  // refused with CPF2204.
  EXPECT_EQ(errorId([&] { createUser(*db, "BAD NAME", "x"); }), "CPF2204");
}

TEST(Users, ScramProofMatchesTheRfc7677Example) {
  // RFC 7677, section 3: user "user", password "pencil".
  const std::string saltBase64 = "W22ZaJ0SNY7soEsUEjb6gQ==";
  const std::vector<std::uint8_t> salt = {0x5b, 0x6d, 0x99, 0x68, 0x9d, 0x12, 0x35, 0x8e,
                                          0xec, 0xa0, 0x4b, 0x14, 0x12, 0x36, 0xfa, 0x81};
  const ScramKeys keys = deriveScramKeys("pencil", salt, 4096);
  const std::string authMessage =
      "n=user,r=rOprNGfwEbeRWgbNEkqO,"
      "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=" + saltBase64 + ",i=4096,"
      "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0";
  // The client signature is the HMAC of the joined messages under the stored key; XOR with the
  // client key, byte by byte over the 32 digest bytes, gives the proof.
  const Sha256Digest clientSignature = hmacSha256(keys.storedKey, authMessage);
  Sha256Digest proof{};
  for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = keys.clientKey[i] ^ clientSignature[i];
  // p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=
  const Sha256Digest expectedProof = {0x74, 0x7c, 0xdb, 0x65, 0xaa, 0x56, 0x22, 0x4e, 0x23, 0x52, 0x13,
                                      0x7e, 0x52, 0xd7, 0xbd, 0xca, 0xd6, 0xa0, 0xf7, 0x38, 0xdf, 0x30,
                                      0x78, 0x2c, 0xaa, 0x69, 0xa2, 0xcf, 0xb0, 0x27, 0x75, 0x54};
  EXPECT_EQ(proof, expectedProof);
  // v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=
  const Sha256Digest expectedServerSignature = {0xea, 0xba, 0xe2, 0x4d, 0x10, 0x62, 0xdb, 0x75, 0xa9, 0x45, 0x1f,
                                                0xf0, 0xb6, 0xea, 0x7e, 0x98, 0xc8, 0x54, 0x65, 0x49, 0xff, 0x74,
                                                0x1e, 0x67, 0x2d, 0x32, 0x51, 0xb2, 0x39, 0x7d, 0xe4, 0x6e};
  // The server signature is the HMAC of the same message under the server key.
  EXPECT_EQ(hmacSha256(keys.serverKey, authMessage), expectedServerSignature);
}

}  // namespace
}  // namespace hostemu::storage
