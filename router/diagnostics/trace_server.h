// The trace automation server's methods: 2 opens a trace log and gives
// its cookie, 3 decodes one diagnostics record into that log, 1 closes it.
// Arguments arrive in dispatch order (the last is the first in source
// order) and are checked before use: they come from another process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/automation.h"

namespace vldiag {

inline constexpr int32_t kDispCloseTrace = 1;
inline constexpr int32_t kDispOpenTrace = 2;
inline constexpr int32_t kDispWriteRecord = 3;

class TraceServer {
 public:
  explicit TraceServer(std::filesystem::path logFolder);
  ~TraceServer();
  TraceServer(const TraceServer&) = delete;
  TraceServer& operator=(const TraceServer&) = delete;

  platform::HRESULT Invoke(int32_t dispId, std::vector<platform::Variant>& arguments);

  // Where a trace name is logged: its last path component, in the folder.
  std::filesystem::path LogPath(const std::string& traceName) const;
  std::size_t OpenTraces() const { return traces_.size(); }

 private:
  struct Trace {
    std::FILE* file = nullptr;
    std::string eventName;
    uint32_t calls = 0;
  };
  platform::HRESULT Open(std::vector<platform::Variant>& arguments);
  platform::HRESULT Write(const std::vector<platform::Variant>& arguments);
  platform::HRESULT Close(const std::vector<platform::Variant>& arguments);

  std::filesystem::path folder_;
  std::map<int32_t, Trace> traces_;
  int32_t nextCookie_ = 1;
};

}  // namespace vldiag
