/*
 * Holds one query's data and edits it so that every cross-reference stays consistent. The data
 * covers files, catalog fields, selected fields, joins, record and group conditions, and sort
 * keys. Selected fields and list entries are addressed by 1-based positions, while files and
 * catalog fields use 0-based indexes. A sort key above zero is a selected-field number; a key of
 * zero or below is a negated catalog index. Removing a file, or removing or moving a selected
 * field, renumbers every list that points at it. Each successful edit marks the model changed, and
 * composeStatement turns the current data into statement text.
 */
#include "composer/query_model.h"

#include <algorithm>
#include <array>

#include "composer/statement.h"

namespace composer {

// Strips spaces only; tabs and other blanks stay. Empty or all-space input gives an empty view.
// For example, "  ab " has its first non-blank at 2 and its last at 3, so substr(2, 2) gives "ab".
std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// This is the field an empty statement produces: a leading blank, a NUL, then blank padding up to
// the full width.
std::string ComposedStatement::DefaultStatementField() { return StatementField(""); }

// Reverses StatementField by skipping its leading blank and stopping at the first NUL. A text that
// filled the whole width has no NUL, so find returns npos and the rest of the field is returned.
std::string ComposedStatement::text() const {
  std::string_view body = std::string_view(field).substr(field.empty() ? 0 : 1);
  return std::string(body.substr(0, body.find('\0')));
}

// Removes spaces anywhere in the type code, then compares it exactly and case-sensitively with the
// four codes. The result decides whether StatementValue puts quotes around a value.
bool IsCharacterLike(const FieldType& type) {
  std::string compact;
  for (char c : type.str()) {
    if (c != ' ') compact += c;
  }
  static constexpr std::array<std::string_view, 4> kCharacterTypes = {"CHAR", "DATE", "TIME", "TSTM"};
  return std::find(kCharacterTypes.begin(), kCharacterTypes.end(), compact) != kCharacterTypes.end();
}

// Builds a list entry as the trimmed text, a tab, then the description; FileEntryFromListEntry
// splits such an entry back apart.
std::string SelectedFilesEntry(const FileEntry& file) {
  return std::string(file.text.trimmed()) + "\t" + file.description.str();
}

// An entry without a tab becomes the trimmed text with a default description. Otherwise the text
// before the tab is trimmed, cut to the FileEntry text width and trimmed again, so blanks exposed
// by the cut are dropped. The description is everything after the tab, untrimmed.
FileEntry FileEntryFromListEntry(std::string_view entry) {
  const auto tab = entry.find('\t');
  if (tab == std::string_view::npos) return {TrimBlanks(entry), Description()};
  const std::string_view text = TrimBlanks(entry.substr(0, tab));
  return {TrimBlanks(text.substr(0, FixedText<44>::kWidth)), entry.substr(tab + 1)};
}

namespace {

// Positions are 1-based, so 0 is rejected and size() is the last valid position; an empty list has
// none.
template <typename T>
bool ValidPosition(const std::vector<T>& list, std::size_t position) {
  return position >= 1 && position <= list.size();
}

// Every list is capped at kMaxEntries entries; a list already holding that many refuses new ones.
template <typename T>
bool HasRoom(const std::vector<T>& list) {
  return list.size() < kMaxEntries;
}

// The first condition of a list links to nothing.
template <typename Condition>
void ResetFirstConnector(std::vector<Condition>& conditions) {
  if (!conditions.empty()) conditions.front().connector = kNoConnector;
}

// The first condition of a list never gets a connector. Any later one gets kOr when orConnector is
// set and kAnd otherwise.
template <typename Condition>
void ApplyInput(Condition& c, const ConditionInput& input, bool first) {
  c.op = input.op;
  c.negated = input.negate;
  c.valueKind = input.valueKind;
  c.value = input.value;
  c.connector = first ? kNoConnector : (input.orConnector ? kOr : kAnd);
}

// Converts the 1-based position to an index; an invalid position leaves the list untouched and
// returns false.
template <typename T>
bool EraseAt(std::vector<T>& list, std::size_t position) {
  if (!ValidPosition(list, position)) return false;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(position - 1));
  return true;
}

template <typename Condition>
bool RemoveCondition(std::vector<Condition>& conditions, std::size_t position) {
  // Removing the first condition promotes the second, whose old connector is then cleared.
  if (!EraseAt(conditions, position)) return false;
  ResetFirstConnector(conditions);
  return true;
}

// ConditionOperatorWord returns an empty view for an operator outside the enum, which is how a bad
// operator is rejected here.
bool ValidInput(const ConditionInput& input) {
  return !ConditionOperatorWord(input.op).empty() && (input.valueKind == kConstant || input.valueKind == kParameter);
}

// A new condition names its field by name, file index and type.
template <typename Condition, typename Field>
bool AppendCondition(std::vector<Condition>& conditions, Condition c, const Field& field,
                     const ConditionInput& input) {
  // Both checks run before c is filled. A condition appended to an empty list becomes first and so
  // gets no connector.
  if (!ValidInput(input) || !HasRoom(conditions)) return false;
  c.name = field.name;
  c.fileIndex = field.fileIndex;
  c.type = field.type;
  ApplyInput(c, input, conditions.empty());
  conditions.push_back(c);
  return true;
}

// Only the input-driven members change; the condition keeps its field name, file index and type.
// Position 1 stays without a connector.
template <typename Condition>
bool UpdateCondition(std::vector<Condition>& conditions, std::size_t position, const ConditionInput& input) {
  if (!ValidPosition(conditions, position) || !ValidInput(input)) return false;
  ApplyInput(conditions[position - 1], input, position == 1);
  return true;
}

// Closes the gap left by a removed entry: values above it drop by one and the rest stay. For
// example, with above = 2, index 3 becomes 2, while 1 and negative values are unchanged. The
// caller must already have dropped values equal to above.
void Lower(int16_t& index, std::size_t above) {
  if (index > static_cast<int16_t>(above)) --index;
}

}  // namespace

