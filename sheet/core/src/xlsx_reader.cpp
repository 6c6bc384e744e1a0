// .xlsx reading: libzip opens the package, libxml2's streaming reader walks
// the workbook, its relationships, the shared strings and each worksheet.
// Only what the model holds is read (values, widths, selection, active
// sheet); formulas are taken by their cached values. Every size and index
// from the file is checked before it is used.
#include <libxml/xmlreader.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "sheet/files.h"

namespace sheet {

namespace {

constexpr zip_uint64_t kMaxPartBytes = 256u << 20;  // one uncompressed part
constexpr std::size_t kMaxXlsxBytes = 256u << 20;
// What a whole package may make the reader build, whatever its parts say
// (a small file can name one part from many sheets, or one long shared
// string from every cell): checked before it is built.
constexpr std::size_t kMaxSheets = 255;
constexpr uint64_t kMaxExpandedBytes = 512u << 20;       // all parts read, uncompressed
constexpr uint64_t kMaxCells = uint64_t{kMaxRows} * kMaxColumns;  // one full sheet's worth, all sheets together
constexpr uint64_t kMaxTextBytes = 256u << 20;           // texts held by cells, all sheets together
constexpr std::size_t kMaxCellCharacters = 32767;        // the format's limit of one cell

struct XlsxError {
  std::string text;
};

// What has been built so far, against the limits above.
struct ReadBudget {
  uint64_t expandedBytes = 0;
  uint64_t cells = 0;
  uint64_t textBytes = 0;
};

// Characters of a UTF-8 text.
std::size_t Utf8Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// One part of the package, read whole with its size checked as it is read
// (a directory's sizes are not believed).
std::string ReadPart(zip_t* zip, const std::string& name, bool required, ReadBudget& budget) {
  zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    if (required) throw XlsxError{"the package has no " + name};
    return {};
  }
  zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw XlsxError{"cannot read " + name + " in the package"};
  std::string data;
  char buffer[65536];
  for (;;) {
    zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      zip_fclose(file);
      throw XlsxError{name + " in the package is damaged"};
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > kMaxPartBytes) {
      zip_fclose(file);
      throw XlsxError{name + " in the package is too large"};
    }
    budget.expandedBytes += static_cast<uint64_t>(n);
    if (budget.expandedBytes > kMaxExpandedBytes) {
      zip_fclose(file);
      throw XlsxError{"the package expands to more than 512 MB"};
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  return data;
}

// Keeps the parser's last error, so that a refusal can name its cause.
void KeepXmlError(void* context, xmlErrorPtr error) {
  if (error && error->message) *static_cast<std::string*>(context) = error->message;
}

// A streaming walk over one XML part with the handful of calls the parts need.
class XmlWalk {
 public:
  // The walk keeps the part's bytes: the reader reads them in place.
  XmlWalk(std::string data, std::string part) : data_(std::move(data)), part_(std::move(part)) {
    if (data_.size() > static_cast<std::size_t>(INT32_MAX)) throw XlsxError{part_ + " is too large"};
    reader_ = xmlReaderForMemory(data_.data(), static_cast<int>(data_.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader_) throw XlsxError{part_ + " cannot be read"};
    xmlTextReaderSetStructuredErrorHandler(reader_, KeepXmlError, &lastError_);
  }
  ~XmlWalk() { xmlFreeTextReader(reader_); }
  XmlWalk(const XmlWalk&) = delete;
  XmlWalk& operator=(const XmlWalk&) = delete;

  // Next node; false at the end. A malformed document or one with a
  // document type (entities have no place in these parts) is an error.
  bool next() {
    int r = xmlTextReaderRead(reader_);
    // The parser refuses a text node of more than 10,000,000 bytes.
    if (r < 0 && lastError_.find("huge text node") != std::string::npos)
      throw XlsxError{part_ + " holds a text of more than 10,000,000 bytes; a cell holds at most 32,767 characters"};
    if (r < 0) throw XlsxError{part_ + " is not well-formed XML"};
    if (r == 1 && xmlTextReaderNodeType(reader_) == XML_READER_TYPE_DOCUMENT_TYPE)
      throw XlsxError{part_ + " declares a document type"};
    return r == 1;
  }
  bool isStart(const char* localName) const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT && localName_() == localName;
  }
  bool isEnd(const char* localName) const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT && localName_() == localName;
  }
  bool isEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }
  bool isText() const {
    int type = xmlTextReaderNodeType(reader_);
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
           type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE;
  }
  std::string value() const { return Take(xmlTextReaderValue(reader_)); }
  // Attribute by local name (any namespace); empty when absent.
  std::string attribute(const char* localName) const {
    std::string found;
    if (xmlTextReaderMoveToFirstAttribute(reader_) == 1) {
      do {
        if (localName_() == localName) {
          found = value();
          break;
        }
      } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
      xmlTextReaderMoveToElement(reader_);
    }
    return found;
  }
  int depth() const { return xmlTextReaderDepth(reader_); }
  const std::string& part() const { return part_; }

