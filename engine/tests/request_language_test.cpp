// The request language: kinds, system specifications, SELECT reformatting,
// EXTRACT levels, REPLACE keywords and OPTIONS codes, including texts that
// are cut short or longer than the fields that hold their names.
#include "api/request_language.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <string>

#include "api/tf_codes.h"

using namespace tfreq;

namespace {

// Passes the string's own size as the request length, so this helper never hands DecideRequestKind
// bytes beyond the text; the stale-byte case below passes a shorter length explicitly instead.
RequestKind Kind(const std::string& text) { return DecideRequestKind(text.data(), static_cast<int32_t>(text.size())); }

// Runs ReformatSelect in place on a 4096-byte buffer whose bytes past the text are 'Z', so a
// result that keeps or reads bytes beyond the given length shows up in the returned prefix. The
// length is in and out: the returned string is cut to the length ReformatSelect leaves behind, and
// "<failed>" marks a refusal.
std::string Reformat(std::string text) {
  std::string buffer = text;
  buffer.resize(4096, 'Z');  // bytes of an older, longer request behind it
  int32_t length = static_cast<int32_t>(text.size());
  ObjectTable objects;
  if (!ReformatSelect(buffer.data(), length, 4096, objects)) return "<failed>";
  return buffer.substr(0, static_cast<std::size_t>(length));
}

}  // namespace

TEST(RequestKindTest, KeywordsInAnyCaseAfterBlanksWithinLengthMinusEight) {
  struct Case {
    std::string text;
    RequestKind kind;
  };
  // Worked numbers for the window rule: "SELECT12" has length 8, so 8 - 8 = 0 leaves no start
  // position before 0; "      SELECT" has length 12, so the keyword must start before 4, but it
  // starts at 6.
  const Case cases[] = {
      {"  SELECT * FROM QGPL/A", kRequestSelect},
      {"select * from qgpl/a", kRequestSelect},
      {"EXTRACT TABLES", kRequestExtract},
      {"Replace * INTO A/B", kRequestReplace},
      {" OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')", kRequestOptions},
      {"DELETE FROM A/B", kRequestOther},
      {"SELECT12", kRequestOther},          // the keyword must start before length - 8
      {"      SELECT", kRequestOther},  // only blanks in the searched range
      {"", kRequestOther},
  };
  for (const Case& c : cases) EXPECT_EQ(Kind(c.text), c.kind) << c.text;
  // Only the first nRequestLength bytes count.
  const std::string stale = "SELECT * FROM A/B";
  // The buffer holds a whole SELECT, but with length 6 the window of start positions is empty (6 -
  // 8 is below zero), so the kind is other.
  EXPECT_EQ(DecideRequestKind(stale.data(), 6), kRequestOther);
}

// Names are cut to eight characters and padded with blanks (ABCDEFGHIJ gives ABCDEFGH, AS1 gives
// AS1 plus five blanks). An empty name or a null specification selects the default system. The
// keyword is accepted only in upper case and only with round brackets.
TEST(SystemSpecificationTest, NamesDefaultsAndRefusals) {
  struct Case {
    const char* spec;
    uint32_t rc;
    const char* name;  // padded name, or null for the default system
  };
  const Case cases[] = {
      {"SYSTEM(ABCDEFGHIJ)", TF_RC_OK, "ABCDEFGH"},
      {"SYSTEM(AS1)", TF_RC_OK, "AS1     "},
      {"SYSTEM()", TF_RC_OK, nullptr},
      {"system(AS1)", TF_RC_BAD_SYSTEM, nullptr},
      {"SYSTEM[AS1]", TF_RC_BAD_SYSTEM, nullptr},
      {"SYSTEM(A", TF_RC_OK, "A       "},  // ends at the text's zero
      {nullptr, TF_RC_OK, nullptr},
  };
  for (const Case& c : cases) {
    SystemName name;
    EXPECT_EQ(TakeSystemName(c.spec, name), c.rc) << (c.spec ? c.spec : "null");
    // A refused specification leaves name unchecked; only accepted cases compare isDefault and the
    // padded text.
    if (c.rc != TF_RC_OK) continue;
    EXPECT_EQ(name.isDefault, c.name == nullptr);
    if (c.name) {
      EXPECT_STREQ(name.text, c.name);
    }
  }
}