void QueryModel::setDescription(std::string_view text) {
  // The description is cut to kDescriptionWidth but not trimmed, unlike the system name below,
  // which is cut and then trimmed.
  data_.description = std::string(text.substr(0, kDescriptionWidth));
  changed_ = true;
}

void QueryModel::setSystemName(std::string_view name) {
  data_.systemName = std::string(TrimBlanks(name.substr(0, kSystemNameWidth)));
  changed_ = true;
}

void QueryModel::setOptions(const QueryOptions& options) {
  data_.options = options;
  changed_ = true;
}

// Files beyond kMaxEntries are dropped. No catalog, selected, join or condition index is adjusted
// here.
void QueryModel::takeOverFiles(std::vector<FileEntry> files) {
  if (files.size() > kMaxEntries) files.resize(kMaxEntries);
  data_.files = std::move(files);
  changed_ = true;
}

// f is a 0-based file index. The steps run in a fixed order: the catalog is rebuilt first so the
// map is ready, and indexes are lowered only after the entries that equal the file have been
// removed.
bool QueryModel::removeFile(std::size_t f) {
  if (f >= data_.files.size()) return false;
  const auto file = static_cast<int16_t>(f);
  data_.files.erase(data_.files.begin() + static_cast<std::ptrdiff_t>(f));

  // Catalog: note which positions go, so that the indexes that point into
  // the catalog (record conditions, catalog sort keys) keep naming the same
  // fields.
  std::vector<int16_t> newCatalogIndex(data_.catalog.size(), -1);
  std::vector<CatalogField> catalog;
  // newCatalogIndex maps each old catalog position to its new one, or -1 if it went. For example,
  // fileIndexes [0,1,1,2] with file 1 removed give the map [0,-1,-1,1] and the new fileIndexes
  // [0,1].
  for (std::size_t i = 0; i < data_.catalog.size(); ++i) {
    CatalogField field = data_.catalog[i];
    if (field.fileIndex == file) continue;
    Lower(field.fileIndex, f);
    newCatalogIndex[i] = static_cast<int16_t>(catalog.size());
    catalog.push_back(field);
  }
  data_.catalog = std::move(catalog);

  // Walks backwards so that removing a field does not shift positions still to be visited.
  // removeSelectedField also drops and renumbers the sort keys and group conditions on that
  // number.
  for (std::size_t n = data_.selected.size(); n >= 1; --n) {
    if (data_.selected[n - 1].fileIndex == file) removeSelectedField(n);
  }
  for (SelectedField& s : data_.selected) Lower(s.fileIndex, f);

  // A join touching the removed file cannot survive; the remaining joins have their file indexes
  // lowered.
  std::erase_if(data_.joins, [&](const Join& j) { return j.leftFile == file || j.rightFile == file; });
  for (Join& j : data_.joins) {
    Lower(j.leftFile, f);
    Lower(j.rightFile, f);
  }

  std::erase_if(data_.recordConditions, [&](const RecordCondition& c) {
    // catalogIndex indexes the map built from the old catalog, so it must have been valid before
    // the removal. A condition goes when it names the file or when its catalog field went.
    return c.fileIndex == file || newCatalogIndex[static_cast<std::size_t>(c.catalogIndex)] < 0;
  });
  for (RecordCondition& c : data_.recordConditions) {
    Lower(c.fileIndex, f);
    c.catalogIndex = newCatalogIndex[static_cast<std::size_t>(c.catalogIndex)];
  }
  ResetFirstConnector(data_.recordConditions);

  // Group conditions of the removed file went with their selected fields;
  // the others follow their fields' new file index so that the HAVING
  // clause keeps naming the right correlation. One that still names the
  // removed file (a query file may pair it with a field of another file)
  // goes too, or it would name a file that no longer exists.
  std::erase_if(data_.groupConditions, [&](const GroupCondition& c) { return c.fileIndex == file; });
  for (GroupCondition& c : data_.groupConditions) Lower(c.fileIndex, f);
  ResetFirstConnector(data_.groupConditions);

  // Catalog sort keys (read from files, never made here) follow the catalog.
  std::erase_if(data_.sortKeys, [&](const SortKey& k) {
    // Catalog keys are those with key <= 0, and -key is their old catalog index. One whose field
    // went is dropped.
    return k.key <= 0 && newCatalogIndex[static_cast<std::size_t>(-k.key)] < 0;
  });
  for (SortKey& k : data_.sortKeys) {
    // Remaps the catalog key through the map and negates it again. For example, key -3 with map[3]
    // = 1 becomes -1, and key 0 stays 0 while catalog field 0 survives.
    if (k.key <= 0) k.key = static_cast<int16_t>(-newCatalogIndex[static_cast<std::size_t>(-k.key)]);
  }
  changed_ = true;
  return true;
}

