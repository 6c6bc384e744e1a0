// Q32APPC: the router's APPC library. Each conversation is a TCP
// connection to the host's APPC endpoint, signed on and allocated to a
// transaction program, carrying the router's conversation frames.
#include <cstring>
#include <string>

#include "platform/debug.h"
#include "platform/module.h"
#include "platform/version_info.h"
#include "router/router_api.h"
#include "routercore/config.h"
#include "routercore/connect.h"
#include "routercore/handles.h"
#include "routercore/text.h"
#include "routerwire/conversation.h"

NV_FILE_VERSION_INFO("Velmora Software", "3.0.0.30");

namespace {

using routerwire::Conversation;

// Per-process table that owns every open conversation; the uint32_t ids handed back to callers are
// keys into it, and it is released when the library is detached (see DllMain).
routercore::ProcessHandleTable<Conversation> conversationTable(routercore::kConversationIds);

// Every verb reaches the conversations through this accessor, so all ids are looked up in the one
// shared table.
routercore::HandleTable<Conversation>& Conversations() { return conversationTable.get(); }

// These verbs take no capacity from the caller, so this fixed count is passed to FillSystemList as
// the most entries it may write.
constexpr std::size_t kMaxSystems = 32;  // the callers' list holds 320 characters

// Shared by both allocate verbs. The out id is zeroed before connecting, so any failure after the
// argument check leaves 0 behind. Refused and NotVerified both become SECURITY_NOT_VALID, and
// UnknownTarget becomes TP_NOT_AVAILABLE. Every other failed status, such as an unknown or
// unreachable system, falls to ALLOCATE_FAILED.
uint32_t AllocateTo(const char* system, const std::string& program, uint32_t* conversation) {
  // An empty program name is rejected before any connection is tried.
  if (conversation == nullptr || program.empty()) return EHNAPPC_PARAMETER_CHECK;
  *conversation = 0;
  auto connection = routercore::ConnectAndSignOn(system, routerwire::EndpointKind::Appc, program);
  switch (connection.status) {
    case routercore::ConnectStatus::Ok: break;
    case routercore::ConnectStatus::NoCredentials: return EHNAPPC_NO_CREDENTIALS;
    case routercore::ConnectStatus::Refused:
    case routercore::ConnectStatus::NotVerified: return EHNAPPC_SECURITY_NOT_VALID;
    case routercore::ConnectStatus::UnknownTarget: return EHNAPPC_TP_NOT_AVAILABLE;
    default: return EHNAPPC_ALLOCATE_FAILED;
  }
  // The conversation takes over the signed-on socket. It is built with true, as the tests' client
  // side is, so it starts out holding the right to send. The callback writes the reason to the
  // debug output whenever the conversation ends.
  auto created = std::make_shared<Conversation>(std::move(connection.socket), true, [](std::string_view why) {
    platform::OutputDebugString("[Router] conversation ended: " + std::string(why) + "\n");
  });
  // Turn-around waits use the receive timeout from the configuration that the connect returned.
  created->setTurnWaitMillis(connection.config.receiveTimeoutMillis);
  *conversation = Conversations().add(std::move(created));
  return EHNAPPC_OK;
}

// All four system-query verbs end here. The configuration is loaded afresh on every call, so edits
// to it show up without reloading the library. The host CCSID is refreshed before the names are
// written.
uint32_t ListSystems(uint32_t* count, char* names) {
  if (count == nullptr || names == nullptr) return EHNAPPC_PARAMETER_CHECK;
  const auto config = routercore::LoadRouterConfig();
  routercore::RefreshHostCcsid();
  *count = routercore::FillSystemList(config, names, kMaxSystems);
  return EHNAPPC_OK;
}

// Unknown ids, and ids already removed by Deallocate or Cleanup, give BAD_CONVERSATION. Otherwise
// the verb's own result is returned unchanged.
template <typename Action>
uint32_t WithConversation(uint32_t id, Action action) {
  const auto conversation = Conversations().find(id);
  if (!conversation) return EHNAPPC_BAD_CONVERSATION;
  return action(*conversation);
}

// Writes exactly one byte, 1 or 0, whatever type the caller declared. A null pointer means the
// caller does not want the flag.
void SetFlag(void* flag, bool value) {
  if (flag != nullptr) *static_cast<uint8_t*>(flag) = value ? 1 : 0;
}

// Both receive verbs share this and differ only in how long they wait. Only the logical-record
// fill mode is accepted, and a zero-length buffer is a parameter check.
uint32_t Receive(uint32_t id, uint32_t fill, uint32_t length, uint8_t* buffer, uint8_t* whatReceived,
                 void* requestToSend, uint16_t* received, int waitMillis) {
  if (fill != EHNAPPC_FILL_LL || buffer == nullptr || whatReceived == nullptr || received == nullptr ||
      length == 0) {
    return EHNAPPC_PARAMETER_CHECK;
  }
  return WithConversation(id, [&](Conversation& c) {
    // The count comes back as a uint16_t, so the buffer offered is capped at 0xFFFF. A caller
    // passing 100000 receives at most 65535 bytes per call.
    const auto receipt = c.receive(buffer, std::min<uint32_t>(length, 0xFFFF), waitMillis, false);
    *whatReceived = receipt.whatReceived;
    *received = static_cast<uint16_t>(receipt.count);
    // takeRequestToSend clears the flag as it reads it, so a partner's request to send is reported
    // to the caller once.
    SetFlag(requestToSend, c.takeRequestToSend());
    return receipt.result;
  });
}

}  // namespace

