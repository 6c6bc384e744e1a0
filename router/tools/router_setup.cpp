// nvrouter-setup: installs the router stand-in for the current data root
// (NORVANE_HOME): the registry values that point at its modules, and the
// host systems of router.ini.
//
//   nvrouter-setup --lib DIR [--system NAME [--address HOST:PORT] [--link-type N] [--default]]
//   nvrouter-setup list
//   nvrouter-setup remove NAME
//   nvrouter-setup /REGSERVER | /UNREGSERVER
//
// The last form is how a setup program registers a program it installed:
// the router's modules sit in the data root's system folder, where the
// setup list puts them and where the platform finds them by name.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "cli/program.h"
#include "platform/data_root.h"
#include "routercore/config.h"
#include "routercore/setup.h"

namespace {

// A name callers can give in "SYSTEM(NAME)": at most 8 characters count
// there, so a longer one could never be reached.
std::string CheckSystemName(const std::string& name) {
  if (name.empty() || name.size() > 8) return "a system name has 1 to 8 characters";
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '#' && c != '@' && c != '$')
      return "a system name holds letters, digits, _ # @ $ only";
  }
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "ROUTER") return "ROUTER is the name of the router's own section";
  return {};
}

std::string CheckAddress(const std::string& address) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return "the address is HOST:PORT, e.g. 127.0.0.1:8471";
  const std::string port = address.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) < 1 || std::stoi(port) > 65535)
    return "the port of the address is a number from 1 to 65535";
  return {};
}

const char* LinkWord(uint32_t linkType) { return routercore::IsSocketLink(linkType) ? "socket" : "APPC"; }

std::string ConfigPath() { return (platform::DataRoot() / routercore::kConfigFile).string(); }

int List() {
  const routercore::RouterConfig config = routercore::LoadRouterConfig();
  if (config.systems.empty()) std::printf("no systems in %s\n", ConfigPath().c_str());
  for (const routercore::SystemConfig& system : config.systems) {
    const bool isDefault = config.find("") && config.find("")->name == system.name;
    std::printf("%-8s  %-21s  link type %u (%s)%s\n", system.name.c_str(), system.address.c_str(), system.linkType,
                LinkWord(system.linkType), isDefault ? "  default" : "");
  }
  return 0;
}

int Remove(const std::string& name) {
  if (!routercore::LoadRouterConfig().find(name) || name.empty())
    throw cli::Failure("there is no system " + name + " in " + ConfigPath());
  if (!routercore::RemoveSystem(name)) throw cli::Failure("cannot write " + ConfigPath());
  std::printf("removed %s from %s\n", name.c_str(), ConfigPath().c_str());
  return 0;
}

int Install(const std::string& lib, routercore::SystemConfig system, bool makeDefault) {
  if (!lib.empty()) {
    std::string error;
    if (!routercore::InstallRouter(lib, &error)) throw cli::Failure(error);
    std::printf("router modules of %s registered in %s\n", lib.c_str(),
                (platform::DataRoot() / "registry.txt").c_str());
  }
  if (system.name.empty()) return 0;
  if (system.address.empty()) {
    system.address = routercore::IsSocketLink(system.linkType) ? routercore::kDefaultDatabaseAddress
                                                               : routercore::kDefaultAppcAddress;
  }
  if (!routercore::WriteSystem(system, makeDefault)) throw cli::Failure("cannot write " + ConfigPath());
  std::printf("system %s: %s, link type %u (%s)%s, in %s\n", system.name.c_str(), system.address.c_str(),
              system.linkType, LinkWord(system.linkType), makeDefault ? ", the default system" : "",
              ConfigPath().c_str());
  return 0;
}

// Registers (or unregisters) the modules of the system folder; the exit
// code tells the setup program how it went.
int SelfRegister(bool registering) {
  const auto folder = platform::SystemDirectory();
  std::string error = "cannot write the registry";
  if (registering ? routercore::InstallRouter(folder, &error) : routercore::UninstallRouter(folder)) {
    std::printf("router modules of %s %s\n", folder.c_str(), registering ? "registered" : "unregistered");
    return 0;
  }
  std::fprintf(stderr, "nvrouter-setup: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (strcasecmp(argv[1], "/REGSERVER") == 0 || strcasecmp(argv[1], "/UNREGSERVER") == 0))
    return SelfRegister(strcasecmp(argv[1], "/REGSERVER") == 0);
  CLI::App app{"Sets up the router stand-in for the data root (NORVANE_HOME): the registry values that point at "
               "its modules and the host systems of router.ini. /REGSERVER and /UNREGSERVER (alone) register "
               "and unregister the modules of the data root's system folder, as a setup program does.",
               "nvrouter-setup"};
  std::string lib;
  routercore::SystemConfig system;
  bool makeDefault = false;
  app.add_option("--lib", lib, "folder of the router's modules (build/lib) to register")->check(CLI::ExistingDirectory);
  CLI::Option* name = app.add_option("--system", system.name, "name of a host system to add or replace (1-8 characters)")
                          ->check(CheckSystemName);
  app.add_option("--address", system.address,
                 "HOST:PORT of the host endpoint (default 127.0.0.1:8471 for socket links, 127.0.0.1:8476 for APPC)")
      ->check(CheckAddress)
      ->needs(name);
  app.add_option("--link-type", system.linkType, "15 or 16: socket sessions to the database server; other: APPC")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str()
      ->needs(name);
  app.add_flag("--default", makeDefault, "make the system the default one")->needs(name);
  CLI::App* list = app.add_subcommand("list", "list the configured systems");
  CLI::App* remove = app.add_subcommand("remove", "remove a configured system");
  std::string removed;
  remove->add_option("name", removed, "the system to remove")->required();
  app.require_subcommand(0, 1);

  return cli::Run(app, argc, argv, [&] {
    if (list->parsed()) return List();
    if (remove->parsed()) return Remove(removed);
    if (lib.empty() && system.name.empty())
      throw cli::UsageError("give --lib, --system, or a subcommand");
    return Install(lib, system, makeDefault);
  });
}
