// The engine's one instance of the trace and diagnostics state. It is
// created at the first call, after the load has filled the installation
// key, and destroyed by the unload.
#include <memory>

#include "api/engine_state.h"
#include "diag/diag_hooks.h"
#include "links/router_appc.h"

namespace diag {

namespace {

std::unique_ptr<EngineDiagnostics>& Instance() {
  static std::unique_ptr<EngineDiagnostics> instance;
  return instance;
}

EngineDiagnostics& Process() {
  auto& instance = Instance();
  if (!instance) {
    RouterTables tables;
    tables.ebcdicToAscii = [](uint8_t table[256]) { return CQ32APPC::Instance().GetEBCDICToASCIITable(table); };
    tables.asciiToEbcdic = [](platform::HWND, uint8_t table[256]) {
      return CQ32APPC::Instance().GetASCIIToEBCDICTable(table);
    };
    instance = std::make_unique<EngineDiagnostics>(Engine().installationKey, std::move(tables));
  }
  return *instance;
}

}  // namespace

uint32_t ObserveCall(const TfCall& call, const std::function<uint32_t()>& dispatch) {
  return Process().ObserveCall(call, dispatch);
}

void MessagePump() { Process().MessagePump(); }

void ResetDiagnostics() { Instance().reset(); }

}  // namespace diag
