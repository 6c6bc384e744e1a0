#include "api/dispatcher.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "api/engine_state.h"
#include "api/stream_factory.h"
#include "diag/diag_hooks.h"
#include "links/host_wait.h"
#include "links/router_sock.h"
#include "platform/memory.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "streams/transfer_stream.h"

namespace {

// Output pointers are checked for the size they hold here (a pointer is
// eight bytes on this platform, not four). A start request writes the new
// conversation id back, so its pointer must be writable as well as
// readable; ending a window does not look at it. The checks run in this
// order and the first bad range gives the code, all probed at once.
uint32_t CheckPointers(const TfCall& call) {
  using platform::Access;
  const platform::PointerRange ranges[] = {
      {call.lpachBufferAddress, TF_BUFFER_SIZE, Access::kWrite},
      {call.lplpachReturnAddress, sizeof(uint8_t*), Access::kWrite},
      {call.lpnReturnLength, sizeof(int32_t), Access::kWrite},
      {call.lpnReturnCodeSecond, sizeof(int32_t), Access::kWrite},
      {call.lpdwRtrConvId, sizeof(uint32_t), Access::kRead},
      {call.lpdwRtrConvId, sizeof(uint32_t), Access::kWrite},
  };
  static constexpr uint32_t kCodes[] = {TF_RC_BAD_BUFFER,        TF_RC_BAD_RETURN_ADDRESS,
                                        TF_RC_BAD_RETURN_LENGTH, TF_RC_BAD_SECOND_CODE,
                                        TF_RC_BAD_CONVID_POINTER, TF_RC_BAD_CONVID_POINTER};
  std::size_t checked = std::size(ranges);
  if (call.bFunction == TF_END_WINDOW) checked = 4;
  if (call.bFunction != TF_START_REQUEST) checked = std::min<std::size_t>(checked, 5);
  const std::size_t bad = platform::FirstBadRange(std::span(ranges, checked));
  return bad < checked ? kCodes[bad] : TF_RC_OK;
}

void CleanupSocketRouterWhenIdle() {
  CRLSock& sockets = CRLSock::Instance();
  if (Engine().streams.Empty() && sockets.LoadOk()) sockets.Cleanup();
}

void EndConversation(CTransferStream* stream) {
  stream->SetBusy(true);
  stream->CloseRequest();
  stream->Deallocate();
  Engine().streams.Destroy(stream);
}

uint32_t EndWindow(platform::HWND window) {
  // The list is searched afresh after each stream ended: closing one may
  // run the caller's callback, which may end others.
  while (CTransferStream* stream = Engine().streams.FindOwnedBy(window)) {
    if (stream->IsBusy()) return TF_RC_BUSY;
    stream->DetachFromCaller();
    EndConversation(stream);
    CleanupSocketRouterWhenIdle();
  }
  return TF_RC_OK;
}

// The one-byte value PreferredServer below the installation key; 1 (the
// classic stream) when it is missing.
uint8_t PreferredServer() {
  const std::string key = Engine().installationKey + "\\Q32TFW";
  platform::HKEY handle = nullptr;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key.c_str(), 0, platform::KEY_READ, &handle) !=
      platform::ERROR_SUCCESS) {
    return 1;
  }
  uint8_t value[4] = {1, 0, 0, 0};
  uint32_t size = sizeof value;
  const long rc = platform::RegQueryValueEx(handle, "PreferredServer", nullptr, value, &size);
  platform::RegCloseKey(handle);
  return (rc == platform::ERROR_SUCCESS && size >= 1) ? value[0] : 1;
}

