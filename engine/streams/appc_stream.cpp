#include "streams/appc_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "api/stream_factory.h"
#include "links/router_appc.h"
#include "platform/byte_order.h"
#include "streams/field_conversion.h"

namespace {

using namespace classicwire;

constexpr std::size_t kMessageHeader = classicwire::kHeaderSize;
// The host code that a REPLACE can go on after (a warning with a text).
constexpr uint32_t kReplaceWarning = kCodeExistingObjectUsed;

constexpr std::size_t kDescriptionHead = kDescriptionHeadSize;
constexpr std::size_t kDescriptionMax = 255;

// The name in the caller's 40-byte field description.
constexpr std::size_t kNameOffset = 3;
constexpr std::size_t kNameSize = kMaxNameLength;

CQ32APPC& Router() { return CQ32APPC::Instance(); }


bool IsEnded(uint32_t rc) { return rc == kAppcConversationEnded || rc == kAppcDeallocatedAbend; }

}  // namespace

std::unique_ptr<CTransferStream> NewAppcStream(platform::HWND owner) {
  return std::make_unique<CAppcStream>(owner);
}

uint32_t CAppcStream::FieldNode::length() const {
  if (type == TF_TYPE_NOT_CONVERTED || type == TF_TYPE_CHARACTER) return lengthHigh * 256u + lengthLow;
  return lengthLow;
}

CAppcStream::CAppcStream(platform::HWND owner) : CTransferStream(owner) {}

CAppcStream::~CAppcStream() = default;

