// The stream base: one object serves one conversation, from its first
// start request to the end of the conversation. The dispatcher stores the
// twelve arguments of each accepted call in the stream and then calls
// Process; each stream kind (classic over APPC, database server) fills in
// the four operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "api/ehntf.h"
#include "api/request_language.h"

class CTransferStream {
 public:
  explicit CTransferStream(platform::HWND owner);
  virtual ~CTransferStream();
  CTransferStream(const CTransferStream&) = delete;
  CTransferStream& operator=(const CTransferStream&) = delete;

  // End the current transfer request; the conversation stays. Returns a
  // return code (TF_RC_CONVERSATION_ENDED when the host has gone).
  virtual uint32_t CloseRequest() = 0;
  // Obtain the stream's I/O buffers; nonzero on success.
  virtual int AllocateBuffers() = 0;
  // End the conversation with the host; nonzero on success.
  virtual int Deallocate() = 0;
  // Carry out the stored function code, set the return code and the
  // outputs, and clear the busy flag.
  virtual void Process() = 0;

  // Dispatcher side.
  void Accept(const TfCall& call);  // stores the arguments, zeroes the two counts, sets busy
  // Ending a window closes conversations whose callers' buffers from
  // earlier calls may be gone, and the call itself returns nothing: from
  // here on whatever the stream reports goes into storage of its own.
  void DetachFromCaller();
  bool IsBusy() const { return m_busy != 0; }
  void SetBusy(bool busy) { m_busy = busy ? 1 : 0; }
  platform::HWND OwnerWindow() const { return m_hWindowHandle; }
  uint32_t ConversationId() const { return m_conversationId; }
  uint32_t ReturnCode() const { return m_returnCode; }

 protected:
  // The request text: exactly the first nRequestLength bytes of the buffer
  // (never negative, never past the 4096 bytes the dispatcher checked).
  const char* RequestText() const { return reinterpret_cast<const char*>(m_lpachBufferAddress); }
  int32_t RequestLength() const;
  // Decides the request kind of the stored request into m_requestKind.
  void DecideRequestKind();
  // Fills m_systemName from the stored specification; TF_RC_OK or
  // TF_RC_BAD_SYSTEM. m_systemNamePointer is null for the default system.
  uint32_t TakeSystemName();

  // Output helpers; each writes through a pointer the dispatcher checked.
  void SetReturnAddress(uint8_t* address) { *m_lplpachReturnAddress = address; }
  void SetReturnLength(int32_t length) { *m_lpnReturnLength = length; }
  void SetReturnCodeSecond(int32_t value) { *m_lpnReturnCodeSecond = value; }
  void SetConversationId(uint32_t id);  // keeps it and writes *lpdwRtrConvId
  // A text for the caller in the buffer (cut to it), with its length and the code.
  void SetTextResult(const std::string& text, uint32_t code);
  // A zero byte inside the request text would cut it short for whoever
  // reads it as a string, so the rest would not run; such a request is
  // refused with a text (true). Zero bytes and blanks that only end the
  // text, as a statement field's terminator, are no part of it and pass.
  bool RefuseRequestWithZeroByte();

  // Waiting: the caller's progress callback (when it points at code), and
  // the message pump of the calling thread.
  void CallProgress() const;
  // At the end of a call: a wait of this call that ran out of time gives
  // its text with the call's communication or connection error.
  void ReportTimeout();
  static void PumpMessages();

  // The twelve arguments of the current call.
  platform::HWND m_hWindowHandle = nullptr;
  TfProgressCallback m_lpProcCallBack = nullptr;
  uint32_t* m_lpdwRtrConvId = nullptr;
  uint8_t m_bFunction = 0;
  uint8_t* m_lpachBufferAddress = nullptr;
  int32_t m_nBufferLength = 0;
  int32_t m_nRequestLength = 0;
  const char* m_lpachSystemAddress = nullptr;
  uint8_t m_bConversion = 0;
  uint8_t** m_lplpachReturnAddress = nullptr;
  int32_t* m_lpnReturnLength = nullptr;
  int32_t* m_lpnReturnCodeSecond = nullptr;

  int32_t m_busy = 0;
  uint32_t m_returnCode = 0;
  uint32_t m_conversationId = 0xFFFFFFFF;  // until the router gives one
  tfreq::RequestKind m_requestKind = tfreq::kRequestOther;
  tfreq::SystemName m_systemName;
  const char* m_systemNamePointer = nullptr;  // null: the router's default system

 private:
  struct DetachedOutputs {
    std::array<uint8_t, TF_BUFFER_SIZE> buffer{};
    uint32_t conversationId = 0;
    uint8_t* address = nullptr;
    int32_t length = 0;
    int32_t second = 0;
  };
  std::unique_ptr<DetachedOutputs> m_detached;
};