// Returns 1 for every reason; only process detach does any work, releasing the conversation table.
NV_EXPORT int DllMain(void*, uint32_t reason, void*) {
  if (reason == platform::DLL_PROCESS_DETACH) conversationTable.release();
  return 1;
}

// Copies the text of the most recent connection failure into the caller's buffer of the given
// size.
NV_EXPORT uint32_t RouterLastFailure(char* buffer, uint32_t size) {
  return routercore::CopyLastConnectFailure(buffer, size);
}

// Reports the router as loaded whenever the library can be called at all; the argument is ignored.
NV_EXPORT uint32_t EHNAPPC_IsRouterLoaded(void*) { return 1; }

// The four query verbs are the same call: configured, full and plain lists all come from the
// router configuration.
NV_EXPORT uint32_t EHNAPPC_QuerySystems(void*, uint32_t* count, char* names) { return ListSystems(count, names); }
NV_EXPORT uint32_t EHNAPPC_QueryConfiguredSystems(void*, uint32_t* count, char* names) {
  return ListSystems(count, names);
}
NV_EXPORT uint32_t EHNAPPC_QueryFullSystems(void*, uint32_t* count, char* names) { return ListSystems(count, names); }
NV_EXPORT uint32_t EHNAPPC_QueryFullConfiguredSystems(void*, uint32_t* count, char* names) {
  return ListSystems(count, names);
}

// The default name is cut to kSystemNameWidth characters and copied with its terminator, so the
// caller's buffer needs kSystemNameWidth + 1 bytes. An empty default yields just the terminator.
NV_EXPORT uint32_t EHNAPPC_GetDefaultSystem(void*, char* name) {
  if (name == nullptr) return EHNAPPC_PARAMETER_CHECK;
  const auto config = routercore::LoadRouterConfig();
  const std::string value = config.defaultSystem.substr(0, routercore::kSystemNameWidth);
  std::memcpy(name, value.c_str(), value.size() + 1);
  return EHNAPPC_OK;
}

// The program is read as exactly 4 raw bytes, not as a terminated string, so embedded zero bytes
// are kept. Every other argument is ignored.
NV_EXPORT uint32_t EHNAPPC_Allocate(void*, uint32_t, uint32_t, uint32_t, const char* system, const uint8_t* program,
                                    uint32_t, uint32_t, uint32_t* conversation) {
  if (program == nullptr) return EHNAPPC_PARAMETER_CHECK;
  return AllocateTo(system, std::string(reinterpret_cast<const char*>(program), 4), conversation);
}

