// The texts of the composer's list entries, built from the query model:
// field names as the lists show them (T1.Cusnum, SUM(T2.Amount), Count(*)),
// the field catalog's headers, condition, join and sort key entries. Their
// columns are separated by TABs and lined up by the lists' tab stops.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "composer/query_model.h"

namespace nvquery {

// Texts the entries take from the localisation library.
struct ListLabels {
  std::string character;  // type label of character-like fields
  std::string numeric;
  std::string notWord;
  std::string andWord;
  std::string orWord;
  const std::string& typeLabel(const composer::FieldType& type) const;
};

// The name with its first letter kept and the rest in lower case.
std::string CaseName(std::string_view name);

// Page 3's available list: the header of a file, and a catalog field.
std::string FileHeaderEntry(const composer::FileEntry& file, std::size_t fileIndex);
std::string CatalogFieldEntry(const composer::CatalogField& field, const ListLabels& labels);
// Page 3's selected list: always with the T prefix, then a TAB and the label.
std::string SelectedFieldEntry(const composer::SelectedField& field, const ListLabels& labels);

// Pages 5 to 7: the prefix only when the query has two or more files.
std::string DisplayName(const composer::Name& name, int16_t fileIndex, std::size_t fileCount);
std::string AggregateName(int16_t function, const composer::Name& name, int16_t fileIndex, std::size_t fileCount);
std::string SelectedDisplayName(const composer::SelectedField& field, std::size_t fileCount);
std::string AvailableFieldEntry(std::string_view displayName, const composer::FieldType& type,
                                const composer::Description& description, const ListLabels& labels);
std::string RecordConditionEntry(const composer::RecordCondition& condition, std::size_t fileCount,
                                 const ListLabels& labels);
std::string GroupConditionEntry(const composer::GroupCondition& condition, std::size_t fileCount,
                                const ListLabels& labels);
std::string SortKeyEntry(const composer::QueryData& query, const composer::SortKey& key);

// Page 4: a file box entry (the file text after its first "/") and a join.
std::string FileBoxText(const composer::FileEntry& file);
std::string JoinEntry(const composer::QueryData& query, const composer::Join& join);

}  // namespace nvquery