std::unique_ptr<CTransferStream> CreateStreamOfKind(const TfCall& call) {
  CRLSock& sockets = CRLSock::Instance();
  uint32_t linkType = 1;
  if (sockets.LoadOk()) {
    // A specification that cannot be read is asked about as the default
    // system; the stream refuses it with TF_RC_BAD_SYSTEM when it connects.
    tfreq::SystemName scratch;
    tfreq::TakeSystemName(call.lpachSystemAddress, scratch);
    std::string name = scratch.isDefault ? std::string() : std::string(scratch.text);
    name.erase(name.find_last_not_of(' ') + 1);
    linkType = sockets.GetLinkType(name.c_str());
  }
  if (IsSocketLinkType(linkType)) return NewDbsStream(call.hWindowHandle, true);
  if (!sockets.LoadOk() || PreferredServer() == 1) return NewAppcStream(call.hWindowHandle);
  return NewDbsStream(call.hWindowHandle, false);
}

CTransferStream* CreateStream(const TfCall& call) {
  CRLSock& sockets = CRLSock::Instance();
  if (Engine().streams.Empty() && sockets.LoadOk()) sockets.Startup();
  std::unique_ptr<CTransferStream> stream = CreateStreamOfKind(call);
  if (stream == nullptr || stream->AllocateBuffers() == 0) return nullptr;
  return Engine().streams.AddFirst(std::move(stream));
}

// Streams are found by their conversation id, so two streams under one id
// would hand one conversation's calls to the other. A new conversation
// whose id another open conversation already has is ended at once and the
// start request fails with a text saying why.
uint32_t RefuseDuplicateId(CTransferStream* stream, const TfCall& call) {
  const uint32_t id = *call.lpdwRtrConvId;
  stream->DetachFromCaller();
  EndConversation(stream);
  *call.lpdwRtrConvId = 0;
  const std::string text = "The router gave the new conversation the id " + std::to_string(id) +
                           ", which an open conversation already has; the new conversation was ended.";
  std::memcpy(call.lpachBufferAddress, text.data(), text.size());
  *call.lplpachReturnAddress = call.lpachBufferAddress;
  *call.lpnReturnLength = static_cast<int32_t>(text.size());
  *call.lpnReturnCodeSecond = 0;
  return TF_RC_CONNECT_FAILED;
}

uint32_t Dispatch(const TfCall& call) {
  engine::BeginHostCall();
  if (uint32_t rc = CheckPointers(call); rc != TF_RC_OK) return rc;
  if (call.bFunction == TF_END_WINDOW) return EndWindow(call.hWindowHandle);

  const uint32_t conversationId = *call.lpdwRtrConvId;
  const bool creating = call.bFunction == TF_START_REQUEST && conversationId == 0;
  CTransferStream* stream = nullptr;
  if (creating) {
    stream = CreateStream(call);
    if (stream == nullptr) return TF_RC_NO_MEMORY;
  } else {
    stream = Engine().streams.Find(conversationId);
    if (stream == nullptr) return TF_RC_UNKNOWN_CONVERSATION;
  }
  if (stream->IsBusy()) return TF_RC_BUSY;
  stream->Accept(call);

  if (call.bFunction == TF_END_CONVERSATION) {
    EndConversation(stream);
    CleanupSocketRouterWhenIdle();
    return TF_RC_OK;
  }
  stream->Process();
  if (creating && *call.lpdwRtrConvId != 0 && Engine().streams.OtherHasId(stream, *call.lpdwRtrConvId)) {
    return RefuseDuplicateId(stream, call);
  }
  const uint32_t rc = stream->ReturnCode();
  if (*call.lpdwRtrConvId == 0 || rc == TF_RC_CONVERSATION_ENDED) {
    Engine().streams.Destroy(stream);
  }
  return rc;
}

}  // namespace

// The diagnostics connection handles its control and stop messages here.
void RunMessagePump() { diag::MessagePump(); }

uint32_t TransferFunction(const TfCall& call) {
  // The internal trace and the diagnostics connection wrap the dispatcher
  // and run the message pump first; observers never change the result.
  return diag::ObserveCall(call, [&call] { return Dispatch(call); });
}

void TransferCleanup() {
  CQ32APPC& appc = CQ32APPC::Instance();
  if (appc.LoadOk()) appc.Cleanup();
}
