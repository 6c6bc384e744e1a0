// hostemu: the host stand-in as a program.
//
//   hostemu --data DIR [--sample] [--db-port N] [--appc-port N]
//
// Prints "database-server 127.0.0.1:N" and "appc 127.0.0.1:N" once
// listening; SIGINT or SIGTERM stops it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "host.h"

namespace {

constexpr uint16_t kDefaultDatabasePort = 8471;
constexpr uint16_t kDefaultAppcPort = 8476;

int Usage() {
  std::fprintf(stderr, "usage: hostemu --data DIR [--sample] [--db-port N] [--appc-port N]\n");
  return 2;
}

bool ParsePort(const char* text, uint16_t* port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  hostemu::HostOptions options;
  options.databasePort = kDefaultDatabasePort;
  options.appcPort = kDefaultAppcPort;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--data" && hasValue) options.dataDir = argv[++i];
    else if (arg == "--sample") options.sample = true;
    else if (arg == "--db-port" && hasValue) {
      if (!ParsePort(argv[++i], &options.databasePort)) return Usage();
    } else if (arg == "--appc-port" && hasValue) {
      if (!ParsePort(argv[++i], &options.appcPort)) return Usage();
    } else {
      return Usage();
    }
  }
  if (options.dataDir.empty()) return Usage();

  // Signals are taken by sigwait below, so every thread must block them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  hostemu::Host host(options);
  try {
    host.start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hostemu: %s\n", e.what());
    return 1;
  }
  std::printf("database-server 127.0.0.1:%u\nappc 127.0.0.1:%u\n", host.databasePort(), host.appcPort());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  std::fprintf(stderr, "hostemu: stopping\n");
  host.stop();
  return 0;
}