 private:
  static std::string Take(xmlChar* text) {
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return result;
  }
  std::string localName_() const {
    const xmlChar* name = xmlTextReaderConstLocalName(reader_);
    return name ? reinterpret_cast<const char*>(name) : "";
  }

  std::string data_;
  std::string part_;
  xmlTextReaderPtr reader_ = nullptr;
  std::string lastError_;
};

// Text of an element with text runs below it (<si>, <is>), phonetic runs left out.
std::string RunText(XmlWalk& xml, const char* element) {
  std::string text;
  if (xml.isEmptyElement()) return text;
  bool inText = false, inPhonetic = false;
  while (xml.next()) {
    if (xml.isEnd(element)) break;
    if (xml.isStart("rPh")) inPhonetic = !xml.isEmptyElement();
    else if (xml.isEnd("rPh")) inPhonetic = false;
    else if (xml.isStart("t")) inText = !xml.isEmptyElement();
    else if (xml.isEnd("t")) inText = false;
    else if (inText && !inPhonetic && xml.isText()) text += xml.value();
  }
  return text;
}

std::vector<std::string> ReadSharedStrings(std::string data) {
  std::vector<std::string> strings;
  if (data.empty()) return strings;
  XmlWalk xml(std::move(data), "xl/sharedStrings.xml");
  while (xml.next())
    if (xml.isStart("si")) strings.push_back(RunText(xml, "si"));
  return strings;
}

std::optional<double> ParseDouble(const std::string& text) {
  double value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || stop == begin || stop != end) return std::nullopt;
  return value;
}

std::optional<long> ParseIndex(const std::string& text) {
  long value = 0;
  auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || stop != text.data() + text.size()) return std::nullopt;
  return value;
}

// Stored column widths hold the cell padding; the model keeps characters.
double WidthFromStored(double stored) {
  double pixels = std::round(stored * 7);
  return pixels >= 12 ? (pixels - 5) / 7 : pixels / 12;
}

struct RawCell {
  std::string reference, type, value, formula, inlineText;
  bool hasValue = false, hasInline = false;
};

RawCell ReadCellElement(XmlWalk& xml) {
  RawCell raw;
  raw.reference = xml.attribute("r");
  raw.type = xml.attribute("t");
  if (xml.isEmptyElement()) return raw;
  std::string* target = nullptr;
  while (xml.next()) {
    if (xml.isEnd("c")) break;
    if (xml.isStart("v")) {
      target = &raw.value;
      raw.hasValue = true;
    } else if (xml.isStart("f")) {
      target = &raw.formula;
    } else if (xml.isStart("is")) {
      raw.inlineText = RunText(xml, "is");
      raw.hasInline = true;
    } else if (xml.isEnd("v") || xml.isEnd("f")) {
      target = nullptr;
    } else if (target && xml.isText()) {
      *target += xml.value();
    }
  }
  return raw;
}

Cell CellFromRaw(const RawCell& raw, const std::vector<std::string>& strings, const std::string& where) {
  const std::string& t = raw.type;
  if (t == "s") {
    auto index = ParseIndex(raw.value);
    if (!index || *index < 0 || static_cast<std::size_t>(*index) >= strings.size())
      throw XlsxError{where + " names a shared string that is not there"};
    return Cell::Text(strings[*index]);
  }
  if (t == "inlineStr") return Cell::Text(raw.inlineText);
  if (t == "b") return Cell::Logical(raw.value == "1" || raw.value == "true");
  if (t == "e") return Cell::Error(ErrorCode(raw.value).value_or(15));
  if (t == "str") {
    // A formula whose whole text is an error literal is how errors are written.
    std::string formula = raw.formula.starts_with("=") ? raw.formula.substr(1) : raw.formula;
    if (auto code = ErrorCode(formula)) return Cell::Error(*code);
    return Cell::Text(raw.value);
  }
  if (t.empty() || t == "n") {
    if (!raw.hasValue || raw.value.empty()) return Cell();
    auto number = ParseDouble(raw.value);
    if (!number) throw XlsxError{where + " holds a number that is not a number"};
    return Cell::Number(*number);
  }
  if (t == "d") return Cell::Text(raw.value);  // an ISO date, kept as written
  throw XlsxError{where + " has an unknown cell type \"" + t + "\""};
}

