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

#include "cli/program.h"
#include "engine_registry.h"
#include "platform/automation.h"
#include "platform/data_root.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/remote_messages.h"
#include "trace_server.h"

namespace {

constexpr const char* kTraceFileValue = "Q32TFW Trace Filename";
constexpr const char* kDefaultInstallationKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";
// These are the wParam values of the control message posted to an engine's thread.
constexpr platform::WPARAM kStartTrace = 1;
constexpr platform::WPARAM kStopTrace = 2;
// Serve polls in slices of this length, so a stop signal takes effect within about this time.
constexpr int kServeSliceMs = 200;

// The signal handler writes this flag and the serve loop reads it; it is atomic because both sides
// touch it.
std::atomic<bool> stopRequested{false};

// The handler only sets the flag; all cleanup happens in Serve after its loop ends.
void RequestStop(int) { stopRequested = true; }

int Serve(const std::string& folder) {
  // traces is declared before server, so it outlives the callback that captures it by reference.
  vldiag::TraceServer traces(folder);
  platform::CoInitialize();
  auto server = platform::AutomationServer::Register(
      vldiag::kTraceServerClassId,
      [&traces](int32_t dispId, std::vector<platform::Variant>& args) { return traces.Invoke(dispId, args); });
  if (!server) throw cli::Failure("cannot register the trace server");
  // Value-initialization leaves the mask empty and the flags zero.
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The flush sends the ready line at once instead of leaving it in the buffer when stdout is a
  // pipe.
  std::printf("trace-server ready %s\n", folder.c_str());
  std::fflush(stdout);
  while (!stopRequested) server->Serve(kServeSliceMs);
  // The server is released before CoUninitialize and before traces goes out of scope.
  server.reset();
  platform::CoUninitialize();
  return 0;
}

int List() {
  const auto engines = vldiag::ListRegistrations();
  std::printf("%-16s %-10s %-10s %s\n", "ENGINE", "PROCESS", "THREAD", "UI");
  for (const auto& engine : engines) {
    // The process id is cast so it matches %lld whatever its declared type.
    std::printf("%-16s %-10lld %-10u %s\n", engine.eventName.c_str(), static_cast<long long>(engine.processId),
                engine.threadId, engine.diagUi.c_str());
  }
  return 0;
}

int Control(const std::string& wanted, platform::WPARAM command) {
  for (const auto& engine : vldiag::ListRegistrations()) {
    // An entry matches by event name ignoring case, or by its exact decimal process id; for
    // example "q32tf-a" matches "Q32TF-A" and "1234" matches process 1234, and the first match
    // wins.
    if (strcasecmp(engine.eventName.c_str(), wanted.c_str()) != 0 && std::to_string(engine.processId) != wanted) {
      continue;
    }
    // The control message goes to the thread the engine registered; if posting fails, the command
    // is reported as unanswered.
    if (!platform::PostRemoteThreadMessage(engine.threadId, vldiag::kControlMessageName, command, 0))
      throw cli::Failure(engine.eventName + " does not answer");
    std::printf("%s: trace %s requested\n", engine.eventName.c_str(), command == kStartTrace ? "start" : "stop");
    return 0;
  }
  // Reached when no registration matched, including when none exist.
  throw cli::Failure("no registered engine " + wanted + " (see 'vldiagmon list')");
}

int Install(const std::string& installationKey) {
  const std::string key = installationKey + "\\Q32TFW\\Modules";
  const auto module = platform::FindModule("VLDIAG.DLL");
  char self[4096] = {};
  // readlink writes no terminating zero; the zeroed buffer and the size minus one keep the last
  // byte zero.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (!module || length <= 0) throw cli::Failure("the diagnostics module VLDIAG.DLL is not found");
  // DiagDLL gets the module's absolute path and DiagUI this executable; && skips the second write
  // if the first fails.
  const bool written =
      platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key.c_str(), "DiagDLL",
                               std::filesystem::absolute(*module).string()) &&
      platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key.c_str(), "DiagUI", self);
  if (!written) throw cli::Failure("cannot write the registry");
  std::printf("diagnostics module installed below %s\n", key.c_str());
  return 0;
}

