// libnvcalc.so (see nvcalc.h): settings, query descriptions and conversion
// options for the Calc extension. Texts cross as UTF-8 and are the system's
// ANSI texts inside, as everywhere in the core.
#include "nvcalc.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/json_text.h"
#include "core/conv_options.h"
#include "core/query_run.h"
#include "platform/codepage.h"
#include "settings/settings.h"

#define NVCALC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int32_t CopyOut(const std::string& utf8, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  const std::size_t n = std::min(utf8.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, utf8.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

void AppendJsonValue(std::string& out, const nv_value& value) {
  if (value.kind == NV_VALUE_NUMBER && std::isfinite(value.number)) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", value.number);
    out += number;
  } else if (value.kind == NV_VALUE_TEXT && value.text) {
    calc::AppendJsonText(out, std::string_view(value.text, value.length));
  } else {
    out += "\"\"";
  }
}

// The rows of a run gathered into blocks for the caller.
struct Blocks {
  nv_callbacks caller;
  int (*block)(void*, const char*, size_t);
  size_t blockRows;
  size_t maxColumns;
  std::string rows = "[";
  size_t count = 0;

  int flush() {
    if (count == 0) return 0;
    rows += ']';
    const int stop = block(caller.context, rows.c_str(), count);
    rows = "[";
    count = 0;
    return stop;
  }

  // The caller's own callbacks get the caller's context back.
  static int Columns(void* context, const nv_column* columns, size_t n, int options) {
    const auto& b = *static_cast<Blocks*>(context);
    return b.caller.columns(b.caller.context, columns, n, options);
  }
  static void Message(void* context, int kind, const char* text) {
    const auto& b = *static_cast<Blocks*>(context);
    b.caller.message(b.caller.context, kind, text);
  }

  static int Row(void* context, const nv_value* values, size_t n) {
    auto& b = *static_cast<Blocks*>(context);
    b.rows += b.count++ ? ",[" : "[";
    for (size_t i = 0; i < std::min(n, b.maxColumns); ++i) {
      if (i) b.rows += ',';
      AppendJsonValue(b.rows, values[i]);
    }
    b.rows += ']';
    return b.count < b.blockRows ? 0 : b.flush();
  }
};

}  // namespace

NVCALC_EXPORT int NvCalcRunQuery(const nv_run_request* request, const nv_callbacks* callbacks,
                                 int (*block)(void* context, const char* rows, size_t count), size_t blockRows,
                                 size_t maxColumns, nv_run_report* report) {
  if (!block || blockRows == 0) return NV_ROWS_BAD_REQUEST;
  Blocks blocks{callbacks ? *callbacks : nv_callbacks{}, block, blockRows, maxColumns};
  nv_callbacks ours = blocks.caller;
  ours.context = &blocks;
  ours.row = &Blocks::Row;
  ours.columns = blocks.caller.columns ? &Blocks::Columns : nullptr;
  ours.message = blocks.caller.message ? &Blocks::Message : nullptr;
  ours.progress = nullptr;
  int result = nv_run_query(request, &ours, report);
  if (blocks.flush() != 0 && result == NV_ROWS_OK) result = NV_ROWS_STOPPED;
  return result;
}

NVCALC_EXPORT int32_t NvCalcSetting(const char* key, char* buffer, int32_t size) {
  for (const settings::Key k : {settings::Key::QdxPath, settings::Key::AppPath, settings::Key::HelpPath}) {
    if (key && strcasecmp(key, settings::KeyName(k)) == 0) {
      return CopyOut(platform::AnsiToUtf8(settings::Read(k)), buffer, size);
    }
  }
  return CopyOut("", buffer, size);
}

NVCALC_EXPORT int32_t NvCalcQueryDescription(const char* path, char* buffer, int32_t size) {
  return CopyOut(platform::AnsiToUtf8(addin::QueryDescription(path ? path : "")), buffer, size);
}

NVCALC_EXPORT void NvCalcLoadOptions(int32_t values[5]) {
  const addin::ConvOptions options = addin::LoadConvOptions();
  for (int i = 0; i < 5; ++i) values[i] = options.values[i];
}

NVCALC_EXPORT int32_t NvCalcSaveOptions(const int32_t values[5]) {
  addin::ConvOptions options = addin::LoadConvOptions();
  settings::ConvOptionIndexes chosen{};
  for (int i = 0; i < 5; ++i) chosen[i] = values[i];
  return addin::SaveConvOptions(options, chosen) ? 1 : 0;
}
