/*
 * Carries one half-duplex APPC conversation over a socket. Incoming bytes go from pump through the
 * frame decoder to handle, which turns frames into a queue of events (data, turn, partner error,
 * end) that receive drains in order. Outgoing bytes gather in outTail_ until they complete
 * records, then move to outRecords_, and writeData packs those into Data frames. sendData and
 * prepareToReceive first take the right to send through acquireSendRight. Once partnerEnd_ is set,
 * nothing more is written and calls report that code.
 */
#include "routerwire/conversation.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "router/router_api.h"

namespace routerwire {
namespace {

// Buffered whole records leave once this much has gathered.
constexpr std::size_t kSendThreshold = 32 * 1024;
}  // namespace

Conversation::Conversation(Socket socket, bool holdsSendRight, ErrorLog log)
    : socket_(std::move(socket)), log_(std::move(log)), sending_(holdsSendRight) {}

Conversation::~Conversation() {
  // A conversation dropped without deallocate sends an abend Deallocate, if the partner is still
  // there.
  if (!deallocated_) deallocate(true);
}

bool Conversation::sendFrame(std::span<const uint8_t> frame) {
  // A failed write marks the partner gone abnormally, so later calls report it instead of writing
  // again.
  if (partnerEnd_ != 0) return false;
  if (!SendAll(socket_.fd(), frame.data(), frame.size())) {
    partnerGone(EHNAPPC_DEALLOCATED_ABEND);
    return false;
  }
  return true;
}

bool Conversation::write(FrameType type, std::span<const uint8_t> body) { return sendFrame(EncodeFrame(type, body)); }

bool Conversation::writeData(uint8_t flags) {
  // A turn with no data still leaves, as a Data frame holding only the flags byte.
  if (outRecords_.empty() && flags == 0) return true;
  // One send may gather more records than a frame may carry: cut at record
  // boundaries (a record always fits) and put the flags on the last frame.
  // Each frame is put together once, header and all, and sent as it is;
  // both buffers keep their room for the next records.
  const std::vector<uint8_t>& records = outRecords_;
  std::vector<uint8_t>& frame = outFrame_;
  std::size_t at = 0;
  do {
    std::size_t end = at;
    while (end < records.size()) {
      const std::size_t record = byteorder::read16be(records.data() + end);
      // The body also holds the flags byte, hence the limit less one. With records of 0x7FFF
      // bytes, four (131068) fit under 131071 and a fifth starts the next frame. One record always
      // fits, so each pass advances.
      if (end + record - at > kMaxFrameBody - 1) break;
      end += record;
    }
    frame.resize(kFrameHeaderLength + 1 + (end - at));
    frame[0] = static_cast<uint8_t>(FrameType::Data);
    byteorder::write32be(frame.data() + 1, static_cast<uint32_t>(end - at + 1));
    // Only the last frame carries the flags, so a turn follows all the data.
    frame[kFrameHeaderLength] = end == records.size() ? flags : 0;
    std::copy(records.begin() + static_cast<std::ptrdiff_t>(at), records.begin() + static_cast<std::ptrdiff_t>(end),
              frame.begin() + kFrameHeaderLength + 1);
    if (!sendFrame(frame)) {
      // Records that did not go out are dropped; sendFrame has already set partnerEnd_.
      outRecords_.clear();
      return false;
    }
    at = end;
  } while (at < records.size());
  outRecords_.clear();
  return true;
}

void Conversation::partnerGone(uint32_t code) {
  // Only the first end counts: a later socket failure cannot replace a normal deallocation code,
  // and only one Ended event is queued.
  if (partnerEnd_ == 0) {
    partnerEnd_ = code;
    events_.push_back({EventKind::Ended, {}, 0});
  }
}

void Conversation::breakConnection(std::string_view why) {
  if (log_) log_(why);
  partnerGone(EHNAPPC_DEALLOCATED_ABEND);
  // Shutting down wakes any thread blocked on the socket.
  socket_.shutdownBoth();
}

std::size_t Conversation::queuedBytes() const {
  std::size_t queued = 0;
  for (const Event& event : events_) queued += event.bytes.size();
  return queued;
}

std::size_t Conversation::heldBytes() const {
  std::size_t held = decoder_.held();
  for (const Event& event : events_) held += event.bytes.capacity();
  return held;
}

bool Conversation::pump(int waitMillis) {
  // At kReceiveLimit queued bytes nothing more is read, so the partner's sends wait in TCP.
  if (partnerEnd_ != 0 || !socket_.valid() || queuedBytes() >= kReceiveLimit) return false;
  const int ready = WaitReadable(socket_.fd(), waitMillis);
  if (ready <= 0) {
    if (ready < 0) breakConnection("conversation socket failed");
    // A timeout returns false. A failure returns true, because an Ended event is now queued for
    // the caller.
    return ready < 0;
  }
  uint8_t chunk[16 * 1024];
  ssize_t got;
  do {
    got = ::recv(socket_.fd(), chunk, sizeof chunk, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // A closed socket with no Deallocate frame counts as an abend.
    partnerGone(EHNAPPC_DEALLOCATED_ABEND);  // vanished without deallocating
    return true;
  }
  decoder_.append(chunk, static_cast<std::size_t>(got));
  while (auto frame = decoder_.next()) {
    handle(*frame);
    // Frames after an end are left undecoded.
    if (partnerEnd_ != 0) return true;
  }
  if (decoder_.broken()) breakConnection("malformed conversation data: " + decoder_.error());
  return true;
}

void Conversation::handle(Frame& frame) {
  switch (frame.type) {
    case FrameType::Data: {
      // Whole records after the flags let receive read a length prefix at every offset it stops
      // at.
      if (frame.body.empty() || (frame.body[0] & ~kDataFlagTurn) != 0 ||
          !IsWholeRecords(std::span(frame.body).subspan(1))) {
        breakConnection("malformed data frame");
        return;
      }
      // After our send-error, the partner's data is dropped until its ErrorAck arrives.
      if (purging_) return;
      const bool turn = (frame.body[0] & kDataFlagTurn) != 0;
      // Each frame stays one event, read from after its flags byte, so that
      // its memory goes as soon as its last record has been received.
      if (frame.body.size() > 1) events_.push_back({EventKind::Data, std::move(frame.body), 1});
      if (turn) events_.push_back({EventKind::Turn, {}, 0});
      return;
    }
    case FrameType::RequestToSend:
      // Only a sender can be asked to hand over; one that reaches us after
      // we turned around has been answered already.
      if (sending_) requestToSend_ = true;
      return;
    case FrameType::SendError:
      events_.push_back({EventKind::PartnerError, {}, 0});
      // The acknowledgement ends the partner's purge, so data we send after it is kept.
      write(FrameType::ErrorAck, {});
      return;
    case FrameType::ErrorAck:
      purging_ = false;
      return;
    case FrameType::Deallocate:
      // An empty body or a zero byte means a normal end.
      partnerGone(!frame.body.empty() && frame.body[0] != 0 ? EHNAPPC_DEALLOCATED_ABEND
                                                            : EHNAPPC_DEALLOCATED_NORMAL);
      return;
    default:
      breakConnection("unexpected frame in a conversation");
      return;
  }
}

void Conversation::purgeIncoming() {
  // PartnerError and Ended events stay queued.
  std::erase_if(events_, [](const Event& e) { return e.kind == EventKind::Data || e.kind == EventKind::Turn; });
  recordRemaining_ = 0;
}

Conversation::Receipt Conversation::receive(uint8_t* buffer, std::size_t capacity, int waitMillis,
                                            bool turnIfSending) {
  if (buffer == nullptr || capacity == 0) return {EHNAPPC_PARAMETER_CHECK, 0, 0};
  pump(0);
  for (;;) {
    if (!events_.empty()) {
      Event& front = events_.front();
      switch (front.kind) {
        case EventKind::Ended:
          return {partnerEnd_, 0, 0};
        case EventKind::PartnerError:
          events_.pop_front();
          sending_ = false;
          outRecords_.clear();
          outTail_.clear();
          return {EHNAPPC_PROGRAM_ERROR, 0, 0};
        case EventKind::Turn:
          // Data and turns wait while this side holds the right; the branch below decides what
          // happens.
          if (sending_) break;
          events_.pop_front();
          sending_ = true;
          return {EHNAPPC_OK, EHNAPPC_WR_SEND, 0};
        case EventKind::Data: {
          if (sending_) break;
          // A new record starts: its length prefix, which is delivered too, sets how many bytes
          // remain. For a 10-byte record and capacity 4, calls return 4 incomplete, 4 incomplete,
          // then 2 complete.
          if (recordRemaining_ == 0) recordRemaining_ = byteorder::read16be(front.bytes.data() + front.offset);
          const std::size_t count = std::min(capacity, recordRemaining_);
          std::copy_n(front.bytes.data() + front.offset, count, buffer);
          front.offset += count;
          recordRemaining_ -= count;
          // Records never span frames, so the event is freed after its last record.
          if (front.offset == front.bytes.size()) events_.pop_front();
          return {EHNAPPC_OK, recordRemaining_ == 0 ? EHNAPPC_WR_DATA_COMPLETE : EHNAPPC_WR_DATA_INCOMPLETE, count};
        }
      }
    }
    if (sending_) {
      if (!turnIfSending) return {EHNAPPC_STATE_CHECK, 0, 0};
      // The turn-around sends any buffered records with the turn flag, then the loop waits for the
      // partner's data.
      const uint32_t turned = prepareToReceive();
      if (turned != EHNAPPC_OK) return {turned, 0, 0};
      continue;
    }
    // pump returns false on a timeout or once the partner has ended; the code tells the two apart.
    if (!pump(waitMillis)) return {partnerEnd_ != 0 ? partnerEnd_ : EHNAPPC_NO_DATA_YET, 0, 0};
  }
}

bool Conversation::acquireSendRight(uint32_t* failure) {
  pump(0);
  for (;;) {
    if (!events_.empty() && events_.front().kind == EventKind::PartnerError) {
      // The partner rejected what we were sending: it holds the right now.
      events_.pop_front();
      sending_ = false;
      outRecords_.clear();
      outTail_.clear();
      *failure = EHNAPPC_PROGRAM_ERROR;
      return false;
    }
    if (partnerEnd_ != 0) {
      *failure = partnerEnd_;
      return false;
    }
    if (sending_) return true;
    if (!events_.empty()) {
      // Data ahead of the turn must be received first.
      if (events_.front().kind != EventKind::Turn) {
        *failure = EHNAPPC_STATE_CHECK;  // data waits to be received first
        return false;
      }
      events_.pop_front();
      sending_ = true;
      return true;
    }
    // A wait with no turn and the partner still there is a state check; after an end the loop
    // reports partnerEnd_.
    if (!pump(turnWaitMillis_) && partnerEnd_ == 0) {
      *failure = EHNAPPC_STATE_CHECK;
      return false;
    }
  }
}

std::size_t Conversation::recordBytesWanted(const uint8_t* data, std::size_t length, bool* valid) const {
  // Walks the bytes as continuation of outTail_; returns how many bytes
  // complete records (the rest starts a new unfinished record).
  std::vector<uint8_t> head(outTail_.begin(), outTail_.begin() + std::min<std::size_t>(outTail_.size(), 2));
  std::size_t tail = outTail_.size();
  std::size_t at = 0;
  std::size_t complete = 0;
  *valid = true;
  while (at < length) {
    if (tail < 2) {
      head.push_back(data[at]);
      ++tail;
      ++at;
      if (tail < 2) continue;
    }
    const std::size_t record = byteorder::read16be(head.data());
    // The length counts its own two bytes, so anything under 2 is invalid.
    if (record < kMinRecordLength || record > kMaxRecordLength) {
      *valid = false;
      return 0;
    }
    // Example with an empty tail and bytes 00 05 a b c 00 04 x: the first record completes at 5;
    // the second takes 1 of its 2 remaining bytes. So 5 bytes are complete and 3 start the tail.
    const std::size_t take = std::min(record - tail, length - at);
    at += take;
    tail += take;
    if (tail == record) {
      complete = at;
      tail = 0;
      head.clear();
    }
  }
  return complete;
}

uint32_t Conversation::sendData(const uint8_t* data, std::size_t length) {
  if (data == nullptr && length > 0) return EHNAPPC_PARAMETER_CHECK;
  uint32_t failure = 0;
  if (!acquireSendRight(&failure)) return failure;
  bool valid = false;
  const std::size_t complete = recordBytesWanted(data, length, &valid);
  // An invalid length leaves both buffers unchanged.
  if (!valid) return EHNAPPC_PARAMETER_CHECK;
  if (complete > 0) {
    // The earlier unfinished bytes go first, so outRecords_ holds only whole records.
    outRecords_.insert(outRecords_.end(), outTail_.begin(), outTail_.end());
    outTail_.clear();
    outRecords_.insert(outRecords_.end(), data, data + complete);
  }
  outTail_.insert(outTail_.end(), data + complete, data + length);
  // At 32 KiB of whole records they are sent at once.
  if (outRecords_.size() >= kSendThreshold && !writeData(0)) return partnerEnd_;
  return EHNAPPC_OK;
}

uint32_t Conversation::flush() {
  if (partnerEnd_ != 0) return partnerEnd_;
  // flush sends whole records only; an unfinished record stays in outTail_.
  if (!sending_) return EHNAPPC_OK;  // nothing of ours is waiting
  return writeData(0) ? EHNAPPC_OK : partnerEnd_;
}

uint32_t Conversation::prepareToReceive() {
  uint32_t failure = 0;
  if (!acquireSendRight(&failure)) return failure;
  // A turn may only follow whole records.
  if (!outTail_.empty()) return EHNAPPC_STATE_CHECK;  // a record is unfinished
  if (!writeData(kDataFlagTurn)) return partnerEnd_;
  sending_ = false;
  // The turn answers any request to send already seen.
  requestToSend_ = false;
  return EHNAPPC_OK;
}

uint32_t Conversation::requestToSend() {
  pump(0);
  if (partnerEnd_ != 0) return partnerEnd_;
  if (sending_) return EHNAPPC_OK;  // we hold the right already
  return write(FrameType::RequestToSend, {}) ? EHNAPPC_OK : partnerEnd_;
}

uint32_t Conversation::sendError() {
  pump(0);
  if (partnerEnd_ != 0) return partnerEnd_;
  outTail_.clear();  // an unfinished record is truncated
  // Whole records already buffered go out ahead of the SendError. Without the right, the partner's
  // unread data is dropped and this side takes the right.
  if (sending_) {
    if (!writeData(0)) return partnerEnd_;
  } else {
    purgeIncoming();
    sending_ = true;
  }
  // Purging lasts until the partner's ErrorAck.
  purging_ = true;
  return write(FrameType::SendError, {}) ? EHNAPPC_OK : partnerEnd_;
}

uint32_t Conversation::deallocate(bool abend) {
  if (deallocated_) return EHNAPPC_OK;
  deallocated_ = true;
  if (partnerEnd_ == 0) {
    // An unfinished record makes the end abnormal; otherwise buffered records go out before a
    // normal Deallocate.
    const bool normal = !abend && (!sending_ || outTail_.empty());
    if (normal && sending_) writeData(0);
    const uint8_t type = normal ? 0 : 1;
    write(FrameType::Deallocate, std::span(&type, 1));
  }
  socket_.shutdownBoth();
  socket_.close();
  return EHNAPPC_OK;
}

bool Conversation::takeRequestToSend() {
  // Reading first lets a request that has already arrived be seen.
  pump(0);
  const bool seen = requestToSend_;
  requestToSend_ = false;
  return seen;
}

}  // namespace routerwire