void ReadColumns(XmlWalk& xml, Sheet& sheet) {
  auto min = ParseIndex(xml.attribute("min"));
  auto max = ParseIndex(xml.attribute("max"));
  auto width = ParseDouble(xml.attribute("width"));
  std::string hidden = xml.attribute("hidden");
  if (!min || !max || *min < 1 || *max < *min) throw XlsxError{xml.part() + " has a column entry without a range"};
  if (!width && hidden != "1" && hidden != "true") return;
  double characters = (hidden == "1" || hidden == "true") ? 0 : WidthFromStored(*width);
  // Ranges often reach the format's last column (16384); ours end at 256.
  for (long c = *min; c <= *max && c <= kMaxColumns; ++c) sheet.setWidth(static_cast<int>(c - 1), characters);
}

// Counts what placing a cell builds (the sheet keeps each row as wide as its
// last cell) before it is built.
class CellBudget {
 public:
  explicit CellBudget(ReadBudget& budget) : budget_(budget), rowWidths_(kMaxRows, 0) {}
  void place(int row, int column, const Cell& cell, const std::string& where) {
    const auto width = static_cast<uint16_t>(column + 1);
    if (width > rowWidths_[row]) {
      budget_.cells += width - rowWidths_[row];
      rowWidths_[row] = width;
    }
    if (budget_.cells > kMaxCells)
      throw XlsxError{"the workbook has more cells than a sheet of 16384 rows and 256 columns holds (at " + where + ")"};
    if (cell.kind != CellKind::Text) return;
    if (cell.text.size() > kMaxCellCharacters && Utf8Characters(cell.text) > kMaxCellCharacters)
      throw XlsxError{where + " holds more than 32767 characters"};
    budget_.textBytes += cell.text.size();
    if (budget_.textBytes > kMaxTextBytes) throw XlsxError{"the workbook's texts come to more than 256 MB (at " + where + ")"};
  }

 private:
  ReadBudget& budget_;
  std::vector<uint16_t> rowWidths_;
};

void ReadWorksheet(std::string data, const std::string& part, const std::vector<std::string>& strings,
                   Sheet& sheet, ReadBudget& budget) {
  XmlWalk xml(std::move(data), part);
  CellBudget cells(budget);
  int row = -1, column = -1;
  while (xml.next()) {
    if (xml.isStart("col")) {
      ReadColumns(xml, sheet);
    } else if (xml.isStart("selection")) {
      std::string sqref = xml.attribute("sqref");
      std::string first = sqref.substr(0, sqref.find(' '));
      if (auto area = ParseArea(first)) sheet.select(*area);
    } else if (xml.isStart("row")) {
      std::string r = xml.attribute("r");
      auto index = r.empty() ? std::optional<long>(row + 2) : ParseIndex(r);
      if (!index || *index < 1) throw XlsxError{part + " has a row without a valid number"};
      if (*index > kMaxRows)
        throw XlsxError{sheet.name() + " has rows beyond row " + std::to_string(kMaxRows)};
      row = static_cast<int>(*index - 1);
      column = -1;
    } else if (xml.isStart("c")) {
      if (row < 0) throw XlsxError{part + " has a cell outside a row"};
      RawCell raw = ReadCellElement(xml);
      if (raw.reference.empty()) {
        ++column;
      } else {
        auto position = ParseCellName(raw.reference);
        if (!position) {
          throw XlsxError{sheet.name() + " has a cell " + raw.reference.substr(0, 20) +
                          " outside 16384 rows and 256 columns"};
        }
        if (position->first != row) throw XlsxError{part + ": cell " + raw.reference + " is not in its row"};
        column = position->second;
      }
      if (column >= kMaxColumns) throw XlsxError{sheet.name() + " has cells beyond column IV"};
      const std::string where = sheet.name() + "!" + CellName(row, column);
      Cell cell = CellFromRaw(raw, strings, where);
      if (cell.empty()) continue;
      cells.place(row, column, cell, where);
      sheet.set(row, column, std::move(cell));
    }
  }
}

