// The query the composer keeps in memory while the user edits it: the
// records a query file holds, the page 1 options, the composed statement and
// the changed flag. Records name each other by position (file index,
// catalog index, selected-field number); every editing operation keeps
// those references valid, so that a record always names an existing one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "composer/fixed_text.h"

namespace composer {

// Function codes of selected fields.
inline constexpr int16_t kNoFunction = -1;
inline constexpr int16_t kCount = 0;
inline constexpr int16_t kAvg = 1;
inline constexpr int16_t kMax = 2;
inline constexpr int16_t kMin = 3;
inline constexpr int16_t kSum = 4;

// Condition connectors and value kinds.
inline constexpr int16_t kNoConnector = 0;
inline constexpr int16_t kAnd = 1;
inline constexpr int16_t kOr = 2;
inline constexpr int16_t kConstant = 1;
inline constexpr int16_t kParameter = 2;

// Join operators, numbered as a query file writes them.
enum class JoinOperator : int16_t { Equal = 1, Less, LessOrEqual, Greater, GreaterOrEqual, NotEqual };

// Condition operators, numbered as a query file writes them. Not the join
// numbering: 2 is ">" here and "<" in a join, 4 the other way round. A file
// writes a condition's operator negated when NOT applies.
enum class ConditionOperator : int16_t { Equal = 1, Greater, GreaterOrEqual, Less, LessOrEqual, NotEqual, Like };

// Sort directions.
inline constexpr int16_t kAscending = 1;
inline constexpr int16_t kDescending = 2;

// Every list, count and index of a query file is a signed 16-bit number.
inline constexpr std::size_t kMaxEntries = 32767;

// Widths of the texts of a query file.
inline constexpr std::size_t kDescriptionWidth = 55;
inline constexpr std::size_t kSystemNameWidth = 10;
inline constexpr std::size_t kStatementFieldWidth = 4096;
inline constexpr std::size_t kParameterNameWidth = 18;

inline constexpr const char* kCountColumnName = "COUNT(*)";

using Name = FixedText<10>;
using FieldType = FixedText<4>;
using Description = FixedText<50>;
using ConditionText = FixedText<200>;

struct FileEntry {
  FixedText<44> text;  // LIBRARY/FILE or LIBRARY/FILE(MEMBER), upper case
  Description description;
  bool operator==(const FileEntry&) const = default;
};

struct CatalogField {
  int16_t fileIndex = 0;
  Name name;
  int16_t function = kNoFunction;  // always -1 in the catalog
  FieldType type;
  Description description;
  bool operator==(const CatalogField&) const = default;
};

struct SelectedField {
  Name name;
  int16_t fileIndex = 0;
  int16_t function = kNoFunction;
  FieldType type;
  Description description;
  bool isAggregate() const { return function >= kCount && function <= kSum; }
  bool operator==(const SelectedField&) const = default;
};

struct Join {
  Name leftName;
  int16_t leftFile = 0;
  Name rightName;
  int16_t rightFile = 0;
  JoinOperator op = JoinOperator::Equal;
  bool operator==(const Join&) const = default;
};

struct RecordCondition {
  Name name;
  int16_t fileIndex = 0;
  ConditionOperator op = ConditionOperator::Equal;
  bool negated = false;  // NOT
  int16_t connector = kNoConnector;
  int16_t valueKind = kConstant;
  int16_t function = kNoFunction;
  ConditionText value;
  ConditionText spare;  // kept as read, never interpreted
  int16_t catalogIndex = 0;
  FieldType type;
  bool operator==(const RecordCondition&) const = default;
};

struct GroupCondition {
  Name name;
  int16_t fileIndex = 0;
  int16_t fieldNumber = 1;  // selected-field number, 1-based
  ConditionOperator op = ConditionOperator::Equal;
  bool negated = false;  // NOT
  int16_t connector = kNoConnector;
  int16_t valueKind = kConstant;
  int16_t function = kCount;  // the function the condition was made with
  ConditionText value;
  ConditionText spare;
  FieldType type;
  bool operator==(const GroupCondition&) const = default;
};

// A positive key is a selected-field number; 0 or below is a catalog index
// negated. The file index is recorded for the file format only.
struct SortKey {
  int16_t key = 1;
  int16_t direction = kAscending;
  int16_t fileIndex = 0;
  bool operator==(const SortKey&) const = default;
};

struct QueryOptions {
  bool columnHeaders = false;
  bool noPrefix = false;
  bool autoCellWidth = false;
  bool noStrictJoin = false;
  bool operator==(const QueryOptions&) const = default;
};

// What the user chose for a new or changed condition.
struct ConditionInput {
  ConditionOperator op = ConditionOperator::Equal;
  bool negate = false;
  int16_t valueKind = kConstant;
  bool orConnector = false;  // And unless Or is chosen
  std::string value;
};

// The statement and the three numbers composed with it.
struct ComposedStatement {
  std::string field = DefaultStatementField();  // always 4096 characters
  int32_t length = 2;                             // text length + 2; may exceed 4096
  int16_t optionsWord = 0;
  int16_t selectedCount = 0;

