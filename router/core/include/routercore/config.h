// The router's configuration, $NORVANE_HOME/router.ini:
//
//   [Router]
//   DefaultSystem=NORVHOST      system used when a caller names none
//   HostCCSID=37                the host's EBCDIC CCSID (37, 273, ..., 1140-1149);
//                               one without a table: no conversions
//   ConnectTimeout=10           seconds
//   ReceiveTimeout=60           seconds a waiting receive may wait
//   [NORVHOST]
//   Address=127.0.0.1:8471      the host's endpoint for this link type
//   LinkType=16                 15 or 16: socket sessions; else APPC
//
// Read anew at every call that needs it, so a changed file takes effect
// without restarting the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace routercore {

inline constexpr const char* kConfigFile = "router.ini";
inline constexpr uint32_t kSocketLinkType = 16;
inline constexpr const char* kDefaultDatabaseAddress = "127.0.0.1:8471";
inline constexpr const char* kDefaultAppcAddress = "127.0.0.1:8476";
inline constexpr std::size_t kSystemNameWidth = 10;  // in system lists

inline bool IsSocketLink(uint32_t linkType) { return linkType == 15 || linkType == 16; }

struct SystemConfig {
  std::string name;
  std::string address;
  uint32_t linkType = kSocketLinkType;
};

struct RouterConfig {
  std::vector<SystemConfig> systems;  // in file order
  std::string defaultSystem;
  uint32_t hostCcsid = 37;
  int connectTimeoutMillis = 10000;
  int receiveTimeoutMillis = 60000;

  // The system of a name (trailing blanks ignored, case-insensitive); an
  // empty name means the default system. nullopt when unknown.
  std::optional<SystemConfig> find(std::string_view name) const;
};

RouterConfig LoadRouterConfig();

// Fills the system list callers show: names cut to 10 characters and
// blank-padded, back to back, at most `maxNames`. Returns the count.
uint32_t FillSystemList(const RouterConfig& config, char* names, std::size_t maxNames);

// For setup tools and tests: adds or replaces a system, optionally making
// it the default.
bool WriteSystem(const SystemConfig& system, bool makeDefault);
// Removes a configured system (and the default when it named it); false
// when there is no such system or the file cannot be written.
bool RemoveSystem(std::string_view name);

}  // namespace routercore
