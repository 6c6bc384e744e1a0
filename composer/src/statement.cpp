#include "composer/statement.h"

#include <array>
#include <cctype>

namespace composer {

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A selected field (or a condition on one) as the statement writes it:
// COUNT(*) for the count column, FUNC(name) for the other aggregates.
std::string AggregateOrName(std::string_view name, int16_t fileIndex, int16_t function,
                            std::size_t fileCount) {
  if (function == kCount) return "COUNT(*)";
  std::string plain = StatementName(name, fileIndex, fileCount);
  // A function outside kAvg..kSum, such as none, gives the bare name.
  if (function < kAvg || function > kSum) return plain;
  return std::string(FunctionWord(function)) + "(" + plain + ")";
}

// One condition: [NOT ]name op value. Conditions of a list are joined by
// the connector of the later one: AND for 1, OR for anything else.
template <typename Condition, typename NameOf>
void AppendConditions(std::string& out, const std::vector<Condition>& conditions, NameOf nameOf) {
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const Condition& c = conditions[i];
    if (i > 0) out += c.connector == kAnd ? " AND " : " OR ";
    if (c.negated) out += "NOT ";
    out += nameOf(c);
    out += ' ';
    out += ConditionOperatorWord(c.op);
    out += ' ';
    out += StatementValue(c.value.str(), c.valueKind, c.type);
  }
}

void AppendSelectList(std::string& out, const QueryData& q) {
  const std::size_t files = q.files.size();
  for (std::size_t i = 0; i < q.selected.size(); ++i) {
    const SelectedField& f = q.selected[i];
    out += ' ';
    out += AggregateOrName(f.name.str(), f.fileIndex, f.function, files);
    // Commas go between entries, never after the last.
    if (i + 1 < q.selected.size()) out += ',';
  }
}

void AppendFrom(std::string& out, const QueryData& q) {
  out += " FROM ";
  for (std::size_t i = 0; i < q.files.size(); ++i) {
    if (i > 0) out += ", ";
    // Files are listed in index order, so file i is the one the T<i+1> prefix refers to.
    out += q.files[i].text.trimmed();
  }
}

void AppendJoins(std::string& out, const QueryData& q) {
  if (q.joins.empty()) return;
  // " *INNER" is added unless the noStrictJoin option is set.
  if (!q.options.noStrictJoin) out += " *INNER";
  out += " WHERE ";
  for (std::size_t i = 0; i < q.joins.size(); ++i) {
    const Join& j = q.joins[i];
    // Each join condition ends with a blank, so the next one starts with "AND " directly.
    if (i > 0) out += "AND ";
    // Join conditions always carry the prefix: a join names two files.
    out += StatementName(j.leftName.str(), j.leftFile, 2);
    out += ' ';
    out += JoinOperatorWord(j.op);
    out += ' ';
    out += StatementName(j.rightName.str(), j.rightFile, 2);
    out += ' ';
  }
}

void AppendRecordConditions(std::string& out, const QueryData& q) {
  if (q.recordConditions.empty()) return;
  const bool afterJoins = !q.joins.empty();
  // After joins, the record conditions go in parentheses so that their ORs do not mix with the
  // join ANDs. For example: " WHERE T1.A = T2.B  AND (T1.X = 1 OR T1.Y = 2)".
  out += afterJoins ? " AND (" : " WHERE ";
  AppendConditions(out, q.recordConditions, [&](const RecordCondition& c) {
    return StatementName(c.name.str(), c.fileIndex, q.files.size());
  });
  if (afterJoins) out += ')';
}

void AppendGroupBy(std::string& out, const QueryData& q) {
  bool anyAggregate = false;
  bool anyPlain = false;
  for (const SelectedField& f : q.selected) {
    anyAggregate = anyAggregate || f.isAggregate();
    anyPlain = anyPlain || f.function == kNoFunction;
  }
  // GROUP BY is written only when aggregate and plain fields are mixed, and it lists the plain
  // ones.
  if (!anyAggregate || !anyPlain) return;
  out += " GROUP BY ";
  for (const SelectedField& f : q.selected) {
    if (f.function != kNoFunction) continue;
    out += ' ';
    out += StatementName(f.name.str(), f.fileIndex, q.files.size());
    out += ',';
  }
  // Drops the trailing comma; at least one plain field was written, so one is there.
  out.pop_back();
}

void AppendHaving(std::string& out, const QueryData& q) {
  if (q.groupConditions.empty()) return;
  out += " HAVING ";
  AppendConditions(out, q.groupConditions, [&](const GroupCondition& c) {
    return AggregateOrName(c.name.str(), c.fileIndex, c.function, q.files.size());
  });
}

// A key above zero is a 1-based selected-field number; otherwise -key is a catalog index. Either
// must be within its list.
std::string SortKeyName(const SortKey& key, const QueryData& q) {
  if (key.key > 0) {
    const SelectedField& f = q.selected[static_cast<std::size_t>(key.key - 1)];
    return AggregateOrName(f.name.str(), f.fileIndex, f.function, q.files.size());
  }
  const CatalogField& f = q.catalog[static_cast<std::size_t>(-key.key)];
  return StatementName(f.name.str(), f.fileIndex, q.files.size());
}

