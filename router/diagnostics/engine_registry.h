// What the diagnostics module and the monitor share: the registration
// record an engine passes at registration, the store of registered engines
// below the data root ("diag/engines", one file per engine), and the
// module's settings in the profile file "VLDIAG.INI".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vldiag {

inline constexpr std::size_t kRegistrationSize = 576;
inline constexpr uint8_t kEngineComponent = 6;
inline constexpr const char* kControlMessageName = "VLDiagWinMsg";
inline constexpr const char* kTraceServerClassId = "{5B0F7A52-3C1E-4D8B-9A47-6E2F1C0D8B31}";
inline constexpr const char* kSettingsFile = "VLDIAG.INI";
inline constexpr const char* kSettingsSection = "Diagnostics";

struct EngineRegistration {
  uint32_t threadId = 0;
  uint8_t component = 0;
  std::string eventName;
  std::string installationKey;
  std::string diagUi;
  int64_t processId = 0;  // of the registering process, added by the module
};

// Reads a 576-byte registration record; nullopt when a text is not
// terminated within its field or the event name is empty.
std::optional<EngineRegistration> ParseRegistration(const uint8_t* record);

// The store of registered engines.
std::filesystem::path EnginesFolder();
bool SaveRegistration(const EngineRegistration& engine);
void RemoveRegistration(const std::string& eventName);
// Engines whose process still runs, oldest file first.
std::vector<EngineRegistration> ListRegistrations();
// The file text and its reading (malformed lines are skipped; a file
// without event name or thread id gives nullopt).
std::string FormatRegistration(const EngineRegistration& engine);
std::optional<EngineRegistration> ReadRegistrationText(const std::string& text);

// Module settings: whether registrations are accepted, and whether the API
// trace of a newly registered engine starts at once.
struct ModuleSettings {
  bool acceptRegistrations = true;
  bool traceAtStart = false;
};
ModuleSettings ReadModuleSettings();

// The event name is the only part of a trace file name the module makes;
// it must be safe as a file name.
bool IsSafeFileName(const std::string& name);
bool IsSafeFileNameCharacter(char c);

}  // namespace vldiag
