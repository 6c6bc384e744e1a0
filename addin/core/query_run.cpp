#include "core/query_run.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "api/select_request.h"
#include "core/decimal_fields.h"
#include "core/substitutions.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "settings/query_files.h"
#include "platform/byte_order.h"

namespace addin {
namespace {

constexpr std::size_t kStatementField = 4096;
constexpr std::size_t kSystemNameLimit = 10;

// Reads characters as a text-mode stream gives them: CR LF becomes LF.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}
  // The next character, or -1 at the end of the file.
  int next() {
    int c = in_.get();
    if (c == '\r' && in_.peek() == '\n') c = in_.get();
    return c == std::char_traits<char>::eof() ? -1 : c;
  }
  // Skips to the next line; false when the file ends first.
  bool skipLine() {
    for (int c = next(); c != '\n'; c = next()) {
      if (c < 0) return false;
    }
    return true;
  }

 private:
  std::istream& in_;
};

// The leading integer of a text as atoi reads it, kept in 16 bits.
int16_t LeadingInteger(const std::string& text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return 0;
  if (text[at] == '+') ++at;
  long value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return static_cast<int16_t>(value);
}

// One item of line 2: the characters up to a comma, blanks left out.
bool ReadNumberItem(LineReader& reader, int16_t& value) {
  std::string item;
  for (int c = reader.next(); c != ','; c = reader.next()) {
    if (c < 0 || c == '\n') return false;
    if (c != ' ' && item.size() < 32) item += static_cast<char>(c);
  }
  value = LeadingInteger(item);
  return true;
}

}  // namespace

std::string QueryDescription(const std::filesystem::path& path) {
  // Line 1 holds a quoted description of at most 55 characters; a
  // hand-written one may be longer, up to what a list shows. Only the first
  // bytes of a regular file are read: a FIFO or a device named *.QDX in the
  // query folder must neither stall a listing nor fill the memory.
  constexpr std::size_t kDescriptionLimit = 200;
  constexpr std::size_t kFirstLineLimit = 2 * kDescriptionLimit + 8;
  const std::string head =
      platform::ReadFileHead(settings::FindPathIgnoringCase(path.string()), kFirstLineLimit).value_or(std::string());
  std::string description;
  for (const char c : head) {
    if (description.size() == kDescriptionLimit || c == '\r' || c == '\n') break;
    if (c != '"') description += c;
  }
  return description.find_first_not_of(' ') == std::string::npos ? std::string() : description;
}

QueryFileRead ReadQueryFile(const std::filesystem::path& path, QueryHeader& header) {
  std::ifstream in(settings::FindPathIgnoringCase(path.string()), std::ios::binary);
  if (!in) return QueryFileRead::Unreadable;
  LineReader reader(in);
  if (!reader.skipLine()) return QueryFileRead::Unreadable;
  if (!ReadNumberItem(reader, header.optionBits) || !ReadNumberItem(reader, header.statementLength) ||
      !ReadNumberItem(reader, header.columnCount)) {
    header.optionBits = 0;
    return QueryFileRead::Unreadable;
  }
  if (!reader.skipLine()) return QueryFileRead::Unreadable;

  std::string line3;
  int c = reader.next();
  for (; c >= 0 && c != '\n'; c = reader.next()) line3 += static_cast<char>(c);
  const std::size_t open = line3.find('"');
  const std::size_t close = open == std::string::npos ? open : line3.find('"', open + 1);
  header.systemName = close == std::string::npos ? "" : line3.substr(open + 1, close - open - 1);
  header.systemName.resize(std::min(header.systemName.size(), kSystemNameLimit));

  std::string field;
  bool inside = false;
  for (c = reader.next(); c >= 0 && c != '\n'; c = reader.next()) {
    if (c == '"') {
      inside = !inside;
    } else if (inside) {
      if (field.size() == kStatementField) return QueryFileRead::StatementTooLong;
      field += static_cast<char>(c);
    }
  }
  if (c < 0) return QueryFileRead::Unreadable;
  // The character at the 1-based position of the statement length ends the
  // text; the statement starts after the leading blank and, as a C text,
  // ends at its first zero byte.
  if (header.statementLength < 1 || header.columnCount < 0) return QueryFileRead::Unreadable;
  field.resize(std::min<std::size_t>(field.size(), static_cast<std::size_t>(header.statementLength - 1)));
  const std::size_t zero = field.find('\0');
  if (zero != std::string::npos) field.resize(zero);
  header.statement = field.empty() ? "" : field.substr(1);
  return QueryFileRead::Ok;
}

