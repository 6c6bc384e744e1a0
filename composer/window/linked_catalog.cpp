/*
 * Adapts the HostCatalog interface to the NvdXl32 library's functions, each override passing its
 * arguments on and returning the library's result unchanged, and LinkedCatalog hands out one
 * shared instance.
 */
#include <cstring>

#include "host_catalog.h"
#include "nvdxl32.h"
#include "platform/module.h"

namespace nvquery {

namespace {

class NvdXl32Catalog final : public HostCatalog {
 public:
  int32_t systemList(void* window, uint32_t& count, char* names) override {
    return NvdSysList(window, &count, names);
  }
  int32_t queryTables(void* window, const char* systemClause, const char* objectText) override {
    return NvdQryTables(window, systemClause, objectText);
  }
  // Passes 1 as the fixed second argument of NvdFetchTables; the caller supplies only the entry
  // buffer.
  int32_t fetchTable(void* window, char* entry) override { return NvdFetchTables(window, 1, entry); }
  int32_t queryColumns(void* window, const char* systemClause, const char* fileText) override {
    return NvdQryColumns(window, systemClause, fileText);
  }
  int32_t fetchColumn(void* window, char* record) override { return NvdFetchColumns(window, record); }
  void reset() override { NvdResetApi(); }
  // The query interface library does not tell which system is the default;
  // the router's APPC library, which it loads itself, does.
  std::string defaultSystem() override {
    const platform::ModuleHandle router = platform::LoadLibrary("Q32APPC.DLL");
    if (router == nullptr) return {};
    using Proc = uint32_t (*)(void*, char*);
    char name[16] = {};
    std::string system;
    // The name is copied only when the entry point exists and returns 0; strnlen stops at 16
    // bytes, so an unterminated name is cut there, and any failure returns an empty string.
    if (const auto entry = platform::GetProc<Proc>(router, "EHNAPPC_GetDefaultSystem"); entry && entry(nullptr, name) == 0) {
      system.assign(name, strnlen(name, sizeof name));
    }
    platform::FreeLibrary(router);
    return system;
  }
};

}  // namespace

HostCatalog& LinkedCatalog() {
  // A function-local static, built on the first call and returned by every later one.
  static NvdXl32Catalog catalog;
  return catalog;
}

}  // namespace nvquery