  static std::string DefaultStatementField();
  // The statement text as a reader of the field sees it: after the leading
  // blank, up to the NUL (or the end of the field when it was cut).
  std::string text() const;
  bool operator==(const ComposedStatement&) const = default;
};

struct QueryData {
  std::string description;  // at most 55 characters
  std::string systemName;   // at most 10 characters, trimmed
  QueryOptions options;
  ComposedStatement statement;
  std::vector<FileEntry> files;
  std::vector<CatalogField> catalog;
  std::vector<SelectedField> selected;
  std::vector<Join> joins;
  std::vector<RecordCondition> recordConditions;
  std::vector<GroupCondition> groupConditions;
  std::vector<SortKey> sortKeys;
  bool operator==(const QueryData&) const = default;
};

bool IsCharacterLike(const FieldType& type);

// Page 2's selected-files list holds one entry per file: the trimmed file
// text, a TAB and the 50-character description. The file list is taken
// over from those entries (text before the first TAB, trimmed; the rest).
std::string SelectedFilesEntry(const FileEntry& file);
FileEntry FileEntryFromListEntry(std::string_view entry);

class QueryModel {
 public:
  const QueryData& data() const { return data_; }
  bool changed() const { return changed_; }
  void markUnchanged() { changed_ = false; }
  void markChanged() { changed_ = true; }

  // Page 1 fields; each marks the query changed.
  void setDescription(std::string_view text);
  void setSystemName(std::string_view name);
  void setOptions(const QueryOptions& options);

  // Files and the field catalog (filled from the host by page 3).
  // removeFile takes the entry out of the file list itself, so page 2's
  // Remove calls it before takeOverFiles: the other order would find the
  // list already shortened and remove the file after the chosen one.
  void takeOverFiles(std::vector<FileEntry> files);
  bool removeFile(std::size_t fileIndex);
  bool hasCatalogFieldsOf(std::size_t fileIndex) const;
  bool appendCatalogField(const CatalogField& field);

  // Selected fields; numbers are 1-based.
  bool addSelectedField(std::size_t catalogIndex);
  bool removeSelectedField(std::size_t number);
  enum class Move { Up, Down };
  bool moveSelectedField(std::size_t number, Move direction);
  // Both return how many of the highlighted fields they touched: every one
  // but the count column, whose code never changes.
  std::size_t setFunction(const std::vector<std::size_t>& highlighted, int16_t function);
  std::size_t clearFunction(const std::vector<std::size_t>& highlighted);
  bool hasCountColumn() const;
  bool addCountColumn();

  // Joins; an equal join (same files and fields, either direction) is refused.
  bool addJoin(const Join& join);
  bool removeJoin(std::size_t position);

  // Conditions; positions are 1-based.
  bool addRecordCondition(std::size_t catalogIndex, const ConditionInput& input);
  bool addGroupCondition(std::size_t fieldNumber, const ConditionInput& input);
  bool updateRecordCondition(std::size_t position, const ConditionInput& input);
  bool updateGroupCondition(std::size_t position, const ConditionInput& input);
  bool removeRecordCondition(std::size_t position);
  bool removeGroupCondition(std::size_t position);

  // Sort keys for selected fields; positions are 1-based.
  bool addSortKey(std::size_t fieldNumber);
  bool toggleSortDirection(std::size_t position);
  bool removeSortKey(std::size_t position);

  // Builds the statement field, its length, the options word and the
  // selected-field count from the model. Deriving the statement is not an
  // edit: it leaves the changed flag as it is.
  const ComposedStatement& composeStatement();

  // The query file reader replaces the model's parts as it reads them.
  QueryData& replaceableData() { return data_; }

 private:
  // Marks the query changed when an operation did change it.
  bool edited(bool done) {
    if (done) changed_ = true;
    return done;
  }
  void removeSortKeysOn(std::size_t number);
  void dropGroupConditionsOn(std::size_t number);

  QueryData data_;
  bool changed_ = false;
};

}  // namespace composer
