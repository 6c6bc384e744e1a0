// The process-wide state of the engine: the stream list (newest first, a
// stream found by its conversation id), the installation key, and the data
// transform entry points of the classic stream. There is one copy per
// process and no lock: every call comes from the thread that owns the
// caller's window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/ui.h"
#include "transform/q32dtw.h"

class CTransferStream;

// The data transform conversions of the classic stream, in place, called
// through the type the module exports them with.
using DtwConversion = transform::LengthConvertProc;
struct DataTransformEntries {
  DtwConversion PackedToDos = nullptr;
  DtwConversion ZonedToDos = nullptr;
  DtwConversion DosToPacked = nullptr;
  DtwConversion DosToZoned = nullptr;
};

class StreamList {
 public:
  // Puts the stream at the head of the list and returns it.
  CTransferStream* AddFirst(std::unique_ptr<CTransferStream> stream);
  CTransferStream* Find(uint32_t conversationId) const;
  // Whether a stream other than `except` has the conversation id.
  bool OtherHasId(const CTransferStream* except, uint32_t conversationId) const;
  CTransferStream* FindOwnedBy(platform::HWND window) const;
  void Destroy(CTransferStream* stream);
  void DestroyAll();
  bool Empty() const { return streams_.empty(); }

 private:
  std::vector<std::unique_ptr<CTransferStream>> streams_;  // front = newest
};

struct EngineState {
  StreamList streams;
  std::string installationKey;  // below HKEY_LOCAL_MACHINE, at most 259 characters
  platform::ModuleHandle dataTransform = nullptr;
  DataTransformEntries dtw;
};

EngineState& Engine();

// The installation key used when the router's path library is not there.
inline constexpr const char* kDefaultInstallationKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";
inline constexpr std::size_t kInstallationKeySize = 260;

// Load and unload of the engine module. ProcessAttach shows its own
// message boxes (caption "Q32TFW.DLL") and answers false when the load must
// fail.
bool ProcessAttach();
void ProcessDetach();
