// CQ32APPC: the router's APPC interface library "Q32APPC.DLL", bound once
// per process. Binding resolves every entry point the library must have and
// checks that the file is the router maker's own; when either fails the
// library is released and every wrapper answers kRouterMissing, which the
// callers treat as any other router failure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/module.h"
#include "platform/ui.h"

// Result of every router wrapper when its library is not bound.
inline constexpr uint32_t kRouterMissing = 99;

// Results of the APPC calls that callers act on.
inline constexpr uint32_t kAppcOk = 0;
inline constexpr uint32_t kAppcConversationEnded = 1;      // also kAppcDeallocatedAbend
inline constexpr uint32_t kAppcPartnerError = 2;           // the partner's message follows
inline constexpr uint32_t kAppcNothingYet = 7;             // receive immediate: no data yet
inline constexpr uint32_t kAppcRequestToSendSeen = 41;  // a state check, as receive immediate answers it
inline constexpr uint32_t kAppcStateCheck = 41;
inline constexpr uint32_t kAppcDeallocatedAbend = 70;
// Not the router's: a wait of the engine ran out of time (links/host_wait.h).
inline constexpr uint32_t kWaitTimedOut = 0xFFFFFFFE;

// What-received indicators of a receive.
inline constexpr uint8_t kWhatReceivedDataComplete = 1;
inline constexpr uint8_t kWhatReceivedDataIncomplete = 2;
inline constexpr uint8_t kWhatReceivedSend = 6;

// Character conversions answer 0 when every character converted, the
// 1-based position of one that could not be, or this when no table exists.
inline constexpr uint32_t kNoConversionTable = 0xFFFC;

// The company name that the router maker's modules carry in their file
// version information (the maker check looks for it as a substring).
inline constexpr const char* kRouterMakerCompanyName = "Velmora";

// The reason a router module keeps for the calling thread's last failed
// allocation or sign-on ("unknown system 'NOPE'; configured systems: ..."),
// when the module offers one (RouterLastFailure); else empty.
std::string RouterLastFailure(platform::ModuleHandle module);

class CQ32APPC {
 public:
  // The process's instance; binds on first use.
  static CQ32APPC& Instance();

  bool LoadOk() const { return module_ != nullptr; }
  // Binds the library when it is not bound (the engine's load); a failure
  // leaves the interface unavailable.
  void Bind();
  // Releases the library (process detach); wrappers answer 99 afterwards.
  void Unbind();

  uint32_t IsRouterLoaded(platform::HWND window);
  uint32_t Allocate(platform::HWND window, const char* system, const uint8_t programName[4],
                    uint32_t* conversation);
  uint32_t ExtendedAllocate(platform::HWND window, const char* system, const uint8_t serviceName[4],
                            const char* program, uint32_t* conversation);
  uint32_t SendData(platform::HWND window, uint32_t conversation, uint32_t length,
                    const uint8_t* data, uint8_t* requestToSend);
  uint32_t ReceiveImmediate(platform::HWND window, uint32_t conversation, uint32_t length,
                            uint8_t* buffer, uint8_t* whatReceived, uint8_t* requestToSend,
                            uint16_t* received);
  uint32_t SendError(platform::HWND window, uint32_t conversation, uint8_t* requestToSend);
  uint32_t Flush(platform::HWND window, uint32_t conversation);
  uint32_t PrepareToReceive(platform::HWND window, uint32_t conversation);
  uint32_t RqsToSend(platform::HWND window, uint32_t conversation);
  uint32_t Deallocate(platform::HWND window, uint32_t conversation);  // type 2, normal
  uint32_t Cleanup();

  // Character conversions between workstation and host code, in place
  // allowed. ASCII is the OEM code page, ANSI the Windows code page. A
  // nonzero `ccsid` names the host text's own CCSID (the database server
  // describes each field with one); 0, or a router that cannot convert by
  // it, takes the router's configured host CCSID.
  uint32_t EBCDICToASCII(platform::HWND window, uint8_t* target, const uint8_t* source, uint32_t length,
                         uint16_t ccsid = 0);
  uint32_t ASCIIToEBCDIC(platform::HWND window, uint8_t* target, const uint8_t* source, uint32_t length,
                         uint16_t ccsid = 0);
  uint32_t EBCDICToANSI(platform::HWND window, uint8_t* target, const uint8_t* source, uint32_t length);
  uint32_t ANSIToEBCDIC(platform::HWND window, uint8_t* target, const uint8_t* source, uint32_t length);
  // The router's 256-byte tables; false when the library is missing.
  bool GetEBCDICToASCIITable(uint8_t table[256]);
  bool GetASCIIToEBCDICTable(uint8_t table[256]);
  // Why the thread's last allocation failed (see RouterLastFailure).
  std::string LastFailure() const { return RouterLastFailure(module_); }

 private:
  CQ32APPC();
  ~CQ32APPC();

  platform::ModuleHandle module_ = nullptr;
  struct Entries;
  Entries* entries_ = nullptr;
};

// Whether the module file carries the router maker's company name.
bool IsRouterMakersModule(platform::ModuleHandle module);
