/*
 * Serves the automation calls that keep per-engine trace logs: Invoke routes each dispatch id to
 * Open, Write or Close. Open creates or appends to a file named from the trace name inside
 * folder_, writes a header, and hands back an integer cookie. Write and Close use that cookie to
 * find the Trace entry in traces_. Each entry owns its FILE* until Close or destruction, and its
 * calls counter numbers the records described. Arguments arrive reversed, so index 0 holds the
 * last argument in source order.
 */
#include "trace_server.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine_registry.h"
#include "record_log.h"

namespace vldiag {

namespace {

using platform::Variant;

bool Is(const Variant& argument, uint16_t type) { return argument.vt == type; }

// The last component of a name as the engine's side wrote it (either
// separator), reduced to characters that are safe in a file name.
std::string SafeBaseName(const std::string& name) {
  // Either separator counts, so for example "C:\\logs/eng.log" reduces to "eng.log".
  const std::size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  for (char& c : base) {
    if (!IsSafeFileNameCharacter(c)) c = '_';
  }
  if (base.size() > 64) base.resize(64);
  // A name ending in a separator, such as "logs/", leaves an empty base; that, "." and ".." would
  // name the folder itself or its parent.
  if (base.empty() || base == "." || base == "..") base = "trace.log";
  return base;
}

}  // namespace

TraceServer::TraceServer(std::filesystem::path logFolder) : folder_(std::move(logFolder)) {
  std::error_code ignored;
  // Failure is ignored here; an unusable folder surfaces as E_FAIL from Open.
  std::filesystem::create_directories(folder_, ignored);
}

TraceServer::~TraceServer() {
  // Only entries still open remain here, because Close erases its entry after closing the file.
  for (auto& [cookie, trace] : traces_) std::fclose(trace.file);
}

std::filesystem::path TraceServer::LogPath(const std::string& traceName) const {
  return folder_ / SafeBaseName(traceName);
}

platform::HRESULT TraceServer::Invoke(int32_t dispId, std::vector<Variant>& arguments) {
  switch (dispId) {
    case kDispOpenTrace:
      return Open(arguments);
    case kDispWriteRecord:
      return Write(arguments);
    case kDispCloseTrace:
      return Close(arguments);
    default:
      return platform::DISP_E_MEMBERNOTFOUND;
  }
}

// Source order: 2, trace name, true, event name, &cookie.
platform::HRESULT TraceServer::Open(std::vector<Variant>& arguments) {
  if (arguments.size() != 5) return platform::DISP_E_BADPARAMCOUNT;
  // Index 4 is the first source argument and index 0 the by-reference cookie slot.
  if (!Is(arguments[4], platform::VT_I4) || !Is(arguments[3], platform::VT_BSTR) ||
      !Is(arguments[2], platform::VT_BOOL) || !Is(arguments[1], platform::VT_BSTR) ||
      !Is(arguments[0], platform::VT_BYREF | platform::VT_I4)) {
    return platform::DISP_E_TYPEMISMATCH;
  }
  const std::filesystem::path path = LogPath(platform::WideToUtf8(arguments[3].bstrVal));
  // Owner-only: the log holds request texts and host data.
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "a") : nullptr;
  if (file == nullptr) {
    // When fdopen fails the descriptor is still ours, so it is closed here.
    if (descriptor >= 0) close(descriptor);
    return platform::E_FAIL;
  }
  // Cookies start at 1 and only increase, so a closed cookie is not handed out again by this
  // server.
  const int32_t cookie = nextCookie_++;
  Trace& trace = traces_[cookie];
  trace.file = file;
  trace.eventName = platform::WideToUtf8(arguments[1].bstrVal);
  std::fprintf(file, "### trace opened for %s\n\n", trace.eventName.c_str());
  std::fflush(file);
  arguments[0].lVal = cookie;
  return platform::S_OK;
}

// Source order: cookie, 0, record bytes, record length.
platform::HRESULT TraceServer::Write(const std::vector<Variant>& arguments) {
  if (arguments.size() != 4) return platform::DISP_E_BADPARAMCOUNT;
  if (!Is(arguments[3], platform::VT_I4) || !Is(arguments[2], platform::VT_I4) ||
      !Is(arguments[1], platform::VT_ARRAY | platform::VT_UI1) || !Is(arguments[0], platform::VT_I4)) {
    return platform::DISP_E_TYPEMISMATCH;
  }
  const auto found = traces_.find(arguments[3].lVal);
  if (found == traces_.end()) return platform::E_INVALIDARG;
  const std::vector<uint8_t>& record = arguments[1].bytes;
  // The declared length must equal the byte count; a negative value is rejected before the cast
  // could turn it into a huge size.
  if (arguments[0].lVal < 0 || static_cast<std::size_t>(arguments[0].lVal) != record.size()) {
    return platform::E_INVALIDARG;
  }
  Trace& trace = found->second;
  // The next call number is only proposed here: calls advances only after the record decodes, so a
  // rejected record leaves no gap in the numbering.
  const auto text = DescribeRecord(record.data(), record.size(), trace.calls + 1);
  if (!text) return platform::E_INVALIDARG;
  ++trace.calls;
  std::fputs(text->c_str(), trace.file);
  std::fflush(trace.file);
  return platform::S_OK;
}

// Source order: cookie.
platform::HRESULT TraceServer::Close(const std::vector<Variant>& arguments) {
  if (arguments.size() != 1) return platform::DISP_E_BADPARAMCOUNT;
  if (!Is(arguments[0], platform::VT_I4)) return platform::DISP_E_TYPEMISMATCH;
  const auto found = traces_.find(arguments[0].lVal);
  if (found == traces_.end()) return platform::E_INVALIDARG;
  std::fprintf(found->second.file, "### trace closed after %u calls\n\n", found->second.calls);
  std::fclose(found->second.file);
  // The entry is erased after its file is closed, so the destructor never closes it a second time.
  traces_.erase(found);
  return platform::S_OK;
}

}  // namespace vldiag
