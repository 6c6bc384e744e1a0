// The trace and the diagnostics connection around each EHNTF_STF call,
// and the message pump that handles the diagnostics messages. Both are
// observers: the dispatcher's result and outputs are the same whether they
// are on or off.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "api/ehntf.h"
#include "diag/call_block.h"
#include "diag/cdiag.h"
#include "diag/internal_trace.h"

namespace diag {

// The router's conversion tables; each answers false when it gives none.
struct RouterTables {
  std::function<bool(uint8_t table[256])> ebcdicToAscii;  // display table of the dumps
  std::function<bool(platform::HWND window, uint8_t table[256])> asciiToEbcdic;  // record table
};

class EngineDiagnostics {
 public:
  EngineDiagnostics(std::string installationKey, RouterTables tables, Clock clock = SystemClock);
  ~EngineDiagnostics();
  EngineDiagnostics(const EngineDiagnostics&) = delete;
  EngineDiagnostics& operator=(const EngineDiagnostics&) = delete;

  // Runs the call through `dispatch` with the trace and the diagnostics
  // connection around it, and returns the dispatcher's result.
  uint32_t ObserveCall(const TfCall& call, const std::function<uint32_t()>& dispatch);

  // Takes and handles every pending message of the calling thread.
  void MessagePump();

  // Library unload: closes the trace file and destroys the diagnostics object.
  void Unload();

  InternalTrace& Trace() { return trace_; }
  CDiag* Diagnostics() { return diag_.get(); }

 private:
  void EnsureDiagnostics();
  bool DiagTraceRunning() const { return diag_ && diag_->TraceRunning(); }
  void SendRecord(const TfCall& call, const CallBlock* entry, uint32_t result);

  std::string installationKey_;
  RouterTables tables_;
  Clock clock_;
  InternalTrace trace_;
  std::unique_ptr<CDiag> diag_;
  std::array<uint8_t, 256> recordTable_{};
  bool recordTableHad_ = false;
};

// The engine's process-wide instance (created at first use with the
// engine's installation key and the APPC router's tables) and the calls
// the dispatcher, the streams and the unload make.
uint32_t ObserveCall(const TfCall& call, const std::function<uint32_t()>& dispatch);
void MessagePump();
// Clears the trace state and destroys the diagnostics object: at load, so
// that each load starts afresh, and at unload, which also closes the trace
// file.
void ResetDiagnostics();

}  // namespace diag
