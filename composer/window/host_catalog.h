// The host catalog calls of the query interface library, as the composer
// makes them. The window talks to this interface; the program passes the
// library it is linked against (LinkedCatalog), tests may wrap it.
#pragma once

#include <cstdint>
#include <string>

namespace nvquery {

inline constexpr int kSystemListSize = 320;  // 32 names of 10 characters
inline constexpr int kTableEntrySize = 100;
inline constexpr int kColumnRecordSize = 272;
inline constexpr int32_t kNotAvailable = 76;  // router interface or engine missing

class HostCatalog {
 public:
  virtual ~HostCatalog() = default;
  virtual int32_t systemList(void* window, uint32_t& count, char* names) = 0;
  virtual int32_t queryTables(void* window, const char* systemClause, const char* objectText) = 0;
  virtual int32_t fetchTable(void* window, char* entry) = 0;  // long entries
  virtual int32_t queryColumns(void* window, const char* systemClause, const char* fileText) = 0;
  virtual int32_t fetchColumn(void* window, char* record) = 0;
  virtual void reset() = 0;
  // The router's default system, to preselect on page 1; empty when the
  // router cannot say.
  virtual std::string defaultSystem() { return {}; }
};

// NvdSysList, NvdQryTables, NvdFetchTables, NvdQryColumns, NvdFetchColumns
// and NvdResetApi of libnvdxl32.so.
HostCatalog& LinkedCatalog();

}  // namespace nvquery
