// Workbook files: .xlsx and .csv round trips (also through an independent
// reader, openpyxl), and tables of malformed input the readers refuse.
#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "cell_printer.h"
#include "platform/file_replacement.h"
#include "sheet/files.h"
#include "sheet/row_writer.h"
#include "testsupport/temp_home.h"

namespace sheet {
namespace {

// Builds a book that covers every cell kind, texts that must stay texts (leading zeros, "=1+1",
// quotes, trailing blanks), a cell at the last row and column (16383, 255), two widths, a
// selection and a second sheet. The round trips and the expected lines of the independent reader
// both depend on exactly these cells.
Workbook SampleBook() {
  Workbook book;
  Sheet& first = book.sheet(0);
  first.rename("Customers");
  first.set(0, 0, Cell::Text("CUSTNO"));
  first.set(0, 1, Cell::Text("NAME"));
  first.set(0, 2, Cell::Text("CREDIT"));
  first.set(1, 0, Cell::Text("00123"));
  first.set(1, 1, Cell::Text("Müller & Söhne, \"AG\"  "));
  first.set(1, 2, Cell::Number(1234.5));
  first.set(2, 0, Cell::Integer(-1));
  first.set(2, 1, Cell::Logical(true));
  first.set(2, 2, Cell::Number(4294967295.0));
  first.set(3, 0, Cell::Error(42));
  first.set(3, 1, Cell::Text("=1+1"));
  first.set(3, 2, Cell::Number(-1234567.0625));
  first.set(16383, 255, Cell::Text("corner"));
  first.setWidth(1, 20);
  // The width works out to about 3.71, a value with a fraction, so the round trip must carry a
  // non-round double unchanged.
  first.setWidth(2, 3.0 / 7 * 7 + 0.71);
  // Area fields run first row, last row, first column, last column, so this is rows 1..3 and
  // columns 0..2, which the independent reader reports as A2:C4.
  first.select(Area{1, 3, 0, 2});
  Sheet& second = book.addSheet("Empty too");
  second.set(0, 0, Cell::Logical(false));
  // The expected lines of the independent reader begin with "active Customers", so sheet 0 must be
  // the active one.
  book.activate(0);
  return book;
}

// Compares sheet count, active index, names, every column of each used row, widths and selection.
// A failed ASSERT here returns only from this helper, and the calling test goes on.
void ExpectSameBook(const Workbook& a, const Workbook& b) {
  ASSERT_EQ(a.sheetCount(), b.sheetCount());
  EXPECT_EQ(a.activeIndex(), b.activeIndex());
  for (std::size_t s = 0; s < a.sheetCount(); ++s) {
    const Sheet& x = a.sheet(s);
    const Sheet& y = b.sheet(s);
    EXPECT_EQ(x.name(), y.name());
    // Cells are compared only up to usedRows, so the row counts must match first or the loop would
    // compare different ranges.
    ASSERT_EQ(x.usedRows(), y.usedRows());
    for (int r = 0; r < x.usedRows(); ++r)
      for (int c = 0; c < kMaxColumns; ++c) {
        Cell want = x.cell(r, c);
        if (want.kind == CellKind::Integer) want = Cell::Number(want.number);  // the file has numbers only
        EXPECT_EQ(want, y.cell(r, c)) << x.name() << "!" << CellName(r, c);
      }
    EXPECT_EQ(x.widths(), y.widths());
    EXPECT_EQ(x.selection(), y.selection());
  }
}

// Runs the Python reader with stderr folded into stdout, so a traceback appears in the failure
// text. Returns an empty string if the pipe cannot be opened.
std::string RunOpenpyxl(const std::filesystem::path& file) {
  std::string command = "/usr/bin/python3 " + (testsupport::SourceDir() / "sheet/tests/read_xlsx.py").string() +
                        " '" + file.string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  return output;
}

TEST(Xlsx, WrittenBookReadsBackEqual) {
  testsupport::TempHome home;
  Workbook book = SampleBook();
  auto path = home.path() / "book.xlsx";
  ASSERT_TRUE(WriteXlsx(path, book).ok);
  // The writer's temporary ".partial" file must be gone once the write has succeeded.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "book.xlsx.partial"));
  Workbook back;
  FileResult read = ReadXlsx(path, back);
  ASSERT_TRUE(read.ok) << read.error;
  ExpectSameBook(book, back);
  // The title is taken from the file name, extension included.
  EXPECT_EQ(back.title(), "book.xlsx");
}

TEST(Xlsx, TheRecordsOfQueriesTravelWithTheBook) {
  testsupport::TempHome home;
  Workbook book;
  book.sheet(0).rename("Year's end");
  book.addSheet("Other");
  // Each record holds a sheet name, an Area, a query file, a system text, a comma-separated text
  // and name-value pairs. Blanks, an apostrophe and an "=" inside a value check that they survive
  // the file.
  book.queries() = {
      {"Year's end", {0, 9, 0, 3}, "/q/with blanks/SALES.QDX", "", "1,0,1,1", {{"Year", "2024"}, {"Note", "a=b"}}},
      {"Other", {7, 8, 2, 4}, "/q/ONE.QDX", "APPCHOST", "0,0,0,0", {}},
  };
  auto path = home.path() / "records.xlsx";
  ASSERT_TRUE(WriteXlsx(path, book).ok);
  Workbook back;
  ASSERT_TRUE(ReadXlsx(path, back).ok);
  // The records are stored on a sheet of their own that the reader takes out again, so only the
  // book's two sheets come back.
  EXPECT_EQ(back.sheetCount(), 2u) << "the records' sheet is not a sheet of the book";
  EXPECT_EQ(back.queries(), book.queries());

  // Rows of the records' sheet that do not make a record are left out.
  Sheet texts(kQuerySheetName, 9);
  WriteQueryRecords(book.queries(), texts);
  texts.set(1, 2, Cell::Text("A1:ZZ99999"));
  texts.set(3, 0, Cell::Text("NorvaneQuery3"));
  texts.set(3, 1, Cell::Text("Other"));
  texts.set(3, 2, Cell::Number(12));
  texts.set(4, 6, Cell::Text("=no name"));
  // Spoiling row 1, column 2 drops the first record, so that cell belongs to the first record's
  // row. Rows 3 and 4 yield nothing.
  EXPECT_EQ(ReadQueryRecords(texts), std::vector<QueryRecord>{book.queries()[1]});
}

TEST(Xlsx, AnIndependentReaderSeesTheSameKindsValuesAndWidths) {
  testsupport::TempHome home;
  auto path = home.path() / "book.xlsx";
  ASSERT_TRUE(WriteXlsx(path, SampleBook()).ok);
  std::string seen = RunOpenpyxl(path);
  const char* expected[] = {
      "active\tCustomers",
      "sheet\tCustomers",
      "cell\tA2\ts\t00123",  // a text of digits stays a text
      "cell\tB2\ts\tMüller & Söhne, \"AG\"  ",
      "cell\tC2\tn\t1234.5",
      "cell\tA3\tn\t-1",
      "cell\tB3\tb\tTRUE",
      "cell\tC3\tn\t4294967295",
      "cell\tB4\ts\t=1+1",  // a text that looks like a formula stays a text
      "cell\tC4\tn\t-1234567.0625",
      "cell\tIV16384\ts\tcorner",
      "selection\tA2:C4",
      "sheet\tEmpty too",
      "cell\tA1\tb\tFALSE",
  };
  // Each expected line is searched with its newline, so it must match up to the end of a line in
  // the script's output.
  for (const char* line : expected) EXPECT_NE(seen.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << seen;
  // Stored widths carry the cell padding: 20 characters are stored as 20 + 5 pixels.
  EXPECT_NE(seen.find("width\tB\t20.7109375"), std::string::npos) << seen;
}

// LibreOffice Calc, where it is installed, converts a written workbook to CSV.
std::optional<std::filesystem::path> FindOnPath(const char* program) {
  // Splits PATH at ':' and skips empty entries. Returns the first folder holding the name, or
  // nullopt when PATH is unset. It only checks that the file exists.
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / program))
      return std::filesystem::path(folder) / program;
  return std::nullopt;
}

TEST(Xlsx, LibreOfficeReadsTheWrittenBook) {
  auto soffice = FindOnPath("soffice");
  // Without the program the test is skipped rather than failed.
  if (!soffice) GTEST_SKIP() << "LibreOffice is not installed";
  testsupport::TempHome home;
  Workbook book;
  Sheet& s = book.sheet(0);
  s.set(0, 0, Cell::Text("CUSTNO"));
  s.set(0, 1, Cell::Text("CREDIT"));
  s.set(1, 0, Cell::Text("00123"));
  s.set(1, 1, Cell::Number(1234.5));
  auto path = home.path() / "calc.xlsx";
  ASSERT_TRUE(WriteXlsx(path, book).ok);
  // Its own profile in the temporary folder, so no user's settings are touched.
  std::string command = "HOME=" + home.path().string() + " " + soffice->string() +
                        " --headless --norestore --convert-to csv --outdir " + home.path().string() + " " +
                        path.string() + " >/dev/null 2>&1";
  // The conversion writes calc.csv into --outdir, named after the input's stem. A zero status only
  // means the shell command exited with 0.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string csv = testsupport::ReadFile(home.path() / "calc.csv");
  EXPECT_NE(csv.find("CUSTNO,CREDIT"), std::string::npos) << csv;
  // "00123" must come through as text; a reader that took it for a number would print 123.
  EXPECT_NE(csv.find("00123,1234.5"), std::string::npos) << csv;
}

TEST(Csv, KindsSurviveARoundTrip) {
  testsupport::TempHome home;
  Workbook book;
  Sheet& s = book.sheet(0);
  // The pairs test kinds against each other: "123" against 42, "TRUE" against a logical, "#N/A"
  // against an error, plus an empty text, a leading blank and a CRLF inside a field.
  const Cell cells[] = {Cell::Text("00123"), Cell::Text("123"),   Cell::Text("1,5"),       Cell::Text("say \"hi\""),
                        Cell::Text("two\r\nlines"), Cell::Text("TRUE"), Cell::Logical(false), Cell::Number(-0.5),
                        Cell::Number(1e300), Cell::Number(0.1 + 0.2), Cell::Text(""), Cell::Error(7),
                        Cell::Text("#N/A"),  Cell::Text("ünïcödé"), Cell::Text(" 1"), Cell::Number(42)};
  int c = 0;
  for (const Cell& cell : cells) s.set(0, c++, cell);
  // Row 1 is left empty, so the reader must keep an empty line as a row and not close the gap.
  s.set(2, 1, Cell::Text("after an empty row"));
  auto path = home.path() / "out.csv";
  ASSERT_TRUE(WriteCsv(path, book).ok);
  Workbook back;
  FileResult read = ReadCsv(path, back);
  ASSERT_TRUE(read.ok) << read.error;
  for (int i = 0; i < c; ++i) EXPECT_EQ(back.sheet(0).cell(0, i), cells[i]) << i << " " << DisplayText(cells[i]);
  EXPECT_EQ(back.sheet(0).cell(2, 1), Cell::Text("after an empty row"));
  EXPECT_TRUE(back.sheet(0).cell(1, 0).empty());
  // The sheet takes the file's stem, "out", as its name.
  EXPECT_EQ(back.sheet(0).name(), "out");
  // The first fields show the marking: "00123" goes unquoted, since leading zeros already read
  // back as text, "123" is quoted so it reads back as text, and "1,5" is quoted for its comma.
  EXPECT_EQ(testsupport::ReadFile(path).substr(0, 17), "00123,\"123\",\"1,5\"");
}

TEST(Csv, FormulasAreGuardedAndNumbersPlain) {
  struct Case {
    Cell cell;
    const char* guarded;
    const char* raw;
  };
  // CsvText guards by default: a text starting with =, +, -, @ or a tab gets a leading apostrophe,
  // and true as the second argument writes it raw. "=1,2" is also quoted for its comma, with the
  // apostrophe inside the quotes. Numbers are never guarded and are written in plain decimal: 1e21
  // as 22 digits.
  const Case cases[] = {
      {Cell::Text("=cmd|' /C calc'!A0"), "'=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0"},
      {Cell::Text("+1"), "'+1", "+1"},
      {Cell::Text("-x"), "'-x", "-x"},
      {Cell::Text("@SUM(A1)"), "'@SUM(A1)", "@SUM(A1)"},
      {Cell::Text("\t=1"), "'\t=1", "\t=1"},
      {Cell::Text("=1,2"), "\"'=1,2\"", "\"=1,2\""},
      {Cell::Text("a=b"), "a=b", "a=b"},
      {Cell::Number(-5), "-5", "-5"},  // a number is no formula
      {Cell::Number(100000), "100000", "100000"},
      {Cell::Number(1e21), "1000000000000000000000", "1000000000000000000000"},
      {Cell::Number(0.000001), "0.000001", "0.000001"},
  };
  for (const Case& c : cases) {
    Workbook book;
    book.sheet(0).set(0, 0, c.cell);
    // Each row ends in CRLF even for a single cell.
    EXPECT_EQ(CsvText(book.sheet(0)), std::string(c.guarded) + "\r\n") << c.raw;
    EXPECT_EQ(CsvText(book.sheet(0), true), std::string(c.raw) + "\r\n") << c.raw;
  }
}

TEST(Csv, ReadsWhatOtherProgramsWrite) {
  struct Row { const char* text; int row, column; Cell expected; };
  // Only a few texts turn into numbers: "1" and "1e5" do, while "+5", "1." and leading zeros stay
  // text, and lowercase "true" stays text. An empty field between commas gives an empty cell.
  const Row rows[] = {
      {"a,b\nc,d", 1, 1, Cell::Text("d")},                   // LF line ends
      {"a,b\rc,d", 1, 0, Cell::Text("c")},                   // CR alone
      {"\xEF\xBB\xBFx,1", 0, 0, Cell::Text("x")},            // a byte order mark
      {"x,1", 0, 1, Cell::Number(1)},
      {"0123,1", 0, 0, Cell::Text("0123")},                  // leading zeros keep a text
      {"+5,1", 0, 0, Cell::Text("+5")},
      {"1.,1", 0, 0, Cell::Text("1.")},
      {"caf\xE9,1", 0, 0, Cell::Text("café")},               // not UTF-8: Windows-1252
      {"\"a\"\"b\",1", 0, 0, Cell::Text("a\"b")},
      {"a,,c", 0, 1, Cell()},
      {"true,1", 0, 0, Cell::Text("true")},
      {"1e5,1", 0, 0, Cell::Number(100000)},
  };
  for (const Row& r : rows) {
    Workbook book;
    // ReadCsvText parses a string without a file, so each case needs no temporary folder.
    FileResult read = ReadCsvText(r.text, book);
    ASSERT_TRUE(read.ok) << r.text << ": " << read.error;
    EXPECT_EQ(book.sheet(0).cell(r.row, r.column), r.expected) << r.text;
  }
}

TEST(Csv, MalformedInputIsRefusedWithAReason) {
  // 256 commas and an "x" make 257 fields, one more than the 256 columns of a sheet.
  std::string tooManyFields(256, ',');
  std::string tooManyRows;
  // The loop runs from 0 to kMaxRows inclusive, giving kMaxRows + 1 lines.
  for (int i = 0; i <= kMaxRows; ++i) tooManyRows += "x\n";
  // Each text breaks one rule: a quote left open, text after a closing quote, a quote inside an
  // unquoted field, a quoted field open to the end, too many fields, too many rows.
  const std::string rows[] = {"\"open", "\"a\"b,c", "a\"b", "x\n\"never closed\n", tooManyFields + "x",
                              tooManyRows};
  for (const std::string& text : rows) {
    Workbook book;
    // Setting a cell beforehand lets each case show that a refused read leaves the book untouched.
    book.sheet(0).set(0, 0, Cell::Text("kept"));
    FileResult read = ReadCsvText(text, book);
    EXPECT_FALSE(read.ok) << text.substr(0, 30);
    EXPECT_FALSE(read.error.empty());
    EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Text("kept"));  // a refused file changes nothing
  }
}

