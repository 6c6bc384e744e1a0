// How a server program on the host sees one APPC conversation that a client
// allocated to it. The conversation is half-duplex as APPC defines it: the
// client allocates it and sends first, so a server program starts in
// receive state; it gets the right to send when the client turns the
// conversation around (what-received Send), and hands it back with
// prepareToReceive() (or implicitly by calling receive() while sending).
//
// Calls block (each conversation has its own thread on the host). When the
// client ends the conversation, or its connection breaks, every call
// answers Ended and the handler should return.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hostemu::net {

enum class AppcResult {
  Ok,
  PartnerError,  // the client issued send-error: we lost the right to send; receive its data next
  Ended,         // the client deallocated, or the conversation failed
  StateCheck,    // not allowed in the current state (e.g. a record left unfinished)
};

enum class WhatReceived {
  None,
  DataComplete,  // one whole logical record is in `data`
  Send,          // the client turned the conversation around: we may send now
};

struct AppcReceipt {
  AppcResult result = AppcResult::Ended;
  WhatReceived what = WhatReceived::None;
  // One whole logical record, its 2-byte record length (LL, counting
  // itself) included, exactly as the client sent it.
  std::vector<uint8_t> data;
  bool endedAbnormally = false;  // with Ended: abend or connection lost
};

class AppcConversation {
 public:
  virtual ~AppcConversation() = default;

  // The signed-on user (upper case) and the transaction program the client
  // named when it allocated the conversation.
  virtual const std::string& user() const = 0;
  virtual const std::string& programName() const = 0;
  // The EBCDIC CCSID the client's router converts its texts by, named at
  // allocation: the CCSID its request texts are read in.
  virtual int clientCcsid() const { return 37; }

  // Waits for the next logical record, turn-around, send-error or end.
  // Called while holding the right to send, it first turns the
  // conversation around (prepareToReceive).
  virtual AppcReceipt receive() = 0;

  // Sends bytes made of logical records (2-byte big-endian LL that counts
  // itself, then LL-2 bytes); a record may be split over several calls.
  // Data is buffered and goes out when enough has gathered, on flush(),
  // prepareToReceive() or deallocate(). Before holding the right to send
  // (the client has not turned around yet) it waits for the turn-around.
  virtual AppcResult sendData(std::span<const uint8_t> bytes) = 0;
  virtual AppcResult flush() = 0;
  // Sends what is buffered together with the turn-around.
  virtual AppcResult prepareToReceive() = 0;
  // True once after the client asked for the right to send (request to
  // send); the server may then finish and call prepareToReceive().
  virtual bool requestToSendReceived() = 0;
  // Reports an error to the client. Sending: the client's next receive
  // answers "program error", then gets what the server sends next (its
  // message). Receiving: the client's unread data is purged and the server
  // gets the right to send.
  virtual AppcResult sendError() = 0;
  // Ends the conversation: normally (buffered data is sent first) or
  // abnormally.
  virtual void deallocate(bool abend = false) = 0;
  // The client has ended the conversation (or the connection broke).
  virtual bool partnerEnded() const = 0;
};

}  // namespace hostemu::net