std::string HeaderText(const std::string& fieldName, bool noPrefix) {
  std::string name = fieldName.substr(0, fieldName.find_last_not_of(' ') + 1);
  if (!noPrefix || name.find('.') == std::string::npos) return name;
  if (name.find('(') == std::string::npos) return name.substr(name.find('.') + 1);
  // Inside parentheses a qualifier runs from the opening parenthesis to the
  // next full stop; that stretch is dropped.
  std::string text;
  bool skipping = false;
  for (const char c : name) {
    if (skipping) {
      if (c == '.') skipping = false;
      continue;
    }
    text += c;
    if (c == '(') skipping = true;
  }
  return text;
}

namespace {

// The indicator byte of a null value in a framed record.
constexpr uint8_t kNullIndicator = 0xF1;
constexpr std::size_t kFrameLength = 2;

void ReadText(const ColumnEntry& entry, std::span<const uint8_t> field, std::size_t textLimit, const RecordForm& form,
              FieldValue& out, long& textsCut) {
  std::string oem(reinterpret_cast<const char*>(field.data()), field.size());
  oem.resize(std::min(oem.find('\0'), oem.size()));
  if (form.dates) {
    if (auto calendar = ReadCalendarText(oem, entry.type, form.dateFormat)) {
      out.value = calendar->serial;
      out.exact = std::move(calendar->iso);
      out.calendar = true;
      return;
    }
  }
  // All blanks trim to nothing (npos + 1).
  if (form.trim) oem.resize(oem.find_last_not_of(' ') + 1);
  if (textLimit > 0 && oem.size() > textLimit) {
    oem.resize(textLimit);
    ++textsCut;
  }
  platform::Substitutions lostToAnsi;
  out.value = platform::OemToAnsi(oem, &lostToAnsi);
  out.substituted = lostToAnsi.count > 0 || HoldsOemSubstitute(oem);
}

}  // namespace

void ReadRecord(const std::vector<ColumnEntry>& columns, std::span<const uint8_t> record, std::size_t textLimit,
                std::vector<FieldValue>& values, long& textsCut, const RecordForm& form) {
  values.resize(columns.size());
  std::size_t position = form.framed ? kFrameLength : 0;
  std::size_t indicators = position;
  if (form.framed)
    for (const ColumnEntry& entry : columns) indicators += static_cast<std::size_t>(std::max(entry.length, 0));
  std::size_t read = 0;
  for (const ColumnEntry& entry : columns) {
    const std::size_t length = static_cast<std::size_t>(std::max(entry.length, 0));
    if (position + length > record.size()) break;
    const std::span<const uint8_t> field = record.subspan(position, length);
    position += length;
    FieldValue& out = values[read];
    out.exact.clear();
    out.substituted = false;
    out.calendar = false;
    out.null = form.framed && indicators + read < record.size() && record[indicators + read] == kNullIndicator;
    ++read;
    if (out.null) {
      out.value = EmptyCell{};
    } else if (entry.type == TF_TYPE_BINARY && (length == 2 || length >= 4)) {
      // Signed in both sizes: a host -1 is -1, not 4294967295.
      const int32_t number = length == 2 ? static_cast<int16_t>(byteorder::read16le(field.data()))
                                         : static_cast<int32_t>(byteorder::read32le(field.data()));
      out.value = length == 2 ? CellValue(number) : CellValue(static_cast<double>(number));
      out.exact = std::to_string(number);
    } else if (IsTextType(entry.type)) {
      ReadText(entry, field, textLimit, form, out, textsCut);
    } else if (entry.type == TF_TYPE_ZONED || entry.type == TF_TYPE_PACKED) {
      out.exact = entry.type == TF_TYPE_ZONED ? ZonedText(field, entry.decimals) : PackedText(field, entry.decimals);
      double number = 0;
      std::from_chars(out.exact.data(), out.exact.data() + out.exact.size(), number, std::chars_format::fixed);
      out.value = number;
    } else {
      out.value = EmptyCell{};
    }
  }
  values.resize(read);
}

void PlaceRecord(const std::vector<ColumnEntry>& columns, std::span<const uint8_t> record, int firstColumn,
                 const PlaceCell& place, long& textsCut) {
  std::vector<FieldValue> values;
  ReadRecord(columns, record, kCellTextLimit, values, textsCut);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::holds_alternative<EmptyCell>(values[i].value)) place(firstColumn + static_cast<int>(i), values[i].value);
  }
}

bool IsSelectStatement(std::string_view statement) { return tfreq::IsSelectRequest(statement); }

}  // namespace addin
