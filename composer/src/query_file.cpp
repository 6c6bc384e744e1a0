/*
 * Turns a query model into query-file text and back. Writing goes through LineWriter, which builds
 * CR LF lines of comma-separated numbers and quoted texts, and WriteSection, which emits a count
 * line followed by the records. Reading stacks three layers: LineReader yields bounded lines,
 * ItemCursor takes the items of one line in order, and QueryFileParser requires each line to hold
 * exactly the items asked for and reads count-prefixed sections into a temporary list. Each
 * section reader checks every record's indexes against the sections already read, so the sections
 * must be read in file order, and ReadQueryContent writes straight into the model's data as it
 * goes.
 */
#include "composer/query_file.h"

#include <limits>
#include <optional>

#include "composer/statement.h"

namespace composer {

namespace {

// ---- Writing ----------------------------------------------------------------

class LineWriter {
 public:
  // Writes the value in decimal, after a comma unless it is the first item of the line; an int32
  // parameter lets the combined options word pass through without a cast.
  LineWriter& number(int32_t value) {
    separate();
    out_ += std::to_string(value);
    return *this;
  }
  // The reader takes everything up to the next double quote and knows no escape, so every
  // character passes through Representable first.
  LineWriter& text(std::string_view value) {
    separate();
    out_ += '"';
    for (char c : value) out_ += Representable(c);
    out_ += '"';
    return *this;
  }
  template <std::size_t N>
  LineWriter& text(const FixedText<N>& value) {
    // Writes the padded form, so the text always fills the full width between the quotes; a Name,
    // for example, is always 10 characters.
    return text(value.str());
  }
  void end() {
    // Resetting first_ keeps the next line's first item from getting a leading comma.
    out_ += "\r\n";
    first_ = true;
  }
  std::string take() { return std::move(out_); }

 private:
  // A quote would end the item early and a line end would split the record.
  static char Representable(char c) {
    if (c == '"') return '\'';
    if (c == '\r' || c == '\n') return ' ';
    return c;
  }
  void separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }

  std::string out_;
  bool first_ = true;
};

// Used for every section whose records take one line each; the file section has two lines per
// record and is written by hand.
template <typename Record, typename WriteRecord>
void WriteSection(LineWriter& w, const std::vector<Record>& records, WriteRecord write) {
  w.number(static_cast<int32_t>(records.size())).end();
  for (const Record& r : records) {
    write(w, r);
    w.end();
  }
}

// ---- Reading ----------------------------------------------------------------

// Lines of at most kMaxQueryFileLine characters, CR LF or LF ended.
class LineReader {
 public:
  // Reads the stream buffer character by character and never looks at the stream's state flags; a
  // stream without a buffer yields no lines.
  explicit LineReader(std::istream& in) : buffer_(in.rdbuf()) {}

  std::optional<std::string> next() {
    if (buffer_ == nullptr) return std::nullopt;
    std::string line;
    bool any = false;
    for (int c = buffer_->sbumpc(); c != std::char_traits<char>::eof(); c = buffer_->sbumpc()) {
      any = true;
      if (c == '\n') break;
      // Checking before appending lets the line reach kMaxQueryFileLine + 1 characters, which is
      // room for a full-length line plus its CR; one character more refuses the line.
      if (line.size() > kMaxQueryFileLine) return std::nullopt;
      line += static_cast<char>(c);
    }
    // any is false only at the end of input, so an empty line still comes back as an empty string,
    // and a last line without LF is still returned.
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Catches a line one character too long whose extra character was not a CR, including a final
    // line with no LF.
    if (line.size() > kMaxQueryFileLine) return std::nullopt;
    return line;
  }

 private:
  std::streambuf* buffer_;
};

// The items of one line, taken in order; every call checks what is there.
class ItemCursor {
 public:
  explicit ItemCursor(std::string_view line) : line_(line) {}