void AppendOrderBy(std::string& out, const QueryData& q) {
  if (q.sortKeys.empty()) return;
  out += " ORDER BY ";
  for (const SortKey& key : q.sortKeys) {
    out += ' ';
    out += SortKeyName(key, q);
    out += key.direction == kAscending ? " ASC" : " DESC";
    out += ',';
  }
  // The list is non-empty here, so the last character is a comma.
  out.pop_back();
}

int16_t OptionsWord(const QueryData& q) {
  int16_t word = 0;
  if (q.options.autoCellWidth) word |= kOptionAutoCellWidth;
  if (q.options.columnHeaders) word |= kOptionColumnHeaders;
  if (q.options.noPrefix) word |= kOptionNoPrefix;
  bool parameters = false;
  // The parameters bit is set when any record or group condition takes its value from a parameter.
  for (const auto& c : q.recordConditions) parameters = parameters || c.valueKind == kParameter;
  for (const auto& c : q.groupConditions) parameters = parameters || c.valueKind == kParameter;
  if (parameters) word |= kOptionHasParameters;
  return word;
}

}  // namespace

std::string_view JoinOperatorWord(JoinOperator op) {
  switch (op) {
    case JoinOperator::Equal: return "=";
    case JoinOperator::Less: return "<";
    case JoinOperator::LessOrEqual: return "<=";
    case JoinOperator::Greater: return ">";
    case JoinOperator::GreaterOrEqual: return ">=";
    case JoinOperator::NotEqual: return "<>";
  }
  // An operator outside the enum gives an empty view, which the model uses to reject joins and
  // conditions.
  return {};
}

std::string_view ConditionOperatorWord(ConditionOperator op) {
  switch (op) {
    case ConditionOperator::Equal: return "=";
    case ConditionOperator::Greater: return ">";
    case ConditionOperator::GreaterOrEqual: return ">=";
    case ConditionOperator::Less: return "<";
    case ConditionOperator::LessOrEqual: return "<=";
    case ConditionOperator::NotEqual: return "<>";
    case ConditionOperator::Like: return "LIKE";
  }
  return {};
}

std::string_view FunctionWord(int16_t function) {
  static constexpr std::array<std::string_view, 5> kWords = {"COUNT", "AVG", "MAX", "MIN", "SUM"};
  // The function code indexes the table directly; a code outside kCount..kSum gives an empty view.
  return function >= kCount && function <= kSum ? kWords[static_cast<std::size_t>(function)]
                                                : std::string_view();
}

std::string StatementName(std::string_view name, int16_t fileIndex, std::size_t fileCount) {
  std::string plain = Upper(TrimBlanks(name));
  if (fileCount < 2) return plain;
  // For example, " qty" with fileIndex 1 in a three-file query gives "T2.QTY".
  return "T" + std::to_string(fileIndex + 1) + "." + plain;
}

// The value is trimmed, and a parameter is wrapped in brackets before quotes are doubled. A
// character-like type is then enclosed in quotes, and an empty value becomes "' '". For example,
// O'Neil on a CHAR field gives 'O''Neil', and parameter P gives '[P]'.
std::string StatementValue(std::string_view value, int16_t valueKind, const FieldType& type) {
  std::string text(TrimBlanks(value));
  if (valueKind == kParameter) text = "[" + text + "]";
  std::string doubled;
  for (char c : text) {
    doubled += c;
    if (c == '\'') doubled += '\'';
  }
  if (!IsCharacterLike(type)) return doubled;
  return doubled.empty() ? "' '" : "'" + doubled + "'";
}

// Builds a leading blank, at most width-1 characters of text, a NUL when there is room, then blank
// padding to the width. For example, with width 10 and "AB", the field is " AB", a NUL and six
// blanks. A text of width-1 characters or more fills the field with no NUL.
std::string StatementField(std::string_view text) {
  std::string field;
  field.reserve(kStatementFieldWidth);
  field += ' ';
  field.append(text.substr(0, kStatementFieldWidth - 1));
  if (field.size() < kStatementFieldWidth) field += '\0';
  field.resize(kStatementFieldWidth, ' ');
  return field;
}

ComposedStatement ComposeStatement(const QueryData& query) {
  std::string text = "SELECT";
  AppendSelectList(text, query);
  AppendFrom(text, query);
  AppendJoins(text, query);
  AppendRecordConditions(text, query);
  AppendGroupBy(text, query);
  AppendHaving(text, query);
  AppendOrderBy(text, query);

  ComposedStatement result;
  result.field = StatementField(text);
  // length is the text size plus 2, so a 100-character text records 102. composeFittingStatement
  // compares this to the field width.
  result.length = static_cast<int32_t>(text.size() + 2);
  result.optionsWord = OptionsWord(query);
  result.selectedCount = static_cast<int16_t>(query.selected.size());
  return result;
}

}  // namespace composer