// fileIndex is 0-based; a negative stored index casts to a huge size_t and never matches.
bool QueryModel::hasCatalogFieldsOf(std::size_t fileIndex) const {
  return std::any_of(data_.catalog.begin(), data_.catalog.end(),
                     [&](const CatalogField& c) { return static_cast<std::size_t>(c.fileIndex) == fileIndex; });
}

// The field must name an existing file, and its function is always reset to none, whatever the
// caller passed.
bool QueryModel::appendCatalogField(const CatalogField& field) {
  if (!HasRoom(data_.catalog) || field.fileIndex < 0 ||
      static_cast<std::size_t>(field.fileIndex) >= data_.files.size()) {
    return false;
  }
  data_.catalog.push_back(field);
  data_.catalog.back().function = kNoFunction;
  changed_ = true;
  return true;
}

// catalogIndex is 0-based. The new field copies name, file, type and description from the catalog
// with no function, and its number becomes the new list size.
bool QueryModel::addSelectedField(std::size_t catalogIndex) {
  if (catalogIndex >= data_.catalog.size() || !HasRoom(data_.selected)) return false;
  const CatalogField& c = data_.catalog[catalogIndex];
  data_.selected.push_back({c.name, c.fileIndex, kNoFunction, c.type, c.description});
  changed_ = true;
  return true;
}

