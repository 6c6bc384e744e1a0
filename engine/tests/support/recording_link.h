// A CLink that talks to no router: it records every frame handed to it,
// answers sign-ons with a session per server type, and plays back reply
// bytes queued by the test, in pieces of a chosen size.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "links/clink.h"

namespace enginetest {

class RecordingLink : public engine::CLink {
 public:
  struct Sent {
    uint32_t session;
    std::vector<uint8_t> frame;  // as handed over, record length prefix included
  };
  struct Received {
    uint32_t session;
    uint32_t capacity;
  };

  // The link type Connect reports, and the session it opens (0: none, so
  // every family signs on by itself).
  uint32_t linkType = 15;
  uint32_t connectSession = 5;
  bool refuseSignOn = false;
  bool failSend = false;

  std::vector<Sent> sent;
  std::vector<uint8_t> signOns;  // server types
  std::vector<Received> receives;
  std::deque<std::vector<uint8_t>> replies;  // each delivered on its own, never two in one piece
  uint32_t pieceSize = 0xFFFFFFFF;  // most bytes one Receive delivers

  uint32_t GetLinkType(char*, uint32_t* lpLinkType) override;
  uint32_t Connect(platform::HWND, char*, uint32_t* lpdwConvId, uint32_t* lpdwSession) override;
  uint32_t SignOn(const char*, uint8_t bSrvType, uint32_t* lpSesId) override;
  uint32_t Disconnect() override { return kOk; }
  uint32_t SendData(uint32_t dwConvId, uint32_t dwLen, const uint8_t* lpDataBuffer) override;
  uint32_t Receive(uint32_t dwSession, uint8_t* lpBuffer, uint32_t* lpdwLength, void*,
                   uint8_t* lpbWhatReceived) override;
  // Stand-in translation: uppercase ASCII letters and digits to CCSID 37.
  bool TextToHost(const char* source, uint8_t* target, uint32_t n) override;
  bool TextFromHost(const uint8_t* source, char* target, uint32_t n) override;

  void QueueReply(std::vector<uint8_t> reply) { replies.push_back(std::move(reply)); }
};

// One parameter of a recorded frame.
struct FrameParam {
  uint16_t codePoint;
  std::vector<uint8_t> bytes;  // the whole parameter, LL and code point included
};

// A recorded frame taken apart (the frame must be well formed).
struct ParsedFrame {
  uint16_t prefix = 0;
  uint32_t ll = 0;
  uint16_t serverId = 0;
  uint32_t correlation = 0;
  uint16_t requestId = 0;
  uint32_t bitmap = 0;
  uint16_t handles[5] = {};
  uint16_t parameterCount = 0;
  std::vector<FrameParam> params;
};
ParsedFrame ParseFrame(const std::vector<uint8_t>& frame);

}  // namespace enginetest
