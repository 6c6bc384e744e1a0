// The field list and CSV rows of `hostemu load`: any bytes give rows or a
// LoadError, never a crash. The first line is the field list.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "admin/member_load.h"
#include "storage/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string fieldList = input.substr(0, newline);
  std::istringstream csv(newline == std::string::npos ? std::string() : input.substr(newline + 1));
  try {
    const auto fields = hostemu::admin::ParseFieldList(fieldList);
    auto db = hostemu::storage::Database::openInMemory();
    hostemu::admin::LoadCsvIntoMember(*db, {"FUZZ", "DATA", "DATA"}, fields, csv);
  } catch (const hostemu::admin::LoadError&) {
  } catch (const hostemu::storage::HostError&) {
  }
  return 0;
}
