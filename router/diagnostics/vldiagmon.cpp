// vldiagmon: the router's diagnostics monitor. It runs the trace
// automation server (decoding each engine's diagnostics records into a
// readable log), lists the engines registered with the diagnostics module
// and starts or stops the API trace of one of them.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_registry.h"
#include "platform/automation.h"
#include "platform/data_root.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/remote_messages.h"
#include "trace_server.h"

namespace {

constexpr const char* kDefaultInstallationKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";
constexpr platform::WPARAM kStartTrace = 1;
constexpr platform::WPARAM kStopTrace = 2;
constexpr int kServeSliceMs = 200;

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

int Usage() {
  std::fputs(
      "usage: vldiagmon serve [--log-dir DIR]      run the trace server until interrupted\n"
      "       vldiagmon list                       list the registered engines\n"
      "       vldiagmon start ENGINE               start the API trace of an engine\n"
      "       vldiagmon stop ENGINE                stop it\n"
      "       vldiagmon install [--key KEY]        install the diagnostics module for the engine\n"
      "ENGINE is an event name (Q32TF-...) or a process id, as listed.\n",
      stderr);
  return 2;
}

// The value after `option`, or the fallback.
std::string Option(const std::vector<std::string>& arguments, const char* option, std::string fallback) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == option) return arguments[i + 1];
  }
  return fallback;
}

int Serve(const std::vector<std::string>& arguments) {
  const std::string folder = Option(arguments, "--log-dir", (platform::DataRoot() / "diag" / "logs").string());
  vldiag::TraceServer traces(folder);
  platform::CoInitialize();
  auto server = platform::AutomationServer::Register(
      vldiag::kTraceServerClassId,
      [&traces](int32_t dispId, std::vector<platform::Variant>& args) { return traces.Invoke(dispId, args); });
  if (!server) {
    std::fprintf(stderr, "vldiagmon: cannot register the trace server\n");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::printf("trace-server ready %s\n", folder.c_str());
  std::fflush(stdout);
  while (!stopRequested) server->Serve(kServeSliceMs);
  server.reset();
  platform::CoUninitialize();
  return 0;
}

int List() {
  const auto engines = vldiag::ListRegistrations();
  std::printf("%-16s %-10s %-10s %s\n", "ENGINE", "PROCESS", "THREAD", "UI");
  for (const auto& engine : engines) {
    std::printf("%-16s %-10lld %-10u %s\n", engine.eventName.c_str(), static_cast<long long>(engine.processId),
                engine.threadId, engine.diagUi.c_str());
  }
  return 0;
}

int Control(const std::string& wanted, platform::WPARAM command) {
  for (const auto& engine : vldiag::ListRegistrations()) {
    if (strcasecmp(engine.eventName.c_str(), wanted.c_str()) != 0 && std::to_string(engine.processId) != wanted) {
      continue;
    }
    if (!platform::PostRemoteThreadMessage(engine.threadId, vldiag::kControlMessageName, command, 0)) {
      std::fprintf(stderr, "vldiagmon: %s does not answer\n", engine.eventName.c_str());
      return 1;
    }
    std::printf("%s: trace %s requested\n", engine.eventName.c_str(), command == kStartTrace ? "start" : "stop");
    return 0;
  }
  std::fprintf(stderr, "vldiagmon: no registered engine %s\n", wanted.c_str());
  return 1;
}

int Install(const std::vector<std::string>& arguments) {
  const std::string key = Option(arguments, "--key", kDefaultInstallationKey) + "\\Q32TFW\\Modules";
  const auto module = platform::FindModule("VLDIAG.DLL");
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (!module || length <= 0) {
    std::fprintf(stderr, "vldiagmon: the diagnostics module VLDIAG.DLL is not found\n");
    return 1;
  }
  const bool written =
      platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key.c_str(), "DiagDLL",
                               std::filesystem::absolute(*module).string()) &&
      platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key.c_str(), "DiagUI", self);
  if (!written) {
    std::fprintf(stderr, "vldiagmon: cannot write the registry\n");
    return 1;
  }
  std::printf("diagnostics module installed below %s\n", key.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  if (command == "serve") return Serve(arguments);
  if (command == "list") return List();
  if (command == "install") return Install(arguments);
  if ((command == "start" || command == "stop") && arguments.size() == 1) {
    return Control(arguments[0], command == "start" ? kStartTrace : kStopTrace);
  }
  return Usage();
}
