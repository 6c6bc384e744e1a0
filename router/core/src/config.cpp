/*
 * Reads router.ini through the platform profile functions into a RouterConfig: timeouts, host
 * CCSID and default system from the Router section, and each other named section as a system in
 * file order. Every LoadRouterConfig call reads the file again, so nothing is cached here. find
 * resolves a caller's name against that list, FillSystemList lays names into fixed-width slots,
 * and WriteSystem and RemoveSystem write back to the same file, the latter after loading it to
 * find the section's stored name.
 */
#include "routercore/config.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/profile.h"

namespace routercore {
namespace {

constexpr const char* kRouterSection = "Router";

// Strips blanks and tabs from both ends only; inner blanks stay part of the name.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return std::string(text);
}

bool SameName(std::string_view a, std::string_view b) {
  // Names must have equal length and match byte by byte ignoring case; the unsigned char cast
  // keeps toupper defined for bytes above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::vector<std::string> Sections() {
  std::vector<char> buffer(64 * 1024);
  // With null section and key the profile call lists all section names, each ended by a NUL; the
  // loop stops at the returned length or at an empty name, which marks the list's end.
  const uint32_t length = platform::GetPrivateProfileString(nullptr, nullptr, "", buffer.data(),
                                                            static_cast<uint32_t>(buffer.size()), kConfigFile);
  std::vector<std::string> sections;
  for (std::size_t at = 0; at < length && buffer[at] != '\0';) {
    const std::string name(buffer.data() + at);
    sections.push_back(name);
    at += name.size() + 1;
  }
  return sections;
}

int Seconds(const char* key, int fallback) {
  // Values from 1 to 3600 seconds are accepted, others fall back: ConnectTimeout=30 gives 30000
  // ms, 0 or 5000 gives the fallback; the signed cast makes a huge unsigned reading negative and
  // so rejected.
  const auto value = static_cast<int32_t>(platform::GetPrivateProfileInt(kRouterSection, key, fallback, kConfigFile));
  return (value > 0 && value <= 3600 ? value : fallback) * 1000;
}

}  // namespace

std::optional<SystemConfig> RouterConfig::find(std::string_view name) const {
  // An empty or all-blank name means the default system; when no default is set either, nothing is
  // found; with duplicate names the first in file order wins.
  std::string wanted = Trimmed(name);
  if (wanted.empty()) wanted = defaultSystem;
  if (wanted.empty()) return std::nullopt;
  for (const SystemConfig& system : systems) {
    if (SameName(system.name, wanted)) return system;
  }
  return std::nullopt;
}

RouterConfig LoadRouterConfig() {
  RouterConfig config;
  config.defaultSystem = Trimmed(platform::ReadProfileString(kRouterSection, "DefaultSystem", "", kConfigFile));
  config.hostCcsid = platform::GetPrivateProfileInt(kRouterSection, "HostCCSID", 37, kConfigFile);
  config.connectTimeoutMillis = Seconds("ConnectTimeout", 10);
  config.receiveTimeoutMillis = Seconds("ReceiveTimeout", 60);
  for (const std::string& section : Sections()) {
    // The Router section is skipped in any case spelling, and so is a section whose name is only
    // blanks.
    if (SameName(section, kRouterSection) || Trimmed(section).empty()) continue;
    SystemConfig system;
    system.name = Trimmed(section);
    system.linkType = platform::GetPrivateProfileInt(section.c_str(), "LinkType", kSocketLinkType, kConfigFile);
    // The default address depends on the link type just read: 15 or 16 use the database port, any
    // other value the APPC one.
    system.address = Trimmed(platform::ReadProfileString(
        section.c_str(), "Address", IsSocketLink(system.linkType) ? kDefaultDatabaseAddress : kDefaultAppcAddress,
        kConfigFile));
    config.systems.push_back(system);
  }
  return config;
}

uint32_t FillSystemList(const RouterConfig& config, char* names, std::size_t maxNames) {
  uint32_t count = 0;
  for (const SystemConfig& system : config.systems) {
    if (count == maxNames) break;
    // Slots are kSystemNameWidth bytes back to back, blank-padded and not NUL-terminated, so the
    // caller's buffer must hold maxNames times 10 bytes; longer names are cut to ten.
    char* slot = names + count * kSystemNameWidth;
    std::memset(slot, ' ', kSystemNameWidth);
    std::memcpy(slot, system.name.data(), std::min(system.name.size(), kSystemNameWidth));
    ++count;
  }
  return count;
}

bool WriteSystem(const SystemConfig& system, bool makeDefault) {
  const std::string linkType = std::to_string(system.linkType);
  // LinkType is written only after Address succeeds, and the default only after both.
  bool ok = platform::WritePrivateProfileString(system.name.c_str(), "Address", system.address.c_str(), kConfigFile) &&
            platform::WritePrivateProfileString(system.name.c_str(), "LinkType", linkType.c_str(), kConfigFile);
  if (ok && makeDefault) {
    ok = platform::WritePrivateProfileString(kRouterSection, "DefaultSystem", system.name.c_str(), kConfigFile);
  }
  return ok;
}

bool RemoveSystem(std::string_view name) {
  const RouterConfig config = LoadRouterConfig();
  const auto system = config.find(name);
  // An empty name is refused even though find would resolve it to the default system, so removal
  // always needs an explicit name.
  if (!system || name.empty()) return false;
  // Null key and value delete the whole section, using the stored name rather than the caller's
  // spelling; the default is cleared only when it named that system.
  if (!platform::WritePrivateProfileString(system->name.c_str(), nullptr, nullptr, kConfigFile)) return false;
  if (SameName(config.defaultSystem, system->name)) {
    return platform::WritePrivateProfileString(kRouterSection, "DefaultSystem", nullptr, kConfigFile);
  }
  return true;
}

}  // namespace routercore
