/*
 * Implements a router-less link for engine tests. Calls that would reach a router instead append
 * to public vectors the test inspects: sent frames, sign-on server types and receive requests.
 * Receive serves queued replies front first, at most pieceSize bytes per call, and drops a reply
 * only once it is fully delivered. Text translation uses one character table both ways, and
 * ParseFrame splits a recorded frame into header fields and length-prefixed parameters.
 */
#include "recording_link.h"

#include <algorithm>
#include <stdexcept>

#include "dbserver/datastream.h"
#include "platform/byte_order.h"

namespace enginetest {


// Also stores the type in m_dwLinkType, as Connect does, so either call leaves the configured type
// there.
uint32_t RecordingLink::GetLinkType(char*, uint32_t* lpLinkType) {
  if (lpLinkType) *lpLinkType = linkType;
  m_dwLinkType = linkType;
  return linkType;
}

// Socket link types get connectSession as their session; other types get conversation 77 instead.
uint32_t RecordingLink::Connect(platform::HWND, char*, uint32_t* lpdwConvId, uint32_t* lpdwSession) {
  m_dwLinkType = linkType;
  if (IsSocketLinkType(linkType)) {
    if (lpdwSession) *lpdwSession = connectSession;
  } else if (lpdwConvId) {
    *lpdwConvId = 77;
  }
  return kOk;
}

// Every sign-on is logged, refused ones too. The session id is ten times the server type, so
// server type 4 gives session 40.
uint32_t RecordingLink::SignOn(const char*, uint8_t bSrvType, uint32_t* lpSesId) {
  signOns.push_back(bSrvType);
  if (refuseSignOn) return kNotConnected;
  *lpSesId = bSrvType * 10u;
  return kOk;
}

// A failed send is not recorded in sent.
uint32_t RecordingLink::SendData(uint32_t dwConvId, uint32_t dwLen, const uint8_t* lpDataBuffer) {
  if (failSend) return kFailed;
  sent.push_back({dwConvId, std::vector<uint8_t>(lpDataBuffer, lpDataBuffer + dwLen)});
  return kOk;
}

// Each call is logged with the caller's capacity before anything else, even when no reply is
// queued, in which case it returns kFailed. The piece is the smallest of capacity, pieceSize and
// what is left. A 100-byte reply with pieceSize 40 arrives as 40, 40 and 20 bytes, flagged
// more-to-come, more-to-come and complete.
uint32_t RecordingLink::Receive(uint32_t dwSession, uint8_t* lpBuffer, uint32_t* lpdwLength, void*,
                                uint8_t* lpbWhatReceived) {
  receives.push_back({dwSession, *lpdwLength});
  if (replies.empty()) return kFailed;
  std::vector<uint8_t>& reply = replies.front();
  const uint32_t n = std::min<std::size_t>({*lpdwLength, pieceSize, reply.size()});
  std::copy_n(reply.begin(), n, lpBuffer);
  reply.erase(reply.begin(), reply.begin() + n);
  *lpdwLength = n;
  *lpbWhatReceived = reply.empty() ? kComplete : kMoreToCome;
  if (reply.empty()) replies.pop_front();
  return kOk;
}

namespace {
uint8_t ToEbcdic(char c) {
  if (c >= 'A' && c <= 'I') return static_cast<uint8_t>(0xC1 + (c - 'A'));
  if (c >= 'J' && c <= 'R') return static_cast<uint8_t>(0xD1 + (c - 'J'));
  if (c >= 'S' && c <= 'Z') return static_cast<uint8_t>(0xE2 + (c - 'S'));
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(0xF0 + (c - '0'));
  switch (c) {
    case '*': return 0x5C;
    case '/': return 0x61;
    case '.': return 0x4B;
    case '(': return 0x4D;
    case ')': return 0x5D;
    case ',': return 0x6B;
    case '_': return 0x6D;
    default: return 0x40;
  }
}
}  // namespace

bool RecordingLink::TextToHost(const char* source, uint8_t* target, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) target[i] = ToEbcdic(source[i]);
  return true;
}

// Inverts ToEbcdic by searching kChars for each byte. A byte no listed character maps to comes
// back as a blank, so lowercase letters and unlisted characters return as blanks after a round
// trip.
bool RecordingLink::TextFromHost(const uint8_t* source, char* target, uint32_t n) {
  static const std::string kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789*/.(),_";
  for (uint32_t i = 0; i < n; ++i) {
    target[i] = ' ';
    for (char c : kChars) {
      if (ToEbcdic(c) == source[i]) target[i] = c;
    }
  }
  return true;
}

// Reads the header fields big-endian at fixed offsets, then walks parameters from offset 42. Each
// parameter's 4-byte length counts itself and its 2-byte code point, so a length below 6 or one
// that runs past the frame throws. A 42-byte frame yields no parameters, and parameterCount is not
// compared with params.
ParsedFrame ParseFrame(const std::vector<uint8_t>& f) {
  if (f.size() < 42) throw std::runtime_error("frame shorter than header and template");
  ParsedFrame p;
  p.prefix = byteorder::read16be(&f[0]);
  p.ll = byteorder::read32be(&f[2]);
  p.serverId = byteorder::read16be(&f[8]);
  p.correlation = byteorder::read32be(&f[14]);
  p.requestId = byteorder::read16be(&f[20]);
  p.bitmap = byteorder::read32be(&f[22]);
  for (int i = 0; i < 5; ++i) p.handles[i] = byteorder::read16be(&f[30 + 2 * i]);
  p.parameterCount = byteorder::read16be(&f[40]);
  std::size_t at = 42;
  while (at < f.size()) {
    if (f.size() - at < 6) throw std::runtime_error("truncated parameter");
    const uint32_t ll = byteorder::read32be(&f[at]);
    if (ll < 6 || ll > f.size() - at) throw std::runtime_error("bad parameter length");
    p.params.push_back({byteorder::read16be(&f[at + 4]), std::vector<uint8_t>(f.begin() + at, f.begin() + at + ll)});
    at += ll;
  }
  return p;
}

}  // namespace enginetest