struct SheetEntry {
  std::string name, relationId;
};

// The package's parts are named relative to xl/ unless they start with '/'.
std::string PartName(const std::string& target) {
  if (target.starts_with("/")) return target.substr(1);
  std::string name = "xl/" + target;
  return name;
}

void ReadPackage(zip_t* zip, Workbook& book) {
  ReadBudget budget;
  std::vector<SheetEntry> entries;
  std::size_t activeTab = 0;
  {
    XmlWalk xml(ReadPart(zip, "xl/workbook.xml", true, budget), "xl/workbook.xml");
    while (xml.next()) {
      if (xml.isStart("sheet") && entries.size() == kMaxSheets)
        throw XlsxError{"the workbook has more than 255 sheets"};
      if (xml.isStart("sheet")) entries.push_back({xml.attribute("name"), xml.attribute("id")});
      if (xml.isStart("workbookView")) activeTab = static_cast<std::size_t>(ParseIndex(xml.attribute("activeTab")).value_or(0));
    }
  }
  if (entries.empty()) throw XlsxError{"the workbook has no sheet"};
  std::map<std::string, std::string> targets;
  {
    XmlWalk xml(ReadPart(zip, "xl/_rels/workbook.xml.rels", true, budget), "xl/_rels/workbook.xml.rels");
    while (xml.next())
      if (xml.isStart("Relationship")) targets[xml.attribute("Id")] = xml.attribute("Target");
  }
  std::vector<std::string> strings = ReadSharedStrings(ReadPart(zip, "xl/sharedStrings.xml", false, budget));
  Workbook result = Workbook::Empty();
  for (const SheetEntry& entry : entries) {
    auto target = targets.find(entry.relationId);
    if (target == targets.end()) throw XlsxError{"the sheet " + entry.name + " has no part"};
    std::string part = PartName(target->second);
    if (entry.name == kQuerySheetName) {
      // The records of the queries run into the workbook, not a sheet of its own.
      Sheet records(entry.name, 0);
      ReadWorksheet(ReadPart(zip, part, true, budget), part, strings, records, budget);
      result.queries() = ReadQueryRecords(records);
      continue;
    }
    Sheet& sheet = result.addSheet(entry.name);
    ReadWorksheet(ReadPart(zip, part, true, budget), part, strings, sheet, budget);
  }
  if (result.sheetCount() == 0) throw XlsxError{"the workbook has no sheet"};
  result.activate(activeTab < result.sheetCount() ? activeTab : 0);
  book = std::move(result);
}

}  // namespace

FileResult ReadXlsxBytes(std::string_view bytes, Workbook& book) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return {false, "cannot read the package"};
  }
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!zip) {
    zip_source_free(source);
    return {false, "not an .xlsx package (no readable zip archive)"};
  }
  FileResult result{true, {}};
  try {
    ReadPackage(zip, book);
  } catch (const XlsxError& e) {
    result = {false, e.text};
  } catch (const std::bad_alloc&) {
    result = {false, "there is not enough memory to read the workbook"};
  }
  zip_discard(zip);
  return result;
}

FileResult ReadXlsx(const std::filesystem::path& path, Workbook& book) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return {false, "cannot open " + path.string()};
  if (size > kMaxXlsxBytes) return {false, path.string() + " is too large for a sheet"};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  if (!in) return {false, "cannot read " + path.string()};
  FileResult result = ReadXlsxBytes(data.str(), book);
  if (!result.ok) return {false, path.string() + ": " + result.error};
  book.setTitle(path.filename().string());
  return result;
}

namespace {
std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}
}  // namespace

FileResult LoadWorkbook(const std::filesystem::path& path, Workbook& book) {
  std::string ext = LowerExtension(path);
  try {
    if (ext == ".xlsx") return ReadXlsx(path, book);
    if (ext == ".csv") return ReadCsv(path, book);
  } catch (const std::bad_alloc&) {
    return {false, path.string() + ": there is not enough memory to read it"};
  }
  return {false, path.string() + ": only .xlsx and .csv files are read"};
}

FileResult SaveWorkbook(const std::filesystem::path& path, const Workbook& book, bool csvRaw) {
  std::string ext = LowerExtension(path);
  if (ext == ".xlsx") return WriteXlsx(path, book);
  if (ext == ".csv") return WriteCsv(path, book, csvRaw);
  return {false, path.string() + ": only .xlsx and .csv files are written"};
}

}  // namespace sheet
