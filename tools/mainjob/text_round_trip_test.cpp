// Texts beyond ASCII through the whole main job, over both links: names
// loaded into the host stand-in in a file's CCSID, run into .xlsx (read back
// by an independent reader), sent back into a new member and read again;
// on the default code pages and on the Central European ones. Characters a
// code page cannot hold are substituted only with a report, and refused with
// --strict.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "admin/member_load.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "storage/database.h"
#include "support/query_files.h"
#include "testsupport/host_suite.h"
#include "testsupport/temp_home.h"

namespace mainjob {
namespace {

const std::vector<std::string> kWesternNames = {"\u00d8degaard", "\u00c6bel\u00f8", "\u00de\u00f3r\u00f0ur",
                                                "M\u00fcller \u00a3", "Fa\u00e7ade"};
const std::vector<std::string> kPolishNames = {"\u0141\u00f3d\u017a", "\u015awi\u0119tokrzyska",
                                               "Dvo\u0159\u00e1k"};

// The workstation's code pages and the router's host CCSID for one test;
// the suite's defaults again afterwards.
class ScopedCodePages {
 public:
  ScopedCodePages(int oem, int ansi, int hostCcsid) {
    EXPECT_TRUE(platform::SetWorkstationCodePages(oem, ansi));
    platform::WritePrivateProfileString("Router", "HostCCSID", std::to_string(hostCcsid).c_str(), "router.ini");
  }
  ~ScopedCodePages() {
    platform::SetWorkstationCodePages(platform::kDefaultOemCodePage, platform::kDefaultAnsiCodePage);
    platform::WritePrivateProfileString("Router", "HostCCSID", "37", "router.ini");
  }
};

class TextRoundTrip : public testsupport::HostSuite<::testing::TestWithParam<const char*>> {
 protected:
  // Runs norvane-job; stderr in *err.
  int Job(const std::string& arguments, std::string* err) {
    const auto errFile = folder_ / "err.txt";
    const std::string command =
        (testsupport::BinDir() / "norvane-job").string() + " " + arguments + " 2>" + errFile.string();
    const int status = std::system(command.c_str());
    *err = testsupport::ReadFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A file of this link's own (both links share the host): ID and NAME, the
  // names as rows 1, 2, ...
  std::string LoadNames(const std::string& stem, const std::vector<std::string>& names, int ccsid) {
    const std::string file = stem + (GetParam() == std::string(nvclient::kSocketSystem) ? "S" : "A");
    std::ostringstream csv;
    for (std::size_t i = 0; i < names.size(); ++i) csv << i + 1 << ",\"" << names[i] << "\"\n";
    std::istringstream in(csv.str());
    auto db = hostemu::storage::Database::open(environment_->host().dataDir());
    hostemu::admin::LoadCsvIntoMember(*db, {"QGPL", file, file},
                                      hostemu::admin::ParseFieldList("ID ZONED(3), NAME CHAR(24)", ccsid), in);
    return file;
  }

  // A query file with the statement (UTF-8 here, ANSI in the file), headers on.
  std::filesystem::path Query(const std::string& name, const std::string& statement) {
    return addintest::WriteStatement(folder_ / name, "Names", 0x40, 2, GetParam(), platform::Utf8ToAnsi(statement));
  }

  // The NAME cells of column B below the header, as openpyxl reads them.
  static std::vector<std::string> NamesInXlsx(const std::filesystem::path& file) {
    const std::string command = "/usr/bin/python3 " +
                                (testsupport::SourceDir() / "sheet/tests/read_xlsx.py").string() + " '" +
                                file.string() + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
      pclose(pipe);
    }
    std::map<int, std::string> byRow;
    std::istringstream lines(output);
    int sheets = 0;
    for (std::string line; std::getline(lines, line);) {
      // The first sheet's (a second, hidden one keeps the record of the query).
      if (line.starts_with("sheet\t") && ++sheets > 1) break;
      if (!line.starts_with("cell\tB")) continue;
      const std::size_t tab = line.find('\t', 6);
      const int row = std::atoi(line.substr(6, tab - 6).c_str());
      std::string value = line.substr(line.find('\t', tab + 1) + 1);
      value.erase(value.find_last_not_of(' ') + 1);
      if (row > 1) byRow[row] = value;
    }
    std::vector<std::string> names;
    for (const auto& [row, value] : byRow) names.push_back(value);
    if (names.empty()) ADD_FAILURE() << output;
    return names;
  }

  std::vector<std::string> NamesInMember(const std::string& file, const std::string& member) {
    auto db = hostemu::storage::Database::open(environment_->host().dataDir());
    std::vector<std::string> names;
    auto cursor = db->readMember({"QGPL", file, member});
    hostemu::storage::Row row;
    while (cursor.next(row)) names.push_back(row[1].text);
    return names;
  }

