// CRLSock: the router's socket interface library, bound once per process
// from the path the router's setup writes into the registry. A missing
// library or entry point leaves it unbound; every wrapper then answers
// kRouterMissing.
#pragma once

#include <cstdint>

#include "links/router_appc.h"
#include "router/router_api.h"

// The status record the router fills for a session (ByRcvReady nonzero:
// received data is ready; RcvLength: bytes available), the router's own
// type so that GetStatus is called through exactly its declared type.
using RouterStatus = RLSOCK_STATUS;

// Where the router's module paths are kept (below HKEY_LOCAL_MACHINE) and
// the path used when no value is there.
inline constexpr const char* kRouterModulesKey = "Software\\Velmora\\VL/Ostra\\CurrentVersion\\VL/Router\\Modules";
inline constexpr const char* kRlsockValue = "RLSOCK";
inline constexpr const char* kRlsockDefaultPath = "C:\\Velmora\\Ostra\\Comm\\RLSOCK.DLL";

// What the router's Receive answers when the rest of a reply does not
// come within its ReceiveTimeout (the setting the engine's waits use too).
inline constexpr uint32_t kRlsockReceiveTimedOut = 9;

// Link types that the socket router reports for socket-linked systems.
inline constexpr uint32_t kLinkTypeSocket15 = 15;
inline constexpr uint32_t kLinkTypeSocket16 = 16;
inline bool IsSocketLinkType(uint32_t linkType) {
  return linkType == kLinkTypeSocket15 || linkType == kLinkTypeSocket16;
}

class CRLSock {
 public:
  using YieldCallback = void (*)();

  static CRLSock& Instance();

  bool LoadOk() const { return module_ != nullptr; }
  void Bind();  // when not bound
  void Unbind();

  bool IsStart() const { return started_; }
  uint32_t Startup();  // marks the wrapper started
  uint32_t Cleanup();  // marks it not started
  // Why the thread's last sign-on failed (see RouterLastFailure).
  std::string LastFailure() const { return RouterLastFailure(module_); }

  // Link type of a system ("" for the default), or 0 when the router
  // reports an error or is missing.
  uint32_t GetLinkType(const char* system);
  uint32_t ConnectSystemEx(const char* system, uint32_t* linkType, uint32_t* error);
  uint32_t SignonToServer(const char* system, uint8_t serverType, uint32_t* session, uint32_t* error);
  uint32_t Send(uint32_t session, const uint8_t* data, uint32_t length);
  // The waiting receive: polls the status, calling the yield callback while
  // nothing is ready, then receives up to `length` bytes.
  uint32_t Receive(uint32_t session, uint8_t* buffer, uint32_t length, uint32_t* received);
  uint32_t GetStatus(uint32_t session, RouterStatus* status);
  uint32_t Disconnect(uint32_t session);
  // Table 1 converts to host code, table 2 from it.
  uint32_t Xlate(uint32_t table, const uint8_t* source, uint8_t* target, uint32_t length);

  void SetYieldCallback(YieldCallback callback) { yield_ = callback; }

 private:
  CRLSock();
  ~CRLSock();

  platform::ModuleHandle module_ = nullptr;
  struct Entries;
  Entries* entries_ = nullptr;
  bool started_ = false;
  YieldCallback yield_ = nullptr;
};

// Binds both router interfaces when they are not bound (the engine does
// this first thing when its module is loaded; a failure only leaves an
// interface unavailable).
void BindRouterInterfaces();
