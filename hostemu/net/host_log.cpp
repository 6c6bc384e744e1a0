#include "net/host_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace hostemu::net {
namespace {

std::mutex g_mutex;
HostLogSink g_sink;

}  // namespace

void HostLog(std::string_view line) {
  std::lock_guard lock(g_mutex);
  if (g_sink) {
    g_sink(line);
    return;
  }
  std::fprintf(stderr, "hostemu: %.*s\n", static_cast<int>(line.size()), line.data());
}

HostLogSink SetHostLogSink(HostLogSink sink) {
  std::lock_guard lock(g_mutex);
  std::swap(sink, g_sink);
  return sink;
}

}  // namespace hostemu::net
