/*
 * Reads and stores engine registrations. ParseRegistration decodes the fixed 576-byte record an
 * engine sends. SaveRegistration writes it as key=value lines into one file per event name in the
 * engines folder, and ListRegistrations reads those files back through ReadRegistrationText. The
 * event name becomes a file name, so saving, removing, parsing and reading all check it with
 * IsSafeFileName. Module settings come from the profile file, with defaults that accept
 * registrations and do not trace at start.
 */
#include "engine_registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/byte_order.h"
#include "platform/data_root.h"
#include "platform/os.h"
#include "platform/profile.h"

namespace vldiag {

namespace {

// Record layout: bytes 0..3 hold the thread id (little-endian) and byte 4 the component. Then come
// the event name (5..54), the installation key (55..314) and the UI (315..574), each a text that
// must end within its field.
constexpr std::size_t kEventNameOffset = 5;
constexpr std::size_t kEventNameSize = 50;
constexpr std::size_t kInstallationKeyOffset = 55;
constexpr std::size_t kDiagUiOffset = 315;
constexpr std::size_t kPathSize = 260;
constexpr std::size_t kMaxRegistrationFile = 4096;

// A NUL is required inside the field. A 50-byte event name with no zero byte gives nullopt rather
// than running on into the next field.
std::optional<std::string> TerminatedText(const uint8_t* field, std::size_t size) {
  const void* end = std::memchr(field, 0, size);
  if (end == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(field), static_cast<const uint8_t*>(end) - field);
}

std::filesystem::path RegistrationFile(const std::string& eventName) {
  return EnginesFolder() / (eventName + ".reg");
}

}  // namespace

std::optional<EngineRegistration> ParseRegistration(const uint8_t* record) {
  if (record == nullptr) return std::nullopt;
  EngineRegistration engine;
  engine.threadId = byteorder::read32le(record);
  engine.component = record[4];
  auto event = TerminatedText(record + kEventNameOffset, kEventNameSize);
  auto key = TerminatedText(record + kInstallationKeyOffset, kPathSize);
  auto ui = TerminatedText(record + kDiagUiOffset, kPathSize);
  // processId stays 0 here, because the record carries none.
  if (!event || !key || !ui || !IsSafeFileName(*event)) return std::nullopt;
  engine.eventName = *event;
  engine.installationKey = *key;
  engine.diagUi = *ui;
  return engine;
}

std::filesystem::path EnginesFolder() {
  const std::filesystem::path folder = platform::DataRoot() / "diag" / "engines";
  std::error_code ignored;
  // The folder is created on every call, and a failure is ignored. It then shows as a failed save
  // or an empty list.
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::string FormatRegistration(const EngineRegistration& engine) {
  std::ostringstream text;
  text << "event=" << engine.eventName << "\n"
       << "process=" << engine.processId << "\n"
       << "thread=" << engine.threadId << "\n"
       << "component=" << static_cast<int>(engine.component) << "\n"
       << "installation=" << engine.installationKey << "\n"
       << "ui=" << engine.diagUi << "\n";
  return text.str();
}

std::optional<EngineRegistration> ReadRegistrationText(const std::string& text) {
  EngineRegistration engine;
  bool haveThread = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The line is split at the first '=', so a value may itself contain '='. Lines without one are
    // skipped.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    char* end = nullptr;
    errno = 0;
    // strtoll must consume the whole value without overflow and give a non-negative number.
    // "12abc" stops at 'a' and "-5" is negative. An empty value is refused before *end is looked
    // at.
    const long long number = std::strtoll(value.c_str(), &end, 10);
    const bool numeric = !value.empty() && *end == '\0' && errno == 0 && number >= 0;
    // A later line with the same key overwrites an earlier one. An unsafe event value is ignored
    // and leaves any earlier name in place.
    if (key == "event" && IsSafeFileName(value)) engine.eventName = value;
    if (key == "process" && numeric) engine.processId = number;
    // Thread ids above 4294967295 are refused. So "99999999999" leaves haveThread false, and the
    // whole text gives nullopt.
    if (key == "thread" && numeric && number <= UINT32_MAX) {
      engine.threadId = static_cast<uint32_t>(number);
      haveThread = true;
    }
    if (key == "component" && numeric && number <= 255) engine.component = static_cast<uint8_t>(number);
    if (key == "installation") engine.installationKey = value;
    if (key == "ui") engine.diagUi = value;
  }
  if (engine.eventName.empty() || !haveThread) return std::nullopt;
  return engine;
}

bool SaveRegistration(const EngineRegistration& engine) {
  if (!IsSafeFileName(engine.eventName)) return false;
  std::ofstream out(RegistrationFile(engine.eventName), std::ios::binary | std::ios::trunc);
  out << FormatRegistration(engine);
  return static_cast<bool>(out);
}

void RemoveRegistration(const std::string& eventName) {
  if (!IsSafeFileName(eventName)) return;
  std::error_code ignored;
  std::filesystem::remove(RegistrationFile(eventName), ignored);
}

std::vector<EngineRegistration> ListRegistrations() {
  std::vector<std::pair<std::filesystem::file_time_type, EngineRegistration>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(EnginesFolder(), error)) {
    if (entry.path().extension() != ".reg" || !entry.is_regular_file(error)) continue;
    if (entry.file_size(error) > kMaxRegistrationFile) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto engine = ReadRegistrationText(text.str());
    // Registrations whose process no longer runs stay on disk but are not listed.
    if (engine && platform::ProcessRuns(engine->processId)) found.emplace_back(entry.last_write_time(error), *engine);
  }
  // Files are ordered oldest write time first. std::sort is not stable, so files with equal times
  // come in no fixed order.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<EngineRegistration> engines;
  for (auto& [time, engine] : found) engines.push_back(std::move(engine));
  return engines;
}

ModuleSettings ReadModuleSettings() {
  ModuleSettings settings;
  settings.acceptRegistrations =
      platform::GetPrivateProfileInt(kSettingsSection, "AcceptRegistrations", 1, kSettingsFile) != 0;
  settings.traceAtStart = platform::GetPrivateProfileInt(kSettingsSection, "TraceAtStart", 0, kSettingsFile) != 0;
  return settings;
}

bool IsSafeFileName(const std::string& name) {
  // A name may have at most 64 characters from A-Z, a-z, 0-9, '-', '_' and '.', and may not be "."
  // or "..". No separator can appear, so joining it to the engines folder names a file directly
  // inside it.
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), IsSafeFileNameCharacter);
}

bool IsSafeFileNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace vldiag