// Unlike the null specification above, a text too short to hold "SYSTEM(" is refused. "SYSTEM("
// with nothing after it still selects the default.
TEST(SystemSpecificationTest, ShortTextsAreReadOnlyUpToTheirZeroByte) {
  struct Case {
    const char* text;
    uint32_t rc;
    bool isDefault;
  };
  const Case cases[] = {
      {"", TF_RC_BAD_SYSTEM, false},  {"SYS", TF_RC_BAD_SYSTEM, false}, {"SYSTEM", TF_RC_BAD_SYSTEM, false},
      {"SYSTEM(", TF_RC_OK, true},    {"SYSTEM()", TF_RC_OK, true},     {"SYSTEM(A)", TF_RC_OK, false},
  };
  for (const Case& c : cases) {
    // Exactly as long as the text: reading past its zero byte is an overflow.
    const std::size_t size = std::strlen(c.text) + 1;
    // A heap block of exactly strlen + 1 bytes, so a memory checker flags any read past the zero
    // byte.
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), c.text, size);
    SystemName name;
    EXPECT_EQ(TakeSystemName(copy.get(), name), c.rc) << c.text;
    if (c.rc == TF_RC_OK) {
      EXPECT_EQ(name.isDefault, c.isDefault) << c.text;
    }
  }
}

// Two pages are mapped and the second is made unreadable, so a read past the eight bytes crashes
// the test instead of passing unnoticed. The bytes "SYSTEM(A" sit right before the boundary with
// no zero byte after them.
TEST(SystemSpecificationTest, NeverReadsPastReadableMemory) {
  // Eight readable bytes at the end of a page, then an unreadable page.
  const long page = sysconf(_SC_PAGESIZE);
  auto* base = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(page * 2), PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  // From here, any read at base + page faults.
  mprotect(base + page, static_cast<std::size_t>(page), PROT_NONE);
  char* spec = base + page - 8;
  std::memcpy(spec, "SYSTEM(A", 8);
  SystemName name;
  EXPECT_EQ(TakeSystemName(spec, name), TF_RC_OK);
  EXPECT_STREQ(name.text, "A       ");
  // Starting four bytes before the boundary gives "EM(A", which must be refused without reading on
  // into the protected page.
  EXPECT_EQ(TakeSystemName(base + page - 4, name), TF_RC_BAD_SYSTEM);
  munmap(base, static_cast<std::size_t>(page * 2));
}

// Member names in parentheses are removed and join markers such as *INNER and *PARTOUT are
// dropped, leaving blanks where they stood. " FOR FETCH ONLY " is always appended, trailing blank
// included. A text with no library slash, with an unclosed bracket or not starting with SELECT
// fails.
TEST(ReformatSelectTest, DropsMembersAndJoinMarkersAndAppendsForFetchOnly) {
  EXPECT_EQ(Reformat("SELECT * FROM QGPL/A WHERE X = 'ABC'"), "SELECT * FROM QGPL/A WHERE X = 'ABC' FOR FETCH ONLY ");
  EXPECT_EQ(Reformat("SELECT * FROM LIB/F1(M1) T1, LIB/F2 T2 *INNER WHERE T1.A = T2.A"),
            "SELECT * FROM LIB/F1 T1, LIB/F2 T2   WHERE T1.A = T2.A FOR FETCH ONLY ");
  EXPECT_EQ(Reformat("SELECT * FROM LIB/F1(M1)"), "SELECT * FROM LIB/F1 FOR FETCH ONLY ");
  EXPECT_EQ(Reformat("SELECT A FROM L/F1 X, L/F2 Y *PARTOUT"), "SELECT A FROM L/F1 X, L/F2 Y  FOR FETCH ONLY ");
  EXPECT_EQ(Reformat("SELECT * FROM NOLIBRARY"), "<failed>");
  EXPECT_EQ(Reformat("SELECT * FROM L/F(UNCLOSED"), "<failed>");
  EXPECT_EQ(Reformat("UPDATE L/F"), "<failed>");
}

