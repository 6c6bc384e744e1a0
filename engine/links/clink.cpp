/*
 * Implements CLink over the router's two libraries: CRLSock for socket link types 15 and 16, and
 * CQ32APPC for every other type. Connect looks up the link type only while it is still unknown;
 * Disconnect clears it. It then either signs on once as the SQL server or allocates and flushes an
 * APPC conversation. Receive keeps m_dwBytesToRead across calls, so a frame larger than the
 * caller's buffer is delivered over several calls. The first call of a frame reads and checks the
 * 4-byte big-endian LL, and later calls read only the remainder. APPC sends and receives are
 * bounded by a HostDeadline.
 */
#include "links/clink.h"

#include <algorithm>
#include <cstring>

#include "dbserver/datastream.h"
#include "links/host_wait.h"
#include "links/router_appc.h"
#include "links/router_sock.h"
#include "platform/byte_order.h"

namespace engine {

namespace {

using datastream::kRecordPrefixSize;
using datastream::kServerProgram;
using datastream::kServiceName;
// The LL counts the whole frame, including its own 4 bytes.
constexpr uint32_t kLLSize = 4;

// This trims the caller's string in place.
void TrimTrailingBlanks(char* text) {
  if (!text) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

}  // namespace

void CLink::Yield() const {
  // The caller's callback may point anywhere; only code is called.
  if (IsCallableCallback(m_lpfnYield)) m_lpfnYield();
}

// The socket library is asked only while the type is unknown. A failed lookup leaves 0, which is
// returned, and *lpLinkType is then left untouched.
uint32_t CLink::GetLinkType(char* lpSystem, uint32_t* lpLinkType) {
  if (m_dwLinkType == 0) {
    uint32_t linkType = 0;
    uint32_t error = 0;
    if (CRLSock::Instance().ConnectSystemEx(lpSystem ? lpSystem : "", &linkType, &error) == 0 && error == 0) {
      m_dwLinkType = linkType;
    }
  }
  if (lpLinkType && m_dwLinkType != 0) *lpLinkType = m_dwLinkType;
  return m_dwLinkType;
}

uint32_t CLink::Connect(platform::HWND hWnd, char* lpszSystem, uint32_t* lpdwConvId, uint32_t* lpdwSession) {
  m_hWnd = hWnd;
  m_connectFailure.clear();
  TrimTrailingBlanks(lpszSystem);
  // A failed lookup takes its failure text from the socket library.
  if (m_dwLinkType == 0 && GetLinkType(lpszSystem, nullptr) == 0) {
    m_connectFailure = CRLSock::Instance().LastFailure();
    return kNotConnected;
  }
  if (IsSocketLink()) {
    uint32_t session = 0;
    if (SignOn(lpszSystem ? lpszSystem : "", dbs::kServerTypeSql, &session) != kOk) {
      m_connectFailure = CRLSock::Instance().LastFailure();
      return kNotConnected;
    }
    // One sign-on as the SQL server fills all three session slots with the same id. Disconnect's
    // check of m_dwSession5 therefore covers the whole link.
    m_dwSession5 = m_dwSession6 = m_dwSession7 = session;
    if (lpdwSession) *lpdwSession = session;
    return kOk;
  }
  CQ32APPC& appc = CQ32APPC::Instance();
  const uint32_t loaded = appc.IsRouterLoaded(hWnd);
  // A result of 0 or kRouterMissing means the APPC router cannot be used.
  if (loaded == 0 || loaded == kRouterMissing) return kNotConnected;
  uint32_t conversation = 0;
  // An empty system name is passed as null rather than as "".
  const char* system = lpszSystem && *lpszSystem ? lpszSystem : nullptr;
  if (appc.ExtendedAllocate(hWnd, system, kServiceName, kServerProgram, &conversation) != kAppcOk) {
    m_connectFailure = appc.LastFailure();
    return kNotConnected;
  }
  if (appc.Flush(hWnd, conversation) != kAppcOk) {
    appc.Deallocate(hWnd, conversation);  // do not leave the host holding a half-made conversation
    return kNotConnected;
  }
  m_dwConvId = conversation;
  if (lpdwConvId) *lpdwConvId = conversation;
  return kOk;
}

// An unknown server type returns null. SignOn still succeeds for it but stores the session
// nowhere.
uint32_t* CLink::SessionSlot(uint8_t serverType) {
  switch (serverType) {
    case dbs::kServerTypeSql: return &m_dwSession5;
    case dbs::kServerTypeRoi: return &m_dwSession6;
    case dbs::kServerTypeNdb: return &m_dwSession7;
    default: return nullptr;
  }
}

uint32_t CLink::SignOn(const char* lpszSystem, uint8_t bSrvType, uint32_t* lpSesId) {
  uint32_t session = 0;
  uint32_t error = 0;
  if (CRLSock::Instance().SignonToServer(lpszSystem ? lpszSystem : "", bSrvType, &session, &error) != 0 ||
      error != 0) {
    return kNotConnected;
  }
  if (uint32_t* slot = SessionSlot(bSrvType)) *slot = session;
  if (lpSesId) *lpSesId = session;
  return kOk;
}

// The link type is cleared first, so the next Connect looks it up again even when the disconnect
// fails. A failed socket disconnect keeps the session ids.
uint32_t CLink::Disconnect() {
  m_dwLinkType = 0;
  if (m_dwSession5 != 0) {
    if (CRLSock::Instance().Disconnect(m_dwSession5) != 0) return kFailed;
    m_dwSession5 = m_dwSession6 = m_dwSession7 = 0;
    return kOk;
  }
  if (m_dwConvId != 0) {
    CQ32APPC& appc = CQ32APPC::Instance();
    // Deallocate is tried a second time only when the first attempt fails.
    if (appc.Deallocate(m_hWnd, m_dwConvId) != kAppcOk && appc.Deallocate(m_hWnd, m_dwConvId) != kAppcOk) {
      return kFailed;
    }
    m_dwConvId = 0;
  }
  return kOk;
}

// dwLen includes the record prefix. The socket path sends only the bytes after the prefix, to
// dwConvId. The APPC path sends the whole buffer on m_dwConvId.
uint32_t CLink::SendData(uint32_t dwConvId, uint32_t dwLen, const uint8_t* lpDataBuffer) {
  if (dwLen < kRecordPrefixSize) return kFailed;
  if (IsSocketLink()) {
    return CRLSock::Instance().Send(dwConvId, lpDataBuffer + kRecordPrefixSize, dwLen - kRecordPrefixSize) == 0
               ? kOk
               : kFailed;
  }
  CQ32APPC& appc = CQ32APPC::Instance();
  // Without the turn the router waits for the host to hand it over, up to
  // its receive timeout, and then answers a state check.
  HostDeadline deadline(WaitKind::Receive);
  const uint32_t sent = appc.SendData(m_hWnd, m_dwConvId, dwLen, lpDataBuffer, &m_bRequestToSend);
  // A state check is reported as a timeout only once the receive timeout has passed since the send
  // began. The send fails either way.
  if (sent == kAppcStateCheck) deadline.Passed("waiting for the turn to send a request to the database server");
  if (sent != kAppcOk) return kFailed;
  if (appc.Flush(m_hWnd, m_dwConvId) != kAppcOk) return kFailed;
  appc.PrepareToReceive(m_hWnd, m_dwConvId);  // the reply comes back on the turned-around conversation
  return kOk;
}

// Every nonzero code, including a timed-out wait, reaches the caller as kFailed.
uint32_t CLink::Receive(uint32_t dwSession, uint8_t* lpBuffer, uint32_t* lpdwLength, void* lpReserved,
                        uint8_t* lpbWhatReceived) {
  const uint32_t result = IsSocketLink() ? RtrReceive(dwSession, lpBuffer, lpdwLength, lpbWhatReceived)
                                         : APPCReceive(lpBuffer, lpdwLength, lpReserved, lpbWhatReceived);
  return result == 0 ? kOk : kFailed;
}

// The router's Xlate signals success by returning 0.
bool CLink::TextToHost(const char* source, uint8_t* target, uint32_t n) {
  return CRLSock::Instance().Xlate(1, reinterpret_cast<const uint8_t*>(source), target, n) == 0;
}

bool CLink::TextFromHost(const uint8_t* source, char* target, uint32_t n) {
  return CRLSock::Instance().Xlate(2, source, reinterpret_cast<uint8_t*>(target), n) == 0;
}

uint32_t CLink::WaitingReceive(uint32_t session, uint8_t* target, uint32_t count, uint32_t* received) {
  *received = 0;
  return CRLSock::Instance().Receive(session, target, count, received);
}

uint8_t CLink::CompletionCode(uint32_t session) {
  RouterStatus status{};
  CRLSock::Instance().GetStatus(session, &status);
  return status.ByRcvReady ? kCompleteMoreReady : kComplete;
}

// Socket link: a reply is the datastream frame, its LL first. A reply larger
// than the caller's buffer is handed over in pieces (code 2 until the last).
uint32_t CLink::RtrReceive(uint32_t session, uint8_t* buffer, uint32_t* length, uint8_t* whatReceived) {
  *whatReceived = kNothingYet;
  // For example, take expected 100 and capacity 40. The first call places the LL and 36 bytes,
  // stores 60 in m_dwBytesToRead and reports kMoreToCome. The next two calls read 40 and then 20
  // bytes, and the last call reports the completion code.
  const uint32_t capacity = *length;
  *length = 0;
  CRLSock& sock = CRLSock::Instance();
  uint32_t received = 0;
  if (m_dwBytesToRead == 0) {
    if (capacity <= kLLSize) return kFailed;
    uint32_t placed = 0;
    while (placed < kLLSize) {  // the LL may itself arrive in pieces
      const uint32_t rc = WaitingReceive(session, buffer + placed, kLLSize - placed, &received);
      if (rc != 0 || received == 0) return kFailed;
      placed += received;
    }
    const uint32_t expected = byteorder::read32be(buffer);
    if (expected < kLLSize) return kFailed;  // a frame cannot be shorter than its own LL
    uint32_t delivered = kLLSize;
    RouterStatus status{};
    sock.GetStatus(session, &status);
    // The loop also stops when the router has nothing buffered right now, so a frame can come back
    // partly filled, marked kMoreToCome.
    while (status.RcvLength != 0 && placed < capacity && delivered < expected) {
      const uint32_t want = std::min(expected - delivered, capacity - placed);
      const uint32_t rc = WaitingReceive(session, buffer + placed, want, &received);
      if (rc != 0) return rc;
      delivered += received;
      placed += received;
      sock.GetStatus(session, &status);
    }
    *length = placed;
    if (delivered < expected) {
      m_dwBytesToRead = expected - delivered;
      *whatReceived = kMoreToCome;
    } else {
      *whatReceived = status.ByRcvReady ? kCompleteMoreReady : kComplete;
    }
    return 0;
  }
  const uint32_t want = std::min(capacity, m_dwBytesToRead);
  const uint32_t rc = WaitingReceive(session, buffer, want, &received);
  if (rc != 0) return rc;
  // The min keeps the count from wrapping should the router return more than was asked for.
  m_dwBytesToRead -= std::min(received, m_dwBytesToRead);
  *length = received;
  *whatReceived = m_dwBytesToRead ? kMoreToCome : CompletionCode(session);
  return 0;
}

// Keeps receiving until count bytes arrive or a piece comes back empty. While nothing has arrived,
// it polls and yields to the caller's callback. The deadline restarts after each piece, so the
// timeout limits each silence, not the whole read.
uint32_t CLink::ReceiveImmediate(uint8_t* target, uint32_t count, void* reserved, uint8_t* whatReceived,
                                 uint32_t* received) {
  CQ32APPC& appc = CQ32APPC::Instance();
  *received = 0;
  HostDeadline deadline(WaitKind::Receive);
  while (*received < count) {
    uint16_t got = 0;
    uint32_t rc;
    do {
      Yield();
      rc = appc.ReceiveImmediate(m_hWnd, m_dwConvId, count - *received, target + *received, whatReceived,
                                 &m_bRequestToSend, &got);
      if (rc == kAppcNothingYet && deadline.Passed("receiving a reply from the database server")) {
        return kWaitTimedOut;
      }
    } while (rc == kAppcNothingYet);
    if (rc != kAppcOk) return rc;
    deadline.Restart();
    *received += got;
    // An empty piece ends the loop short of count; callers compare received themselves.
    if (got == 0) break;
  }
  return 0;
}

// APPC link: one logical record per frame, its 2-byte record length first.
// The record length never reaches the caller: the buffer starts with LL.
uint32_t CLink::APPCReceive(uint8_t* buffer, uint32_t* length, void* reserved, uint8_t* whatReceived) {
  *whatReceived = kNothingYet;
  const uint32_t capacity = *length;
  *length = 0;
  uint32_t received = 0;
  if (m_dwBytesToRead == 0) {
    if (capacity <= kLLSize) return kFailed;
    // The record prefix is read along with the LL and then dropped. Only the LL is copied to the
    // start of the caller's buffer.
    uint8_t head[kRecordPrefixSize + kLLSize];
    uint32_t rc = ReceiveImmediate(head, sizeof head, reserved, whatReceived, &received);
    if (rc != 0) return rc;
    if (received != sizeof head) return kFailed;
    std::memcpy(buffer, head + kRecordPrefixSize, kLLSize);
    const uint32_t expected = byteorder::read32be(buffer);
    if (expected < kLLSize) return kFailed;
    // For expected 100 and capacity 40, want is 36 and 60 bytes remain. When the frame fits, want
    // is expected minus 4.
    const uint32_t want = std::min(expected, capacity) - kLLSize;
    rc = ReceiveImmediate(buffer + kLLSize, want, reserved, whatReceived, &received);
    if (rc != 0) return rc;
    *length = kLLSize + received;
    m_dwBytesToRead = expected - kLLSize - received;
    return 0;
  }
  // Later pieces pass on the router's what-received code unchanged.
  const uint32_t want = std::min(m_dwBytesToRead, capacity);
  const uint32_t rc = ReceiveImmediate(buffer, want, reserved, whatReceived, &received);
  if (rc != 0) return rc;
  m_dwBytesToRead -= std::min(received, m_dwBytesToRead);
  *length = received;
  return 0;
}

}  // namespace engine