// number is the 1-based number of a selected field already erased. Keys on it go and keys above it
// drop by one. Catalog keys (<= 0) never exceed number, so they stay.
void QueryModel::removeSortKeysOn(std::size_t number) {
  const auto n = static_cast<int16_t>(number);
  std::erase_if(data_.sortKeys, [&](const SortKey& k) { return k.key == n; });
  for (SortKey& k : data_.sortKeys) Lower(k.key, number);
}

// Works like removeSortKeysOn for group conditions, then clears the connector of whichever
// condition is now first.
void QueryModel::dropGroupConditionsOn(std::size_t number) {
  const auto n = static_cast<int16_t>(number);
  std::erase_if(data_.groupConditions, [&](const GroupCondition& c) { return c.fieldNumber == n; });
  for (GroupCondition& c : data_.groupConditions) Lower(c.fieldNumber, number);
  ResetFirstConnector(data_.groupConditions);
}

bool QueryModel::removeSelectedField(std::size_t number) {
  // The field is erased before the cleanup, matching the precondition of the two helpers; an
  // invalid number changes nothing.
  if (!EraseAt(data_.selected, number)) return false;
  removeSortKeysOn(number);
  dropGroupConditionsOn(number);
  changed_ = true;
  return true;
}

// Swaps a field with its neighbour and swaps every reference to the two numbers. For example,
// moving 3 Up gives other = 2: sort keys and group conditions on 3 now read 2, and those on 2 now
// read 3. Catalog sort keys are left alone.
bool QueryModel::moveSelectedField(std::size_t number, Move direction) {
  if (!ValidPosition(data_.selected, number)) return false;
  if (direction == Move::Up && number == 1) return false;
  if (direction == Move::Down && number == data_.selected.size()) return false;
  const std::size_t other = direction == Move::Up ? number - 1 : number + 1;
  std::swap(data_.selected[number - 1], data_.selected[other - 1]);

  const auto n = static_cast<int16_t>(number);
  const auto m = static_cast<int16_t>(other);
  auto swapNumber = [&](int16_t& value) {
    if (value == n) {
      value = m;
    } else if (value == m) {
      value = n;
    }
  };
  for (SortKey& k : data_.sortKeys) {
    if (k.key > 0) swapNumber(k.key);
  }
  for (GroupCondition& c : data_.groupConditions) swapNumber(c.fieldNumber);
  changed_ = true;
  return true;
}

std::size_t QueryModel::setFunction(const std::vector<std::size_t>& highlighted, int16_t function) {
  // Only kAvg through kSum can be set. The count column is skipped, as are invalid numbers. The
  // return value counts the fields actually set, while the model is marked changed even when none
  // were.
  if (function < kAvg || function > kSum) return 0;
  std::size_t touched = 0;
  for (std::size_t number : highlighted) {
    if (!ValidPosition(data_.selected, number) || data_.selected[number - 1].function == kCount) continue;
    data_.selected[number - 1].function = function;
    ++touched;
  }
  changed_ = true;
  return touched;
}

std::size_t QueryModel::clearFunction(const std::vector<std::size_t>& highlighted) {
  std::size_t touched = 0;
  for (std::size_t number : highlighted) {
    // Like setFunction, this leaves the count column alone, so the count column can only go by
    // removing it.
    if (!ValidPosition(data_.selected, number) || data_.selected[number - 1].function == kCount) continue;
    data_.selected[number - 1].function = kNoFunction;
    ++touched;
  }
  changed_ = true;
  return touched;
}

bool QueryModel::hasCountColumn() const {
  return std::any_of(data_.selected.begin(), data_.selected.end(),
                     [](const SelectedField& s) { return s.function == kCount; });
}

bool QueryModel::addCountColumn() {
  // The count column carries file index 0, so it needs a first file.
  if (hasCountColumn() || data_.files.empty() || !HasRoom(data_.selected)) return false;
  data_.selected.push_back({kCountColumnName, 0, kCount, FieldType(), Description()});
  changed_ = true;
  return true;
}

