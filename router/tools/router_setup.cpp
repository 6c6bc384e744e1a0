// nvrouter-setup: installs the router stand-in for the current data root
// (NORVANE_HOME): the registry values that point at its modules and,
// optionally, one configured host system in router.ini.
//
//   nvrouter-setup --lib DIR [--system NAME --address HOST:PORT --link-type N [--default]]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "routercore/config.h"
#include "routercore/setup.h"

int main(int argc, char** argv) {
  std::string lib;
  routercore::SystemConfig system;
  bool makeDefault = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--lib" && hasValue) lib = argv[++i];
    else if (arg == "--system" && hasValue) system.name = argv[++i];
    else if (arg == "--address" && hasValue) system.address = argv[++i];
    else if (arg == "--link-type" && hasValue) system.linkType = static_cast<uint32_t>(std::atoi(argv[++i]));
    else if (arg == "--default") makeDefault = true;
    else {
      std::fprintf(stderr,
                   "usage: nvrouter-setup --lib DIR [--system NAME --address HOST:PORT --link-type N [--default]]\n");
      return 2;
    }
  }
  std::string error;
  if (lib.empty() || !routercore::InstallRouter(lib, &error)) {
    std::fprintf(stderr, "nvrouter-setup: %s\n", lib.empty() ? "--lib is required" : error.c_str());
    return 1;
  }
  if (!system.name.empty() && !routercore::WriteSystem(system, makeDefault)) {
    std::fprintf(stderr, "nvrouter-setup: cannot write router.ini\n");
    return 1;
  }
  return 0;
}
