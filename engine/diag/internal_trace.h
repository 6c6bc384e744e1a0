// The internal trace: a text file named by the registry value
// "Q32TFW Trace Filename", one entry per EHNTF_STF call. Its state is
// process-wide and fixed once the setup at the first call has decided:
// the trace is on for the life of the process when the file opened.
//
// An existing trace file is kept and new entries are appended to it: a
// user diagnosing a problem over several runs expects to find the earlier
// runs still there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diag/call_block.h"
#include "diag/trace_format.h"
#include "platform/os.h"

namespace diag {

// The router's EBCDIC-to-ASCII table; false when it gives none.
using DisplayTableSource = std::function<bool(uint8_t table[256])>;

inline constexpr const char* kTraceFileValue = "Q32TFW Trace Filename";

class InternalTrace {
 public:
  InternalTrace() = default;
  ~InternalTrace() { Close(); }
  InternalTrace(const InternalTrace&) = delete;
  InternalTrace& operator=(const InternalTrace&) = delete;

  // Runs at every call until done: reads the registry and opens the file at
  // the first call; then fetches the display table, and tries that again
  // at the next call when the router gives none.
  void Setup(const std::string& installationKey, const DisplayTableSource& tables);
  bool On() const { return file_ != nullptr; }
  bool SetupDone() const { return setupDone_; }

  // The sequence number of a new traced call (the first is 1).
  int32_t NextSequence() { return ++sequence_; }
  // Formats and writes one entry; write errors are ignored.
  void Write(int32_t sequence, const CallBlock& entry, const CallBlock& exit);
  void Close();

 private:
  void Open(const std::string& installationKey);

  std::unique_ptr<platform::LockedFile> file_;
  bool setupDone_ = false;
  bool opened_ = false;  // the first call's registry read and open happened
  int32_t sequence_ = 0;
  std::string fileName_;
  DisplayTable displayTable_{};
};

}  // namespace diag
