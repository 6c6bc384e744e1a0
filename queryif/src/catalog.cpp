/*
 * Runs the process's single catalog conversation with the transfer engine. StartListing fills one
 * static CatalogConversation with the system specification and an EXTRACT request and starts it.
 * Each FetchRow then reads one record into the same buffer, and FetchTables and FetchColumns copy
 * out of it. Because every call shares that record, a new listing replaces the previous one, and a
 * fetch needs a listing started before it. SysList does not use the conversation; it asks the APPC
 * interface directly.
 */
#include "catalog.h"

#include <cstring>
#include <string>

#include "api/tf_codes.h"
#include "host_call.h"
#include "library.h"

namespace nvdxl32 {
namespace {

// Longest system specification kept: "SYSTEM(" + a name + ")" with room to
// spare; the engine reads at most eight name characters of it.
constexpr size_t kSystemSpecificationBytes = 64;

// id is the engine's conversation id, which the engine writes through a pointer (0 means none
// open). buffer carries the request in and each record out. request is kept so the end calls can
// reload it, and system is the NUL-terminated specification.
struct CatalogConversation {
  uint32_t id = 0;
  uint8_t buffer[TF_BUFFER_SIZE] = {};
  std::string request;
  char system[kSystemSpecificationBytes] = {};
};

// A function-local static, so there is one conversation per process, created on first use and
// shared by every catalog call.
CatalogConversation& Catalog() {
  static CatalogConversation catalog;
  return catalog;
}

// Puts the request into the buffer (cut to the buffer) and returns its length.
int32_t LoadRequest(CatalogConversation& catalog) {
  // A request longer than TF_BUFFER_SIZE is cut without notice; no NUL is added because the length
  // goes to the engine instead.
  size_t length = std::min(catalog.request.size(), sizeof catalog.buffer);
  std::memcpy(catalog.buffer, catalog.request.data(), length);
  return static_cast<int32_t>(length);
}

// The descriptor points into the shared record, so the engine writes the conversation id and the
// returned record there; conversion is 1 only for record fetches.
HostCall CatalogCall(void* window, uint8_t function, int32_t requestLength, uint8_t conversion) {
  CatalogConversation& catalog = Catalog();
  HostCall call;
  call.window = window;
  call.conversationId = &catalog.id;
  call.function = function;
  call.buffer = catalog.buffer;
  call.bufferLength = sizeof catalog.buffer;
  call.requestLength = requestLength;
  call.system = catalog.system;
  call.conversion = conversion;
  return call;
}

// Ends the request first and then the conversation, reloading the request each time because the
// buffer may hold a record. Both results are ignored, and the id is cleared even when the engine
// is not loaded.
void EndCatalogConversation(void* window) {
  CatalogConversation& catalog = Catalog();
  EHNTF_STF_PROC stf = Engine();
  if (stf) {
    CallHost(stf, CatalogCall(window, TF_END_REQUEST, LoadRequest(catalog), 0));
    CallHost(stf, CatalogCall(window, TF_END_CONVERSATION, LoadRequest(catalog), 0));
  }
  catalog.id = 0;
}

enum class FailedStart { EndsConversation, KeepsConversation };
enum class HostMessages { ShowAll, KeepHostMessage };

int32_t StartListing(void* window, const char* system, const char* verb, const char* text, FailedStart failedStart,
                     HostMessages messages) {
  EHNTF_STF_PROC stf = Engine();
  // Returns before touching the shared state, so a listing in progress survives a missing engine.
  if (!stf) return kNotAvailable;
  CatalogConversation& catalog = Catalog();
  CopyBounded(catalog.system, sizeof catalog.system, system);
  // For example, "EXTRACT TABLES " with "LIB/" sends "EXTRACT TABLES LIB/"; a null text sends the
  // verb alone.
  catalog.request = std::string(verb) + (text ? text : "");
  // Clearing the id makes the start open a new conversation instead of reusing the last one.
  catalog.id = 0;
  HostResult result = CallHost(stf, CatalogCall(window, TF_START_REQUEST, LoadRequest(catalog), 0));
  if (result.code == TF_RC_OK) return 0;
  if (failedStart == FailedStart::EndsConversation) EndCatalogConversation(window);
  // A tables listing hands back TF_RC_HOST_MESSAGE as a plain code without showing its text; every
  // other failure goes through ReportHostMessage.
  bool show = messages == HostMessages::ShowAll || result.code != TF_RC_HOST_MESSAGE;
  return show ? ReportHostMessage(result) : static_cast<int32_t>(result.code);
}

// Reads the next catalog row; on a nonzero result the conversation is ended
// and the host's text shown.
int32_t FetchRow(void* window) {
  EHNTF_STF_PROC stf = Engine();
  if (!stf) return kNotAvailable;
  // No request is sent (length 0), and conversion 1 asks for the record in workstation forms.
  HostResult result = CallHost(stf, CatalogCall(window, TF_GET_RECORD, 0, 1));
  if (result.code == TF_RC_OK) return 0;
  // Every code other than OK, including the end of data, ends the conversation, so the next fetch
  // needs a new listing.
  EndCatalogConversation(window);
  return ReportHostMessage(result);
}

}  // namespace

int32_t SysList(void* window, uint32_t* count, char* names) {
  // Both the interface load and its query entry must succeed, or the result is kNotAvailable;
  // otherwise the entry's own code is returned.
  if (!LoadAppcInterface()) return kNotAvailable;
  QuerySystemsProc querySystems = QuerySystems();
  if (!querySystems) return kNotAvailable;
  return static_cast<int32_t>(querySystems(window, count, names));
}

int32_t QueryTables(void* window, const char* system, const char* text) {
  return StartListing(window, system, "EXTRACT TABLES ", text, FailedStart::EndsConversation,
                      HostMessages::KeepHostMessage);
}

int32_t QueryColumns(void* window, const char* system, const char* text) {
  return StartListing(window, system, "EXTRACT COLUMNS ", text, FailedStart::KeepsConversation,
                      HostMessages::ShowAll);
}

int32_t FetchTables(void* window, int32_t longEntry, char* out) {
  int32_t result = FetchRow(window);
  // out must hold 75 bytes when longEntry is nonzero; nothing is copied on a failed fetch.
  if (result == 0) std::memcpy(out, Catalog().buffer, longEntry ? kLongTableEntryBytes : kTableEntryBytes);
  return result;
}

int32_t FetchColumns(void* window, char* out) {
  int32_t result = FetchRow(window);
  if (result == 0) {
    const uint8_t* record = Catalog().buffer;
    std::memcpy(out, record, kColumnHeadBytes);
    // Record bytes 15 to 70 land in out bytes 16 to 71, so out[15] is skipped and keeps its old
    // value.
    std::memcpy(out + kColumnHeadBytes + 1, record + kColumnHeadBytes, kColumnTailBytes);
  }
  return result;
}

}  // namespace nvdxl32
