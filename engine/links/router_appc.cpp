/*
 * Binds the router's APPC library once per process and forwards each call to it. Bind loads the
 * file, checks that every name in kEntryNames is exported and that the file's version information
 * names the router maker, and only then resolves typed pointers into a heap-allocated Entries
 * record. A failed step calls Unbind, so entries_ stays null and the wrappers fall back: most
 * answer kRouterMissing, IsRouterLoaded answers 0 and the table getters false. The conversions
 * prefer the optional per-CCSID entries when a CCSID is given and fall back to the router's fixed
 * conversions.
 */
#include "links/router_appc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "platform/version_info.h"
#include "router/router_api.h"

namespace {

using HWND = platform::HWND;

// Entry points of the APPC interface library, called through exactly the
// types the router declares them with (its window handles are void*).
using IsRouterLoadedProc = decltype(&EHNAPPC_IsRouterLoaded);
using AllocateProc = decltype(&EHNAPPC_Allocate);
using ExtendedAllocateProc = decltype(&EHNAPPC_ExtendedAllocate);
using SendDataProc = decltype(&EHNAPPC_SendData);
using ReceiveImmediateProc = decltype(&EHNAPPC_ReceiveImmediate);
using SendErrorProc = decltype(&EHNAPPC_SendError);
using ConversationProc = decltype(&EHNAPPC_Flush);
using DeallocateProc = decltype(&EHNAPPC_Deallocate);
using CleanupProc = decltype(&EHNAPPC_Cleanup);
using ConvertProc = decltype(&EHNDT_EBCDICToASCII);
using TableProc = decltype(&EHNDT_GetASCIIToEBCDICTable);
using ConvertForCcsidProc = decltype(&EHNDT_EBCDICToASCIIForCCSID);

// Every name the library must export; a library without one of them is
// not the router's.
constexpr std::array<const char*, 34> kEntryNames{
    "EHNAPPC_Allocate",
    "EHNAPPC_ExtendedAllocate",
    "EHNAPPC_SendData",
    "EHNAPPC_ReceiveAndWait",
    "EHNAPPC_ReceiveImmediate",
    "EHNAPPC_Deallocate",
    "EHNAPPC_Confirm",
    "EHNAPPC_SendError",
    "EHNAPPC_PrepareToReceive",
    "EHNAPPC_Confirmed",
    "EHNAPPC_RqsToSend",
    "EHNAPPC_Flush",
    "EHNAPPC_GetCapabilities",
    "EHNAPPC_IsRouterLoaded",
    "EHNAPPC_QueryConvState",
    "EHNAPPC_QueryUserId",
    "EHNAPPC_GetAttributes",
    "EHNAPPC_GetDefaultSystem",
    "EHNAPPC_RemoteProgramStart",
    "EHNAPPC_PostOnReceipt",
    "EHNAPPC_PostOnRTS",
    "EHNAPPC_CancelPost",
    "EHNAPPC_QueryConfiguredSystems",
    "EHNAPPC_QueryFullConfiguredSystems",
    "EHNAPPC_QuerySystems",
    "EHNAPPC_QueryFullSystems",
    "EHNAPPC_Cleanup",
    "EHNAPPC_ReceiveAllocate",
    "EHNDT_GetASCIIToEBCDICTable",
    "EHNDT_GetEBCDICToASCIITable",
    "EHNDT_EBCDICToASCII",
    "EHNDT_ASCIIToEBCDIC",
    "EHNDT_EBCDICToANSI",
    "EHNDT_ANSIToEBCDIC",
};

}  // namespace

// Created only after every required export was found, so all fields but the two optional CCSID
// converters are set whenever entries_ is not null.
struct CQ32APPC::Entries {
  IsRouterLoadedProc isRouterLoaded = nullptr;
  AllocateProc allocate = nullptr;
  ExtendedAllocateProc extendedAllocate = nullptr;
  SendDataProc sendData = nullptr;
  ReceiveImmediateProc receiveImmediate = nullptr;
  SendErrorProc sendError = nullptr;
  ConversationProc flush = nullptr;
  ConversationProc prepareToReceive = nullptr;
  ConversationProc rqsToSend = nullptr;
  DeallocateProc deallocate = nullptr;
  CleanupProc cleanup = nullptr;
  ConvertProc ebcdicToAscii = nullptr;
  ConvertProc asciiToEbcdic = nullptr;
  ConvertProc ebcdicToAnsi = nullptr;
  ConvertProc ansiToEbcdic = nullptr;
  TableProc asciiToEbcdicTable = nullptr;
  TableProc ebcdicToAsciiTable = nullptr;
  // Optional: a router without them converts every text by its one host CCSID.
  ConvertForCcsidProc ebcdicToAsciiForCcsid = nullptr;
  ConvertForCcsidProc asciiToEbcdicForCcsid = nullptr;
};

