#include "platform/version_info.h"

#include <array>
#include <charconv>
#include <string_view>

#include "file_store.h"

namespace platform {

namespace {

// Longer texts are not a record of ours but bytes that happen to follow a
// marker; the scan goes on after them.
constexpr std::size_t kMaxField = 256;
// Module files with debugging information run to a few hundred megabytes.
constexpr std::size_t kMaxModuleFile = 1u << 30;

// The marker is assembled at run time so that this library's own bytes do
// not contain it and are not mistaken for a record.
const std::string& Marker() {
  static const std::string marker = std::string(1, '\x01') + "NVVERSIONINFO" + std::string(1, '\x02');
  return marker;
}

// The field from the cursor up to the terminator, when it comes soon
// enough and holds only printable text.
std::optional<std::string_view> Field(std::string_view bytes, std::size_t& cursor, char terminator) {
  std::size_t end = bytes.find(terminator, cursor);
  if (end == std::string_view::npos || end - cursor > kMaxField) return std::nullopt;
  std::string_view field = bytes.substr(cursor, end - cursor);
  for (char c : field) {
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  }
  cursor = end + 1;
  return field;
}

std::optional<FileVersionInfo> RecordAt(std::string_view bytes, std::size_t cursor) {
  std::optional<std::string_view> company = Field(bytes, cursor, '\x1f');
  if (!company) return std::nullopt;
  std::optional<std::string_view> version = Field(bytes, cursor, '\x03');
  if (!version) return std::nullopt;
  return FileVersionInfo{std::string(*company), std::string(*version)};
}

// The four parts of "a.b.c.d"; missing or unreadable parts count as 0.
std::array<uint16_t, 4> VersionParts(std::string_view version) {
  std::array<uint16_t, 4> parts{};
  for (uint16_t& part : parts) {
    std::size_t dot = version.find('.');
    std::string_view digits = version.substr(0, dot);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), part).ec != std::errc()) part = 0;
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

uint32_t FileVersionInfo::versionMS() const {
  std::array<uint16_t, 4> parts = VersionParts(fileVersion);
  return uint32_t{parts[0]} << 16 | parts[1];
}

uint32_t FileVersionInfo::versionLS() const {
  std::array<uint16_t, 4> parts = VersionParts(fileVersion);
  return uint32_t{parts[2]} << 16 | parts[3];
}

std::optional<FileVersionInfo> FindFileVersionInfo(std::string_view bytes) {
  for (std::size_t at = bytes.find(Marker()); at != std::string_view::npos; at = bytes.find(Marker(), at + 1)) {
    if (std::optional<FileVersionInfo> info = RecordAt(bytes, at + Marker().size())) return info;
  }
  return std::nullopt;
}

std::optional<FileVersionInfo> ReadFileVersionInfo(const std::filesystem::path& file) {
  std::optional<std::string> bytes = files::ReadAll(file, kMaxModuleFile);
  if (!bytes) return std::nullopt;
  return FindFileVersionInfo(*bytes);
}

}  // namespace platform
