#include "statement_reader.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "settings/query_files.h"

namespace nvdxl32 {
namespace {

// Longest line taken for lines 1 to 3 (the statement line is read
// character by character): far more than any valid one holds.
constexpr size_t kMaxHeaderLine = 8192;
constexpr int32_t kMinVersionWithExtraLine = 130;
constexpr size_t kSystemCharacters = kSystemBufferSize - 1;

// One line without its end (CR LF or LF); nullopt at the end of the file
// or for a line longer than the limit.
std::optional<std::string> ReadLine(std::istream& in) {
  std::string line;
  int c;
  while ((c = in.get()) != EOF) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (line.size() >= kMaxHeaderLine) return std::nullopt;
    line += static_cast<char>(c);
  }
  return std::nullopt;
}

// Line 2: four comma-separated integers, blanks ignored. The numbers read
// before a fault are kept (the count is taken once it has been read).
struct NumberLine {
  std::vector<int32_t> numbers;
  bool wellFormed = false;
};

NumberLine ReadNumbers(const std::string& line) {
  std::string compact;
  for (char c : line)
    if (c != ' ' && c != '\t') compact += c;
  NumberLine result;
  const char* at = compact.data();
  const char* end = at + compact.size();
  while (true) {
    int32_t value = 0;
    auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc()) return result;
    result.numbers.push_back(value);
    at = next;
    if (result.numbers.size() == 4) {
      result.wellFormed = at == end;
      return result;
    }
    if (at == end || *at != ',') return result;
    ++at;
  }
}

// Copies the characters between double quotes of one line into target (up
// to capacity), the quote state carried in `inside`. Returns whether the
// line ended with a line end (as opposed to the end of the file).
bool ReadQuotedLine(std::istream& in, char* target, size_t capacity, bool& inside) {
  size_t stored = 0;
  int c;
  while ((c = in.get()) != EOF) {
    if (c == '\n') return true;
    if (c == '"') {
      inside = !inside;
      continue;
    }
    if (inside && c != '\r' && stored < capacity) target[stored++] = static_cast<char>(c);
  }
  return false;
}

}  // namespace

int32_t ReadQueryStatement(std::istream& in, char* statement, char* system, int32_t* count) {
  if (!ReadLine(in)) return 0;
  std::optional<std::string> line = ReadLine(in);
  if (!line) return 0;
  const NumberLine line2 = ReadNumbers(*line);
  if (line2.numbers.size() >= 3 && count) *count = line2.numbers[2];
  if (!line2.wellFormed) return 0;
  const int32_t length = line2.numbers[1];
  const int32_t version = line2.numbers[3];
  // The NUL goes at position length - 1 of the statement buffer: a length
  // outside the buffer is not a statement this reader can give.
  if (length < 1 || length > kStatementBufferSize) return 0;
  if (version >= kMinVersionWithExtraLine && !ReadLine(in)) return 0;

  bool inside = false;
  if (!ReadQuotedLine(in, system, kSystemCharacters, inside)) return 0;
  const bool endedWithLineEnd = ReadQuotedLine(in, statement, kStatementBufferSize, inside);
  statement[length - 1] = '\0';
  return endedWithLineEnd ? length : 0;
}

int32_t GetQueryStatement(const char* name, char* statement, char* system, int32_t* count) {
  if (!name || !statement || !system) return 0;
  const std::string path = settings::QueryFileName(name);
  if (path.size() > kMaxPath) return 0;
  std::ifstream in(settings::FindPathIgnoringCase(path), std::ios::binary);
  if (!in) return 0;
  return ReadQueryStatement(in, statement, system, count);
}

}  // namespace nvdxl32