  // Accepts an optional minus sign, then decimal digits, with blanks allowed around the item; a
  // plus sign or an empty item fails.
  bool number(int16_t& value) {
    if (!startItem()) return false;
    const std::size_t start = pos_;
    bool negative = false;
    if (pos_ < line_.size() && line_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int32_t magnitude = 0;
    const std::size_t digitsStart = pos_;
    while (pos_ < line_.size() && line_[pos_] >= '0' && line_[pos_] <= '9') {
      magnitude = magnitude * 10 + (line_[pos_] - '0');
      // The cap of 32768 lets -32768 through and stops a long digit string before int32 overflows;
      // "40000" is refused at its fifth digit.
      if (magnitude > 32768) return false;
      ++pos_;
    }
    if (pos_ == digitsStart || pos_ == start) return false;
    const int32_t signedValue = negative ? -magnitude : magnitude;
    // "32768" passes the cap above but is refused here, because only the negative side reaches
    // that magnitude.
    if (signedValue > std::numeric_limits<int16_t>::max()) return false;
    value = static_cast<int16_t>(signedValue);
    return endItem();
  }

  // The content is everything up to the next double quote, commas included: "a,b" gives a,b.
  bool text(std::string& value) {
    if (!startItem() || pos_ >= line_.size() || line_[pos_] != '"') return false;
    const std::size_t close = line_.find('"', pos_ + 1);
    if (close == std::string_view::npos) return false;
    value.assign(line_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    return endItem();
  }

  template <std::size_t N>
  bool text(FixedText<N>& value) {
    std::string raw;
    if (!text(raw)) return false;
    // The text is cut or padded to N characters, so a 12-character name read into a Name keeps its
    // first 10.
    value = FixedText<N>(raw);
    return true;
  }

  // A trailing comma leaves an item pending, so a line like "1,2," is refused by
  // QueryFileParser::line.
  bool atEnd() const { return pos_ >= line_.size() && !pendingItem_; }

 private:
  bool startItem() {
    // The first item starts at position 0 and needs no comma; every later item needs the comma
    // that endItem consumed.
    if (!pendingItem_ && pos_ > 0) return false;  // the line ended with no comma
    pendingItem_ = false;
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
    return true;
  }
  bool endItem() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
    if (pos_ == line_.size()) return true;
    if (line_[pos_] != ',') return false;
    ++pos_;
    pendingItem_ = true;
    return true;
  }

  std::string_view line_;
  std::size_t pos_ = 0;
  bool pendingItem_ = false;
};

// The sign test comes first because casting a negative index to size_t would make it huge.
bool InRange(int16_t index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

// A join's operator: 1 to 6.
bool ReadJoinOperator(ItemCursor& c, JoinOperator& op) {
  int16_t code = 0;
  if (!c.number(code) || code < 1 || code > static_cast<int16_t>(JoinOperator::NotEqual)) return false;
  op = static_cast<JoinOperator>(code);
  return true;
}

// A condition's operator: 1 to 7, negated under NOT.
bool ReadConditionOperator(ItemCursor& c, ConditionOperator& op, bool& negated) {
  int16_t code = 0;
  if (!c.number(code)) return false;
  // The magnitude is taken in int, so -32768 becomes 32768 and is refused rather than overflowing
  // int16_t.
  const int magnitude = code < 0 ? -static_cast<int>(code) : code;
  if (magnitude < 1 || magnitude > static_cast<int>(ConditionOperator::Like)) return false;
  op = static_cast<ConditionOperator>(magnitude);
  negated = code < 0;
  return true;
}

// This is the inverse of ReadConditionOperator: Greater with NOT writes -2, and reading -2 gives
// Greater with negated set.
int32_t ConditionOperatorNumber(ConditionOperator op, bool negated) {
  const int32_t code = static_cast<int16_t>(op);
  return negated ? -code : code;
}

class QueryFileParser {
 public:
  explicit QueryFileParser(std::istream& in) : lines_(in) {}

  // Reads one line and hands its items to parse; the line must hold exactly
  // the items parse takes.
  template <typename Parse>
  bool line(Parse parse) {
    std::optional<std::string> text = lines_.next();
    if (!text) return false;
    ItemCursor items(*text);
    // Calling atEnd after parse refuses a line that holds more items than the record takes.
    return parse(items) && items.atEnd();
  }

  bool numberLine(int16_t& value) {
    return line([&](ItemCursor& c) { return c.number(value); });
  }
  bool textLine(std::string& value) {
    return line([&](ItemCursor& c) { return c.text(value); });
  }

  // A count line and that many records; the target list is replaced only
  // when the whole section was read and every record was valid.
  template <typename Record, typename ReadRecord>
  bool section(std::vector<Record>& target, ReadRecord readRecord) {
    int16_t count = 0;
    // A negative count makes the file malformed; a count of 0 gives an empty list.
    if (!numberLine(count) || count < 0) return false;
    std::vector<Record> records;
    for (int16_t i = 0; i < count; ++i) {
      Record r{};
      // On failure the target is left as it was; ReadQueryContent emptied it beforehand, so it
      // stays empty.
      if (!readRecord(r)) return false;
      records.push_back(std::move(r));
    }
    target = std::move(records);
    return true;
  }

  // A section of one-line records: the items, then the record's checks
  // against the sections read before it.
  template <typename Record, typename ParseItems, typename Valid>
  bool lineSection(std::vector<Record>& target, ParseItems parseItems, Valid valid) {
    return section(target, [&](Record& r) {
      return line([&](ItemCursor& c) { return parseItems(c, r); }) && valid(r);
    });
  }

 private:
  LineReader lines_;
};

struct Header {
  int16_t optionsWord = 0;
  int16_t statementLength = 0;
  int16_t selectedCount = 0;
  int16_t version = 0;
};

// Sets only the four page 1 options from their bits; kOptionHasParameters sets none of them.
void ApplyOptionsWord(QueryData& d, int16_t word) {
  d.options.noStrictJoin = (word & kOptionNoStrictJoin) != 0;
  d.options.autoCellWidth = (word & kOptionAutoCellWidth) != 0;
  d.options.columnHeaders = (word & kOptionColumnHeaders) != 0;
  d.options.noPrefix = (word & kOptionNoPrefix) != 0;
}

// Each file takes two lines, text then description, and holds no index to check.
bool ReadFiles(QueryFileParser& p, QueryData& d) {
  return p.section(d.files, [&](FileEntry& r) {
    return p.line([&](ItemCursor& c) { return c.text(r.text); }) &&
           p.line([&](ItemCursor& c) { return c.text(r.description); });
  });
}

bool ReadCatalog(QueryFileParser& p, QueryData& d) {
  return p.lineSection(
      d.catalog,
      [](ItemCursor& c, CatalogField& r) {
        return c.number(r.fileIndex) && c.text(r.name) && c.number(r.function) && c.text(r.type) &&
               c.text(r.description);
      },
      [&](const CatalogField& r) { return InRange(r.fileIndex, d.files.size()); });
}

bool ReadSelected(QueryFileParser& p, QueryData& d) {
  return p.lineSection(
      d.selected,
      [](ItemCursor& c, SelectedField& r) {
        return c.text(r.name) && c.number(r.fileIndex) && c.number(r.function) && c.text(r.type) &&
               c.text(r.description);
      },
      [&](const SelectedField& r) {
        // The function must be kNoFunction or one of the five aggregate codes from kCount to kSum.
        return InRange(r.fileIndex, d.files.size()) && r.function >= kNoFunction && r.function <= kSum;
      });
}

bool ReadJoins(QueryFileParser& p, QueryData& d) {
  return p.lineSection(
      d.joins,
      [](ItemCursor& c, Join& r) {
        return c.text(r.leftName) && c.number(r.leftFile) && c.text(r.rightName) && c.number(r.rightFile) &&
               ReadJoinOperator(c, r.op);
      },
      [&](const Join& r) { return InRange(r.leftFile, d.files.size()) && InRange(r.rightFile, d.files.size()); });
}

bool ReadRecordConditions(QueryFileParser& p, QueryData& d) {
  return p.lineSection(
      d.recordConditions,
      [](ItemCursor& c, RecordCondition& r) {
        return c.text(r.name) && c.number(r.fileIndex) && ReadConditionOperator(c, r.op, r.negated) &&
               c.number(r.connector) && c.number(r.valueKind) && c.number(r.function) && c.text(r.value) &&
               c.text(r.spare) && c.number(r.catalogIndex) && c.text(r.type);
      },
      [&](const RecordCondition& r) {
        // The catalog index can be checked here because the catalog section is read before this
        // one.
        return InRange(r.fileIndex, d.files.size()) && InRange(r.catalogIndex, d.catalog.size());
      });
}

bool ReadGroupConditions(QueryFileParser& p, QueryData& d) {
  return p.lineSection(
      d.groupConditions,
      [](ItemCursor& c, GroupCondition& r) {
        return c.text(r.name) && c.number(r.fileIndex) && c.number(r.fieldNumber) &&
               ReadConditionOperator(c, r.op, r.negated) && c.number(r.connector) && c.number(r.valueKind) &&
               c.number(r.function) && c.text(r.value) && c.text(r.spare) && c.text(r.type);
      },
      [&](const GroupCondition& r) {
        // fieldNumber is 1-based, so a query with 3 selected fields accepts 1 to 3.
        return InRange(r.fileIndex, d.files.size()) && r.fieldNumber >= 1 &&
               static_cast<std::size_t>(r.fieldNumber) <= d.selected.size() && r.function >= kCount &&
               r.function <= kSum;
      });
}

// The key names a selected field or, at 0 and below, a catalog field; the
// file index is only carried along (it may predate a removed file).
bool ReadSortKeys(QueryFileParser& p, QueryData& d) {
  return p.lineSection(
      d.sortKeys,
      [](ItemCursor& c, SortKey& r) { return c.number(r.key) && c.number(r.direction) && c.number(r.fileIndex); },
      [&](const SortKey& r) {
        // For a key of -32768 the negation wraps back to a negative value, and InRange refuses it.
        return r.key > 0 ? static_cast<std::size_t>(r.key) <= d.selected.size()
                         : InRange(static_cast<int16_t>(-r.key), d.catalog.size());
      });
}

// The order matters because each validity check reads the lists filled before it; the selected
// list must also match the count given in the header.
bool ReadSections(QueryFileParser& p, QueryData& d, int16_t selectedCount) {
  return ReadFiles(p, d) && ReadCatalog(p, d) && ReadSelected(p, d) &&
         d.selected.size() == static_cast<std::size_t>(selectedCount) && ReadJoins(p, d) &&
         ReadRecordConditions(p, d) && ReadGroupConditions(p, d) && ReadSortKeys(p, d);
}

}  // namespace

std::string FormatQueryFile(const QueryData& q) {
  LineWriter w;
  w.text(q.description).end();
  // The noStrictJoin bit is taken from the current options, so a change made after composing is
  // still written; the reader moves this bit back out of the word and into the options.
  const int32_t options = q.statement.optionsWord | (q.options.noStrictJoin ? kOptionNoStrictJoin : 0);
  w.number(options).number(q.statement.length).number(q.statement.selectedCount).number(kQueryFileVersion).end();
  w.text(q.systemName).end();
  // Wrapping the field in FixedText writes exactly 4096 characters between the quotes, whatever
  // length the stored field has.
  w.text(FixedText<kStatementFieldWidth>(q.statement.field)).end();

  w.number(static_cast<int32_t>(q.files.size())).end();
  for (const FileEntry& f : q.files) {
    w.text(f.text).end();
    w.text(f.description).end();
  }
  WriteSection(w, q.catalog, [](LineWriter& l, const CatalogField& r) {
    l.number(r.fileIndex).text(r.name).number(r.function).text(r.type).text(r.description);
  });
  WriteSection(w, q.selected, [](LineWriter& l, const SelectedField& r) {
    l.text(r.name).number(r.fileIndex).number(r.function).text(r.type).text(r.description);
  });
  WriteSection(w, q.joins, [](LineWriter& l, const Join& r) {
    l.text(r.leftName).number(r.leftFile).text(r.rightName).number(r.rightFile).number(static_cast<int16_t>(r.op));
  });
  WriteSection(w, q.recordConditions, [](LineWriter& l, const RecordCondition& r) {
    l.text(r.name).number(r.fileIndex).number(ConditionOperatorNumber(r.op, r.negated)).number(r.connector);
    l.number(r.valueKind).number(r.function);
    l.text(r.value).text(r.spare).number(r.catalogIndex).text(r.type);
  });
  WriteSection(w, q.groupConditions, [](LineWriter& l, const GroupCondition& r) {
    l.text(r.name).number(r.fileIndex).number(r.fieldNumber).number(ConditionOperatorNumber(r.op, r.negated));
    l.number(r.connector);
    l.number(r.valueKind).number(r.function).text(r.value).text(r.spare).text(r.type);
  });
  WriteSection(w, q.sortKeys, [](LineWriter& l, const SortKey& r) {
    l.number(r.key).number(r.direction).number(r.fileIndex);
  });
  return w.take();
}

ReadOutcome ReadQueryContent(std::istream& in, QueryModel& model) {
  // Writes directly into the model as it reads, so a failure leaves whatever was replaced up to
  // that point.
  QueryData& d = model.replaceableData();
  QueryFileParser p(in);

  std::string description;
  if (!p.textLine(description)) return ReadOutcome::Malformed;
  // The description is replaced before the version check, so NewerVersion returns with only this
  // changed.
  d.description = description.substr(0, kDescriptionWidth);

  Header h;
  if (!p.line([&](ItemCursor& c) {
        return c.number(h.optionsWord) && c.number(h.statementLength) && c.number(h.selectedCount) &&
               c.number(h.version);
      })) {
    return ReadOutcome::Malformed;
  }
  // Only a newer version is refused; older version numbers are read with the same layout.
  if (h.version > kQueryFileVersion) return ReadOutcome::NewerVersion;
  // The options are applied before the system line is read, so a fault after this point leaves
  // them changed.
  ApplyOptionsWord(d, h.optionsWord);

  std::string system;
  if (!p.textLine(system)) return ReadOutcome::Malformed;
  // The system name keeps its first 10 characters, then has blanks trimmed from both ends.
  d.systemName = std::string(TrimBlanks(std::string_view(system).substr(0, kSystemNameWidth)));

  FixedText<kStatementFieldWidth> field;
  if (!p.line([&](ItemCursor& c) { return c.text(field); })) return ReadOutcome::Malformed;
  d.statement.field = field.str();
  d.statement.length = h.statementLength;
  // Bit 4 is removed so the statement's word leaves noStrictJoin to the options; FormatQueryFile
  // combines the two again when writing.
  d.statement.optionsWord = static_cast<int16_t>(h.optionsWord & ~kOptionNoStrictJoin);
  d.statement.selectedCount = h.selectedCount;

  // From here on each section replaces the model's as it is read; emptying
  // them first means a fault leaves no later section naming records of the
  // query that was open before.
  d.files.clear();
  d.catalog.clear();
  d.selected.clear();
  d.joins.clear();
  d.recordConditions.clear();
  d.groupConditions.clear();
  d.sortKeys.clear();
  return ReadSections(p, d, h.selectedCount) ? ReadOutcome::Ok : ReadOutcome::Malformed;
}

}  // namespace composer