// A non-empty program name wins and is read up to its terminator or 64 characters, whichever comes
// first. Only when it is null or empty is the 4-byte service name used, and only then is a null
// service name an error.
NV_EXPORT uint32_t EHNAPPC_ExtendedAllocate(void*, uint32_t, uint32_t, uint32_t, const char* system,
                                            const uint8_t* serviceName, const char* programName, uint32_t,
                                            uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* conversation) {
  if (programName != nullptr && *programName != '\0') {
    return AllocateTo(system, std::string(programName, strnlen(programName, 64)), conversation);
  }
  if (serviceName == nullptr) return EHNAPPC_PARAMETER_CHECK;
  return AllocateTo(system, std::string(reinterpret_cast<const char*>(serviceName), 4), conversation);
}

// Data and length are passed on as given; the conversation itself checks record lengths (see
// RecordLengthsAreChecked). The request-to-send flag is reported even when the send fails.
NV_EXPORT uint32_t EHNAPPC_SendData(void*, uint32_t conversation, uint32_t length, const uint8_t* data,
                                    uint8_t* requestToSend) {
  return WithConversation(conversation, [&](Conversation& c) {
    const uint32_t result = c.sendData(data, length);
    SetFlag(requestToSend, c.takeRequestToSend());
    return result;
  });
}

NV_EXPORT uint32_t EHNAPPC_Flush(void*, uint32_t conversation) {
  return WithConversation(conversation, [](Conversation& c) { return c.flush(); });
}

NV_EXPORT uint32_t EHNAPPC_PrepareToReceive(void*, uint32_t conversation) {
  return WithConversation(conversation, [](Conversation& c) { return c.prepareToReceive(); });
}

// Asks the partner for the right to send; the partner sees it through takeRequestToSend on its
// next verb.
NV_EXPORT uint32_t EHNAPPC_RqsToSend(void*, uint32_t conversation) {
  return WithConversation(conversation, [](Conversation& c) { return c.requestToSend(); });
}

// Like SendData, it also hands back any pending request to send from the partner.
NV_EXPORT uint32_t EHNAPPC_SendError(void*, uint32_t conversation, uint8_t* requestToSend) {
  return WithConversation(conversation, [&](Conversation& c) {
    const uint32_t result = c.sendError();
    SetFlag(requestToSend, c.takeRequestToSend());
    return result;
  });
}

// The id is removed before the conversation is ended, so it is invalid afterwards even if
// deallocate reports an error. Only the ABEND type ends abnormally; any other type value ends
// normally.
NV_EXPORT uint32_t EHNAPPC_Deallocate(void*, uint32_t conversation, uint32_t type) {
  const auto removed = Conversations().remove(conversation);
  if (!removed) return EHNAPPC_BAD_CONVERSATION;
  return removed->deallocate(type == EHNAPPC_DEALLOCATE_ABEND);
}

// Receive immediate answers at once whatever has arrived; only when nothing
// has does it first wait a few milliseconds on the conversation's socket.
// Callers poll it in a loop with their callback and message pump between
// tries: that way a wait for a silent host costs next to nothing, while a
// record that arrives is delivered without delay.
constexpr int kIdleWaitMillis = 5;

NV_EXPORT uint32_t EHNAPPC_ReceiveImmediate(void*, uint32_t conversation, uint32_t fill, uint32_t length,
                                            uint8_t* buffer, uint8_t* whatReceived, void* requestToSend,
                                            uint16_t* received) {
  // Nothing waiting gives the conversation's no-data result rather than blocking (see
  // ReceiveImmediateNeverWaitsAndRefusesWhileSending).
  return Receive(conversation, fill, length, buffer, whatReceived, requestToSend, received, kIdleWaitMillis);
}

// The timeout is read from the configuration on each call, so changes take effect on the next
// receive.
NV_EXPORT uint32_t EHNAPPC_ReceiveAndWait(void*, uint32_t conversation, uint32_t fill, uint32_t length,
                                          uint8_t* buffer, uint8_t* whatReceived, void* requestToSend,
                                          uint16_t* received) {
  const int wait = routercore::LoadRouterConfig().receiveTimeoutMillis;
  return Receive(conversation, fill, length, buffer, whatReceived, requestToSend, received, wait);
}

