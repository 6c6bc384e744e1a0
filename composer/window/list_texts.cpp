/*
 * Turns query model records into the TAB-separated texts the composer's lists show. Small helpers
 * set the case of names and add the T prefix; DisplayName, AggregateName and SelectedDisplayName
 * build field names, and the entry builders join those with type labels, descriptions, operators,
 * values and directions. Both kinds of condition share one five-column layout, and sort keys and
 * joins look their fields and files up in the query by index.
 */
#include "list_texts.h"

#include <cctype>

#include "composer/statement.h"

namespace nvquery {

namespace {

// File index 0 gives "T1.", index 1 gives "T2.".
std::string Prefix(int16_t fileIndex) { return "T" + std::to_string(fileIndex + 1) + "."; }

// First letter upper case and the rest lower: "AMOUNT" gives "Amount". CaseName, unlike this,
// keeps the first letter as it is.
std::string Capitalised(std::string_view word) {
  std::string text(word);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    text[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return text;
}

// Five columns: the AND or OR label (empty for any other connector), the NOT label or empty, the
// field, the operator and the trimmed value, which is bracketed when it is a parameter, so a
// parameter CUST shows as [CUST].
std::string ConditionColumns(int16_t connector, bool negated, const std::string& field, std::string_view operatorWord,
                             const composer::ConditionText& value, int16_t valueKind, const ListLabels& labels) {
  const std::string connectorWord =
      connector == composer::kAnd ? labels.andWord : connector == composer::kOr ? labels.orWord : std::string();
  std::string shownValue(value.trimmed());
  if (valueKind == composer::kParameter) shownValue = "[" + shownValue + "]";
  return connectorWord + '\t' + (negated ? labels.notWord : std::string()) + '\t' + field + '\t' +
         std::string(operatorWord) + '\t' + shownValue;
}

}  // namespace

// Character-like types take the character label, all others the numeric one.
const std::string& ListLabels::typeLabel(const composer::FieldType& type) const {
  return composer::IsCharacterLike(type) ? character : numeric;
}

// Index 0 is skipped, so "CUSNUM" gives "Cusnum" but "cUSNUM" gives "cusnum".
std::string CaseName(std::string_view name) {
  std::string text(name);
  for (std::size_t i = 1; i < text.size(); ++i) {
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return text;
}

// The file at index 1 shows its trimmed text, then "(T2)" and a run of 114 dashes.
std::string FileHeaderEntry(const composer::FileEntry& file, std::size_t fileIndex) {
  return std::string(file.text.trimmed()) + "      (T" + std::to_string(fileIndex + 1) + ")  " +
         std::string(114, '-');
}

std::string CatalogFieldEntry(const composer::CatalogField& field, const ListLabels& labels) {
  return CaseName(field.name.trimmed()) + '\t' + labels.typeLabel(field.type) + '\t' + field.description.str();
}

// The count column takes its fixed name; every other field gets the prefix, wrapped in the
// function word when aggregate.
std::string SelectedFieldEntry(const composer::SelectedField& field, const ListLabels& labels) {
  std::string name;
  if (field.function == composer::kCount) {
    name = composer::kCountColumnName;
  } else {
    name = Prefix(field.fileIndex) + CaseName(field.name.trimmed());
    if (field.isAggregate()) name = std::string(composer::FunctionWord(field.function)) + "(" + name + ")";
  }
  return name + '\t' + labels.typeLabel(field.type);
}

std::string DisplayName(const composer::Name& name, int16_t fileIndex, std::size_t fileCount) {
  const std::string cased = CaseName(name.trimmed());
  // With one file the prefix is left off: "Amount" rather than "T1.Amount".
  return fileCount >= 2 ? Prefix(fileIndex) + cased : cased;
}

std::string AggregateName(int16_t function, const composer::Name& name, int16_t fileIndex, std::size_t fileCount) {
  // A count is always Count(*), whatever name it carries.
  if (function == composer::kCount) return "Count(*)";
  return std::string(composer::FunctionWord(function)) + "(" + DisplayName(name, fileIndex, fileCount) + ")";
}

std::string SelectedDisplayName(const composer::SelectedField& field, std::size_t fileCount) {
  return field.isAggregate() ? AggregateName(field.function, field.name, field.fileIndex, fileCount)
                             : DisplayName(field.name, field.fileIndex, fileCount);
}

std::string AvailableFieldEntry(std::string_view displayName, const composer::FieldType& type,
                                const composer::Description& description, const ListLabels& labels) {
  return std::string(displayName) + '\t' + labels.typeLabel(type) + '\t' + description.str();
}

std::string RecordConditionEntry(const composer::RecordCondition& condition, std::size_t fileCount,
                                 const ListLabels& labels) {
  return ConditionColumns(condition.connector, condition.negated,
                          DisplayName(condition.name, condition.fileIndex, fileCount),
                          Capitalised(composer::ConditionOperatorWord(condition.op)), condition.value,
                          condition.valueKind, labels);
}

std::string GroupConditionEntry(const composer::GroupCondition& condition, std::size_t fileCount,
                                const ListLabels& labels) {
  return ConditionColumns(condition.connector, condition.negated,
                          AggregateName(condition.function, condition.name, condition.fileIndex, fileCount),
                          composer::ConditionOperatorWord(condition.op), condition.value, condition.valueKind, labels);
}

std::string SortKeyEntry(const composer::QueryData& query, const composer::SortKey& key) {
  const std::size_t files = query.files.size();
  std::string name;
  // Positive keys are 1-based selected fields, zero and negative keys negated catalog indexes; a
  // key matching neither leaves the name column empty.
  if (key.key > 0 && static_cast<std::size_t>(key.key) <= query.selected.size()) {
    name = SelectedDisplayName(query.selected[static_cast<std::size_t>(key.key) - 1], files);
  } else if (key.key <= 0 && static_cast<std::size_t>(-key.key) < query.catalog.size()) {
    const composer::CatalogField& field = query.catalog[static_cast<std::size_t>(-key.key)];
    name = DisplayName(field.name, field.fileIndex, files);
  }
  return name + '\t' + (key.direction == composer::kAscending ? "ASC" : "DESC");
}

// Only the part after the first slash, blanks trimmed: "LIB/CUSTOMER" gives "CUSTOMER"; with no
// slash, the whole trimmed text.
std::string FileBoxText(const composer::FileEntry& file) {
  const std::string_view text = file.text.trimmed();
  const auto slash = text.find('/');
  return std::string(composer::TrimBlanks(slash == std::string_view::npos ? text : text.substr(slash + 1)));
}

std::string JoinEntry(const composer::QueryData& query, const composer::Join& join) {
  // A file index outside the query's files, negative ones included after the cast, gives an empty
  // box, so that side is only a dot before the name.
  const auto side = [&query](int16_t file, const composer::Name& name) {
    const std::string box = static_cast<std::size_t>(file) < query.files.size()
                                ? FileBoxText(query.files[static_cast<std::size_t>(file)])
                                : std::string();
    return Capitalised(box) + "." + Capitalised(name.trimmed());
  };
  return side(join.leftFile, join.leftName) + '\t' + std::string(composer::JoinOperatorWord(join.op)) + '\t' +
         side(join.rightFile, join.rightName);
}

}  // namespace nvquery
