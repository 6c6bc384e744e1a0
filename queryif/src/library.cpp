#include "library.h"

#include <dlfcn.h>

#include "platform/ui.h"

namespace nvdxl32 {
namespace {

struct LibraryState {
  platform::ModuleHandle self = nullptr;
  platform::ModuleHandle engine = nullptr;
  EHNTF_STF_PROC transferFunction = nullptr;
  platform::ModuleHandle appc = nullptr;
  QuerySystemsProc querySystems = nullptr;
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

using LoadStringProc = int (*)(uint32_t id, char* buffer, int size);

}  // namespace

void ProcessAttach(platform::ModuleHandle self) { State().self = self; }

void ProcessDetach() { ResetApi(); }

platform::ModuleHandle SelfModule() {
  LibraryState& state = State();
  if (!state.self) {
    // A program linked against the library (rather than loading it) never
    // ran its attach: load our own file once, which runs it and keeps the
    // handle for the process's lifetime.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SelfModule), &info) && info.dli_fname) {
      platform::ModuleHandle self = platform::LoadLibrary(info.dli_fname);
      if (!state.self) state.self = self;
    }
  }
  return state.self;
}

std::string ResourceString(uint32_t id) {
  // The strings live in the module's own table, exported the way every
  // localisation module of the system exports its strings.
  auto loadString = platform::GetProc<LoadStringProc>(SelfModule(), "NvLoadString");
  if (!loadString) return {};
  char text[256] = {};
  int length = loadString(id, text, sizeof text);
  return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

void ShowMessage(const std::string& text, const char* caption) {
  platform::MessageBox(nullptr, text, caption, platform::MB_OK);
}

EHNTF_STF_PROC Engine() {
  LibraryState& state = State();
  if (!state.engine) {
    state.engine = platform::LoadLibrary(kEngineModule);
    if (!state.engine) {
      std::string text = ResourceString(kEngineNotLoadedString);
      if (!text.empty()) ShowMessage(text, kLoaderCaption);
      return nullptr;
    }
  }
  if (!state.transferFunction) {
    state.transferFunction = platform::GetProc<EHNTF_STF_PROC>(state.engine, "EHNTF_STF");
    if (!state.transferFunction) ShowMessage("Cannot get EHNTFW adress function", kLoaderCaption);
  }
  return state.transferFunction;
}

bool LoadAppcInterface() {
  LibraryState& state = State();
  if (state.appc) return true;
  state.appc = platform::LoadLibrary(kAppcModule);
  if (!state.appc) {
    std::string text = ResourceString(kAppcNotFoundString);
    if (!text.empty()) ShowMessage(text, kLoaderCaption);
    return false;
  }
  state.querySystems = platform::GetProc<QuerySystemsProc>(state.appc, "EHNAPPC_QuerySystems");
  return true;
}

QuerySystemsProc QuerySystems() { return State().querySystems; }

void ResetApi() {
  LibraryState& state = State();
  if (state.engine) {
    if (auto cleanup = platform::GetProc<Q32TF_CLEANUP_PROC>(state.engine, "Q32TF_Cleanup")) cleanup();
    platform::FreeLibrary(state.engine);
  }
  if (state.appc) platform::FreeLibrary(state.appc);
  state.engine = nullptr;
  state.transferFunction = nullptr;
  state.appc = nullptr;
  state.querySystems = nullptr;
}

}  // namespace nvdxl32
