#include "api/engine_state.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "diag/diag_hooks.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "streams/transfer_stream.h"

CTransferStream* StreamList::AddFirst(std::unique_ptr<CTransferStream> stream) {
  streams_.insert(streams_.begin(), std::move(stream));
  return streams_.front().get();
}

CTransferStream* StreamList::Find(uint32_t conversationId) const {
  for (const auto& stream : streams_) {
    if (stream->ConversationId() == conversationId) return stream.get();
  }
  return nullptr;
}

bool StreamList::OtherHasId(const CTransferStream* except, uint32_t conversationId) const {
  return std::any_of(streams_.begin(), streams_.end(), [&](const auto& stream) {
    return stream.get() != except && stream->ConversationId() == conversationId;
  });
}

CTransferStream* StreamList::FindOwnedBy(platform::HWND window) const {
  for (const auto& stream : streams_) {
    if (stream->OwnerWindow() == window) return stream.get();
  }
  return nullptr;
}

void StreamList::Destroy(CTransferStream* stream) {
  auto found = std::find_if(streams_.begin(), streams_.end(), [&](const auto& s) { return s.get() == stream; });
  if (found == streams_.end()) return;
  // Taken out of the list before its destructor runs, so that nothing the
  // destructor triggers can find it again.
  std::unique_ptr<CTransferStream> owned = std::move(*found);
  streams_.erase(found);
}

void StreamList::DestroyAll() {
  while (!streams_.empty()) Destroy(streams_.front().get());
  streams_.shrink_to_fit();  // nothing of the list outlives the module's unload
}

// Process-lifetime state, never destroyed: a caller may end its process with
// conversations open, and by the time static objects are destroyed the
// router's libraries may have torn down their own tables, so ending those
// conversations then would call into freed state. The process's end closes
// their connections. Unloading the module (ProcessDetach) still ends every
// stream and releases what the state holds.
EngineState& Engine() {
  alignas(EngineState) static unsigned char storage[sizeof(EngineState)];
  static EngineState* state = new (storage) EngineState;
  return *state;
}

namespace {

constexpr const char* kLoadCaption = "Q32TFW.DLL";

void ShowLoadError(const std::string& text) {
  platform::MessageBox(nullptr, text, kLoadCaption, platform::MB_OK | platform::MB_ICONERROR);
}

std::string WithErrorCode(const char* text, uint32_t code) {
  char line[64];
  std::snprintf(line, sizeof line, "Error Code = 0x%X\n", static_cast<unsigned>(code));
  return std::string(text) + line;
}

using GetInstallationProc = uint32_t (*)(char* buffer, uint32_t* size);

// The router's path library knows where the router is installed; without
// it the router's usual key is assumed. A failure leaves the loader's error
// code in *errorCode (freeing the library must not overwrite it).
bool ReadInstallationKey(std::string& key, uint32_t* errorCode) {
  platform::ModuleHandle vlrgpath = platform::LoadLibrary("VLRGPATH.DLL");
  if (vlrgpath == nullptr) {
    platform::OutputDebugString("[Q32TFW] :: WARNING! VLRGPATH.DLL not found!\n");
    key = kDefaultInstallationKey;
    return true;
  }
  auto getInstallation = platform::GetProc<GetInstallationProc>(vlrgpath, "GetInstallation");
  *errorCode = platform::GetLastError();
  bool ok = false;
  if (getInstallation != nullptr) {
    char buffer[kInstallationKeySize] = {};
    uint32_t size = kInstallationKeySize;
    ok = getInstallation(buffer, &size) != 0;
    buffer[kInstallationKeySize - 1] = '\0';
    if (ok) key = buffer;
  }
  platform::FreeLibrary(vlrgpath);
  return ok;
}

bool BindDataTransform(EngineState& engine) {
  engine.dataTransform = platform::LoadLibrary("Q32DTW.DLL");
  if (engine.dataTransform == nullptr) {
    ShowLoadError(WithErrorCode("Error loading Q32DTW.DLL\n", platform::GetLastError()));
    return false;
  }
  DataTransformEntries& dtw = engine.dtw;
  dtw.PackedToDos = platform::GetProc<DtwConversion>(engine.dataTransform, "EHNDT_PackedToDos");
  dtw.ZonedToDos = platform::GetProc<DtwConversion>(engine.dataTransform, "EHNDT_ZonedToDos");
  dtw.DosToPacked = platform::GetProc<DtwConversion>(engine.dataTransform, "EHNDT_DosToPacked");
  dtw.DosToZoned = platform::GetProc<DtwConversion>(engine.dataTransform, "EHNDT_DosToZoned");
  if (!dtw.PackedToDos || !dtw.ZonedToDos || !dtw.DosToPacked || !dtw.DosToZoned) {
    ShowLoadError("Error loading Q32DTW.DLL\n");
    platform::FreeLibrary(engine.dataTransform);
    engine.dataTransform = nullptr;
    engine.dtw = {};
    return false;
  }
  return true;
}

}  // namespace

bool ProcessAttach() {
  EngineState& engine = Engine();
  engine.streams.DestroyAll();
  engine.installationKey.clear();
  uint32_t errorCode = 0;
  if (!ReadInstallationKey(engine.installationKey, &errorCode)) {
    ShowLoadError(WithErrorCode("Error loading Q32TFW.DLL\n", errorCode));
    return false;
  }
  diag::ResetDiagnostics();
  return BindDataTransform(engine);
}

void ProcessDetach() {
  EngineState& engine = Engine();
  // Streams go without talking to the host: the process is ending.
  engine.streams.DestroyAll();
  if (engine.dataTransform != nullptr) platform::FreeLibrary(engine.dataTransform);
  engine.dataTransform = nullptr;
  engine.dtw = {};
  diag::ResetDiagnostics();
  std::string().swap(engine.installationKey);
}