  bool HasMember(const std::string& file, const std::string& member) {
    auto db = hostemu::storage::Database::open(environment_->host().dataDir());
    for (const auto& m : db->members("QGPL", file))
      if (m.name == member) return true;
    return false;
  }

  std::filesystem::path folder_ = [] {
    auto f = home_->path() / ("text" + std::to_string(counter_++));
    std::filesystem::create_directories(f);
    return f;
  }();
  static inline int counter_ = 0;
};

TEST_P(TextRoundTrip, NamesSurviveHostToXlsxToHost) {
  const struct {
    const char* stem;
    int oem, ansi, ccsid;
    const std::vector<std::string>& names;
  } cases[] = {
      {"WEST", 850, 1252, 37, kWesternNames},
      {"WEST", 850, 1252, 1148, kWesternNames},  // the euro form, another host CCSID
      {"POLISH", 852, 1250, 870, kPolishNames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ccsid);
    ScopedCodePages pages(c.oem, c.ansi, c.ccsid);
    const std::string file = LoadNames(c.stem + std::to_string(c.ccsid).substr(0, 2), c.names, c.ccsid);
    std::string err;
    const auto out = folder_ / (file + ".xlsx");
    ASSERT_EQ(Job("run " + Query(file + ".QDX", "SELECT ID, NAME FROM QGPL/" + file).string() + " " + out.string(),
                  &err),
              0)
        << err;
    EXPECT_EQ(NamesInXlsx(out), c.names);
    EXPECT_EQ(err.find("substitute"), std::string::npos) << err;

    const std::string range = "A1:B" + std::to_string(c.names.size() + 1);
    ASSERT_EQ(Job("send " + out.string() + " " + range + " " + GetParam() + " 'QGPL/" + file +
                      "(BACK)' --create-member 'Sent back'",
                  &err),
              0)
        << err;
    EXPECT_EQ(err.find("substitute"), std::string::npos) << err;
    EXPECT_EQ(NamesInMember(file, "BACK"), c.names);

    const auto again = folder_ / (file + "-back.xlsx");
    ASSERT_EQ(Job("run " + Query(file + "B.QDX", "SELECT ID, NAME FROM QGPL/" + file + "(BACK)").string() + " " +
                      again.string(),
                  &err),
              0)
        << err;
    EXPECT_EQ(NamesInXlsx(again), c.names);
  }
}

// The statement goes to the host in the workstation's code page, tagged so
// on the database-server link and through the host table on the classic one.
// (The database-server stream sends the request in upper case, quoted texts
// too, so the host keeps these names in upper case.)
// On the classic link the host reads the statement in the CCSID the
// router converted it by, which the router names when it allocates.
TEST_P(TextRoundTrip, ANameInAConditionFindsItsRow) {
  const struct {
    const char* stem;
    int oem, ansi, ccsid;
    std::vector<std::string> upper;
  } cases[] = {
      {"WHERE", 850, 1252, 37, {"\u00d8DEGAARD", "\u00c6BEL\u00d8", "\u00de\u00d3R\u00d0UR"}},
      {"WHEREPL", 852, 1250, 870, {"\u0141UKASZ", "\u0141\u00d3D\u0179", "DVO\u0158\u00c1K"}},
  };
  for (const auto& c : cases) {
    ScopedCodePages pages(c.oem, c.ansi, c.ccsid);
    const std::string file = LoadNames(c.stem, c.upper, c.ccsid);
    for (const std::string& name : c.upper) {
      std::string err;
      const auto out = folder_ / ("where.xlsx");
      const std::string statement = "SELECT ID, NAME FROM QGPL/" + file + " WHERE NAME = '" + name + "'";
      ASSERT_EQ(Job("run " + Query("WHERE.QDX", statement).string() + " " + out.string(), &err), 0) << err;
      EXPECT_EQ(NamesInXlsx(out), std::vector<std::string>{name});
    }
  }
}

// The database server describes each field with its CCSID, and the engine
// converts each by its own: a member in CCSID 870 reads whole while the
// router's host CCSID is 37. (The classic server's field descriptions carry
// no CCSID; it sends each field as its file keeps it, so that link needs
// the router's CCSID to match.)
TEST_P(TextRoundTrip, EachFieldIsConvertedByItsOwnCcsidOnTheDatabaseServer) {
  if (GetParam() != std::string(nvclient::kSocketSystem)) GTEST_SKIP() << "no CCSID in the classic descriptions";
  ScopedCodePages pages(852, 1250, 37);
  const std::string file = LoadNames("OWN870", kPolishNames, 870);
  const auto out = folder_ / "own870.xlsx";
  std::string err;
  ASSERT_EQ(Job("run " + Query(file + ".QDX", "SELECT ID, NAME FROM QGPL/" + file).string() + " " + out.string(), &err),
            0)
      << err;
  EXPECT_EQ(NamesInXlsx(out), kPolishNames);
  ASSERT_EQ(Job("send " + out.string() + " A1:B4 " + GetParam() + " 'QGPL/" + file + "(BACK)' --create-member", &err),
            0)
      << err;
  EXPECT_EQ(NamesInMember(file, "BACK"), kPolishNames);
}

// OEM 437 lacks O stroke, o stroke, thorn and eth: three of the five names
// reach the sheet with substitutes, said with the count and the first cell;
// --strict writes nothing.
TEST_P(TextRoundTrip, ARunSaysHowManyCellsGotASubstitute) {
  ScopedCodePages pages(437, 1252, 37);
  const std::string file = LoadNames("OEM437", kWesternNames, 37);
  const auto query = Query(file + ".QDX", "SELECT ID, NAME FROM QGPL/" + file);
  const auto out = folder_ / "substituted.xlsx";
  std::string err;
  ASSERT_EQ(Job("run " + query.string() + " " + out.string(), &err), 0) << err;
  EXPECT_NE(err.find("3 cells had characters that the code page cannot hold"), std::string::npos) << err;
  EXPECT_NE(err.find("The first: row 2, field NAME."), std::string::npos) << err;
  EXPECT_EQ(NamesInXlsx(out)[3], kWesternNames[3]);

  const auto strict = folder_ / "strict.xlsx";
  EXPECT_EQ(Job("run " + query.string() + " " + strict.string() + " --strict", &err), 1) << err;
  EXPECT_NE(err.find("Row 2, field NAME: a character cannot be converted"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(strict));
}

// The euro sign has no place in OEM 850: the add-in sends the substitute,
// counted and said; --strict sends nothing.
TEST_P(TextRoundTrip, ASendSaysHowManyCellsGotASubstitute) {
  const std::string file = LoadNames("SENDSUB", {"x"}, 37);
  const auto input = folder_ / "prices.csv";
  std::ofstream(input) << "ID,NAME\r\n1,Plain\r\n2,\"Price \xE2\x82\xAC\"\r\n3,\"Euro \xE2\x82\xAC\"\r\n";
  std::string err;
  ASSERT_EQ(Job("send " + input.string() + " A1:B4 " + GetParam() + " 'QGPL/" + file + "(SUB)' --create-member", &err),
            0)
      << err;
  EXPECT_NE(err.find("2 cells had characters that the code page cannot hold"), std::string::npos) << err;
  EXPECT_NE(err.find("The first: row 3, field NAME."), std::string::npos) << err;
  EXPECT_EQ(NamesInMember(file, "SUB").size(), 3u);

  EXPECT_EQ(Job("send " + input.string() + " A1:B4 " + GetParam() + " 'QGPL/" + file +
                    "(STRICT)' --create-member --strict",
                &err),
            1)
      << err;
  EXPECT_NE(err.find("Row 3, field NAME: a character cannot be converted"), std::string::npos) << err;
  EXPECT_FALSE(HasMember(file, "STRICT"));
}

// The florin is in ANSI 1252 and OEM 850 but not in CCSID 37: the
// host gets the substitute, counted by cell and said; --strict sends no
// record with one and names the cell.
TEST_P(TextRoundTrip, ACharacterWithoutAHostFormIsSubstitutedAndSaid) {
  const std::string file = LoadNames("NOHOST", {"x"}, 37);
  const auto input = folder_ / "florin.csv";
  std::ofstream(input) << "ID,NAME\r\n1,Plain\r\n2,\"Florin \xC6\x92 \xC6\x92\"\r\n3,\"\xC6\x92\"\r\n";
  std::string err;
  ASSERT_EQ(Job("send " + input.string() + " A1:B4 " + GetParam() + " 'QGPL/" + file + "(FLORIN)' --create-member",
                &err),
            0)
      << err;
  EXPECT_NE(err.find("2 cells had characters that the code page cannot hold; each became a substitute character. "
                     "The first: row 3, field NAME."),
            std::string::npos)
      << err;
  EXPECT_EQ(NamesInMember(file, "FLORIN"),
            (std::vector<std::string>{"Plain", "Florin \x1A \x1A", "\x1A"}));

  EXPECT_EQ(Job("send " + input.string() + " A1:B4 " + GetParam() + " 'QGPL/" + file + "(STRICT)' --create-member --strict",
                &err),
            1);
  EXPECT_NE(err.find("Row 3, field NAME: a character has no counterpart in the host's code page"), std::string::npos)
      << err;
}

INSTANTIATE_TEST_SUITE_P(BothLinks, TextRoundTrip, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
}  // namespace mainjob