// The object list ends at the first keyword that stands outside brackets and quotes. Parentheses
// are removed only inside that list, so SUM(CREDIT), SUBSTR(...) and ORDER BY (A) after it pass
// through unchanged.
TEST(ReformatSelectTest, ClausesAfterTheObjectListKeepTheirParentheses) {
  struct Case {
    const char* text;
    const char* sent;
  };
  const Case cases[] = {
      {"SELECT COUNTRY, SUM(CREDIT) FROM QGPL/CUSTOMER GROUP BY COUNTRY HAVING SUM(CREDIT) > 1000 "
       "ORDER BY SUM(CREDIT) DESC",
       "SELECT COUNTRY, SUM(CREDIT) FROM QGPL/CUSTOMER GROUP BY COUNTRY HAVING SUM(CREDIT) > 1000 "
       "ORDER BY SUM(CREDIT) DESC FOR FETCH ONLY "},
      {"SELECT NAME FROM QGPL/CUSTOMER(PROSPECT) ORDER BY SUBSTR(NAME, 1, 3)",
       "SELECT NAME FROM QGPL/CUSTOMER ORDER BY SUBSTR(NAME, 1, 3) FOR FETCH ONLY "},
      {"SELECT A FROM L/F1 X, L/F2(M) Y *INNER HAVING COUNT(*) > 1",
       "SELECT A FROM L/F1 X, L/F2 Y   HAVING COUNT(*) > 1 FOR FETCH ONLY "},
      // A keyword inside a member's parentheses or inside quotes does not end the list.
      {"SELECT * FROM L/F( ORDER BY ) WHERE A = ' GROUP BY (X'",
       "SELECT * FROM L/F WHERE A = ' GROUP BY (X' FOR FETCH ONLY "},
      {"SELECT * FROM L/F T1 ORDER BY (A)", "SELECT * FROM L/F T1 ORDER BY (A) FOR FETCH ONLY "},
      // A file whose name starts like a keyword is still an object.
      {"SELECT * FROM L/WHEREABOUT", "SELECT * FROM L/WHEREABOUT FOR FETCH ONLY "},
  };
  for (const Case& c : cases) EXPECT_EQ(Reformat(c.text), c.sent) << c.text;

  // Besides rewriting the text, ReformatSelect records each object in the table. Here the single
  // entry is current, with file and member split out of "F1(M1)".
  ObjectTable objects;
  std::string text = "SELECT * FROM L/F1(M1) T1 ORDER BY T1.A";
  int32_t length = static_cast<int32_t>(text.size());
  text.resize(4096);
  ASSERT_TRUE(ReformatSelect(text.data(), length, 4096, objects));
  ASSERT_EQ(objects.entries.size(), 1u);
  EXPECT_STREQ(objects.current()->file, "F1");
  EXPECT_STREQ(objects.current()->member, "M1");
}

// Objects are appended in the order they appear, and current() is the last one. Its over-long
// library is kept in truncated form rather than refused, so the call still succeeds.
TEST(ReformatSelectTest, KeepsTheLastObjectAndFailsWhenTheResultWouldNotFit) {
  std::string text = "SELECT * FROM LIB/F1(M1) T1, LIBRARYNAMETOOLONG/FILE2(MEMBER2)";
  ObjectTable objects;
  int32_t length = static_cast<int32_t>(text.size());
  std::string buffer = text;
  buffer.resize(4096);
  ASSERT_TRUE(ReformatSelect(buffer.data(), length, 4096, objects));
  ASSERT_EQ(objects.entries.size(), 2u);
  EXPECT_STREQ(objects.current()->library, "LIBRARYNAM");  // cut to its ten characters
  EXPECT_STREQ(objects.current()->member, "MEMBER2");

  // A 4096-byte request in a 4096-byte buffer leaves no room for the appended " FOR FETCH ONLY ".
  // The call must fail and leave length at 4096 rather than report a partial result.
  std::string full(4096, ' ');
  std::memcpy(full.data(), "SELECT * FROM A/B", 17);
  length = 4096;
  EXPECT_FALSE(ReformatSelect(full.data(), length, 4096, objects));
  EXPECT_EQ(length, 4096);
}