// A package from parts, for malformed .xlsx input.
std::string Package(const std::map<std::string, std::string>& parts) {
  // Builds a zip in memory with libzip. zip_source_keep holds the buffer source past zip_close,
  // which writes the archive into it. The source is then reopened, its size found by seeking to
  // the end, and its bytes copied out.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(source);
  zip_t* zip = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : parts) {
    // zip_source_buffer with freep 0 refers to the content without owning it. The strings of parts
    // outlive zip_close, which is where they are read.
    zip_source_t* part = zip_source_buffer(zip, content.data(), content.size(), 0);
    zip_file_add(zip, name.c_str(), part, ZIP_FL_OVERWRITE);
  }
  zip_close(zip);
  zip_source_open(source);
  zip_source_seek(source, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(source);
  zip_source_seek(source, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(source, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(source);
  zip_source_free(source);
  zip_error_fini(&error);
  return bytes;
}

// A minimal workbook with one sheet "S" that rId1 links to worksheets/sheet1.xml, taken relative
// to the xl folder.
const char* kWorkbookXml =
    "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* kRelsXml = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";

std::string SheetXml(const std::string& data) { return "<worksheet><sheetData>" + data + "</sheetData></worksheet>"; }

// Parts always has workbook, relationships and the sheet; a shared-strings part is added only when
// one is given.
std::map<std::string, std::string> Parts(const std::string& sheetData, const std::string& strings = "") {
  std::map<std::string, std::string> parts = {{"xl/workbook.xml", kWorkbookXml},
                                              {"xl/_rels/workbook.xml.rels", kRelsXml},
                                              {"xl/worksheets/sheet1.xml", SheetXml(sheetData)}};
  if (!strings.empty()) parts["xl/sharedStrings.xml"] = strings;
  return parts;
}

TEST(Xlsx, ReadsPackagesOfOtherWriters) {
  // One shared string made of two runs plus phonetic text; it is expected as "rich text", so only
  // the runs are joined.
  std::string strings = "<sst><si><r><t>rich </t></r><r><t>text</t></r><rPh><t>phonetic</t></rPh></si></sst>";
  // The first two cells carry no r attribute and land in columns 0 and 1 of row 2. Later cells
  // give positions, an error text, an inline string and a formula whose cached value is kept.
  auto parts = Parts("<row r=\"2\"><c t=\"s\"><v>0</v></c><c><v>7</v></c><c r=\"E2\" t=\"inlineStr\"><is><t>in</t></is></c>"
                     "<c r=\"F2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"G2\"><f>1+1</f><v>2</v></c></row>",
                     strings);
  // substr(11) drops the 11 characters of "<worksheet>", so the cols element goes before
  // sheetData. It spans columns 1..16384, well past column IV.
  parts["xl/worksheets/sheet1.xml"] =
      "<worksheet><cols><col min=\"1\" max=\"16384\" width=\"10.7109375\" customWidth=\"1\"/></cols>" +
      parts["xl/worksheets/sheet1.xml"].substr(11);
  // A relationship target starting with "/" is resolved from the package root rather than from xl.
  parts["xl/_rels/workbook.xml.rels"] =
      "<Relationships><Relationship Id=\"rId1\" Target=\"/xl/worksheets/sheet1.xml\"/></Relationships>";
  Workbook book;
  FileResult read = ReadXlsxBytes(Package(parts), book);
  ASSERT_TRUE(read.ok) << read.error;
  const Sheet& s = book.sheet(0);
  EXPECT_EQ(s.cell(1, 0), Cell::Text("rich text"));
  EXPECT_EQ(s.cell(1, 1), Cell::Number(7));
  EXPECT_EQ(s.cell(1, 4), Cell::Text("in"));
  EXPECT_EQ(s.cell(1, 5), Cell::Error(7));
  EXPECT_EQ(s.cell(1, 6), Cell::Number(2));
  // Column 255, the last one, gets width 10 from the stored 10.7109375, so the padding is removed
  // on reading and columns beyond IV are ignored.
  EXPECT_DOUBLE_EQ(s.width(255), 10);
}

TEST(Xlsx, MalformedPackagesAreRefusedWithAReason) {
  std::string valid;
  {
    testsupport::TempHome home;
    ASSERT_TRUE(WriteXlsx(home.path() / "v.xlsx", SampleBook()).ok);
    valid = testsupport::ReadFile(home.path() / "v.xlsx");
  }
  // Builds the three-part package with one named part removed.
  auto without = [](std::string name) {
    auto parts = Parts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    parts.erase(name);
    return Package(parts);
  };
  // A workbook whose DTD declares entities, one expanding to four copies of another; the
  // "entities" row expects the package to be refused.
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>"
      "<workbook><sheets><sheet name=\"&lol2;\" r:id=\"rId1\"/></sheets></workbook>";
  struct Row { const char* what; std::string bytes; };
  const Row rows[] = {
      {"empty", ""},
      {"not a zip", "hello, world"},
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"no workbook", without("xl/workbook.xml")},
      {"no relationships", without("xl/_rels/workbook.xml.rels")},
      {"no worksheet part", without("xl/worksheets/sheet1.xml")},
      {"workbook not XML", Package({{"xl/workbook.xml", "<workbook><sheets>"}})},
      {"entities", Package({{"xl/workbook.xml", laughs}, {"xl/_rels/workbook.xml.rels", kRelsXml}})},
      {"no sheets", Package({{"xl/workbook.xml", "<workbook/>"}, {"xl/_rels/workbook.xml.rels", kRelsXml}})},
      {"string index too large", Package(Parts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", "<sst><si><t>a</t></si></sst>"))},
      {"string index negative", Package(Parts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>", "<sst/>"))},
      {"string index not a number", Package(Parts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>x</v></c></row>", "<sst/>"))},
      {"column beyond IV", Package(Parts("<row r=\"1\"><c r=\"IW1\"><v>1</v></c></row>"))},
      {"row beyond 16384", Package(Parts("<row r=\"16385\"><c r=\"A16385\"><v>1</v></c></row>"))},
      {"row zero", Package(Parts("<row r=\"0\"><c><v>1</v></c></row>"))},
      {"row number huge", Package(Parts("<row r=\"99999999999999999999\"><c><v>1</v></c></row>"))},
      {"cell in another row", Package(Parts("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>"))},
      {"cell outside a row", Package(Parts("<c r=\"A1\"><v>1</v></c>"))},
      {"number not a number", Package(Parts("<row r=\"1\"><c r=\"A1\"><v>1x</v></c></row>"))},
      {"unknown cell type", Package(Parts("<row r=\"1\"><c r=\"A1\" t=\"zz\"><v>1</v></c></row>"))},
      {"column without range", Package(Parts("") )},
  };
  for (const Row& r : rows) {
    Workbook book;
    book.sheet(0).set(0, 0, Cell::Text("kept"));
    std::string bytes = r.bytes;
    // This row's bytes are made here instead: a sheet whose col has a width but no min or max.
    if (std::string(r.what) == "column without range") {
      auto parts = Parts("");
      parts["xl/worksheets/sheet1.xml"] = "<worksheet><cols><col width=\"3\"/></cols></worksheet>";
      bytes = Package(parts);
    }
    FileResult read = ReadXlsxBytes(bytes, book);
    EXPECT_FALSE(read.ok) << r.what;
    EXPECT_FALSE(read.error.empty()) << r.what;
    EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Text("kept")) << r.what;
  }
}

// Small packages that would make a reader build far more than they hold:
// each is refused with its cause before it is built.
TEST(Xlsx, WhatAPackageMakesTheReaderBuildIsBounded) {
  // One number in column IV on every row up to kMaxRows: a part filled to the last row.
  std::string column;  // one number per row in column IV, every row
  for (int r = 1; r <= kMaxRows; ++r) column += "<row r=\"" + std::to_string(r) + "\"><c r=\"IV" + std::to_string(r) + "\"><v>1</v></c></row>";
  // Every sheet entry points at rId1, so all the sheets are read from the one worksheet part. The
  // lambda captures column by reference and builds from its current value.
  auto sheetsOnOnePart = [&](int sheets) {
    std::string workbook = "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    for (int i = 0; i < sheets; ++i) workbook += "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"rId1\"/>";
    auto parts = Parts(column);
    parts["xl/workbook.xml"] = workbook + "</sheets></workbook>";
    return Package(parts);
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"40 sheets on one full part", sheetsOnOnePart(40), "more cells than a sheet of 16384 rows and 256 columns holds"},
      {"more sheets than a workbook has", sheetsOnOnePart(256), "more than 255 sheets"},
      {"a cell of 40,000 characters",
       Package(Parts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(40000, 'x') + "</t></is></c></row>")),
       "S!A1 holds more than 32767 characters"},
      {"a text node over 10 MB",
       Package(Parts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(10'500'000, 'x') + "</t></is></c></row>")),
       "holds a text of more than 10,000,000 bytes"},
  };
  for (const Case& c : cases) {
    Workbook book;
    FileResult read = ReadXlsxBytes(c.bytes, book);
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_NE(read.error.find(c.says), std::string::npos) << c.what << ": " << read.error;
  }
  // Sheets sharing a part are read while they stay within the bounds.
  std::string rows;
  // Reassigning column makes later calls of sheetsOnOnePart build from these 1000 rows instead of
  // the full part.
  for (int r = 1; r <= 1000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"IV" + std::to_string(r) + "\"><v>1</v></c></row>";
  column = rows;
  Workbook book;
  FileResult read = ReadXlsxBytes(sheetsOnOnePart(3), book);
  EXPECT_TRUE(read.ok) << read.error;
  ASSERT_EQ(book.sheetCount(), 3u);
  // Sheet 2 is the third copy of the shared part; its row 999, last column holds the number.
  EXPECT_EQ(book.sheet(2).cell(999, kMaxColumns - 1), Cell::Number(1));
}

// Rows streamed into a file: a file that could not be finished (a full
// disk, a failed sync) or a writer dropped half-way leaves the old file and
// no temporary one.
TEST(RowFileWriter, TheOldFileStaysUnlessTheNewOneIsFinished) {
  testsupport::TempHome home;
  struct Case {
    const char* name;
    platform::FileReplacementFault fault;
    bool finish;
  };
  // A write or sync fault on finish, and a writer dropped without finish, must each leave the old
  // file as the only file in the folder.
  const Case cases[] = {
      {"old.csv", platform::FileReplacementFault::Write, true},
      {"old.xlsx", platform::FileReplacementFault::Sync, true},
      {"old.csv", platform::FileReplacementFault::None, false},
      {"old.xlsx", platform::FileReplacementFault::None, false},
  };
  // Each value carries a kind, a number and a text. The file shows "1.50", so a number is written
  // from its text.
  const StreamValue row[] = {{StreamValue::Kind::Number, 1, "1.50"}, {StreamValue::Kind::Text, 0, "=x"}};
  for (const Case& c : cases) {
    const auto target = home.write(c.name, "old");
    std::string error;
    {
      auto writer = RowFileWriter::Open(target, {}, &error);
      ASSERT_TRUE(writer) << error;
      EXPECT_TRUE(writer->row(row, &error)) << error;
      // The fault is set after the row, so only finish meets it. It is reset inside the scope,
      // before the writer is destroyed and the next case starts.
      platform::SetFileReplacementFault(c.fault);
      if (c.finish) {
        EXPECT_FALSE(writer->finish(&error)) << c.name;
      }
      platform::SetFileReplacementFault(platform::FileReplacementFault::None);
    }
    EXPECT_EQ(testsupport::ReadFile(target), "old") << c.name;
    std::size_t files = 0;
    // Counts every entry in the folder; a temporary file left behind would make the count 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.path())) ++files;
    EXPECT_EQ(files, 1u) << c.name;
    // The target is removed so the next case writes its own "old" and the count starts again at
    // one.
    std::filesystem::remove(target);
  }
  // Finished, the file holds the rows: exact numbers, the formula guard.
  const auto target = home.path() / "new.csv";
  std::string error;
  auto writer = RowFileWriter::Open(target, {}, &error);
  // && stops at the first failure, so finish runs only after Open and row have succeeded.
  ASSERT_TRUE(writer && writer->row(row, &error) && writer->finish(&error)) << error;
  EXPECT_EQ(testsupport::ReadFile(target), "1.50,'=x\r\n");
}

TEST(Files, ChosenByExtension) {
  testsupport::TempHome home;
  Workbook book = SampleBook();
  // Extensions match regardless of case: ".XLSX" and ".Csv" are both taken.
  EXPECT_TRUE(SaveWorkbook(home.path() / "a.XLSX", book).ok);
  EXPECT_TRUE(SaveWorkbook(home.path() / "a.Csv", book).ok);
  FileResult odd = SaveWorkbook(home.path() / "a.ods", book);
  EXPECT_FALSE(odd.ok);
  EXPECT_NE(odd.error.find(".xlsx and .csv"), std::string::npos);
  Workbook back;
  EXPECT_FALSE(LoadWorkbook(home.path() / "missing.xlsx", back).ok);
  EXPECT_TRUE(LoadWorkbook(home.path() / "a.XLSX", back).ok);
}

}  // namespace
}  // namespace sheet
