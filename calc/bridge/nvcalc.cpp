// libnvcalc.so: the add-in's core behind a C face for the Calc extension
// (see nvcalc.h). Texts cross as UTF-8 and are the system's ANSI texts
// inside, as everywhere in the core.
#include "nvcalc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/conv_options.h"
#include "core/export_data.h"
#include "core/host_transfer.h"
#include "core/parameters.h"
#include "core/query_run.h"
#include "core/resources.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "settings/settings.h"

#define NVCALC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kNothingToShow = -1;
constexpr std::size_t kDescriptionLimit = 200;

// Message boxes of the core, shown by the program that called us.
class CallerUi : public platform::UiProvider {
 public:
  NvCalcMessageProc proc = nullptr;

  int messageBox(platform::HWND owner, std::string_view text, std::string_view caption, uint32_t style) override {
    if (proc == nullptr) return console_.messageBox(owner, text, caption, style);
    return proc(platform::AnsiToUtf8(text).c_str(), platform::AnsiToUtf8(caption).c_str(), style);
  }
  void beep(uint32_t) override {}
  bool help(std::string_view, std::string_view, uint32_t) override { return false; }

 private:
  platform::ConsoleUiProvider console_;
};

CallerUi& Ui() {
  static CallerUi ui;  // lives for the process, like the provider slot
  return ui;
}