// The engine's internal trace: a registry value naming the file that every
// engine started afterwards appends its calls to.
int Trace(const std::string& installationKey, const std::string& state, const std::string& file) {
  const std::string key = installationKey + "\\Q32TFW";
  if (state == "on") {
    // An empty file argument selects the default in the data root, and the path is made absolute
    // before it is stored.
    const std::string path = std::filesystem::absolute(file.empty() ? (platform::DataRoot() / "q32tfw-trace.txt").string() : file).string();
    if (!platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key.c_str(), kTraceFileValue, path))
      throw cli::Failure("cannot write the registry");
    std::printf("engine trace on: programs started from now on append to %s\n", path.c_str());
    return 0;
  }
  if (state == "off") {
    platform::HKEY handle = nullptr;
    // The key is opened only to delete the value; a missing key or value still reports the trace
    // as off.
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key.c_str(), 0, platform::KEY_ALL_ACCESS, &handle) ==
        platform::ERROR_SUCCESS) {
      platform::RegDeleteValue(handle, kTraceFileValue);
      platform::RegCloseKey(handle);
    }
    std::printf("engine trace off for programs started from now on\n");
    return 0;
  }
  // Only "status" reaches this point, since the option check admits just on, off and status.
  const auto current = platform::RegReadString(platform::HKEY_LOCAL_MACHINE, key.c_str(), kTraceFileValue);
  // With the "off" format the trailing empty string argument is ignored.
  std::printf(current ? "engine trace on: %s\n" : "engine trace off\n", current ? current->c_str() : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The router's diagnostics monitor: runs the trace server, lists the engines registered with the "
               "diagnostics module, starts or stops their API trace, and switches the engine's own trace file.",
               "vldiagmon"};
  // Exactly one subcommand is required, so front() at the dispatch always has an element.
  app.require_subcommand(1);
  std::string installationKey = kDefaultInstallationKey;

  CLI::App* serve = app.add_subcommand("serve", "run the trace server until interrupted, one log per engine");
  std::string logDir = (platform::DataRoot() / "diag" / "logs").string();
  serve->add_option("--log-dir", logDir, "folder for the logs (created when missing)")
      ->check([](const std::string& path) {
        return std::filesystem::exists(path) && !std::filesystem::is_directory(path) ? path + " is not a folder"
                                                                                       : std::string();
      })
      ->capture_default_str();
  app.add_subcommand("list", "list the registered engines");
  // start and stop share this variable; only the subcommand actually given fills it.
  std::string engine;
  for (const char* verb : {"start", "stop"}) {
    app.add_subcommand(verb, std::string(verb) + " the API trace of an engine")
        ->add_option("engine", engine, "an event name (Q32TF-...) or a process id, as 'list' shows them")
        ->required();
  }
  CLI::App* install = app.add_subcommand("install", "install the diagnostics module for the transfer engine");
  install->add_option("--key", installationKey, "the engine's installation key below HKEY_LOCAL_MACHINE")
      ->capture_default_str();
  CLI::App* trace = app.add_subcommand("trace", "switch the transfer engine's internal trace file on or off");
  std::string state;
  std::string file;
  trace->add_option("state", state, "on, off or status")->required()->check(CLI::IsMember({"on", "off", "status"}));
  trace->add_option("file", file, "trace file for 'on' (default: q32tfw-trace.txt in the data root)");
  trace->add_option("--key", installationKey, "the engine's installation key below HKEY_LOCAL_MACHINE")
      ->capture_default_str();

  return cli::Run(app, argc, argv, [&] {
    const std::string command = app.get_subcommands().front()->get_name();
    if (command == "serve") return Serve(logDir);
    if (command == "list") return List();
    if (command == "install") return Install(installationKey);
    if (command == "trace") return Trace(installationKey, state, file);
    // The only commands left here are start and stop.
    return Control(engine, command == "start" ? kStartTrace : kStopTrace);
  });
}
