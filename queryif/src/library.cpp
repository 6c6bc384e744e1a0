/*
 * Keeps one process-wide LibraryState, reached through State(), that holds the module's own
 * handle, the transfer engine with its bound EHNTF_STF, and the APPC module with its bound query
 * function. Engine() and LoadAppcInterface() load on first use and cache the result. A failed load
 * shows a resource text and leaves the handle null, so the next call tries again. ResetApi cleans
 * up, frees both modules and nulls every cached pointer, so the next call loads afresh;
 * ProcessDetach runs it before dropping the module's own handle.
 */
#include "library.h"

#include "platform/resource.h"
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

// A function-local static, built on first use and shared by every caller in the process.
LibraryState& State() {
  static LibraryState state;
  return state;
}

}  // namespace

void ProcessAttach(platform::ModuleHandle self) { State().self = self; }

void ProcessDetach() {
  ResetApi();
  State().self = nullptr;
}

platform::ModuleHandle SelfModule() {
  LibraryState& state = State();
  // A program linked against the library (rather than loading it by name)
  // never ran its attach: the platform finds the module by an address in it.
  if (!state.self) state.self = platform::ModuleFromAddress(reinterpret_cast<const void*>(&SelfModule));
  return state.self;
}

std::string ResourceString(uint32_t id) { return platform::LoadString(SelfModule(), id); }

void ShowMessage(const std::string& text, const char* caption) {
  platform::MessageBox(nullptr, text, caption, platform::MB_OK);
}

EHNTF_STF_PROC Engine() {
  LibraryState& state = State();
  if (!state.engine) {
    // On failure the handle stays null, so each later call retries the load and shows the text
    // again.
    state.engine = platform::LoadLibrary(kEngineModule);
    if (!state.engine) {
      std::string text = ResourceString(kEngineNotLoadedString);
      if (!text.empty()) ShowMessage(text, kLoaderCaption);
      return nullptr;
    }
  }
  // The engine may be loaded while the lookup failed before; the lookup and its message are then
  // repeated on every call.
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
  // Returns true even when the lookup fails; later calls return early at the cached handle and
  // never retry it.
  state.querySystems = platform::GetProc<QuerySystemsProc>(state.appc, "EHNAPPC_QuerySystems");
  return true;
}

QuerySystemsProc QuerySystems() { return State().querySystems; }

void ResetApi() {
  LibraryState& state = State();
  if (state.engine) {
    // The cleanup export is looked up only at reset and called, when present, before the module is
    // freed.
    if (auto cleanup = platform::GetProc<Q32TF_CLEANUP_PROC>(state.engine, "Q32TF_Cleanup")) cleanup();
    platform::FreeLibrary(state.engine);
  }
  if (state.appc) platform::FreeLibrary(state.appc);
  // Nulled after freeing so that Engine() and LoadAppcInterface() load the modules again instead
  // of using freed handles.
  state.engine = nullptr;
  state.transferFunction = nullptr;
  state.appc = nullptr;
  state.querySystems = nullptr;
}

}  // namespace nvdxl32
