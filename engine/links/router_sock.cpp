#include "links/router_sock.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>

#include "links/host_wait.h"
#include "platform/registry.h"
#include "router/router_api.h"

namespace {

// Entry points of the socket library, called through exactly the types the
// router declares them with.
using ConnectSystemExProc = decltype(&ConnectSystemEx);
using SignonToServerProc = decltype(&SignonToServer);
using SendProc = decltype(&Send);
using ReceiveProc = decltype(&Receive);
using GetStatusProc = decltype(&GetStatus);
using DisconnectProc = decltype(&Disconnect);
using XlateProc = decltype(&Xlate);
using NoArgumentProc = decltype(&Cleanup);
using WaitForReceiveProc = decltype(&WaitForReceive);

// Between two looks at a silent session the engine waits on it this long
// (when the router offers the wait), so that waiting costs next to nothing
// while the callback and the message pump still run several hundred times
// a second.
constexpr uint32_t kIdleWaitMillis = 5;

constexpr std::array<const char*, 11> kEntryNames{
    "GetConfigSystemListEx", "ConnectSystemEx", "SignonToServer", "Send",    "Receive", "GetStatus",
    "Disconnect",            "GetXlateTable",   "Xlate",          "Cleanup", "Startup",
};

// The registry names the socket library's file; the loader maps the
// Windows path to the module file.
std::string SocketLibraryPath() {
  auto path = platform::RegReadString(platform::HKEY_LOCAL_MACHINE, kRouterModulesKey, kRlsockValue);
  return (path && !path->empty()) ? *path : std::string(kRlsockDefaultPath);
}

}  // namespace

struct CRLSock::Entries {
  ConnectSystemExProc connectSystemEx = nullptr;
  SignonToServerProc signonToServer = nullptr;
  SendProc send = nullptr;
  ReceiveProc receive = nullptr;
  GetStatusProc getStatus = nullptr;
  DisconnectProc disconnect = nullptr;
  XlateProc xlate = nullptr;
  NoArgumentProc cleanup = nullptr;
  NoArgumentProc startup = nullptr;
  WaitForReceiveProc waitForReceive = nullptr;  // optional: not every router offers it
};

CRLSock& CRLSock::Instance() {
  static CRLSock instance;
  return instance;
}

CRLSock::CRLSock() { Bind(); }

CRLSock::~CRLSock() { Unbind(); }

void CRLSock::Bind() {
  if (module_ != nullptr) return;
  module_ = platform::LoadLibrary(SocketLibraryPath());
  if (module_ == nullptr) return;
  for (const char* name : kEntryNames) {
    if (platform::GetProcAddress(module_, name) == nullptr) {
      Unbind();
      return;
    }
  }
  auto proc = [this](auto& target, const char* name) {
    target = platform::GetProc<std::remove_reference_t<decltype(target)>>(module_, name);
  };
  entries_ = new Entries;
  proc(entries_->connectSystemEx, "ConnectSystemEx");
  proc(entries_->signonToServer, "SignonToServer");
  proc(entries_->send, "Send");
  proc(entries_->receive, "Receive");
  proc(entries_->getStatus, "GetStatus");
  proc(entries_->disconnect, "Disconnect");
  proc(entries_->xlate, "Xlate");
  proc(entries_->cleanup, "Cleanup");
  proc(entries_->startup, "Startup");
  entries_->waitForReceive = platform::GetProc<WaitForReceiveProc>(module_, "WaitForReceive");
}

void CRLSock::Unbind() {
  delete entries_;
  entries_ = nullptr;
  started_ = false;
  if (module_ != nullptr) platform::FreeLibrary(module_);
  module_ = nullptr;
}

uint32_t CRLSock::Startup() {
  if (!entries_) return kRouterMissing;
  started_ = true;
  return entries_->startup();
}

uint32_t CRLSock::Cleanup() {
  if (!entries_) return kRouterMissing;
  started_ = false;
  return entries_->cleanup();
}

uint32_t CRLSock::GetLinkType(const char* system) {
  uint32_t linkType = 0;
  uint32_t error = 0;
  if (ConnectSystemEx(system, &linkType, &error) != 0 || error != 0) return 0;
  return linkType;
}

uint32_t CRLSock::ConnectSystemEx(const char* system, uint32_t* linkType, uint32_t* error) {
  return entries_ ? entries_->connectSystemEx(system, linkType, error) : kRouterMissing;
}

uint32_t CRLSock::SignonToServer(const char* system, uint8_t serverType, uint32_t* session, uint32_t* error) {
  if (!entries_) return kRouterMissing;
  return entries_->signonToServer(system, 0, &serverType, session, error);
}

uint32_t CRLSock::Send(uint32_t session, const uint8_t* data, uint32_t length) {
  return entries_ ? entries_->send(session, data, length) : kRouterMissing;
}

// Takes what has arrived, a part at a time, and waits for each part as for
// the first byte: the callback keeps running (and the caller's window with
// it) while the rest of a reply that stopped half-way is awaited, up to the
// receive timeout.
uint32_t CRLSock::Receive(uint32_t session, uint8_t* buffer, uint32_t length, uint32_t* received) {
  if (!entries_) return kRouterMissing;
  *received = 0;
  RouterStatus status{};
  engine::HostDeadline deadline(engine::WaitKind::Receive);
  while (*received < length) {
    if (uint32_t rc = entries_->getStatus(session, &status); rc != 0) return rc;
    const char* what = *received == 0 ? "receiving a reply from the database server"
                                       : "receiving the rest of a reply from the database server";
    if (status.ByRcvReady != 0) {
      // Ready with nothing pending: the session ended, which the receive reports.
      const uint32_t rest = length - *received;
      const uint32_t want = status.RcvLength > 0 ? std::min<uint32_t>(status.RcvLength, rest) : rest;
      uint32_t got = 0;
      const uint32_t rc = entries_->receive(session, buffer + *received, want, &got);
      *received += std::min(got, want);
      if (rc == kRlsockReceiveTimedOut) {
        deadline.NoteExpired(what);
        return kWaitTimedOut;
      }
      if (rc != 0) return rc;
      deadline.Restart();
      continue;
    }
    if (engine::IsCallableCallback(yield_)) yield_();
    if (deadline.Passed(what)) return kWaitTimedOut;
    if (entries_->waitForReceive != nullptr) entries_->waitForReceive(session, kIdleWaitMillis);
  }
  return 0;
}

uint32_t CRLSock::GetStatus(uint32_t session, RouterStatus* status) {
  return entries_ ? entries_->getStatus(session, status) : kRouterMissing;
}

uint32_t CRLSock::Disconnect(uint32_t session) {
  return entries_ ? entries_->disconnect(session) : kRouterMissing;
}

uint32_t CRLSock::Xlate(uint32_t table, const uint8_t* source, uint8_t* target, uint32_t length) {
  return entries_ ? entries_->xlate(table, source, target, length) : kRouterMissing;
}

void BindRouterInterfaces() {
  CQ32APPC::Instance().Bind();
  CRLSock::Instance().Bind();
}
