#include "net/host_log.h"

#include <cstdio>
#include <ctime>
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
  // Local time to the second, so a log line can be matched with what a
  // client saw.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s hostemu: %.*s\n", stamp, static_cast<int>(line.size()), line.data());
}

HostLogSink SetHostLogSink(HostLogSink sink) {
  std::lock_guard lock(g_mutex);
  std::swap(sink, g_sink);
  return sink;
}

}  // namespace hostemu::net
