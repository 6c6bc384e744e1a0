#include "diag/diag_hooks.h"

#include <cstring>
#include <new>

namespace diag {

EngineDiagnostics::EngineDiagnostics(std::string installationKey, RouterTables tables, Clock clock)
    : installationKey_(std::move(installationKey)), tables_(std::move(tables)), clock_(clock) {}

EngineDiagnostics::~EngineDiagnostics() { Unload(); }

void EngineDiagnostics::Unload() {
  trace_.Close();
  diag_.reset();
}

void EngineDiagnostics::EnsureDiagnostics() {
  if (diag_) return;
  // A failed creation leaves diagnostics off for this call; the next call
  // tries again.
  diag_.reset(new (std::nothrow) CDiag);
  if (diag_) diag_->Start(installationKey_);
}

void EngineDiagnostics::MessagePump() {
  platform::MSG message;
  while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
    const auto action = diag_ ? diag_->Classify(message) : CDiag::MessageAction::kDispatch;
    if (action == CDiag::MessageAction::kEndPump) return;
    if (action == CDiag::MessageAction::kDispatch) {
      platform::TranslateMessage(&message);
      platform::DispatchMessage(&message);
    }
  }
}

// Each call keeps its own entry block, so that a call made from inside the
// progress callback or the pump cannot overwrite the entry of the call
// around it.
uint32_t EngineDiagnostics::ObserveCall(const TfCall& call, const std::function<uint32_t()>& dispatch) {
  EnsureDiagnostics();
  MessagePump();
  trace_.Setup(installationKey_, tables_.ebcdicToAscii);

  const bool traced = trace_.On();
  int32_t sequence = 0;
  std::unique_ptr<CallBlock> traceEntry;
  if (traced) {
    sequence = trace_.NextSequence();
    traceEntry = std::make_unique<CallBlock>();
    traceEntry->Capture(call, CallSide::kEntry, 0, clock_());
  }
  std::unique_ptr<CallBlock> diagEntry;
  uint32_t diagTrace = 0;
  if (DiagTraceRunning()) {
    diagTrace = diag_->TraceStarts();
    if (!recordTableHad_ && tables_.asciiToEbcdic) {
      recordTableHad_ = tables_.asciiToEbcdic(call.hWindowHandle, recordTable_.data());
    }
    diagEntry = std::make_unique<CallBlock>();
    diagEntry->Capture(call, CallSide::kEntry, 0, clock_());
  }

  const uint32_t result = dispatch();

  if (traced) {
    auto traceExit = std::make_unique<CallBlock>();
    traceExit->Capture(call, CallSide::kExit, result, clock_());
    trace_.Write(sequence, *traceEntry, *traceExit);
  }
  // A trace stopped and started again during the call is a new trace: the
  // entry captured for the old one does not belong to it.
  if (DiagTraceRunning()) SendRecord(call, diag_->TraceStarts() == diagTrace ? diagEntry.get() : nullptr, result);
  return result;
}

// A call during which the API trace started has no entry block: the
// record then carries it clear.
void EngineDiagnostics::SendRecord(const TfCall& call, const CallBlock* entry, uint32_t result) {
  DiagRecord& record = *diag_->Record();
  if (entry != nullptr) {
    std::memcpy(record.data() + kRecordTableOffset, recordTable_.data(), recordTable_.size());
    std::memcpy(record.data() + kRecordEntryOffset, entry->bytes.data(), kCallBlockSize);
  } else {
    std::memset(record.data() + kRecordEntryOffset, 0, kCallBlockSize);
  }
  CallBlock exit;
  exit.Capture(call, CallSide::kExit, result, clock_());
  std::memcpy(record.data() + kRecordExitOffset, exit.bytes.data(), kCallBlockSize);
  diag_->TraceApi();
}

}  // namespace diag
