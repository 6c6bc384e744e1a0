// The set-up the demo, the end-to-end tests and the benchmark share: a host
// stand-in with the sample database in a data directory, the router's
// registry values, a socket-linked and an APPC-linked system in router.ini,
// and the sample user's credentials for this process only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "routercore/config.h"
#include "routercore/setup.h"

namespace nvclient {

inline constexpr const char* kSocketSystem = "SOCKHOST";
inline constexpr const char* kAppcSystem = "APPCHOST";

class DemoEnvironment {
 public:
  // The host keeps its data below `dataDir`; NORVANE_HOME must already
  // point at the data root the router and the engine are to use.
  explicit DemoEnvironment(const std::filesystem::path& dataDir) : host_({dataDir, true, 0, 0}) {
    host_.start();
    const std::optional<std::filesystem::path> engine = platform::FindModule("Q32TFW.DLL");
    if (!engine) throw std::runtime_error("Q32TFW.DLL not found; build the engine first");
    std::string error;
    if (!routercore::InstallRouter(engine->parent_path(), &error)) throw std::runtime_error(error);
    const std::string host = "127.0.0.1:";
    if (!routercore::WriteSystem({kSocketSystem, host + std::to_string(host_.databasePort()), 16}, true) ||
        !routercore::WriteSystem({kAppcSystem, host + std::to_string(host_.appcPort()), 1}, false)) {
      throw std::runtime_error("cannot write router.ini");
    }
    // The sample user, for this process only (never written to a file).
    setenv("NORVANE_USER", "DEMO", 1);
    setenv("NORVANE_PASSWORD", "DEMO", 1);
  }

  hostemu::Host& host() { return host_; }

  // Which stream serves an APPC-linked system: the database server (true)
  // or the classic transfer server (false, the default).
  static void PreferDatabaseServer(bool preferred) {
    const std::string key = std::string(routercore::kInstallationKey) + "\\Q32TFW";
    platform::RegWriteBinary(platform::HKEY_LOCAL_MACHINE, key.c_str(), "PreferredServer",
                             {static_cast<uint8_t>(preferred ? 0 : 1)});
  }

 private:
  hostemu::Host host_;
};

}  // namespace nvclient