// Each case pins the level reached by the object text after TABLES. Nothing gives libraries,
// "QGPL/" gives files, "QGPL/CUST" gives members and "QGPL/CUST(M1)" gives formats. COLUMNS gives
// fields. (PHY) raises the file selection from 1 to 2. A text with no slash or an unclosed bracket
// is not understood, while a member list with a comma falls back to the libraries level.
TEST(ExtractTest, Levels) {
  struct Case {
    std::string text;
    uint8_t level;
    uint8_t selection;
  };
  const Case cases[] = {
      {"EXTRACT TABLES", kExtractLibraries, 1},
      {"EXTRACT TABLES QGPL/", kExtractFiles, 1},
      {"EXTRACT TABLES(PHY) QGPL/", kExtractFiles, 2},
      {"EXTRACT TABLES QGPL/CUST", kExtractMembers, 1},
      {"EXTRACT TABLES QGPL/CUST(M1)", kExtractFormats, 1},
      {"EXTRACT TABLES QGPL/CUST(M1,X)", kExtractLibraries, 1},
      {"EXTRACT TABLES QGPL", kExtractNotUnderstood, 1},
      {"EXTRACT COLUMNS QGPL/A, QGPL/B", kExtractFields, 1},
      {"EXTRACT QGPL/A", kExtractNotUnderstood, 1},
      {"EXTRACT TABLES QGPL/CUST(M1", kExtractNotUnderstood, 1},
  };
  for (const Case& c : cases) {
    const ExtractRequest request = ParseExtract(c.text);
    EXPECT_EQ(request.level, c.level) << c.text;
    // fileSelection is compared only for understood requests.
    if (request.level != kExtractNotUnderstood) {
      EXPECT_EQ(request.fileSelection, c.selection) << c.text;
    }
  }
  // Each comma-separated object after COLUMNS becomes its own table entry.
  EXPECT_EQ(ParseExtract("EXTRACT COLUMNS QGPL/A, QGPL/B").objects.entries.size(), 2u);
}

// With no keywords: two named fields count 2, the member defaults to the file name, nothing is
// created, the record length is 92 and the file type is 1.
TEST(ReplaceTest, DefaultsAndEveryKeyword) {
  ReplaceSettings s;
  ASSERT_TRUE(ParseReplace("REPLACE A, B INTO LIB/FILE", s));
  EXPECT_EQ(s.fieldCount, 2);
  EXPECT_EQ(s.member, "FILE");
  EXPECT_FALSE(s.createFile);
  EXPECT_FALSE(s.createMember);
  EXPECT_EQ(s.recordLength, 92);
  EXPECT_EQ(s.fileType, 1);

  // Two apostrophes inside a text stand for one.
  ASSERT_TRUE(ParseReplace("REPLACE * INTO L/F(M) CRTFILE(YES) CRTMBR(YES) FILETYPE(SOURCE) RCDLEN(120) "
                           "PUBAUT(READ/WRITE) REFFILE(RL/RF) FILETEXT('A FILE') MBRTEXT('IT''S ''X''')",
                           s));
  EXPECT_EQ(s.memberText, "IT'S 'X'");
  EXPECT_EQ(s.fileText, "A FILE");
  // Parsed again into the same settings. "*" as the field list gives a count of 0,
  // FILETYPE(SOURCE) gives type 2, and PUBAUT(READ/WRITE) is stored as *CHANGE.
  ASSERT_TRUE(ParseReplace("REPLACE * INTO L/F(M) CRTFILE(YES) CRTMBR(YES) FILETYPE(SOURCE) RCDLEN(120) "
                           "PUBAUT(READ/WRITE) REFFILE(RL/RF) FILETEXT('A FILE') MBRTEXT('MEMBER')",
                           s));
  EXPECT_EQ(s.fieldCount, 0);
  EXPECT_EQ(s.library, "L");
  EXPECT_EQ(s.file, "F");
  EXPECT_EQ(s.member, "M");
  EXPECT_TRUE(s.createFile);
  EXPECT_TRUE(s.createMember);
  EXPECT_EQ(s.fileType, 2);
  EXPECT_EQ(s.recordLength, 120);
  EXPECT_EQ(s.publicAuthority, "*CHANGE");
  EXPECT_EQ(s.referenceLibrary, "RL");
  EXPECT_EQ(s.referenceFile, "RF");
  EXPECT_EQ(s.fileText, "A FILE");
  EXPECT_EQ(s.memberText, "MEMBER");
}

