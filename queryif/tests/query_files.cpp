/*
 * Builds, through the composer's own model, the query file for ID and NAME of TESTLIB/CUST with a
 * NAME parameter condition and a sort, and writes such bytes to disk, so that reader tests see
 * exactly what the composer writes.
 */
#include "query_files.h"

#include <fstream>

#include "composer/query_file.h"
#include "composer/query_model.h"

namespace queryif_test {

std::string CustomerByNameFile(const std::string& system) {
  composer::QueryModel m;
  m.setDescription("Customer by name");
  m.setSystemName(system);
  m.setOptions({.columnHeaders = true});
  m.takeOverFiles({{"TESTLIB/CUST", "Customers"}});
  composer::CatalogField id;
  id.fileIndex = 0;
  id.name = "ID";
  id.type = "ZONE";
  id.description = "Field ID";
  composer::CatalogField name = id;
  name.name = "NAME";
  name.type = "CHAR";
  name.description = "Field NAME";
  m.appendCatalogField(id);
  m.appendCatalogField(name);
  m.addSelectedField(0);
  m.addSelectedField(1);
  // Field 1 (NAME) must equal a prompted parameter named "Customer name"; composeStatement must
  // run after all fields, conditions and sort keys are added, or the file carries a stale
  // statement.
  m.addRecordCondition(1, {composer::ConditionOperator::Equal, false, composer::kParameter, false, "Customer name"});
  m.addSortKey(1);
  m.composeStatement();
  return composer::FormatQueryFile(m.data());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // Creates missing parent folders first, so tests can write into a fresh query tree; the file is
  // binary so CR LF line ends stay as given.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace queryif_test