// Both files must exist and differ, and the operator must have a word. A join between the same two
// named fields already present in either orientation is refused, whatever the operator. For
// example, if T1.A = T2.B exists, then T2.B < T1.A is rejected.
bool QueryModel::addJoin(const Join& join) {
  const auto fileCount = static_cast<int16_t>(data_.files.size());
  const bool valid = join.leftFile >= 0 && join.leftFile < fileCount && join.rightFile >= 0 &&
                     join.rightFile < fileCount && join.leftFile != join.rightFile &&
                     !JoinOperatorWord(join.op).empty();
  if (!valid || !HasRoom(data_.joins)) return false;
  const bool equalExists = std::any_of(data_.joins.begin(), data_.joins.end(), [&](const Join& j) {
    const bool same = j.leftFile == join.leftFile && j.leftName == join.leftName &&
                      j.rightFile == join.rightFile && j.rightName == join.rightName;
    const bool swapped = j.leftFile == join.rightFile && j.leftName == join.rightName &&
                         j.rightFile == join.leftFile && j.rightName == join.leftName;
    return same || swapped;
  });
  if (equalExists) return false;
  data_.joins.push_back(join);
  changed_ = true;
  return true;
}

bool QueryModel::removeJoin(std::size_t position) {
  return edited(EraseAt(data_.joins, position));
}

// catalogIndex is 0-based; the condition takes its name, file index and type from that catalog
// field.
bool QueryModel::addRecordCondition(std::size_t catalogIndex, const ConditionInput& input) {
  if (catalogIndex >= data_.catalog.size()) return false;
  RecordCondition c;
  c.catalogIndex = static_cast<int16_t>(catalogIndex);
  return edited(AppendCondition(data_.recordConditions, c, data_.catalog[catalogIndex], input));
}

// fieldNumber is the 1-based number of a selected field that must be aggregate. Its function is
// copied into the condition when the condition is added.
bool QueryModel::addGroupCondition(std::size_t fieldNumber, const ConditionInput& input) {
  if (!ValidPosition(data_.selected, fieldNumber)) return false;
  const SelectedField& field = data_.selected[fieldNumber - 1];
  if (!field.isAggregate()) return false;
  GroupCondition c;
  c.function = field.function;
  c.fieldNumber = static_cast<int16_t>(fieldNumber);
  return edited(AppendCondition(data_.groupConditions, c, field, input));
}

// position is 1-based within the record condition list, as it is for the other update and remove
// calls below.
bool QueryModel::updateRecordCondition(std::size_t position, const ConditionInput& input) {
  return edited(UpdateCondition(data_.recordConditions, position, input));
}

bool QueryModel::updateGroupCondition(std::size_t position, const ConditionInput& input) {
  return edited(UpdateCondition(data_.groupConditions, position, input));
}

bool QueryModel::removeRecordCondition(std::size_t position) {
  return edited(RemoveCondition(data_.recordConditions, position));
}

bool QueryModel::removeGroupCondition(std::size_t position) {
  return edited(RemoveCondition(data_.groupConditions, position));
}

// Each selected field can be a sort key once. A new key starts ascending and records the field's
// file index.
bool QueryModel::addSortKey(std::size_t fieldNumber) {
  if (!ValidPosition(data_.selected, fieldNumber) || !HasRoom(data_.sortKeys)) return false;
  const auto key = static_cast<int16_t>(fieldNumber);
  const bool exists = std::any_of(data_.sortKeys.begin(), data_.sortKeys.end(),
                                  [&](const SortKey& k) { return k.key == key; });
  if (exists) return false;
  data_.sortKeys.push_back({key, kAscending, data_.selected[fieldNumber - 1].fileIndex});
  changed_ = true;
  return true;
}

bool QueryModel::toggleSortDirection(std::size_t position) {
  if (!ValidPosition(data_.sortKeys, position)) return false;
  int16_t& direction = data_.sortKeys[position - 1].direction;
  // Any direction other than kAscending becomes kAscending.
  direction = direction == kAscending ? kDescending : kAscending;
  changed_ = true;
  return true;
}

bool QueryModel::removeSortKey(std::size_t position) {
  return edited(EraseAt(data_.sortKeys, position));
}

// The result is stored in the data and returned by reference, so it reflects the data as of this
// call only.
const ComposedStatement& QueryModel::composeStatement() {
  data_.statement = ComposeStatement(data_);
  return data_.statement;
}

}  // namespace composer