// Every remaining conversation is ended abnormally, not just dropped, and the host CCSID is
// refreshed afterwards. The result is always OK.
NV_EXPORT uint32_t EHNAPPC_Cleanup() {
  for (const auto& conversation : Conversations().removeAll()) conversation->deallocate(true);
  routercore::RefreshHostCcsid();
  return EHNAPPC_OK;
}

// Verbs this router does not offer.
NV_EXPORT uint32_t EHNAPPC_Confirm(void*, uint32_t, uint8_t*) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_Confirmed(void*, uint32_t) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_GetCapabilities(void*, void*) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_QueryConvState(void*, uint32_t, uint8_t*) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_QueryUserId(void*, uint32_t, char*) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_GetAttributes(void*, uint32_t, void*) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_RemoteProgramStart(void*, const char*, const char*) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_PostOnReceipt(void*, uint32_t, uint32_t) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_PostOnRTS(void*, uint32_t, uint32_t) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_CancelPost(void*, uint32_t) { return EHNAPPC_NOT_SUPPORTED; }
NV_EXPORT uint32_t EHNAPPC_ReceiveAllocate(void*, const char*, uint32_t*) { return EHNAPPC_NOT_SUPPORTED; }

// The conversion verbs ignore their first argument. Their ASCII side is the OEM code page and
// their ANSI side the ANSI code page, both against the host's EBCDIC; detail is passed through for
// ConvertText to fill.
NV_EXPORT uint32_t EHNDT_EBCDICToASCII(void*, uint8_t* target, const uint8_t* source, uint32_t length,
                                       uint32_t* detail) {
  return routercore::ConvertText(ebcdic::Direction::EbcdicToOem, target, source, length, detail);
}
NV_EXPORT uint32_t EHNDT_ASCIIToEBCDIC(void*, uint8_t* target, const uint8_t* source, uint32_t length,
                                       uint32_t* detail) {
  return routercore::ConvertText(ebcdic::Direction::OemToEbcdic, target, source, length, detail);
}
NV_EXPORT uint32_t EHNDT_EBCDICToANSI(void*, uint8_t* target, const uint8_t* source, uint32_t length,
                                      uint32_t* detail) {
  return routercore::ConvertText(ebcdic::Direction::EbcdicToAnsi, target, source, length, detail);
}
NV_EXPORT uint32_t EHNDT_ANSIToEBCDIC(void*, uint8_t* target, const uint8_t* source, uint32_t length,
                                      uint32_t* detail) {
  return routercore::ConvertText(ebcdic::Direction::AnsiToEbcdic, target, source, length, detail);
}
// These variants convert with the caller's CCSID instead of the host's.
NV_EXPORT uint32_t EHNDT_EBCDICToASCIIForCCSID(uint32_t ccsid, uint8_t* target, const uint8_t* source,
                                               uint32_t length, uint32_t* detail) {
  return routercore::ConvertText(ccsid, ebcdic::Direction::EbcdicToOem, target, source, length, detail);
}
NV_EXPORT uint32_t EHNDT_ASCIIToEBCDICForCCSID(uint32_t ccsid, uint8_t* target, const uint8_t* source,
                                               uint32_t length, uint32_t* detail) {
  return routercore::ConvertText(ccsid, ebcdic::Direction::OemToEbcdic, target, source, length, detail);
}
// Returns a pointer into the host translation table owned by the router, or null when there is
// none; the caller must not free it.
NV_EXPORT const uint8_t* EHNDT_GetASCIIToEBCDICTable(void*) {
  const platform::ByteTranslation* table = routercore::HostTranslation(ebcdic::Direction::OemToEbcdic);
  return table ? table->table.data() : nullptr;
}
NV_EXPORT const uint8_t* EHNDT_GetEBCDICToASCIITable(void*) {
  const platform::ByteTranslation* table = routercore::HostTranslation(ebcdic::Direction::EbcdicToOem);
  return table ? table->table.data() : nullptr;
}
