// Any bytes as a query file: the reader must neither crash nor leave a model
// whose records name records that do not exist, and whatever it accepted
// must compose and write again.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "composer/query_file.h"
#include "composer/statement.h"

namespace {

using composer::QueryData;

bool In(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

bool Consistent(const QueryData& d) {
  for (const auto& c : d.catalog) {
    if (!In(c.fileIndex, d.files.size())) return false;
  }
  for (const auto& s : d.selected) {
    if (!In(s.fileIndex, d.files.size())) return false;
  }
  for (const auto& j : d.joins) {
    if (!In(j.leftFile, d.files.size()) || !In(j.rightFile, d.files.size())) return false;
  }
  for (const auto& r : d.recordConditions) {
    if (!In(r.fileIndex, d.files.size()) || !In(r.catalogIndex, d.catalog.size())) return false;
  }
  for (const auto& g : d.groupConditions) {
    if (!In(g.fileIndex, d.files.size()) || !In(g.fieldNumber - 1, d.selected.size())) return false;
  }
  for (const auto& k : d.sortKeys) {
    if (k.key > 0 ? !In(k.key - 1, d.selected.size()) : !In(-k.key, d.catalog.size())) return false;
  }
  return true;
}

// A valid file with every section filled, so that inputs that patch it reach
// the later sections quickly.
const std::string& ValidFile() {
  static const std::string file = [] {
    composer::QueryModel m;
    m.takeOverFiles({{"QGPL/CUSTOMER", "Customers"}, {"QGPL/ORDERS", "Orders"}});
    m.appendCatalogField({0, "CUSNUM", -1, "ZONE", ""});
    m.appendCatalogField({0, "NAME", -1, "CHAR", ""});
    m.appendCatalogField({1, "CUSNUM", -1, "ZONE", ""});
    m.appendCatalogField({1, "AMOUNT", -1, "PACK", ""});
    for (std::size_t c : {0, 1, 3}) m.addSelectedField(c);
    m.addCountColumn();
    m.setFunction({3}, composer::kSum);
    m.addJoin({"CUSNUM", 0, "CUSNUM", 1, composer::JoinOperator::Equal});
    m.addRecordCondition(1, {composer::ConditionOperator::Like, true, composer::kConstant, false, "A%"});
    m.addRecordCondition(3, {composer::ConditionOperator::Greater, false, composer::kParameter, true, "Low"});
    m.addGroupCondition(4, {composer::ConditionOperator::Greater, false, composer::kConstant, false, "5"});
    m.addSortKey(3);
    m.replaceableData().sortKeys.push_back({-1, 2, 0});
    m.composeStatement();
    return composer::FormatQueryFile(m.data());
  }();
  return file;
}

// Odd first byte: the rest overwrites the valid file at an offset taken
// from the next two bytes. Even first byte: the rest is the file.
std::string FileFromInput(const uint8_t* data, std::size_t size) {
  if (size < 3 || (data[0] & 1) == 0) {
    return std::string(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  }
  std::string file = ValidFile();
  const std::size_t offset = (static_cast<std::size_t>(data[1]) << 8 | data[2]) % file.size();
  const std::size_t patch = std::min(size - 3, file.size() - offset);
  file.replace(offset, patch, reinterpret_cast<const char*>(data) + 3, patch);
  if (data[0] & 2) file.resize(offset + patch);  // and cut it there
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::istringstream in(FileFromInput(data, size));
  composer::QueryModel model;
  const composer::ReadOutcome outcome = composer::ReadQueryContent(in, model);
  if (!Consistent(model.data())) std::abort();
  if (outcome == composer::ReadOutcome::Ok) {
    // Editing what was read must keep working too.
    // The last file and the first: either end renumbers different records.
    if (!model.data().files.empty()) model.removeFile(model.data().files.size() - 1);
    model.removeFile(0);
    model.removeSelectedField(1);
    model.moveSelectedField(1, composer::QueryModel::Move::Down);
    if (!Consistent(model.data())) std::abort();
    model.composeStatement();
    composer::FormatQueryFile(model.data());
  }
  return 0;
}