// Free function so that both router wrappers can ask their own module; a null module or a module
// without this export gives an empty string.
std::string RouterLastFailure(platform::ModuleHandle module) {
  using LastFailureProc = uint32_t (*)(char*, uint32_t);
  const auto lastFailure = module ? platform::GetProc<LastFailureProc>(module, "RouterLastFailure") : nullptr;
  if (lastFailure == nullptr) return {};
  // Zeroed so that the text stays terminated whatever the module writes.
  char reason[512] = {};
  const uint32_t length = lastFailure(reason, sizeof reason);
  // The reported length is clamped to the buffer less one byte: a module answering 600 yields 511
  // characters, and one answering 20 yields 20.
  return std::string(reason, std::min<uint32_t>(length, sizeof reason - 1));
}

// A file without readable version information counts as not the maker's; the company name only has
// to contain the maker's name.
bool IsRouterMakersModule(platform::ModuleHandle module) {
  const auto info = platform::ReadFileVersionInfo(platform::GetModuleFileName(module));
  return info && info->companyName.find(kRouterMakerCompanyName) != std::string::npos;
}

// Function-local static: constructed, and so bound, on the first call; later calls return the same
// object.
CQ32APPC& CQ32APPC::Instance() {
  static CQ32APPC instance;
  return instance;
}

CQ32APPC::CQ32APPC() { Bind(); }

CQ32APPC::~CQ32APPC() { Unbind(); }

void CQ32APPC::Bind() {
  // Already bound: binding again does nothing, so BindRouterInterfaces may run after Instance has
  // bound.
  if (module_ != nullptr) return;
  module_ = platform::LoadLibrary("Q32APPC.DLL");
  if (module_ == nullptr) return;
  // All names are checked before anything is resolved, so a partial library never leaves a
  // half-filled Entries behind.
  for (const char* name : kEntryNames) {
    if (platform::GetProcAddress(module_, name) == nullptr) {
      Unbind();
      return;
    }
  }
  // The maker check comes after the export check; either failure releases the library and leaves
  // LoadOk false.
  if (!IsRouterMakersModule(module_)) {
    Unbind();
    return;
  }
  // The pointer type is taken from the field itself, so each entry is called through exactly the
  // type declared for it.
  auto proc = [this](auto& target, const char* name) {
    target = platform::GetProc<std::remove_reference_t<decltype(target)>>(module_, name);
  };
  entries_ = new Entries;
  proc(entries_->isRouterLoaded, "EHNAPPC_IsRouterLoaded");
  proc(entries_->allocate, "EHNAPPC_Allocate");
  proc(entries_->extendedAllocate, "EHNAPPC_ExtendedAllocate");
  proc(entries_->sendData, "EHNAPPC_SendData");
  proc(entries_->receiveImmediate, "EHNAPPC_ReceiveImmediate");
  proc(entries_->sendError, "EHNAPPC_SendError");
  proc(entries_->flush, "EHNAPPC_Flush");
  proc(entries_->prepareToReceive, "EHNAPPC_PrepareToReceive");
  proc(entries_->rqsToSend, "EHNAPPC_RqsToSend");
  proc(entries_->deallocate, "EHNAPPC_Deallocate");
  proc(entries_->cleanup, "EHNAPPC_Cleanup");
  proc(entries_->ebcdicToAscii, "EHNDT_EBCDICToASCII");
  proc(entries_->asciiToEbcdic, "EHNDT_ASCIIToEBCDIC");
  proc(entries_->ebcdicToAnsi, "EHNDT_EBCDICToANSI");
  proc(entries_->ansiToEbcdic, "EHNDT_ANSIToEBCDIC");
  proc(entries_->asciiToEbcdicTable, "EHNDT_GetASCIIToEBCDICTable");
  proc(entries_->ebcdicToAsciiTable, "EHNDT_GetEBCDICToASCIITable");
  // These two are not in kEntryNames; a library without them leaves them null, and the conversions
  // then take the router's configured host CCSID.
  proc(entries_->ebcdicToAsciiForCcsid, "EHNDT_EBCDICToASCIIForCCSID");
  proc(entries_->asciiToEbcdicForCcsid, "EHNDT_ASCIIToEBCDICForCCSID");
}

void CQ32APPC::Unbind() {
  // Entries goes before the library is freed, and both are reset to null, so a second Unbind only
  // frees nothing.
  delete entries_;
  entries_ = nullptr;
  if (module_ != nullptr) platform::FreeLibrary(module_);
  module_ = nullptr;
}

uint32_t CQ32APPC::IsRouterLoaded(HWND window) {
  // Unbound answers 0, which the stream's Allocate takes as the router not being loaded.
  return entries_ ? entries_->isRouterLoaded(window) : 0;
}

uint32_t CQ32APPC::Allocate(HWND window, const char* system, const uint8_t programName[4], uint32_t* conversation) {
  if (!entries_) return kRouterMissing;
  // Only the window, system, program name and result slot come from the caller; every other
  // argument is passed as a fixed value.
  return entries_->allocate(window, 0, 0, 0, system, programName, 0, 0, conversation);
}