int32_t CopyOut(const std::string& utf8, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  const std::size_t n = std::min(utf8.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, utf8.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

std::string Ansi(const char* utf8) { return utf8 ? platform::Utf8ToAnsi(utf8) : std::string(); }

bool ReadQuery(const char* path, addin::QueryHeader& header, addin::QueryFileRead* read = nullptr) {
  if (path == nullptr) return false;
  const addin::QueryFileRead result = addin::ReadQueryFile(std::filesystem::path(path), header);
  if (read) *read = result;
  return result == addin::QueryFileRead::Ok;
}

// The statement with the values in place of its parameters (when the query
// says it has some), or nothing when it would grow beyond its limit.
std::optional<std::string> Substituted(const addin::QueryHeader& header, const char* const* values, int32_t count) {
  if (!(header.optionBits & addin::kOptionHasParameters)) return header.statement;
  std::vector<addin::ParameterSlot> slots = addin::FindParameters(header.statement);
  for (std::size_t i = 0; i < slots.size() && static_cast<int32_t>(i) < count && values; ++i) {
    slots[i].value = Ansi(values[i]).substr(0, addin::kParameterValueLimit);
  }
  return addin::SubstituteParameters(header.statement, slots);
}

void JsonText(std::string& out, const std::string& ansi) {
  out += '"';
  for (const unsigned char c : platform::AnsiToUtf8(ansi)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string JsonValue(const addin::CellValue& value) {
  char number[40];
  if (const auto* i = std::get_if<int32_t>(&value)) {
    std::snprintf(number, sizeof number, "%d", *i);
    return number;
  }
  if (const auto* d = std::get_if<double>(&value)) {
    if (!std::isfinite(*d)) return "\"\"";
    std::snprintf(number, sizeof number, "%.17g", *d);
    return number;
  }
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "1" : "0";
  std::string out;
  JsonText(out, std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string());
  return out;
}

}  // namespace

struct NvCalcRun {
  addin::QueryHeader header;
  std::unique_ptr<addin::TransferContext> context;
  std::vector<std::string> headers;  // ANSI
  std::string rows;                  // the last block, JSON
  long textsCut = 0;
  uint32_t failure = 0;  // a fetch that failed, reported at the next call
  bool done = false;
};

struct NvCalcSend {
  std::unique_ptr<addin::TransferContext> context;
};

NVCALC_EXPORT void NvCalcSetMessageProc(NvCalcMessageProc proc) {
  Ui().proc = proc;
  platform::SetUiProvider(proc ? &Ui() : nullptr);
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
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) return CopyOut("", buffer, size), -1;
  std::string line;
  std::getline(in, line);
  std::string description;
  for (const char c : line) {
    if (description.size() == kDescriptionLimit || c == '\r') break;
    if (c != '"') description += c;
  }
  if (description.find_first_not_of(' ') == std::string::npos) description.clear();
  return CopyOut(platform::AnsiToUtf8(description), buffer, size);
}

NVCALC_EXPORT int32_t NvCalcQueryParameters(const char* path, char* buffer, int32_t size) {
  addin::QueryHeader header;
  if (!ReadQuery(path, header)) return CopyOut("", buffer, size), -1;
  std::string names;
  if (header.optionBits & addin::kOptionHasParameters) {
    for (const addin::ParameterSlot& slot : addin::FindParameters(header.statement)) {
      if (!names.empty()) names += '\n';
      names += slot.name.substr(0, addin::kParameterNameShown);
    }
  }
  return CopyOut(platform::AnsiToUtf8(names), buffer, size);
}

NVCALC_EXPORT int32_t NvCalcParametersFit(const char* path, const char* const* values, int32_t count) {
  addin::QueryHeader header;
  return ReadQuery(path, header) && Substituted(header, values, count) ? 1 : 0;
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

// --- a query run -------------------------------------------------------------

NVCALC_EXPORT NvCalcRun* NvCalcRunStart(const char* path, const char* const* values, int32_t count,
                                        int32_t* outcome) {
  int32_t ignored = 0;
  int32_t& result = outcome ? *outcome : ignored;
  result = kNothingToShow;
  auto run = std::make_unique<NvCalcRun>();
  addin::QueryFileRead read{};
  if (!ReadQuery(path, run->header, &read)) {
    if (read == addin::QueryFileRead::StatementTooLong) result = addin::strings::kStatementTooLong;
    return nullptr;
  }
  const std::optional<std::string> statement = Substituted(run->header, values, count);
  if (!statement) {
    result = addin::strings::kParameterTooLong;
    return nullptr;
  }
  const addin::ConvOptions options = addin::LoadConvOptions();
  addin::TransferEngine& engine = addin::TheTransferEngine();
  if (!engine.load()) {
    result = addin::strings::kEngineNotLoadable;
    return nullptr;
  }
  run->context = std::make_unique<addin::TransferContext>(engine, addin::TransferMode::Query);
  const bool noPrefix = run->header.optionBits & addin::kOptionNoPrefix;
  const int32_t started = run->context->start(
      run->header.columnCount, run->header.systemName, *statement, options.clause,
      [&](std::size_t, const addin::ColumnEntry& entry) { run->headers.push_back(addin::HeaderText(entry.name, noPrefix)); });
  if (started != 0) {
    run->context.reset();
    engine.unload(true);
    return nullptr;
  }
  result = 0;
  return run.release();
}

NVCALC_EXPORT int32_t NvCalcRunOptionBits(const NvCalcRun* run) { return run ? run->header.optionBits : 0; }

NVCALC_EXPORT int32_t NvCalcRunColumnCount(const NvCalcRun* run) {
  return run ? static_cast<int32_t>(run->headers.size()) : 0;
}

NVCALC_EXPORT int32_t NvCalcRunHeader(const NvCalcRun* run, int32_t column, char* buffer, int32_t size) {
  if (!run || column < 0 || column >= static_cast<int32_t>(run->headers.size())) return CopyOut("", buffer, size), -1;
  return CopyOut(platform::AnsiToUtf8(run->headers[column]), buffer, size);
}

NVCALC_EXPORT int32_t NvCalcRunFetch(NvCalcRun* run, int32_t maxRows, int32_t maxColumns, const char** rows) {
  if (rows) *rows = "[]";
  if (!run || !run->context) return 0;
  if (run->failure != 0) return -static_cast<int32_t>(run->failure & 0x7FFFFFFF);
  run->rows = "[";
  int32_t fetched = 0;
  std::vector<std::string> cells;
  while (!run->done && fetched < maxRows) {
    const uint32_t rc = run->context->getRecord();
    if (rc == TF_RC_NO_MORE_DATA) {
      run->done = true;
      break;
    }
    if (rc != TF_RC_OK) {
      run->failure = rc;
      run->done = true;
      break;
    }
    cells.assign(static_cast<std::size_t>(std::max(maxColumns, 0)), "\"\"");
    addin::PlaceRecord(
        run->context->columns(), {run->context->request(), static_cast<std::size_t>(addin::kRequestBufferSize)}, 0,
        [&](int column, const addin::CellValue& value) {
          if (column >= 0 && column < maxColumns) cells[static_cast<std::size_t>(column)] = JsonValue(value);
        },
        run->textsCut);
    run->rows += fetched++ ? ",[" : "[";
    for (std::size_t c = 0; c < cells.size(); ++c) run->rows += (c ? "," : "") + cells[c];
    run->rows += ']';
  }
  run->rows += ']';
  if (rows) *rows = run->rows.c_str();
  if (fetched == 0 && run->failure != 0) return -static_cast<int32_t>(run->failure & 0x7FFFFFFF);
  return fetched;
}

NVCALC_EXPORT int32_t NvCalcRunTextsCut(const NvCalcRun* run) { return run ? static_cast<int32_t>(run->textsCut) : 0; }

NVCALC_EXPORT void NvCalcRunEnd(NvCalcRun* run) {
  if (!run) return;
  if (run->context) {
    run->context->end();
    run->context.reset();
    addin::TheTransferEngine().unload(true);
  }
  delete run;
}

// --- a range sent ------------------------------------------------------------

namespace {

// What the send loop gets for a record the add-in refused to build.
constexpr uint32_t kRecordNotBuilt = TF_RC_DECIMAL_DATA_ERROR;

uint32_t TargetProblem(const addin::ExportTarget& t, const std::string& statement) {
  if (t.system.empty() || t.library.empty() || t.file.empty()) return addin::strings::kTargetMissing;
  if (t.createMember && t.member.empty()) return addin::strings::kMemberMissing;
  const bool namesValid = addin::IsHostName(t.system, 8) && addin::IsLibraryName(t.library) &&
                          addin::IsHostName(t.file, addin::kObjectNameLimit) &&
                          (t.member.empty() || addin::IsHostName(t.member, addin::kObjectNameLimit));
  if (!namesValid) return addin::strings::kBadHostName;
  if (statement.size() > static_cast<std::size_t>(addin::kRequestBufferSize - 2)) return addin::strings::kParameterTooLong;
  return 0;
}

void ShowRecordRefusal(int32_t sheetRow, const std::string& field, uint32_t reason) {
  addin::Resources& strings = addin::TheResources();
  if (!strings.loaded()) strings.load();
  std::string text = strings.text(addin::strings::kRecordRefused);
  if (const std::size_t row = text.find("%d"); row != std::string::npos) text.replace(row, 2, std::to_string(sheetRow));
  if (const std::size_t name = text.find("%s"); name != std::string::npos) text.replace(name, 2, field);
  platform::MessageBox(nullptr, text + strings.text(reason), "Norvane", platform::MB_OK);
}

void ShowSendRefusal(uint32_t rc, const addin::CallReturn& back) {
  if (back.length != 0) {
    const std::size_t shown = std::min<std::size_t>(std::max(back.length, 0), addin::kRequestBufferSize);
    platform::MessageBox(nullptr, back.address ? std::string(reinterpret_cast<const char*>(back.address), shown) : "",
                         "Norvane", platform::MB_OK);
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "SENDRECORDS retCode %04x, sec(%d)", rc, back.length);
    platform::MessageBox(nullptr, text, "Erreur send", platform::MB_OK);
  }
}

}  // namespace

NVCALC_EXPORT NvCalcSend* NvCalcSendStart(const char* const target[5], int32_t createMember, const char* const* names,
                                          int32_t count, int32_t* outcome) {
  int32_t ignored = 0;
  int32_t& result = outcome ? *outcome : ignored;
  result = addin::strings::kBadHeaderCell;
  std::vector<std::string> fields;
  for (int32_t i = 0; i < count && names; ++i) {
    fields.push_back(Ansi(names[i]));
    if (!addin::IsHostName(fields.back(), addin::kFieldNameLimit)) return nullptr;
  }
  if (fields.empty() || target == nullptr) return nullptr;
  addin::ExportTarget t{Ansi(target[0]).substr(0, 8), Ansi(target[1]).substr(0, 10), Ansi(target[2]).substr(0, 10),
                        Ansi(target[3]).substr(0, 10), Ansi(target[4]).substr(0, 50), createMember != 0};
  const std::string statement = addin::ComposeReplaceStatement(fields, t);
  if (const uint32_t problem = TargetProblem(t, statement)) {
    result = static_cast<int32_t>(problem);
    return nullptr;
  }
  const addin::ConvOptions options = addin::LoadConvOptions();
  addin::TransferEngine& engine = addin::TheTransferEngine();
  if (!engine.load()) {
    result = addin::strings::kEngineNotLoadable;
    return nullptr;
  }
  auto send = std::make_unique<NvCalcSend>();
  send->context = std::make_unique<addin::TransferContext>(engine, addin::TransferMode::Export);
  std::string system = t.system;
  system.resize(8, ' ');
  if (send->context->start(count, system, statement, options.clause, {}) != 0) {
    send->context.reset();
    engine.unload(false);
    result = addin::strings::kExportNotStarted;
    return nullptr;
  }
  result = 0;
  return send.release();
}

NVCALC_EXPORT int32_t NvCalcSendRow(NvCalcSend* send, int32_t sheetRow, int32_t count, const int32_t* kinds,
                                    const double* numbers, const char* const* texts) {
  if (!send || !send->context) return static_cast<int32_t>(kRecordNotBuilt);
  addin::TransferContext& context = *send->context;
  const auto cellAt = [&](std::size_t i) -> addin::CellValue {
    if (static_cast<int32_t>(i) >= count || !kinds) return addin::EmptyCell{};
    if (kinds[i] == 1 && numbers) return numbers[i];
    if (kinds[i] == 2 && texts && texts[i]) return Ansi(texts[i]);
    return addin::EmptyCell{};
  };
  const auto fault = addin::BuildRecord(context.columns(), cellAt,
                                        {context.request(), static_cast<std::size_t>(addin::kRequestBufferSize)});
  if (fault) {
    const uint32_t reason = fault->kind == addin::RecordFault::ErrorValue ? addin::strings::kErrorValueInCell
                                                                          : addin::strings::kValueDoesNotFit;
    ShowRecordRefusal(sheetRow + 1, context.columns()[fault->field].name, reason);
    return static_cast<int32_t>(kRecordNotBuilt);
  }
  const uint32_t rc = context.sendRecord(context.recordLength());
  if (rc != TF_RC_OK) ShowSendRefusal(rc, context.lastReturn());
  return static_cast<int32_t>(rc);
}

NVCALC_EXPORT int32_t NvCalcSendEnd(NvCalcSend* send, int32_t allSent) {
  if (!send) return 1;
  int32_t result = allSent ? 0 : 1;
  if (send->context) {
    // Ending the request is when some hosts decide on the records sent.
    const uint32_t verdict = send->context->end();
    if (allSent && verdict != TF_RC_OK) {
      const std::string& message = send->context->endMessage();
      addin::ReportTransferError(verdict, reinterpret_cast<const uint8_t*>(message.data()),
                                 static_cast<int32_t>(message.size()));
      result = 1;
    }
    send->context.reset();
    addin::TheTransferEngine().unload(false);
  }
  delete send;
  return result;
}
