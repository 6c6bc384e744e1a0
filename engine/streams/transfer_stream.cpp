/*
 * Holds the twelve arguments of the current call and gives every stream kind shared helpers for
 * reading the request and writing the outputs. Accept must run before Process on each call,
 * because it also resets both output counts, the return code and the busy flag. DetachFromCaller
 * later repoints the buffer and every output pointer into storage the stream owns. The helpers
 * keep writing through the same members either way.
 */
#include "streams/transfer_stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "api/dispatcher.h"
#include "links/host_wait.h"

CTransferStream::CTransferStream(platform::HWND owner) : m_hWindowHandle(owner) {}

CTransferStream::~CTransferStream() = default;

void CTransferStream::Accept(const TfCall& call) {
  m_hWindowHandle = call.hWindowHandle;
  m_lpProcCallBack = call.lpProcCallBack;
  m_lpdwRtrConvId = call.lpdwRtrConvId;
  m_bFunction = call.bFunction;
  m_lpachBufferAddress = call.lpachBufferAddress;
  m_nBufferLength = call.nBufferLength;
  m_nRequestLength = call.nRequestLength;
  m_lpachSystemAddress = call.lpachSystemAddress;
  m_bConversion = call.bConversion;
  m_lplpachReturnAddress = call.lplpachReturnAddress;
  m_lpnReturnLength = call.lpnReturnLength;
  m_lpnReturnCodeSecond = call.lpnReturnCodeSecond;
  *m_lpnReturnLength = 0;
  *m_lpnReturnCodeSecond = 0;
  m_returnCode = TF_RC_OK;
  m_busy = 1;
}

void CTransferStream::DetachFromCaller() {
  m_detached = std::make_unique<DetachedOutputs>();
  m_detached->conversationId = m_conversationId;
  // The id is copied first, so the detached pointer still reads the current conversation.
  m_lpdwRtrConvId = &m_detached->conversationId;
  m_lpachBufferAddress = m_detached->buffer.data();
  m_nBufferLength = static_cast<int32_t>(m_detached->buffer.size());
  m_nRequestLength = 0;
  m_lplpachReturnAddress = &m_detached->address;
  m_lpnReturnLength = &m_detached->length;
  m_lpnReturnCodeSecond = &m_detached->second;
}

int32_t CTransferStream::RequestLength() const {
  // The buffer was checked for 4096 bytes; a larger or negative length
  // from the caller must not take a stream past it.
  return std::clamp<int32_t>(m_nRequestLength, 0, static_cast<int32_t>(TF_BUFFER_SIZE));
}

void CTransferStream::DecideRequestKind() {
  m_requestKind = tfreq::DecideRequestKind(RequestText(), RequestLength());
}

uint32_t CTransferStream::TakeSystemName() {
  const uint32_t rc = tfreq::TakeSystemName(m_lpachSystemAddress, m_systemName);
  // A failed specification and the default one both leave the pointer null, which selects the
  // router's default system.
  m_systemNamePointer = (rc == TF_RC_OK && !m_systemName.isDefault) ? m_systemName.text : nullptr;
  return rc;
}

void CTransferStream::SetConversationId(uint32_t id) {
  m_conversationId = id;
  *m_lpdwRtrConvId = id;
}

void CTransferStream::SetTextResult(const std::string& text, uint32_t code) {
  // Text longer than the buffer is cut to TF_BUFFER_SIZE bytes, and the return length gives the
  // cut size.
  const std::size_t n = std::min<std::size_t>(text.size(), TF_BUFFER_SIZE);
  std::memcpy(m_lpachBufferAddress, text.data(), n);
  SetReturnAddress(m_lpachBufferAddress);
  SetReturnLength(static_cast<int32_t>(n));
  m_returnCode = code;
}

bool CTransferStream::RefuseRequestWithZeroByte() {
  const std::string_view text(RequestText(), static_cast<std::size_t>(RequestLength()));
  const std::size_t zero = text.find('\0');
  if (zero == std::string_view::npos) return false;
  // For example, ABC followed by a zero and two blanks passes, while AB, a zero, then CD is
  // refused at position 3.
  if (text.find_first_not_of(std::string_view("\0 ", 2), zero) == std::string_view::npos) return false;
  SetTextResult("The request holds a zero byte at position " + std::to_string(zero + 1) +
                    ", inside its text; nothing was sent to the host.",
                TF_RC_PROTOCOL_ERROR);
  return true;
}

void CTransferStream::CallProgress() const {
  if (engine::IsCallableCallback(m_lpProcCallBack)) m_lpProcCallBack();
}

void CTransferStream::ReportTimeout() {
  const std::string note = engine::TakeTimeoutNote();
  // The note replaces the result only for a communication or connection error.
  if (!note.empty() && (m_returnCode == TF_RC_COMM_ERROR || m_returnCode == TF_RC_CONNECT_FAILED)) {
    SetTextResult(note, m_returnCode);
  }
}

void CTransferStream::PumpMessages() { RunMessagePump(); }