int CAppcStream::AllocateBuffers() {
  try {
    m_dataBuffer.assign(kDataBufferSize, 0);
    m_recordWork.assign(kRecordWorkSize, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

void CAppcStream::Process() {
  switch (m_bFunction) {
    case TF_START_REQUEST:
      StartRequest();
      break;
    case TF_GET_FIELD:
      GetField();
      break;
    case TF_GET_RECORD:
      RetrieveRecords();
      break;
    case TF_END_REQUEST:
      m_returnCode = EndRequest(true);
      break;
    case TF_SEND_RECORD:
      SendRecords();
      break;
    default:
      m_returnCode = TF_RC_BAD_FUNCTION;
      break;
  }
  ReportTimeout();
  m_busy = 0;
}

// ---- conversation set-up -------------------------------------------------

void CAppcStream::StartRequest() {
  if (RefuseRequestWithZeroByte()) return;
  // A REPLACE still open ends first: its buffered records go out and the
  // server learns that no more follow, instead of taking the new request
  // for records. If it could not store them, that is reported in place of
  // the new request (whose text the host's message has overwritten).
  if (m_requestActive && m_requestKind == tfreq::kRequestReplace) {
    if (const uint32_t closed = EndRequest(true); closed != TF_RC_OK) {
      m_returnCode = closed;
      return;
    }
  }
  DecideRequestKind();
  if (*m_lpdwRtrConvId == 0) {
    if (uint32_t rc = TakeSystemName(); rc != TF_RC_OK) {
      SetReturnAddress(m_lpachBufferAddress);
      m_returnCode = rc;
      return;
    }
    if (!Allocate() || !SendStartUp()) {
      // The caller sees no conversation: the stream goes with this call.
      if (m_conversationId != 0xFFFFFFFF) SetConversationId(0);
      SetReturnCodeSecond(0);
      // The router's reason, when it has not shown it to the user already.
      SetTextResult(Router().LastFailure(), TF_RC_CONNECT_FAILED);
      return;
    }
  }
  if (!SendTransferRequest()) return;
  HandleReply();
}

bool CAppcStream::Allocate() {
  if (Router().IsRouterLoaded(m_hWindowHandle) == 0) return false;
  // The router takes the name without its padding blanks.
  char name[tfreq::kSystemNameSize] = {};
  if (m_systemNamePointer != nullptr) {
    std::memcpy(name, m_systemName.text, sizeof name);
    for (std::size_t i = tfreq::kSystemNameSize - 1; i > 0 && (name[i - 1] == ' ' || name[i - 1] == '\0'); --i) {
      name[i - 1] = '\0';
    }
  }
  uint32_t conversation = 0;
  if (Router().Allocate(m_hWindowHandle, m_systemNamePointer ? name : nullptr, kTransferProgram, &conversation) !=
      kAppcOk) {
    return false;
  }
  SetConversationId(conversation);
  m_waitTimedOut = false;
  return true;
}

bool CAppcStream::SendStartUp() {
  Router().Flush(m_hWindowHandle, m_conversationId);
  std::memcpy(m_dataBuffer.data(), kStartUpMessage, sizeof kStartUpMessage);
  uint32_t rc = Router().SendData(m_hWindowHandle, m_conversationId, sizeof kStartUpMessage, m_dataBuffer.data(),
                                  &m_requestToSend);
  if (rc == kAppcOk) rc = Router().PrepareToReceive(m_hWindowHandle, m_conversationId);
  if (rc == kAppcOk) {
    engine::HostDeadline deadline(engine::WaitKind::Connect);
    while ((rc = ReceiveImmediate(0)) == kAppcNothingYet) {
      PumpMessages();
      CallProgress();
      if (TimedOut(deadline, "waiting for the transfer server's start-up reply")) rc = kWaitTimedOut;
    }
  }
  if (rc == kAppcOk && m_receivedLength >= kServerLevelOffset + 2) {
    m_serverLevel = byteorder::read16le(m_dataBuffer.data() + kServerLevelOffset);
    return true;
  }
  // Results 50 to 59 mean the conversation never came about.
  if (rc < 50 || rc > 59) Deallocate();
  return false;
}

// ---- requests --------------------------------------------------------------

bool CAppcStream::SendTransferRequest() {
  m_noMoreBuffers = 0;
  m_bufferLength = 0;
  m_bufferPosition = 0;
  if (m_requestKind == tfreq::kRequestOptions && m_serverLevel < kIndicatorServerLevel) {
    m_returnCode = TF_RC_OPTIONS_NOT_SUPPORTED;
    return false;
  }
  if (m_whatReceived != kWhatReceivedSend) {
    // Ask for the turn and drain what the server still sends. A
    // conversation that ends meanwhile ends the wait too.
    Router().RqsToSend(m_hWindowHandle, m_conversationId);
    engine::HostDeadline deadline(engine::WaitKind::Receive);
    for (;;) {
      const uint32_t rc = ReceiveImmediate(0);
      if (m_whatReceived == kWhatReceivedSend || rc == kAppcRequestToSendSeen) break;
      if (IsEnded(rc)) {
        m_returnCode = TF_RC_CONVERSATION_ENDED;
        return false;
      }
      if (rc != kAppcOk && rc != kAppcNothingYet && rc != kAppcPartnerError) {
        m_returnCode = TF_RC_COMM_ERROR;
        return false;
      }
      CallProgress();
      if (rc != kAppcNothingYet) deadline.Restart();
      if (TimedOut(deadline, "waiting for the turn to send the request")) {
        m_returnCode = TF_RC_COMM_ERROR;
        return false;
      }
    }
  }
  const int32_t length = RequestLength();
  const uint32_t converted = Router().ANSIToEBCDIC(m_hWindowHandle, m_dataBuffer.data() + kMessageHeader,
                                                   reinterpret_cast<const uint8_t*>(RequestText()),
                                                   static_cast<uint32_t>(length));
  if (converted != 0) {
    m_returnCode = converted == kNoConversionTable ? TF_RC_NO_CONVERSION_TABLE : TF_RC_TEXT_CONVERSION_FAILED;
    return false;
  }
  byteorder::write16be(m_dataBuffer.data(), static_cast<uint16_t>(length + kMessageHeader));
  m_dataBuffer[2] = kHeaderByte2;
  m_dataBuffer[3] = kHeaderByte3;
  const uint32_t rc = Router().SendData(m_hWindowHandle, m_conversationId, static_cast<uint32_t>(length) + 4,
                                        m_dataBuffer.data(), &m_requestToSend);
  if (rc != kAppcOk) {
    m_returnCode = IsEnded(rc) ? TF_RC_CONVERSATION_ENDED : TF_RC_COMM_ERROR;
    return false;
  }
  if (!PrepareToReceive()) {
    m_returnCode = TF_RC_COMM_ERROR;
    return false;
  }
  return GetNextDataBuffer() || m_returnCode <= TF_RC_NO_MORE_DATA;
}

void CAppcStream::BeginResult(int32_t fieldCount, uint32_t hostRecordLength) {
  m_requestActive = 1;
  m_descriptionsPending = 1;
  m_descriptionsRead = 0;
  m_fieldCount = fieldCount;
  m_hostRecordLength = hostRecordLength;
  m_workstationRecordLength = 0;
  m_decompressedBytes = 0;
  m_fields.clear();
  m_texts.Clear();
}

void CAppcStream::HandleReply() {
  // Every reply carries at least the status and the field count.
  if (m_bufferLength < kMessageHeader + kReplyHeadSize) {
    if (m_returnCode == TF_RC_OK || m_returnCode == TF_RC_NO_MORE_DATA) m_returnCode = TF_RC_PROTOCOL_ERROR;
    return;
  }
  m_returnCode = TF_RC_OK;
  const uint8_t status = m_dataBuffer[kStatusOffset];
  const int32_t fieldCount = m_dataBuffer[kFieldCountOffset];
  switch (m_requestKind) {
    case tfreq::kRequestSelect:
    case tfreq::kRequestExtract: {
      const bool ok = status == kStatusRetrieveOk ||
                      (m_requestKind == tfreq::kRequestExtract && status == kStatusExtractOk);
      if (!ok) return FormatError();
      const bool indicators = m_requestKind == tfreq::kRequestSelect && m_serverLevel >= kIndicatorServerLevel;
      BeginResult(fieldCount, indicators ? static_cast<uint32_t>(fieldCount) : 0);
      m_bufferPosition += kReplyHeadSize;
      SetReturnLength(fieldCount);
      return;
    }
    case tfreq::kRequestReplace:
      return HandleReplaceReply();
    case tfreq::kRequestOptions:
      if (status != kStatusOptionsOk) return FormatError();
      m_bufferPosition += kOptionsReplyHeadSize;
      BeginResult(0, 0);
      m_requestActive = 0;
      m_descriptionsPending = 0;
      GetNextDataBuffer();  // takes the server's turn-around
      m_noMoreBuffers = 0;
      m_returnCode = TF_RC_OK;
      return;
    default:
      if (status != kStatusRetrieveOk) FormatError();
      return;
  }
}

void CAppcStream::HandleReplaceReply() {
  if (m_dataBuffer[kStatusOffset] != kStatusReplaceOk) {
    FormatError();
    if (m_returnCode != kReplaceWarning) return;
    if (m_whatReceived != kWhatReceivedSend) ReceiveSettled("waiting for the turn after the REPLACE reply");
    if (!PrepareToReceive()) {
      m_returnCode = TF_RC_COMM_ERROR;
      return;
    }
    const uint32_t warning = m_returnCode;
    if (!GetNextDataBuffer()) return;
    m_returnCode = warning;
  }
  const int32_t fieldCount = m_dataBuffer[kFieldCountOffset];
  const uint16_t replyLength = m_bufferLength;
  // The records go the other way: take the turn.
  if (m_whatReceived != kWhatReceivedSend) ReceiveSettled("waiting for the turn after the REPLACE reply");
  m_bufferLength = replyLength;
  m_bufferPosition = kMessageHeader + kReplyHeadSize;
  BeginResult(fieldCount, 0);
  if (m_returnCode >= 1 && m_returnCode <= TF_RC_NO_MORE_DATA) {
    SetReturnCodeSecond(fieldCount);
  } else {
    SetReturnLength(fieldCount);
  }
}

// ---- the data stream -------------------------------------------------------

uint32_t CAppcStream::ReceiveImmediate(std::size_t offset) {
  m_receivedLength = 0;
  const auto room = static_cast<uint32_t>(kDataBufferSize - offset);
  return Router().ReceiveImmediate(m_hWindowHandle, m_conversationId, room, m_dataBuffer.data() + offset,
                                   &m_whatReceived, &m_requestToSend, &m_receivedLength);
}

// A receive whose outcome matters only once something has arrived: it is
// repeated, with the progress callback in between, while nothing has, up to
// the router's receive timeout (kWaitTimedOut). After one wait on the
// conversation ran out of time no further wait starts, in this call or a
// later one: ending the request then does not wait a second timeout.
uint32_t CAppcStream::ReceiveSettled(const char* what) {
  if (m_waitTimedOut) return kWaitTimedOut;
  engine::HostDeadline deadline(engine::WaitKind::Receive);
  uint32_t rc;
  while ((rc = ReceiveImmediate(0)) == kAppcNothingYet) {
    CallProgress();
    if (TimedOut(deadline, what)) return kWaitTimedOut;
  }
  return rc;
}

bool CAppcStream::TimedOut(engine::HostDeadline& deadline, const char* what) {
  if (!deadline.Passed(what)) return false;
  m_waitTimedOut = true;
  return true;
}

bool CAppcStream::PrepareToReceive() {
  return Router().PrepareToReceive(m_hWindowHandle, m_conversationId) == kAppcOk;
}

bool CAppcStream::GetNextDataBuffer() {
  if (m_noMoreBuffers) {
    m_returnCode = TF_RC_NO_MORE_DATA;
    return false;
  }
  if (m_waitTimedOut) {
    m_returnCode = TF_RC_COMM_ERROR;
    return false;
  }
  engine::HostDeadline deadline(engine::WaitKind::Receive);
  std::size_t offset = 0;
  for (;;) {
    if (offset >= kDataBufferSize) {
      m_returnCode = TF_RC_PROTOCOL_ERROR;
      return false;
    }
    const uint32_t rc = ReceiveImmediate(offset);
    if (rc == kAppcNothingYet) {
      CallProgress();
      if (TimedOut(deadline, "waiting for data from the transfer server")) {
        m_returnCode = TF_RC_COMM_ERROR;
        return false;
      }
      continue;
    }
    deadline.Restart();
    if (rc == kAppcPartnerError) {
      ReceivePartnerMessage();
      return false;
    }
    if (rc != kAppcOk) {
      m_returnCode = IsEnded(rc) ? TF_RC_CONVERSATION_ENDED : TF_RC_COMM_ERROR;
      return false;
    }
    if (m_whatReceived == kWhatReceivedSend) {
      m_noMoreBuffers = 1;
      m_returnCode = TF_RC_NO_MORE_DATA;
      return false;
    }
    if (m_whatReceived == kWhatReceivedDataIncomplete) {
      offset += m_receivedLength;
      continue;
    }
    if (m_whatReceived != kWhatReceivedDataComplete) return false;
    offset += m_receivedLength;
    if (offset == 0) {
      m_returnCode = TF_RC_COMM_ERROR;
      return false;
    }
    // A message must carry its header and agree with what arrived.
    const std::size_t length = offset >= 2 ? byteorder::read16be(m_dataBuffer.data()) : 0;
    if (offset < kMessageHeader || (m_dataBuffer[2] != kHeaderByte2 || m_dataBuffer[3] != kHeaderByte3) ||
        length < kMessageHeader || length > offset) {
      m_returnCode = TF_RC_PROTOCOL_ERROR;
      return false;
    }
    m_bufferLength = static_cast<uint16_t>(length);
    m_bufferPosition = kMessageHeader;
    return true;
  }
}

void CAppcStream::ReceivePartnerMessage() {
  CallProgress();
  const uint32_t rc = ReceiveSettled("receiving the host's message");
  if (rc == kAppcOk && m_receivedLength != 0) {
    m_bufferLength = m_receivedLength;
    FormatError();
  } else {
    m_returnCode = TF_RC_COMM_ERROR;
  }
}

void CAppcStream::FormatError() {
  SetReturnAddress(m_lpachBufferAddress);
  SetReturnLength(0);
  SetReturnCodeSecond(0);
  if (m_bufferLength >= kMessageTextOffset) {
    // The text never runs past the message it came in.
    std::size_t textLength = byteorder::read16be(m_dataBuffer.data() + kMessageTextLengthOffset);
    textLength = std::min<std::size_t>(textLength, m_bufferLength - kMessageTextOffset);
    if (textLength < TF_BUFFER_SIZE) {
      std::memcpy(m_lpachBufferAddress, m_dataBuffer.data() + kMessageTextOffset, textLength);
      const uint32_t rc = Router().EBCDICToANSI(m_hWindowHandle, m_lpachBufferAddress, m_lpachBufferAddress,
                                                static_cast<uint32_t>(textLength));
      if (rc != 0) {
        m_returnCode = rc == kNoConversionTable ? TF_RC_NO_CONVERSION_TABLE : TF_RC_TEXT_CONVERSION_FAILED;
        return;
      }
      SetReturnLength(static_cast<int32_t>(textLength));
    }
  }
  m_returnCode = byteorder::read16be(m_dataBuffer.data() + kMessageCodeOffset);
}

bool CAppcStream::SendDataBuffer() {
  byteorder::write16be(m_dataBuffer.data(), static_cast<uint16_t>(m_bufferPosition));
  m_dataBuffer[2] = kHeaderByte2;
  m_dataBuffer[3] = kHeaderByte3;
  const uint32_t rc =
      Router().SendData(m_hWindowHandle, m_conversationId, m_bufferPosition, m_dataBuffer.data(), &m_requestToSend);
  if (rc == kAppcOk) {
    m_returnCode = TF_RC_OK;
    return true;
  }
  if (IsEnded(rc)) {
    m_returnCode = TF_RC_CONVERSATION_ENDED;
  } else {
    ReceivePartnerMessage();
  }
  return false;
}

bool CAppcStream::TakeBytes(uint8_t* target, std::size_t count) {
  while (count > 0) {
    if (m_bufferPosition >= m_bufferLength && !GetNextDataBuffer()) return false;
    const std::size_t chunk = std::min<std::size_t>(count, m_bufferLength - m_bufferPosition);
    if (target != nullptr) {
      std::memcpy(target, m_dataBuffer.data() + m_bufferPosition, chunk);
      target += chunk;
    }
    m_bufferPosition = static_cast<uint16_t>(m_bufferPosition + chunk);
    count -= chunk;
  }
  return true;
}

// ---- field descriptions ------------------------------------------------------

bool CAppcStream::ReadDescription(uint8_t* name, std::size_t* nameLength) {
  uint8_t record[kDescriptionMax];
  const auto fail = [this](uint32_t code) {
    // A server that ends its data inside the descriptions has broken the
    // protocol; other codes (host message, conversation ended) stand.
    m_returnCode = code == TF_RC_NO_MORE_DATA ? TF_RC_PROTOCOL_ERROR : code;
    return false;
  };
  if (!TakeBytes(record, 2)) return fail(m_returnCode);
  const std::size_t length = byteorder::read16be(record);
  if (length < kDescriptionHead || length > kDescriptionMax) return fail(TF_RC_PROTOCOL_ERROR);
  if (!TakeBytes(record + 2, length - 2)) return fail(m_returnCode);

  FieldNode node;
  node.type = record[2] & kTypeMask;
  node.lengthHigh = record[3];
  node.lengthLow = record[4];
  node.digits = record[5];
  node.flags = record[6] & (TF_FLAG_NULL_CAPABLE | TF_FLAG_VARYING);
  if (node.varying() && node.length() < 2) return fail(TF_RC_PROTOCOL_ERROR);
  try {
    m_fields.push_back(node);
  } catch (const std::bad_alloc&) {
    return fail(TF_RC_NO_MEMORY);
  }
  ++m_descriptionsRead;
  m_hostRecordLength += node.length();
  m_workstationRecordLength += node.length() - (node.varying() ? 2 : 0);
  if (name != nullptr) {
    *nameLength = std::min<std::size_t>(record[6] & kNameLengthMask, length - kDescriptionHead);
    std::memcpy(name, record + kDescriptionHead, *nameLength);
  }
  return true;
}

bool CAppcStream::ReadRemainingDescriptions() {
  while (m_descriptionsRead < m_fieldCount) {
    if (!ReadDescription(nullptr, nullptr)) return false;
  }
  m_descriptionsPending = 0;
  m_decompressedBytes = 0;
  return true;
}

void CAppcStream::GetField() {
  if (!m_requestActive) {
    m_returnCode = TF_RC_NO_REQUEST;
    return;
  }
  if (!m_descriptionsPending) {
    m_returnCode = TF_RC_NO_FIELD_INFO;
    return;
  }
  if (m_descriptionsRead >= m_fieldCount) {
    m_returnCode = TF_RC_NO_MORE_DATA;
    return;
  }
  uint8_t name[kDescriptionMax] = {};
  std::size_t nameLength = 0;
  if (!ReadDescription(name, &nameLength)) return;
  const FieldNode& node = m_fields.back();

  uint8_t* out = m_lpachBufferAddress;
  std::memset(out, ' ', TF_FIELD_DESCRIPTION_SIZE);
  out[0] = node.type;
  out[1] = node.lengthLow;
  out[2] = node.lengthHigh;
  const bool numeric = node.type == TF_TYPE_BINARY || node.type == TF_TYPE_ZONED || node.type == TF_TYPE_PACKED;
  if (numeric) out[33] = node.digits;
  out[34] = node.flags;
  if (node.varying()) {
    if (node.type == TF_TYPE_NOT_CONVERTED || node.type == TF_TYPE_CHARACTER) {
      byteorder::write16le(out + 1, static_cast<uint16_t>(node.length() - 2));
    } else {
      out[1] = static_cast<uint8_t>(out[1] - 2);
    }
  }
  std::memset(out + kNameOffset, kHostBlank, kNameSize);
  std::memcpy(out + kNameOffset, name, std::min(nameLength, kNameSize));
  const uint32_t rc = Router().EBCDICToANSI(m_hWindowHandle, out + kNameOffset, out + kNameOffset, kNameSize);
  SetReturnAddress(m_lpachBufferAddress);
  SetReturnLength(TF_FIELD_DESCRIPTION_SIZE);
  if (rc == kNoConversionTable) {
    m_returnCode = TF_RC_NO_CONVERSION_TABLE;
  } else if (rc != 0) {
    m_returnCode = TF_RC_TEXT_CONVERSION_FAILED;
  }
}

// ---- records received ----------------------------------------------------------

uint32_t CAppcStream::IndicatorCount() const {
  const bool indicators = m_requestKind == tfreq::kRequestSelect && m_serverLevel >= kIndicatorServerLevel;
  return indicators ? static_cast<uint32_t>(m_fieldCount) : 0;
}

bool CAppcStream::ConversionCodeOk() const {
  const bool framed = (m_bConversion & TF_CONV_FRAMED) != 0;
  return engine::ConversionCodeKnown(m_bConversion) && (!framed || m_serverLevel >= kIndicatorServerLevel);
}

// Control bytes: the low six bits count, the top two say what follows:
// 00 literal bytes, 10 host blanks, 11 one byte repeated, 01 is invalid.
bool CAppcStream::Decompress() {
  while (m_decompressedBytes < m_hostRecordLength) {
    uint8_t control = 0;
    if (!TakeBytes(&control, 1)) {
      if (m_returnCode == TF_RC_NO_MORE_DATA && m_decompressedBytes != 0) m_returnCode = TF_RC_PROTOCOL_ERROR;
      return false;
    }
    const std::size_t count = control & kControlCountMask;
    uint8_t* target = m_recordWork.data() + m_decompressedBytes;
    switch (control & kControlKindMask) {
      case kControlLiteral:
        if (!TakeBytes(target, count)) {
          if (m_returnCode == TF_RC_NO_MORE_DATA) m_returnCode = TF_RC_PROTOCOL_ERROR;
          return false;
        }
        break;
      case kControlBlanks:
        std::memset(target, kHostBlank, count);
        break;
      case kControlRepeat: {
        uint8_t repeated = 0;
        if (!TakeBytes(&repeated, 1)) {
          if (m_returnCode == TF_RC_NO_MORE_DATA) m_returnCode = TF_RC_PROTOCOL_ERROR;
          return false;
        }
        std::memset(target, repeated, count);
        break;
      }
      default:
        m_requestActive = 0;
        m_returnCode = TF_RC_PROTOCOL_ERROR;
        return false;
    }
    m_decompressedBytes += static_cast<uint32_t>(count);
  }
  return true;
}

void CAppcStream::RetrieveRecords() {
  if (!m_requestActive) {
    m_returnCode = TF_RC_NO_REQUEST;
    return;
  }
  if (m_requestKind == tfreq::kRequestReplace) {
    m_returnCode = TF_RC_NOT_A_RETRIEVE;
    return;
  }
  if (m_descriptionsPending && !ReadRemainingDescriptions()) return;
  if (m_hostRecordLength - IndicatorCount() > kMaxRecordData) {
    m_returnCode = TF_RC_RECORD_TOO_LONG;
    return;
  }
  if (!ConversionCodeOk()) {
    m_returnCode = TF_RC_PROTOCOL_ERROR;
    return;
  }
  const bool exhausted = m_bufferPosition >= m_bufferLength && m_noMoreBuffers;
  if (m_hostRecordLength == 0 || (exhausted && m_decompressedBytes == 0)) {
    m_returnCode = TF_RC_NO_MORE_DATA;
    return;
  }
  if (!Decompress()) return;

  // The record is put together aside and handed over only when it fits
  // the caller's 4096 bytes.
  std::array<uint8_t, 2 + kMaxRecordData + 2 * 255> record;
  const bool framed = (m_bConversion & TF_CONV_FRAMED) != 0;
  const uint8_t* host = m_recordWork.data();
  std::size_t length = framed ? 2 : 0;
  for (const FieldNode& field : m_fields) {
    const std::size_t skip = (!framed && field.varying()) ? 2 : 0;
    std::memcpy(record.data() + length, host + skip, field.length() - skip);
    length += field.length() - skip;
    host += field.length();
  }
  if (framed) {
    // Indicator bytes as the host sent them; all "value" where it sends none.
    if (IndicatorCount() != 0) {
      std::memcpy(record.data() + length, host, m_fields.size());
    } else {
      std::memset(record.data() + length, TF_INDICATOR_VALUE, m_fields.size());
    }
  }
  m_decompressedBytes -= m_hostRecordLength;
  std::memmove(m_recordWork.data(), m_recordWork.data() + m_hostRecordLength, m_decompressedBytes);

  m_returnCode = ConvertReceived(record.data(), &length);
  if (m_returnCode == TF_RC_NO_CONVERSION_TABLE) return;
  if (length > TF_BUFFER_SIZE) {
    m_returnCode = TF_RC_RECORD_TOO_LONG;
    return;
  }
  std::memcpy(m_lpachBufferAddress, record.data(), length);
  SetReturnAddress(m_lpachBufferAddress);
  SetReturnLength(static_cast<int32_t>(length));
}

// Converts the fields of a record put together by RetrieveRecords (framed:
// after its 2-byte length) and computes the delivered length.
uint32_t CAppcStream::ConvertReceived(uint8_t* record, std::size_t* length) {
  const bool converts = (m_bConversion & 0x7F) != 0;
  const bool framed = (m_bConversion & TF_CONV_FRAMED) != 0;
  uint32_t result = TF_RC_OK;
  std::size_t p = framed ? 2 : 0;
  for (const FieldNode& field : m_fields) {
    std::size_t size = field.length();
    if (field.varying()) {
      if (framed && converts) std::swap(record[p], record[p + 1]);
      if (framed) p += 2;
      size -= 2;
    }
    const uint32_t rc = engine::ConvertReceivedField(field.type, m_bConversion, m_hWindowHandle, {record + p, size}, m_texts);
    if (rc == TF_RC_NO_CONVERSION_TABLE) return rc;
    if (rc != TF_RC_OK) result = rc;
    p += size;
  }
  if (framed) {
    byteorder::write16le(record, static_cast<uint16_t>(p));  // 2 plus the field data
    p += m_fields.size();
  }
  *length = p;
  return result;
}

// ---- records sent ------------------------------------------------------------------

void CAppcStream::SendRecords() {
  if (!m_requestActive) {
    m_returnCode = TF_RC_NO_REQUEST;
    return;
  }
  if (m_requestKind != tfreq::kRequestReplace) {
    m_returnCode = TF_RC_NOT_A_SEND;
    return;
  }
  if (m_descriptionsPending) {
    if (!ReadRemainingDescriptions()) return;
    m_bufferPosition = kMessageHeader;
  }
  if (static_cast<int64_t>(m_hostRecordLength) - m_fieldCount > static_cast<int64_t>(kMaxRecordData)) {
    m_returnCode = TF_RC_RECORD_TOO_LONG;
    return;
  }
  if (!ConversionCodeOk()) {
    m_returnCode = TF_RC_PROTOCOL_ERROR;
    return;
  }
  const bool framed = (m_bConversion & TF_CONV_FRAMED) != 0;
  uint8_t* record = m_lpachBufferAddress;
  const std::size_t length = RecordLengthToSend(framed);
  if (framed) std::memmove(record, record + 2, length);
  m_returnCode = ConvertToSend(record, length);
  if (m_returnCode != TF_RC_OK) return;

  const uint8_t* source = record;
  std::size_t hostLength = length;
  if (m_serverLevel >= kIndicatorServerLevel && !framed) {
    hostLength = BuildHostRecord(record, length);
    if (hostLength > kMaxRecordData) {
      m_returnCode = TF_RC_RECORD_TOO_LONG;
      return;
    }
    source = m_recordWork.data();
  }
  if (m_bufferPosition + hostLength > kSendMessageLimit) {
    if (!SendDataBuffer()) {
      m_requestActive = 0;
      return;
    }
    m_bufferPosition = kMessageHeader;
  }
  std::memcpy(m_dataBuffer.data() + m_bufferPosition, source, hostLength);
  m_bufferPosition = static_cast<uint16_t>(m_bufferPosition + hostLength);
  m_returnCode = TF_RC_OK;
}

// The bytes of the caller's record, framing length excluded. From level
// 0x1414 on an unframed record is as long as its fields say (callers such
// as the add-in pass a request length of 0 with it). A framed record
// carries its own length: the request length counts when given, else the
// frame's length and one indicator byte per field. Below level 0x1414 the
// request length is the record's length.
std::size_t CAppcStream::RecordLengthToSend(bool framed) const {
  const auto requested = static_cast<std::size_t>(RequestLength());
  if (!framed) return m_serverLevel >= kIndicatorServerLevel ? m_workstationRecordLength : requested;
  if (requested >= 2) return requested - 2;
  if (requested != 0) return 0;
  const std::size_t frame = byteorder::read16le(m_lpachBufferAddress);
  const std::size_t withIndicators = (frame >= 2 ? frame - 2 : 0) + m_fields.size();
  return std::min(withIndicators, std::size_t{TF_BUFFER_SIZE - 2});
}

// Converts a caller's record (framing already removed) to host form in
// place. Fields that lie past the record's end are left alone.
uint32_t CAppcStream::ConvertToSend(uint8_t* record, std::size_t length) {
  const bool framed = (m_bConversion & TF_CONV_FRAMED) != 0;
  uint32_t result = TF_RC_OK;
  std::size_t p = 0;
  for (const FieldNode& field : m_fields) {
    std::size_t size = field.length();
    if (field.varying()) {
      if (framed && p + 2 <= length) {
        std::swap(record[p], record[p + 1]);
        p += 2;
      }
      size -= 2;
    }
    if (p + size > length) break;
    uint32_t bad = 0;
    const uint32_t rc =
        engine::ConvertFieldToSend(field.type, m_bConversion, m_hWindowHandle, {record + p, size}, &bad, m_texts);
    // The decimal error ends the record; of text warnings the first says where.
    if (rc == TF_RC_DECIMAL_DATA_ERROR || (rc != TF_RC_OK && result == TF_RC_OK))
      SetReturnCodeSecond(static_cast<int32_t>(p + bad));
    if (rc == TF_RC_DECIMAL_DATA_ERROR || rc == TF_RC_NO_CONVERSION_TABLE) return rc;
    if (rc != TF_RC_OK) result = rc;
    p += size;
  }
  return result;
}

// The host record of a server that knows indicator bytes: varying fields
// get their 2-byte length, and every field the indicator "value". Answers a
// length above kMaxRecordData when the record would not fit.
std::size_t CAppcStream::BuildHostRecord(const uint8_t* record, std::size_t length) {
  uint8_t* out = m_recordWork.data();
  std::size_t built = 0;
  std::size_t in = 0;
  for (const FieldNode& field : m_fields) {
    const std::size_t size = field.length() - (field.varying() ? 2 : 0);
    if (built + field.length() > kMaxRecordData) return kMaxRecordData + 1;
    if (field.varying()) {
      byteorder::write16be(out + built, static_cast<uint16_t>(size));
      built += 2;
    }
    const std::size_t available = in < length ? std::min(size, length - in) : 0;
    std::memcpy(out + built, record + in, available);
    std::memset(out + built + available, 0, size - available);
    built += size;
    in += size;
  }
  if (built + m_fields.size() > kMaxRecordData) return kMaxRecordData + 1;
  std::memset(out + built, TF_INDICATOR_VALUE, m_fields.size());
  return built + m_fields.size();
}

// ---- ending ------------------------------------------------------------------------

// Ending a conversation (the dispatcher's call) has no caller to report a
// verdict to, and may come with the buffer of an earlier call: it only
// flushes and ends the request, as the server also stores on send-error.
uint32_t CAppcStream::CloseRequest() { return EndRequest(false); }

uint32_t CAppcStream::EndRequest(bool awaitVerdict) {
  uint32_t verdict = TF_RC_OK;
  const bool replacing = m_requestKind == tfreq::kRequestReplace && m_requestActive;
  if (replacing && !m_descriptionsPending && m_bufferPosition > kMessageHeader && !SendDataBuffer()) {
    verdict = m_returnCode;
  } else if (replacing && awaitVerdict) {
    verdict = AwaitReplaceStored();
  }
  if (m_whatReceived != kWhatReceivedSend) ReceiveSettled("ending the request");
  m_whatReceived = kWhatReceivedSend;
  m_requestActive = 0;
  m_bufferPosition = 0;
  m_bufferLength = 0;
  const uint32_t rc = Router().SendError(m_hWindowHandle, m_conversationId, &m_sendErrorResult);
  return IsEnded(rc) ? TF_RC_CONVERSATION_ENDED : verdict;
}

// Records that the server refuses, or cannot store, would otherwise be
// lost unseen: the last ones are still on their way when the request ends.
// The turn goes to the server, which has then read every record; it stores
// them and hands the turn back, or reports send-error and its message.
uint32_t CAppcStream::AwaitReplaceStored() {
  uint32_t rc = Router().PrepareToReceive(m_hWindowHandle, m_conversationId);
  if (rc == kAppcOk) rc = ReceiveSettled("waiting for the host to store the records sent");
  if (rc == kAppcOk && m_whatReceived == kWhatReceivedSend) return TF_RC_OK;
  if (rc == kAppcPartnerError) {
    ReceivePartnerMessage();
    return m_returnCode;
  }
  if (IsEnded(rc)) return TF_RC_CONVERSATION_ENDED;
  return rc == kAppcOk ? TF_RC_PROTOCOL_ERROR : TF_RC_COMM_ERROR;
}

int CAppcStream::Deallocate() {
  if (Router().Deallocate(m_hWindowHandle, m_conversationId) == kAppcOk) return 1;
  return Router().Deallocate(m_hWindowHandle, m_conversationId) == kAppcOk ? 1 : 0;
}
