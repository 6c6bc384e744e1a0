// One APPC conversation over a connected socket, the same code on both
// sides: the router's APPC library (which never blocks in receive
// immediate) and the host (whose server programs wait). Results are the
// APPC codes of router/router_api.h.
//
// Half-duplex as APPC defines it: one side holds the right to send; data is
// buffered and leaves as whole logical records in Data frames (on flush,
// when enough has gathered, with the turn-around of prepare-to-receive, and
// before a normal deallocation). The receiver delivers one logical record
// at a time, or part of one when the caller's buffer is smaller. Send-error
// purges what the partner sent but we had not read, up to the partner's
// acknowledgement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "routerwire/frame.h"
#include "routerwire/socket.h"

namespace routerwire {

class Conversation {
 public:
  struct Receipt {
    uint32_t result = 0;
    uint8_t whatReceived = 0;
    std::size_t count = 0;
  };
  using ErrorLog = std::function<void(std::string_view)>;

  // `holdsSendRight`: the allocating side starts with the right to send.
  Conversation(Socket socket, bool holdsSendRight, ErrorLog log = {});
  ~Conversation();  // ends the conversation abnormally unless deallocated
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // waitMillis: 0 answers at once (7 when nothing can be delivered), < 0
  // waits without limit. With `turnIfSending` a receive while holding the
  // right to send first turns the conversation around; without it that is
  // a state check (41).
  Receipt receive(uint8_t* buffer, std::size_t capacity, int waitMillis, bool turnIfSending);
  // Without the right to send, waits up to the turn-around wait for the
  // partner to hand it over (the partner's prepare-to-receive may still be
  // on its way).
  uint32_t sendData(const uint8_t* data, std::size_t length);
  uint32_t flush();
  uint32_t prepareToReceive();
  uint32_t requestToSend();
  uint32_t sendError();
  uint32_t deallocate(bool abend);

  // Request to send seen since the last call (then cleared).
  bool takeRequestToSend();
  bool holdsSendRight() const { return sending_; }
  bool partnerEnded() const { return partnerEnd_ != 0; }
  void setTurnWaitMillis(int millis) { turnWaitMillis_ = millis; }
  // Bytes this side holds for the conversation: received frames not yet
  // delivered whole and the decoder's buffer. Reading from the socket pauses
  // while kReceiveLimit bytes of frames wait (the partner's sends then wait
  // in TCP), so this stays below kReceiveLimit plus a frame and the
  // decoder's buffer, however much the partner sends.
  static constexpr std::size_t kReceiveLimit = 256 * 1024;
  std::size_t heldBytes() const;
  // Wakes a thread blocked on this conversation (another thread may call it).
  void interrupt() const { socket_.shutdownBoth(); }

 private:
  enum class EventKind { Data, Turn, PartnerError, Ended };
  struct Event {
    EventKind kind;
    std::vector<uint8_t> bytes;
    std::size_t offset = 0;
  };

  // Reads what has arrived (waiting up to waitMillis); false when nothing
  // new arrived in time.
  bool pump(int waitMillis);
  void handle(Frame& frame);
  void breakConnection(std::string_view why);
  void partnerGone(uint32_t code);
  bool acquireSendRight(uint32_t* failure);
  bool writeData(uint8_t flags);
  bool write(FrameType type, std::span<const uint8_t> body);
  bool sendFrame(std::span<const uint8_t> frame);  // a whole frame, header included
  void purgeIncoming();
  std::size_t queuedBytes() const;
  std::size_t recordBytesWanted(const uint8_t* data, std::size_t length, bool* valid) const;

  Socket socket_;
  ErrorLog log_;
  FrameDecoder decoder_;
  std::deque<Event> events_;
  bool sending_;
  bool purging_ = false;
  bool requestToSend_ = false;
  bool deallocated_ = false;
  uint32_t partnerEnd_ = 0;         // 1 or 70 once the partner is gone
  std::size_t recordRemaining_ = 0; // of the record being delivered
  std::vector<uint8_t> outRecords_; // whole records waiting to go
  std::vector<uint8_t> outTail_;    // the unfinished record being sent
  std::vector<uint8_t> outFrame_;   // the data frame being sent
  int turnWaitMillis_ = 30000;
};

}  // namespace routerwire