TEST(ReplaceTest, FailuresKeepWhatWasParsed) {
  const char* failing[] = {
      "REPLACE A INTO LIBFILE",            // no "/"
      "REPLACE A INTO L/F(M",              // "(" without ")"
      "REPLACE A L/F",                     // no INTO
      "REPLACE A INTO L/F CRTFILE(MAYBE)",
      "REPLACE A INTO L/F RCDLEN(1234567890)",  // more than nine digits
      "REPLACE A INTO L/F RCDLEN(12X)",
      "REPLACE A INTO L/F FILETEXT('UNENDED",
      "REPLACE A INTO L/F FILETEXT('UNENDED'')",  // a doubled apostrophe does not end the text
      "REPLACE A INTO L/F UNKNOWN(1)",
  };
  // Each failing text gets fresh settings, so no case depends on an earlier one.
  for (const char* text : failing) {
    ReplaceSettings s;
    EXPECT_FALSE(ParseReplace(text, s)) << text;
  }
  // A failure does not reset the settings: CRTFILE and the file name parsed before the bad word
  // BAD stay in s.
  ReplaceSettings s;
  EXPECT_FALSE(ParseReplace("REPLACE A INTO L/F CRTFILE(YES) BAD", s));
  EXPECT_TRUE(s.createFile);
  EXPECT_EQ(s.file, "F");
  // A 400-character FILETEXT is accepted but cut to kReplaceTextMax characters.
  const std::string longText(400, 'X');
  ASSERT_TRUE(ParseReplace("REPLACE A INTO L/F FILETEXT('" + longText + "')", s));
  EXPECT_EQ(s.fileText.size(), kReplaceTextMax);
}

// Codes from this text: IGNDECERR(Y) gives 0, ISO gives time format 2 and date format 5, and '.'
// and '-' each give separator code 1.
TEST(OptionsTest, CodesUnsetValuesAndMissingKeywords) {
  OptionSettings o;
  ASSERT_TRUE(ParseOptions(" OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')", o));
  EXPECT_EQ(o.decimalDataError, 0);
  EXPECT_EQ(o.timeFormat, 2);
  EXPECT_EQ(o.timeSeparator, 1);
  EXPECT_EQ(o.dateFormat, 5);
  EXPECT_EQ(o.dateSeparator, 1);

  // Keywords and values in any case; the IGNDECERR letter only in upper case.
  EXPECT_FALSE(ParseOptions("options IGNDECERR(n) datsep(NUL) timfmt(dft) datfmt(jul) timsep(' ')", o));
  // IGNDECERR(N) gives 1, JUL gives date format 0 and a blank time separator gives 3. NUL and DFT
  // leave their optionals empty rather than setting a code.
  ASSERT_TRUE(ParseOptions("options igndecerr(N) datsep(nul) timfmt(dft) datfmt(jul) timsep(' ')", o));
  EXPECT_EQ(o.decimalDataError, 1);
  EXPECT_FALSE(o.dateSeparator.has_value());
  EXPECT_FALSE(o.timeFormat.has_value());
  EXPECT_EQ(o.dateFormat, 0);
  EXPECT_EQ(o.timeSeparator, 3);

  // Leaving out DATSEP makes the whole text fail even though every other keyword is valid.
  EXPECT_FALSE(ParseOptions("OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO)", o));  // no DATSEP
  EXPECT_FALSE(ParseOptions("OPTIONS IGNDECERR(Y) TIMFMT(XXX) TIMSEP('.') DATFMT(ISO) DATSEP('-')", o));
  EXPECT_FALSE(ParseOptions("OPTIONS IGNDECERR(Y) TIMFMT(IS", o));  // cut short
}
