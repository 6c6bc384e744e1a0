// The module "NVDXL32.dll": its sixteen exports, its load and unload work
// and its string resources.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "catalog.h"
#include "library.h"
#include "param_prompt.h"
#include "platform/resource.h"
#include "statement_reader.h"
#include "select_api.h"
#include "nvdxl32.h"
#include "platform/module.h"
#include "platform/version_info.h"

NV_FILE_VERSION_INFO("Norvane", "1.0.0.0");

namespace {

// A string resource entry: the id that NvLoadString searches for, and the text without its NUL.
struct NumberedString {
  uint32_t id;
  std::string_view text;
};

// Searched front to back, so for a repeated id the first entry wins; an id not listed loads as an
// empty string.
constexpr NumberedString kStrings[] = {
    {nvdxl32::kEngineNotLoadedString, "EHNTFW.DLL not loaded !"},
    {nvdxl32::kAppcNotFoundString, "APPC router interface not found !"},
};

// The library's dialog: the parameter prompt.
const platform::DialogTemplate kDialogs[] = {nvdxl32::kParamTwoDialog};

}  // namespace

NV_DIALOG_TEMPLATES(kDialogs)

// The library's string table, exported as every module of the system
// exports its strings.
NV_EXPORT int NvLoadString(uint32_t id, char* buffer, int size) {
  // A null buffer or a size below 1 writes nothing and returns 0; without this check, size - 1
  // below would go negative.
  if (!buffer || size <= 0) return 0;
  auto found = std::find_if(std::begin(kStrings), std::end(kStrings),
                            [id](const NumberedString& entry) { return entry.id == id; });
  std::string_view text = found == std::end(kStrings) ? std::string_view() : found->text;
  // Leaves room for the terminator. For example, size 10 with "APPC router interface not found !"
  // copies 9 characters and returns 9.
  size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

// Attach starts the library with its module handle and detach shuts it down; other reasons are
// ignored. It returns 1 every time, so loading never fails here.
NV_EXPORT int DllMain(void* module, uint32_t reason, void* /*reserved*/) {
  if (reason == platform::DLL_PROCESS_ATTACH) nvdxl32::ProcessAttach(static_cast<platform::ModuleHandle>(module));
  if (reason == platform::DLL_PROCESS_DETACH) nvdxl32::ProcessDetach();
  return 1;
}

// Each export below passes its arguments unchanged to the nvdxl32 function of the same role and
// returns that function's result as it is.
NV_EXPORT int32_t NvdSysList(void* window, uint32_t* count, char* names) {
  return nvdxl32::SysList(window, count, names);
}
NV_EXPORT int32_t NvdQryTables(void* window, const char* system, const char* text) {
  return nvdxl32::QueryTables(window, system, text);
}
NV_EXPORT int32_t NvdQryColumns(void* window, const char* system, const char* text) {
  return nvdxl32::QueryColumns(window, system, text);
}
NV_EXPORT int32_t NvdFetchTables(void* window, int32_t longEntry, char* out) {
  return nvdxl32::FetchTables(window, longEntry, out);
}
NV_EXPORT int32_t NvdFetchColumns(void* window, char* out) { return nvdxl32::FetchColumns(window, out); }
NV_EXPORT void NvdResetApi(void) { nvdxl32::ResetApi(); }

NV_EXPORT int32_t NvdSelectApi(NvdSelectHandle* handle, const char* system, const char* statement) {
  return nvdxl32::SelectApi(handle, system, statement);
}
NV_EXPORT int32_t NvdFetchApi(NvdSelectHandle* handle) { return nvdxl32::FetchApi(handle); }
NV_EXPORT int32_t NvdFieldApi(NvdSelectHandle* handle, char* out) { return nvdxl32::FieldApi(handle, out); }
NV_EXPORT int32_t NvdGetColumn(NvdSelectHandle* handle, int16_t number, void* out) {
  return nvdxl32::GetColumn(handle, number, out);
}
NV_EXPORT int32_t NvdExtractFieldInfo(NvdSelectHandle* handle, void* out, int32_t number) {
  return nvdxl32::ExtractFieldInfo(handle, out, number);
}
NV_EXPORT int32_t NvdCloseApi(NvdSelectHandle* handle) { return nvdxl32::CloseApi(handle); }

NV_EXPORT int32_t NvdEnterParam(char* text) { return nvdxl32::EnterParam(text); }
NV_EXPORT int32_t NvdEnterParamEx(char* text, const char* title, const char* delimiters) {
  return nvdxl32::EnterParamEx(text, title, delimiters);
}
// The header keeps the window as void* for C callers; here it is cast to the platform handle type
// the procedure takes.
NV_EXPORT intptr_t ParamTwoMsgProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return nvdxl32::ParamTwoMsgProc(static_cast<platform::HWND>(window), message, wParam, lParam);
}
NV_EXPORT int32_t NvdGetQryStmt(const char* name, char* statement, char* system, int32_t* count) {
  return nvdxl32::GetQueryStatement(name, statement, system, count);
}
