#include "diag/internal_trace.h"

#include <cstring>

#include "platform/registry.h"

namespace diag {

namespace {

constexpr uint32_t kPathSize = 260;

std::string ReadTraceFileName(const std::string& installationKey) {
  platform::HKEY key = nullptr;
  const std::string keyName = installationKey + "\\Q32TFW";
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, keyName.c_str(), 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS) {
    return {};
  }
  char name[kPathSize] = {};
  uint32_t size = kPathSize;
  const long status = platform::RegQueryValueEx(key, kTraceFileValue, nullptr,
                                                reinterpret_cast<uint8_t*>(name), &size);
  platform::RegCloseKey(key);
  if (status != platform::ERROR_SUCCESS) return {};
  return std::string(name, strnlen(name, std::min(size, kPathSize - 1)));
}

}  // namespace

void InternalTrace::Open(const std::string& installationKey) {
  fileName_ = ReadTraceFileName(installationKey);
  if (fileName_.empty()) return;
  // Owner-only permissions: the trace holds request texts and host data.
  // Not shared: a second process (or a second load) tracing into the same
  // file gets no trace rather than interleaved entries.
  file_ = platform::LockedFile::Open(fileName_);
}

void InternalTrace::Setup(const std::string& installationKey, const DisplayTableSource& tables) {
  if (setupDone_) return;
  if (!opened_) {
    opened_ = true;
    Open(installationKey);
  }
  if (On()) {
    uint8_t table[256];
    if (!tables || !tables(table)) return;
    std::memcpy(displayTable_.data(), table, sizeof table);
  }
  setupDone_ = true;
}

void InternalTrace::Write(int32_t sequence, const CallBlock& entry, const CallBlock& exit) {
  if (!On()) return;
  file_->append(FormatTraceEntry(sequence, entry, exit, displayTable_));
}

void InternalTrace::Close() {
  file_.reset();
}

}  // namespace diag