uint32_t CQ32APPC::ExtendedAllocate(HWND window, const char* system, const uint8_t serviceName[4],
                                    const char* program, uint32_t* conversation) {
  if (!entries_) return kRouterMissing;
  return entries_->extendedAllocate(window, 0, 0, 0, system, serviceName, program, 1, 0, 0, 0, 0, conversation);
}

uint32_t CQ32APPC::SendData(HWND window, uint32_t conversation, uint32_t length, const uint8_t* data,
                            uint8_t* requestToSend) {
  if (!entries_) return kRouterMissing;
  return entries_->sendData(window, conversation, length, data, requestToSend);
}

uint32_t CQ32APPC::ReceiveImmediate(HWND window, uint32_t conversation, uint32_t length, uint8_t* buffer,
                                    uint8_t* whatReceived, uint8_t* requestToSend, uint16_t* received) {
  if (!entries_) return kRouterMissing;
  // The value before the length is fixed for every receive; callers only choose the buffer and its
  // room.
  return entries_->receiveImmediate(window, conversation, 1, length, buffer, whatReceived, requestToSend, received);
}

uint32_t CQ32APPC::SendError(HWND window, uint32_t conversation, uint8_t* requestToSend) {
  return entries_ ? entries_->sendError(window, conversation, requestToSend) : kRouterMissing;
}

uint32_t CQ32APPC::Flush(HWND window, uint32_t conversation) {
  return entries_ ? entries_->flush(window, conversation) : kRouterMissing;
}

uint32_t CQ32APPC::PrepareToReceive(HWND window, uint32_t conversation) {
  return entries_ ? entries_->prepareToReceive(window, conversation) : kRouterMissing;
}

uint32_t CQ32APPC::RqsToSend(HWND window, uint32_t conversation) {
  return entries_ ? entries_->rqsToSend(window, conversation) : kRouterMissing;
}

uint32_t CQ32APPC::Deallocate(HWND window, uint32_t conversation) {
  // The deallocation type is fixed for every caller.
  return entries_ ? entries_->deallocate(window, conversation, 2) : kRouterMissing;
}

uint32_t CQ32APPC::Cleanup() { return entries_ ? entries_->cleanup() : kRouterMissing; }

namespace {
// Shared by the four table conversions: a missing entry answers kRouterMissing, and the router's
// detail value is discarded, so only its result (0, a 1-based position, or kNoConversionTable)
// reaches the caller.
uint32_t Convert(ConvertProc proc, HWND window, uint8_t* target, const uint8_t* source, uint32_t length) {
  if (proc == nullptr) return kRouterMissing;
  uint32_t detail = 0;
  return proc(window, target, source, length, &detail);
}
}  // namespace

uint32_t CQ32APPC::EBCDICToASCII(HWND window, uint8_t* target, const uint8_t* source, uint32_t length,
                                 uint16_t ccsid) {
  uint32_t detail = 0;
  // The per-CCSID path needs both a nonzero CCSID and the optional entry; it does not take the
  // window. With ccsid 0, or a router lacking the entry, the call falls through to the configured
  // conversion below.
  if (ccsid != 0 && entries_ && entries_->ebcdicToAsciiForCcsid)
    return entries_->ebcdicToAsciiForCcsid(ccsid, target, source, length, &detail);
  return Convert(entries_ ? entries_->ebcdicToAscii : nullptr, window, target, source, length);
}

uint32_t CQ32APPC::ASCIIToEBCDIC(HWND window, uint8_t* target, const uint8_t* source, uint32_t length,
                                 uint16_t ccsid) {
  uint32_t detail = 0;
  if (ccsid != 0 && entries_ && entries_->asciiToEbcdicForCcsid)
    return entries_->asciiToEbcdicForCcsid(ccsid, target, source, length, &detail);
  return Convert(entries_ ? entries_->asciiToEbcdic : nullptr, window, target, source, length);
}

uint32_t CQ32APPC::EBCDICToANSI(HWND window, uint8_t* target, const uint8_t* source, uint32_t length) {
  return Convert(entries_ ? entries_->ebcdicToAnsi : nullptr, window, target, source, length);
}

uint32_t CQ32APPC::ANSIToEBCDIC(HWND window, uint8_t* target, const uint8_t* source, uint32_t length) {
  return Convert(entries_ ? entries_->ansiToEbcdic : nullptr, window, target, source, length);
}

namespace {
bool CopyTable(TableProc proc, uint8_t table[256]) {
  // The router's table call is made with a null argument and must answer a pointer to 256 bytes; a
  // missing entry or a null answer leaves the caller's table untouched and answers false.
  const uint8_t* source = proc != nullptr ? proc(nullptr) : nullptr;
  if (source == nullptr) return false;
  std::memcpy(table, source, 256);
  return true;
}
}  // namespace

bool CQ32APPC::GetEBCDICToASCIITable(uint8_t table[256]) {
  return CopyTable(entries_ ? entries_->ebcdicToAsciiTable : nullptr, table);
}

bool CQ32APPC::GetASCIIToEBCDICTable(uint8_t table[256]) {
  return CopyTable(entries_ ? entries_->asciiToEbcdicTable : nullptr, table);
}
