// Query files for the tests, written by the composer core as the composer
// writes them: one host file, the chosen fields, options and conditions.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "composer/query_file.h"
#include "composer/query_model.h"

namespace addintest {

struct QueryField {
  std::string name;
  std::string type;  // "CHAR", "ZONE", "PACK", "BIN ", "DATE", "TIME", "TSTM"
};

struct QuerySpec {
  std::string description = "Test query";
  std::string system;
  std::string file;  // LIB/FILE
  std::vector<QueryField> fields;
  composer::QueryOptions options;
  // Record conditions on catalog fields: (catalog index, input).
  std::vector<std::pair<std::size_t, composer::ConditionInput>> conditions;
};

inline composer::QueryModel BuildQuery(const QuerySpec& spec) {
  composer::QueryModel model;
  model.setDescription(spec.description);
  model.setSystemName(spec.system);
  model.setOptions(spec.options);
  composer::FileEntry file;
  file.text = spec.file;
  file.description = "Test file";
  model.takeOverFiles({file});
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    composer::CatalogField field;
    field.fileIndex = 0;
    field.name = spec.fields[i].name;
    field.type = spec.fields[i].type;
    field.description = spec.fields[i].name + " field";
    model.appendCatalogField(field);
    model.addSelectedField(i);
  }
  for (const auto& [catalogIndex, input] : spec.conditions) model.addRecordCondition(catalogIndex, input);
  model.composeStatement();
  return model;
}

// Lines 1 to 4 of a query file for a statement the composer would not
// write itself (the add-in reads no further).
inline std::filesystem::path WriteStatement(const std::filesystem::path& path, const std::string& description,
                                            int options, int columns, const std::string& system,
                                            const std::string& statement) {
  std::string field = " " + statement + std::string(1, '\0');
  field.resize(std::max<std::size_t>(field.size(), 4096), ' ');
  std::ofstream(path, std::ios::binary) << "\"" << description << "\"\r\n"
                                        << options << "," << statement.size() + 2 << "," << columns << ",120\r\n\""
                                        << system << "\"\r\n\"" << field << "\"\r\n0\r\n";
  return path;
}

inline std::filesystem::path WriteQuery(const std::filesystem::path& path, const QuerySpec& spec) {
  const std::string bytes = composer::FormatQueryFile(BuildQuery(spec).data());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace addintest
